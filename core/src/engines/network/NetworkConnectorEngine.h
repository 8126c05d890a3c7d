#pragma once
// Operation mode 5: signs single files of its input folder on request of a
// remote console user. It has no thread and looks for no work: each request
// runs on the console's thread, from the core's RemoteUserSignDocument, and
// signs the named file in place through the common signing procedure.
//
// Names come from outside. A name is signed only when it names a regular
// file that really lies at or below the input folder (no "..", no absolute
// name or drive, no control character, no symbolic link leading out, and
// a symbolic link as the last component not at all); names are literal.
// Every refusal is answered exactly like a missing file, so that a remote
// user learns nothing about what lies outside the folder.
//
// Stop waits until the request in progress (if any) has returned, so that
// the sign session is never closed under a running signature; a stop the
// signing procedure raises on the request's own thread does not wait. No
// lock is held while a request raises events or signs.

#include "zorvalis/engines/CBaseEngine.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace Zorvalis::Configuration {
class NetworkConnectorEngineProperties;
}

class NetworkConnectorEngine final : public CBaseEngine {
public:
    NetworkConnectorEngine();
    ~NetworkConnectorEngine() override;

    // The base set-up, then the settings and the folder check: 1 ready,
    // 2 a folder is missing (10094 after the folder's own event), 6 no
    // settings in the configuration.
    int Initialize(ZorvalisCore* core) override;
    using CBaseEngine::Sign;
    // Signs `file`, a name relative to the input folder, and fills
    // `result`: 5 not running ("CRYPTO SESSION INVALID"), 4 refused, missing
    // or locked, otherwise what the signing procedure returned (1 signed or
    // handled as configured). Every answer other than 1 carries an error
    // code and a text for the remote user.
    int Sign(const std::string& file, SignResultDescriptor* result) override;
    int Start(bool pinGiven, const std::string& pin) override;
    int Start(bool pinGiven) override;
    int Start() override;
    // Refuses new requests, ends the procedure's waits, waits for the
    // request in progress (unless called on its thread) and closes the
    // session.
    int Stop() override;
    std::string GetName() override;
    bool IsRemoteSigningSupported() override { return true; }

    // The input folder exists, and so does the backup folder when backups
    // are on; each missing folder is reported. False without settings.
    bool CheckPaths();
    static bool ExistsDir(const std::string& path);
    // Copies the task's document below the backup folder, mirroring its
    // sub-folder; failures are reported and do not stop the request.
    void Backup(CTaskDescriptor* task);
    // Creates `base` and every folder of `relative` ("/sub/dir/") below it
    // that is missing, one level at a time, reporting each; false at the
    // first that cannot be created.
    bool BuildDirectoryPath(const std::string& base, const std::string& relative);
    // A task whose source, destination and error folders are `inputDir` and
    // whose backup folder is the configured one.
    std::unique_ptr<CTaskDescriptor> PrepareTask(const std::string& inputDir);

private:
    // Copies the folders from the settings for the session to come.
    int StartEngine();
    int SignRequested(const std::string& file, SignResultDescriptor* result);
    void EndRequest();

    // Owned by the configuration, which the base engine keeps alive.
    Zorvalis::Configuration::NetworkConnectorEngineProperties* settings_ = nullptr;

    std::mutex mutex_;
    std::condition_variable requestDone_;
    // Guarded by mutex_.
    std::string inputDir_;
    std::string backupDir_;
    bool backups_ = false;
    std::string pkcs7Ext_ = "p7s";
    bool stopping_ = false;
    bool inProgress_ = false;
    std::thread::id requestThread_;
};
