/*
 * Keeps the program's settings in memory, loads them from an XML file and writes them back.
 * Construction creates the reader, the writer and default descriptors, then reads the file; a
 * missing or damaged file leads to defaults, which are stored only if the opening mode allows it
 * and a damaged file could be copied first. Plain values are members, while groups of settings
 * live in descriptors owned by unique pointers. Copies are deep, and the descriptor setters ignore
 * null, so a descriptor once created is not lost through them.
 */
#include "zorvalis/config/CConfiguration.h"

#include "config/DamagedFile.h"
#include "core/Loggers.h"

#include "zorvalis/config/ApplicationContext.h"
#include "zorvalis/config/InstallationSettings.h"

#include <zvplatform/layout.h>
#include <zvplatform/protection.h>

#include <filesystem>
#include <utility>

namespace Zorvalis::Configuration {

namespace {

// Fetched through a function at each use, so no logger is needed while static objects are being
// initialised.
const zv::trace::LoggerPtr& logger()
{
    return Zorvalis::Loggers::Configuration();
}

// Replaces what `held` owns, unless `value` is null or already held.
template <class T>
void replace(std::unique_ptr<T>& held, std::unique_ptr<T> value)
{
    if (!value) {
        return;
    }
    if (value.get() == held.get()) {
        (void)value.release(); // the same object: it stays owned once
        return;
    }
    held = std::move(value);
}

// A deep copy of what `source` holds; a default object when it holds none.
template <class T>
std::unique_ptr<T> copyOf(const std::unique_ptr<T>& source)
{
    // The raw pointer is null when the source is empty, so each T needs a constructor from a const
    // T* that accepts null.
    return std::make_unique<T>(source.get());
}

// The writable defaults (log, in, out, error, backup) live below the data
// home: the application home is the read-only install folder.
std::string dataFolder(const char* name)
{
    const std::filesystem::path home = zv::platform::dataHome();
    return home.empty() ? std::string{} : (home / name).string();
}

} // namespace

CConfiguration::CConfiguration() = default;

std::string CConfiguration::DefaultLogLocation()
{
    return dataFolder("log");
}

CConfiguration::CConfiguration(ApplicationContext* context) : CConfiguration(context, Opening::ReadOrCreate) {}

// The order matters: without a reader ReadFile fails at once, and the defaults write through the
// descriptors without checking them. fileState_ records which of the three outcomes occurred:
// read, missing or damaged.
CConfiguration::CConfiguration(ApplicationContext* context, Opening opening) : context_(context)
{
    ZV_TRACE_DEBUG(logger(), "entering CConfiguration::CConfiguration");
    configFileName_ = context_ != nullptr ? context_->GetConfigfile() : std::string{};
    ZV_TRACE_DEBUG(logger(), "reading config from " << configFileName_);
    InitSerializers();
    // The name serves as the caption of the desktop program's messages, so
    // a configuration read from its file has it as well.
    appname_ = context_ != nullptr ? context_->GetAppname() : std::string{};
    CreateDescriptors();

    std::string status;
    if (ReadFile(status)) {
        fileState_ = FileState::Read;
        return;
    }
    // Any other failure status, including the one ReadFile presets, is treated as a damaged file
    // below.
    if (status == kReadStatusMissing) {
        fileState_ = FileState::Missing;
        // A read-only opening gets the same defaults in memory, but no file is created.
        if (opening == Opening::ReadOnly) {
            InitializeDefaultValues();
        } else {
            CreateDefaultCfg();
        }
        return;
    }
    fileState_ = FileState::Damaged;
    // Writing the defaults over the stored file would destroy the settings
    // it holds, so they are written only once a copy of it is safe. What
    // was read before the parse broke off is not mixed into the defaults.
    const bool kept = opening == Opening::ReadOrCreate && KeepDamagedFile();
    // Has to run before the defaults are laid down: they cover only some of the members, and they
    // leave non-empty lists of users, positions and document types alone, so half-read entries
    // would survive.
    ResetToConstructed();
    if (kept) {
        CreateDefaultCfg();
    } else {
        InitializeDefaultValues();
    }
}

CConfiguration::CConfiguration(const CConfiguration* source) : CConfiguration()
{
    if (source == nullptr) {
        // No descriptor may be missing: a copy of nothing is an unread
        // configuration without a context.
        InitSerializers();
        CreateDescriptors();
        return;
    }
    // The copy shares no descriptor with its source, so either may be changed or destroyed without
    // affecting the other.
    AssignFrom(source);
}

// Gives each descriptor pointer a new default object and destroys what it held, so pointers to the
// former objects are invalid afterwards. InitializeDefaultValues and AddUser calls on the remote
// descriptor rely on this having run.
void CConfiguration::CreateDescriptors()
{
    emailAccount_ = std::make_unique<CEmailAccountDescriptor>();
    logDSN_ = std::make_unique<CLogDSN>();
    sessionConstraint_ = std::make_unique<CSignatureSessionConstraint>();
    signatureMode_ = std::make_unique<CSignatureModeDescriptor>();
    pdfSignatureAttributes_ = std::make_unique<CPDFSignatureAttributes>();
    filestoreProperties_ = std::make_unique<CFilestoreProperties>();
    soapDescriptor_ = std::make_unique<CSOAPNodeDescriptor>();
    zvproDescriptor_ = std::make_unique<CZVProNodeDescriptor>();
    kofaxEngineDescriptor_ = std::make_unique<CKofaxEngineDescriptor>();
    kofaxXmlEngineDescriptor_ = std::make_unique<CKofaxXmlEngineDescriptor>();
    networkConnectorEngineProperties_ = std::make_unique<NetworkConnectorEngineProperties>();
    kodakEngineDescriptor_ = std::make_unique<CKodakEngineDescriptor>();
    cspModuleDescriptor_ = std::make_unique<CCSPModuleDescriptor>();
    remoteConnDescriptor_ = std::make_unique<CRemoteConnDescriptor>();
    configSC_ = std::make_unique<ConfigSC>();
}

CConfiguration::~CConfiguration()
{
    ZV_TRACE_DEBUG(logger(), "entering CConfiguration::~CConfiguration");
}

void CConfiguration::InitSerializers()
{
    reader_ = CConfigReaderFactory::GetReader(kXmlConfigFile);
    writer_ = CConfigWriterFactory::GetWriter(kXmlConfigFile);
}

// Reads the file over the present values. It does no reset itself, drops the status text and
// leaves fileState_ as construction set it, so the caller learns of a failure through the return
// value alone.
bool CConfiguration::Restore()
{
    std::string status;
    return ReadFile(status);
}

bool CConfiguration::ReadFile(std::string& status)
{
    ZV_TRACE_DEBUG(logger(), "entering CConfiguration::parseConfigFile");
    // Set before the reader is checked, so that a missing reader is reported as a failure and not
    // as a missing file, which would make the constructor write defaults.
    status = kReadStatusFailed;
    if (!reader_) {
        return false;
    }
    // The name is handed over at each read, so a changed configFileName_ takes effect at the next
    // one; Store does the same for the writer.
    reader_->SetSource(configFileName_);
    return reader_->Read(this, status);
}

// False when there is no writer or when serializing fails; the settings in memory are not changed
// by this method.
bool CConfiguration::Store()
{
    if (!writer_) {
        return false;
    }
    writer_->SetTarget(configFileName_);
    return writer_->Serialize(this);
}

void CConfiguration::CreateDefaultCfg()
{
    ZV_TRACE_DEBUG(logger(), "entering CConfiguration::createDefaultCfg()");
    InitializeDefaultValues();
    // Remembers whether the defaults reached the file. The values are in force in memory even when
    // storing failed.
    defaultsWritten_ = Store();
}

// Copies the unreadable file aside and tells the constructor whether it may be overwritten. The
// limit is 16 * 1048576 = 16777216 bytes. On failure damagedCopy_ stays untouched and the result
// is false, which makes the constructor keep its defaults in memory only.
bool CConfiguration::KeepDamagedFile()
{
    // As large as the configuration reader takes.
    constexpr std::size_t kMaxConfigFile = 16u << 20;
    std::string copy;
    std::string error;
    // The qualified name reaches the free function; unqualified, it would find this member and its
    // empty parameter list.
    if (!Configuration::KeepDamagedFile(configFileName_, kMaxConfigFile, copy, error)) {
        ZV_TRACE_FATAL(logger(), "the configuration file " << configFileName_ << " cannot be parsed, and no copy of it "
                                                          << "can be made (" << error
                                                          << "); the defaults are used and nothing is written");
        return false;
    }
    ZV_TRACE_FATAL(logger(), "the configuration file " << configFileName_ << " cannot be parsed; it is kept as "
                                                      << copy << " and the defaults are written in its place");
    damagedCopy_ = copy;
    return true;
}

// Returns to the state before the read by assigning from a freshly built object. Context, program
// name, file name and the smart-card settings are carried over. AssignFrom does not touch
// fileState_, defaultsWritten_ or damagedCopy_, so what the constructor and KeepDamagedFile
// recorded there survives.
void CConfiguration::ResetToConstructed()
{
    CConfiguration blank;
    blank.context_ = context_;
    blank.appname_ = appname_;
    blank.configFileName_ = configFileName_;
    blank.CreateDescriptors();
    // Leaves this object's configSC_ null for a moment; the AssignFrom below fills it again with a
    // copy, so nothing may use it in between.
    blank.configSC_ = std::move(configSC_);
    blank.advancedMode_ = advancedMode_;
    AssignFrom(&blank);
}

// Lays defaults over the present settings. The descriptors must exist. Members not named here keep
// their values, so this is no full reset; ResetToConstructed does that part.
void CConfiguration::InitializeDefaultValues()
{
    const std::string applicationHome = context_ != nullptr ? context_->GetApplicationHome() : std::string{};

    appname_ = context_ != nullptr ? context_->GetAppname() : std::string{};

    minimizeToTray_ = true;
    SetOperationMode(kModeFilestore);
    cspMode_ = kCspCardReader;
    advancedMode_ = false;
    evtViewThreshold_ = 0;
    emailThreshold_ = 3;
    loggerTypeId_ = kLoggerFile;
    logLocation_ = dataFolder("log");
    autostart_ = false;
    autostartCertificate_.clear();

    // A second account would appear each time defaults are laid over a
    // configuration that already has one.
    if (remoteConnDescriptor_->GetUsers().empty()) {
        auto administrator = std::make_unique<RemoteConnUser>();
        administrator->setName("administrator");
        // Without a default password the account is still added, with setNoUsablePassword called
        // in place of setPassword.
        if (auto password = DefaultConsolePassword()) {
            administrator->setPassword(std::move(*password));
            // A short password moves by copying and stays behind.
            zv::platform::wipe(*password);
        } else {
            administrator->setNoUsablePassword();
        }
        // The move gives the account to the descriptor and leaves the local pointer null, so its
        // name and password have to be set before.
        remoteConnDescriptor_->AddUser(std::move(administrator));
    }
    remoteConnDescriptor_->SetPort(7890);
    remoteConnDescriptor_->SetActivated(true);

    // The whole constraint is exchanged and the former one destroyed, unlike the signature mode
    // below, which is changed in place.
    auto constraint = std::make_unique<CSignatureSessionConstraint>();
    constraint->SetMode(kSessionAskAtStart);
    constraint->SetLimit(0);
    SetSignatureSessionConstraint(std::move(constraint));

    signatureMode_->SetPDFMode(kSignaturePdf);
    signatureMode_->SetImageMode(kSignatureImageToPdf);
    signatureMode_->SetXMLMode(kSignaturePkcs7Detached);
    signatureMode_->SetBinaryMode(kSignaturePkcs7Detached);

    // With a data home of "/data" this is "/data/in"; without a data home the four folders are
    // empty texts, not paths relative to the root.
    filestoreProperties_->SetInputdir(dataFolder("in"));
    filestoreProperties_->SetOutputdir(dataFolder("out"));
    filestoreProperties_->SetErrordir(dataFolder("error"));
    filestoreProperties_->SetBackupdir(dataFolder("backup"));
    filestoreProperties_->SetBackupDocuments(true);
    filestoreProperties_->SetRecursiveSearch(false);

    // Only an empty list gets the sample position, so repeated calls add no duplicates and
    // positions already configured stay.
    if (positions_.empty()) {
        auto position = std::make_unique<CSignaturePosition>();
        position->setName("Signiert mit Zorvalis");
        position->setAnchor(kAnchorBottomLeft);
        position->setXPosition(50);
        position->setYPosition(50);
        position->setPage(0);
        position->setPagePosition(kPageFirst);
        // The definition is looked for in the install folder, not the data home: "/opt/app" gives
        // "/opt/app/zvlogo.xml".
        position->setDefinition(applicationHome.empty() ? std::string{} : applicationHome + "/zvlogo.xml");
        position->setDefault(true);
        AddPosition(std::move(position));
    }

    // Guarded like the positions, so a second call does not list the extension twice.
    if (filestoreProperties_->GetDoctypes().empty()) {
        auto doctype = std::make_unique<CDocTypeDscr>();
        doctype->SetName("PDF Documents");
        doctype->SetExtension("pdf");
        doctype->SetOpenMode(kDocTypeOpen);
        filestoreProperties_->AddDoctype(std::move(doctype));
    }
}

// Makes this object a deep copy of the source; null or the object itself changes nothing. Each
// descriptor is replaced, so pointers to the former ones become invalid. A new setting has to be
// added here too, or copies and ResetToConstructed would silently miss it.
void CConfiguration::AssignFrom(const CConfiguration* source)
{
    if (source == nullptr || source == this) {
        return;
    }
    // The reader and writer are obtained anew and not taken from the source.
    InitSerializers();

    context_ = source->context_;
    appname_ = source->appname_;
    configFileName_ = source->configFileName_;

    advancedMode_ = source->advancedMode_;
    operationMode_ = source->operationMode_;
    unknownOperationMode_ = source->unknownOperationMode_;
    cspMode_ = source->cspMode_;
    digestAlgo_ = source->digestAlgo_;
    language_ = source->language_;

    sessionConstraint_ = copyOf(source->sessionConstraint_);

    minimizeToTray_ = source->minimizeToTray_;
    signCertInfoFile_ = source->signCertInfoFile_;
    displayQualifiedCertsOnly_ = source->displayQualifiedCertsOnly_;
    enableTimestampFunction_ = source->enableTimestampFunction_;
    autoSelectSingleCert_ = source->autoSelectSingleCert_;
    showSplash_ = source->showSplash_;
    showToolBar_ = source->showToolBar_;
    showStatusBar_ = source->showStatusBar_;
    evtViewThreshold_ = source->evtViewThreshold_;
    emailThreshold_ = source->emailThreshold_;

    logDSN_ = copyOf(source->logDSN_);
    emailAccount_ = copyOf(source->emailAccount_);

    loggerTypeId_ = source->loggerTypeId_;
    logLocation_ = source->logLocation_;
    autostart_ = source->autostart_;
    autostartHint_ = source->autostartHint_;
    autostartCertificate_ = source->autostartCertificate_;

    signatureMode_ = copyOf(source->signatureMode_);
    pdfSignatureAttributes_ = copyOf(source->pdfSignatureAttributes_);

    positions_ = source->positions_;

    filestoreProperties_ = copyOf(source->filestoreProperties_);
    zvproDescriptor_ = copyOf(source->zvproDescriptor_);
    soapDescriptor_ = copyOf(source->soapDescriptor_);
    configSC_ = copyOf(source->configSC_);
    kofaxEngineDescriptor_ = copyOf(source->kofaxEngineDescriptor_);
    kofaxXmlEngineDescriptor_ = copyOf(source->kofaxXmlEngineDescriptor_);
    networkConnectorEngineProperties_ = copyOf(source->networkConnectorEngineProperties_);
    kodakEngineDescriptor_ = copyOf(source->kodakEngineDescriptor_);
    cspModuleDescriptor_ = copyOf(source->cspModuleDescriptor_);
    remoteConnDescriptor_ = copyOf(source->remoteConnDescriptor_);
}

// This setter and the ones that follow take ownership and destroy the object held before. Null is
// ignored, so a setter cannot be used to clear a descriptor, and code that dereferences the
// getters' results keeps working.
void CConfiguration::SetEmailAccount(std::unique_ptr<CEmailAccountDescriptor> value)
{
    replace(emailAccount_, std::move(value));
}
void CConfiguration::SetLogDSN(std::unique_ptr<CLogDSN> value)
{
    replace(logDSN_, std::move(value));
}
void CConfiguration::SetSignatureSessionConstraint(std::unique_ptr<CSignatureSessionConstraint> value)
{
    replace(sessionConstraint_, std::move(value));
}
void CConfiguration::SetSignatureMode(std::unique_ptr<CSignatureModeDescriptor> value)
{
    replace(signatureMode_, std::move(value));
}
void CConfiguration::SetPDFSignatureAttributes(std::unique_ptr<CPDFSignatureAttributes> value)
{
    replace(pdfSignatureAttributes_, std::move(value));
}
void CConfiguration::SetFilestoreProperties(std::unique_ptr<CFilestoreProperties> value)
{
    replace(filestoreProperties_, std::move(value));
}
void CConfiguration::SetSOAPDescriptor(std::unique_ptr<CSOAPNodeDescriptor> value)
{
    replace(soapDescriptor_, std::move(value));
}
void CConfiguration::SetZVProDescriptor(std::unique_ptr<CZVProNodeDescriptor> value)
{
    replace(zvproDescriptor_, std::move(value));
}
void CConfiguration::SetKofaxEngineDescriptor(std::unique_ptr<CKofaxEngineDescriptor> value)
{
    replace(kofaxEngineDescriptor_, std::move(value));
}
void CConfiguration::SetKofaxXmlEngineDescriptor(std::unique_ptr<CKofaxXmlEngineDescriptor> value)
{
    replace(kofaxXmlEngineDescriptor_, std::move(value));
}
void CConfiguration::SetNetworkConnectorEngineProperties(std::unique_ptr<NetworkConnectorEngineProperties> value)
{
    replace(networkConnectorEngineProperties_, std::move(value));
}
void CConfiguration::SetKodakEngineDescriptor(std::unique_ptr<CKodakEngineDescriptor> value)
{
    replace(kodakEngineDescriptor_, std::move(value));
}
void CConfiguration::SetCSPModuleDescriptor(std::unique_ptr<CCSPModuleDescriptor> value)
{
    replace(cspModuleDescriptor_, std::move(value));
}
void CConfiguration::SetRemoteConnDescriptor(std::unique_ptr<CRemoteConnDescriptor> value)
{
    replace(remoteConnDescriptor_, std::move(value));
}
// Changes the object in memory only; storing these values in the registry is the job of
// ConfigSC::writeLUConfigSC.
void CConfiguration::SetConfigSC(std::unique_ptr<ConfigSC> value)
{
    replace(configSC_, std::move(value));
}

// Takes ownership and leaves existing default flags alone, so adding a position marked as default
// can leave two of them marked.
void CConfiguration::AddPosition(std::unique_ptr<CSignaturePosition> position)
{
    positions_.add(std::move(position));
}

// The last position marked as default wins: with marks at index 0 and 2, the one at 2 is returned.
// Null when none is marked. The list keeps ownership, so the pointer must not be deleted.
CSignaturePosition* CConfiguration::GetDefaultSignaturePosition() const
{
    CSignaturePosition* found = nullptr;
    for (const auto& position : positions_) {
        if (position && position->getDefault()) {
            found = position.get();
        }
    }
    return found;
}

} // namespace Zorvalis::Configuration

