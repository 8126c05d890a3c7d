#pragma once
// Every setting of one running instance: application-wide flags and
// numbers, one owned descriptor per engine and per concern, the
// visible-signature positions and the smart-card settings.
//
// Ownership: every descriptor is owned by the configuration and never null;
// getters hand out non-owning pointers, setters take ownership and delete
// the descriptor they replace. Copies (the constructor from a pointer,
// AssignFrom) are deep: no descriptor, position or list element is shared.
// The application context is shared and never deleted here.
//
// No lock: the core changes the object only while no signing session runs.

#include "zorvalis/config/ConfigSC.h"
#include "zorvalis/config/entities/CoreDescriptors.h"
#include "zorvalis/config/entities/EngineDescriptors.h"
#include "zorvalis/config/writer/ConfigSerializers.h"

#include <memory>
#include <string>

class ApplicationContext;

namespace Zorvalis::Configuration {

// OperationMode: the engine that the core starts.
constexpr int kModeFilestore = 0;
constexpr int kModeKofax = 1;
constexpr int kModeSoap = 2;
constexpr int kModeEmailProxy = 3;
constexpr int kModeZvPro = 4;
constexpr int kModeNetworkConnector = 5;
constexpr int kModeKodak = 6;
constexpr int kModeKofaxXml = 7;
// A word in the file that names no operation mode: no engine is started.
constexpr int kModeUnknown = -1;

// CSPMode: where certificates come from.
constexpr int kCspStore = 0;      // the software certificate store
constexpr int kCspCardReader = 1; // a smart card through the signing library's reader module

// LoggerType
constexpr int kLoggerFile = 1;
constexpr int kLoggerEmail = 2;
constexpr int kLoggerDatabase = 3;
constexpr int kLoggerSyslog = 4;

class CConfiguration {
public:
    // Builds the object for the context's configuration file, then reads
    // that file. When there is none, the default values are applied and
    // written to it. A stored file that cannot be parsed is never lost: its
    // bytes are first kept beside it as its name plus
    // ".damaged-YYYYMMDDhhmmss" (a fatal trace says so), then everything
    // read from it is dropped and the defaults are written in its place;
    // when that copy cannot be made, the instance runs on the defaults and
    // nothing is written.
    explicit CConfiguration(ApplicationContext* context);
    // How the constructor treats the file.
    enum class Opening {
        ReadOrCreate, // as above
        ReadOnly,     // nothing is ever written or copied: a missing or
                      // damaged file leaves the defaults in memory only
    };
    CConfiguration(ApplicationContext* context, Opening opening);
    // A deep copy of `source` (for the settings dialogs); for null, an
    // unread configuration without a context.
    explicit CConfiguration(const CConfiguration* source);
    CConfiguration(const CConfiguration&) = delete;
    CConfiguration& operator=(const CConfiguration&) = delete;
    virtual ~CConfiguration();

    // Reads the configuration file into this object; true when the reader
    // succeeded.
    bool Restore();
    // Writes this object to the configuration file; true when the file was
    // written. The values in memory stay as they are either way, and a
    // failed write leaves the old file as it was.
    bool Store();
    // Replaces every setting with a deep copy of the source's; nothing
    // happens for the object itself or null.
    void AssignFrom(const CConfiguration* source);

    // What the constructor found at the configuration file's path, whether
    // it wrote the defaults there, and where it kept a damaged file (empty
    // when it kept none). Not copied by AssignFrom.
    enum class FileState { Read, Missing, Damaged };
    FileState GetFileState() const { return fileState_; }
    bool IsDefaultsWritten() const { return defaultsWritten_; }
    const std::string& GetDamagedCopy() const { return damagedCopy_; }

    ApplicationContext* GetAppContext() const { return context_; }
    std::string GetAppname() const { return appname_; }
    std::string GetConfigFileName() const { return configFileName_; }

    bool IsMinimizeToTray() const { return minimizeToTray_; }
    void SetMinimizeToTray(bool value) { minimizeToTray_ = value; }
    bool IsShowSplash() const { return showSplash_; }
    void SetShowSplash(bool value) { showSplash_ = value; }
    bool IsShowToolBar() const { return showToolBar_; }
    void SetShowToolBar(bool value) { showToolBar_ = value; }
    bool IsShowStatusBar() const { return showStatusBar_; }
    void SetShowStatusBar(bool value) { showStatusBar_ = value; }
    // kModeUnknown when the file names no mode the station has; the word
    // it holds is then GetUnknownOperationMode(), written back as it stands.
    int GetOperationMode() const { return operationMode_; }
    void SetOperationMode(int value)
    {
        operationMode_ = value;
        if (value != kModeUnknown) {
            unknownOperationMode_.clear();
        }
    }
    const std::string& GetUnknownOperationMode() const { return unknownOperationMode_; }
    void SetUnknownOperationMode(std::string word)
    {
        operationMode_ = kModeUnknown;
        unknownOperationMode_ = std::move(word);
    }
    int GetCSPMode() const { return cspMode_; }
    void SetCSPMode(int value) { cspMode_ = value; }
    // 0 SHA-1, 1 SHA-256, 2 SHA-384, 3 SHA-512, 4 RIPEMD-160.
    int GetDigestAlgo() const { return digestAlgo_; }
    void SetDigestAlgo(int value) { digestAlgo_ = value; }
    // 0 German, 1 English, 2 Polish.
    int GetLanguage() const { return language_; }
    void SetLanguage(int value) { language_ = value; }
    // Mirrors the keyboard-PIN flag of the smart-card settings; not kept in
    // the file.
    bool GetAdvancedMode() const { return advancedMode_; }
    void SetAdvancedMode(bool value) { advancedMode_ = value; }
    // Thresholds: the lowest event severity passed on (0 all ... 4 fatal).
    int GetEvtViewThreshold() const { return evtViewThreshold_; }
    void SetEvtViewThreshold(int value) { evtViewThreshold_ = value; }
    int GetEmailThreshold() const { return emailThreshold_; }
    void SetEmailThreshold(int value) { emailThreshold_ = value; }
    CEmailAccountDescriptor* GetEmailAccount() const { return emailAccount_.get(); }
    void SetEmailAccount(std::unique_ptr<CEmailAccountDescriptor> value);
    std::string GetLogLocation() const { return logLocation_; }
    // The log folder of the defaults: "log" below the data home.
    static std::string DefaultLogLocation();
    void SetLogLocation(std::string value) { logLocation_ = std::move(value); }
    int GetLoggerTypeId() const { return loggerTypeId_; }
    void SetLoggerTypeId(int value) { loggerTypeId_ = value; }
    CLogDSN* GetLogDSN() const { return logDSN_.get(); }
    void SetLogDSN(std::unique_ptr<CLogDSN> value);
    bool IsAutostart() const { return autostart_; }
    void SetAutostart(bool value) { autostart_ = value; }
    bool IsAutostartHint() const { return autostartHint_; }
    void SetAutostartHint(bool value) { autostartHint_ = value; }
    // Serial number text of the certificate for an automatic start.
    std::string GetAutostartCertificate() const { return autostartCertificate_; }
    void SetAutostartCertificate(std::string value) { autostartCertificate_ = std::move(value); }
    CSignatureSessionConstraint* GetSignatureSessionConstraint() const { return sessionConstraint_.get(); }
    void SetSignatureSessionConstraint(std::unique_ptr<CSignatureSessionConstraint> value);
    CSignatureModeDescriptor* GetSignatureMode() const { return signatureMode_.get(); }
    void SetSignatureMode(std::unique_ptr<CSignatureModeDescriptor> value);
    CPDFSignatureAttributes* GetPDFSignatureAttributes() const { return pdfSignatureAttributes_.get(); }
    void SetPDFSignatureAttributes(std::unique_ptr<CPDFSignatureAttributes> value);

    // The list itself: the settings dialogs add and remove positions on it.
    PositionList* GetPositions() { return &positions_; }
    const PositionList* GetPositions() const { return &positions_; }
    // Appends and takes ownership; null is not added.
    void AddPosition(std::unique_ptr<CSignaturePosition> position);
    // The last position with the default flag, or null.
    CSignaturePosition* GetDefaultSignaturePosition() const;

    CFilestoreProperties* GetFilestoreProperties() const { return filestoreProperties_.get(); }
    void SetFilestoreProperties(std::unique_ptr<CFilestoreProperties> value);
    CSOAPNodeDescriptor* GetSOAPDescriptor() const { return soapDescriptor_.get(); }
    void SetSOAPDescriptor(std::unique_ptr<CSOAPNodeDescriptor> value);
    CZVProNodeDescriptor* GetZVProDescriptor() const { return zvproDescriptor_.get(); }
    void SetZVProDescriptor(std::unique_ptr<CZVProNodeDescriptor> value);
    CKofaxEngineDescriptor* GetKofaxEngineDescriptor() const { return kofaxEngineDescriptor_.get(); }
    void SetKofaxEngineDescriptor(std::unique_ptr<CKofaxEngineDescriptor> value);
    CKofaxXmlEngineDescriptor* GetKofaxXmlEngineDescriptor() const { return kofaxXmlEngineDescriptor_.get(); }
    void SetKofaxXmlEngineDescriptor(std::unique_ptr<CKofaxXmlEngineDescriptor> value);
    NetworkConnectorEngineProperties* GetNetworkConnectorEngineProperties() const
    {
        return networkConnectorEngineProperties_.get();
    }
    void SetNetworkConnectorEngineProperties(std::unique_ptr<NetworkConnectorEngineProperties> value);
    CKodakEngineDescriptor* GetKodakEngineDescriptor() const { return kodakEngineDescriptor_.get(); }
    void SetKodakEngineDescriptor(std::unique_ptr<CKodakEngineDescriptor> value);
    CCSPModuleDescriptor* GetCSPModuleDescriptor() const { return cspModuleDescriptor_.get(); }
    void SetCSPModuleDescriptor(std::unique_ptr<CCSPModuleDescriptor> value);
    CRemoteConnDescriptor* GetRemoteConnDescriptor() const { return remoteConnDescriptor_.get(); }
    void SetRemoteConnDescriptor(std::unique_ptr<CRemoteConnDescriptor> value);
    ConfigSC* GetConfigSC() const { return configSC_.get(); }
    void SetConfigSC(std::unique_ptr<ConfigSC> value);

    std::string GetSignCertInfoFile() const { return signCertInfoFile_; }
    void SetSignCertInfoFile(std::string value) { signCertInfoFile_ = std::move(value); }
    // True when a signer-certificate information file is configured.
    bool UseSignCertInfoFile() const { return !signCertInfoFile_.empty(); }
    bool IsDisplayQualifiedCertsOnly() const { return displayQualifiedCertsOnly_; }
    void SetDisplayQualifiedCertsOnly(bool value) { displayQualifiedCertsOnly_ = value; }
    bool IsEnableTimestampFunction() const { return enableTimestampFunction_; }
    void SetEnableTimestampFunction(bool value) { enableTimestampFunction_ = value; }
    bool IsAutoSelectSingleCert() const { return autoSelectSingleCert_; }
    void SetAutoSelectSingleCert(bool value) { autoSelectSingleCert_ = value; }

private:
    friend struct ConfigurationTestAccess;

    CConfiguration();
    // A default-constructed object for every descriptor field.
    void CreateDescriptors();
    // Restore, with the reader's status text.
    bool ReadFile(std::string& status);
    // The default values, then written to the configuration file.
    void CreateDefaultCfg();
    // Copies the configuration file, which cannot be parsed, to its name
    // plus ".damaged-" and the local time; true when the copy is written.
    bool KeepDamagedFile();
    // Back to the values of construction, keeping the context, the names,
    // the smart-card settings and the advanced mode (which come from the
    // registry, not from the file).
    void ResetToConstructed();
    // The default values, in their order, over the current ones (fields
    // without a default keep their value). The console account, the
    // position and the document type are added only to an empty list.
    void InitializeDefaultValues();
    void InitSerializers();

    ApplicationContext* context_ = nullptr;
    std::string appname_;
    std::string configFileName_;
    bool minimizeToTray_ = false;
    bool showSplash_ = true;
    bool showToolBar_ = true;
    bool showStatusBar_ = true;
    int operationMode_ = kModeFilestore;
    std::string unknownOperationMode_;
    FileState fileState_ = FileState::Missing;
    bool defaultsWritten_ = false;
    std::string damagedCopy_;
    int cspMode_ = kCspStore;
    int digestAlgo_ = 1;
    int language_ = 0;
    bool advancedMode_ = false;
    int evtViewThreshold_ = 0;
    int emailThreshold_ = 3;
    std::unique_ptr<CEmailAccountDescriptor> emailAccount_;
    std::string logLocation_;
    int loggerTypeId_ = kLoggerFile;
    std::unique_ptr<CLogDSN> logDSN_;
    bool autostart_ = false;
    bool autostartHint_ = false;
    std::string autostartCertificate_;
    std::unique_ptr<CSignatureSessionConstraint> sessionConstraint_;
    std::unique_ptr<CSignatureModeDescriptor> signatureMode_;
    std::unique_ptr<CPDFSignatureAttributes> pdfSignatureAttributes_;
    PositionList positions_;
    std::unique_ptr<CFilestoreProperties> filestoreProperties_;
    std::unique_ptr<CSOAPNodeDescriptor> soapDescriptor_;
    std::unique_ptr<CZVProNodeDescriptor> zvproDescriptor_;
    std::unique_ptr<CKofaxEngineDescriptor> kofaxEngineDescriptor_;
    std::unique_ptr<CKofaxXmlEngineDescriptor> kofaxXmlEngineDescriptor_;
    std::unique_ptr<NetworkConnectorEngineProperties> networkConnectorEngineProperties_;
    std::unique_ptr<CKodakEngineDescriptor> kodakEngineDescriptor_;
    std::unique_ptr<CCSPModuleDescriptor> cspModuleDescriptor_;
    std::unique_ptr<CRemoteConnDescriptor> remoteConnDescriptor_;
    std::unique_ptr<ConfigSC> configSC_;
    std::unique_ptr<IConfigWriter> writer_;
    std::unique_ptr<IConfigReader> reader_;
    std::string signCertInfoFile_;
    bool displayQualifiedCertsOnly_ = false;
    bool enableTimestampFunction_ = false;
    bool autoSelectSingleCert_ = false;
};

} // namespace Zorvalis::Configuration
