#pragma once
// The contract through which the core creates, starts, pauses, resumes,
// stops, questions and deletes the engine of the configured operation mode.

#include <ctime>
#include <optional>
#include <string>

namespace peltoapi::core {
class CSignatureDescriptor;
}
class ZorvalisCore;
class CTaskDescriptor;
class SignResultDescriptor;

// EngineState
constexpr int kEngineRunning = 1;
constexpr int kEnginePaused = 2;
constexpr int kEngineStopped = 3;
constexpr int kEngineCreated = 4;

class ISignatureEngine {
public:
    ISignatureEngine() = default;
    ISignatureEngine(const ISignatureEngine&) = delete;
    ISignatureEngine& operator=(const ISignatureEngine&) = delete;
    // The core stops an engine before it deletes it.
    virtual ~ISignatureEngine();

    // Keeps the core (not owned); 1 when the engine can start.
    virtual int Initialize(ZorvalisCore* core) = 0;
    // The signing procedure for one document with the given descriptor.
    virtual int Sign(CTaskDescriptor* task, peltoapi::core::CSignatureDescriptor* descriptor,
                     SignResultDescriptor* result) = 0;
    // Signs a task with the descriptor its document's type asks for.
    virtual int SignTask(CTaskDescriptor* task, SignResultDescriptor* result) = 0;
    // Signs one named file on a remote user's request.
    virtual int Sign(const std::string& file, SignResultDescriptor* result) = 0;
    virtual int Cleanup() = 0;
    // Opens the sign session (asking for the PIN through the core when none
    // is given) and starts the workers: 1 when the session runs.
    virtual int Start(bool pinGiven, const std::string& pin) = 0;
    virtual int Start(bool pinGiven) = 0;
    virtual int Start() = 0;
    virtual int Pause() = 0;
    // Ends the workers (waiting for them, unless called on a worker's own
    // thread) and closes the session. Always 1.
    virtual int Stop() = 0;
    virtual int Resume() = 0;
    virtual std::string GetName() = 0;
    virtual bool IsRemoteSigningSupported() = 0;
    virtual int GetStatus() = 0;
    virtual int GetTotalProcessed() = 0;
    virtual int GetTotalSuccess() = 0;
    virtual int GetTotalFailed() = 0;
    // When the open sign session started; none without one.
    virtual std::optional<std::time_t> GetSessionStart() = 0;
};
