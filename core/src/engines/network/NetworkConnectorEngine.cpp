#include "engines/network/NetworkConnectorEngine.h"

#include "engines/TemporaryNames.h"
#include "util/FileLockProbe.h"

#include "zorvalis/config/CConfiguration.h"
#include "zorvalis/core/CMsg.h"
#include "zorvalis/core/ZorvalisCore.h"
#include "zorvalis/engines/entities/CTaskDescriptor.h"
#include "zorvalis/engines/entities/OpenedDocument.h"
#include "zorvalis/engines/entities/SignResultDescriptor.h"
#include "zorvalis/engines/entities/TaskDocumentDescriptor.h"
#include "zorvalis/util/tools.h"

#include <zvplatform/beneath.h>
#include <zvplatform/handoff.h>

#include <zvtrace/trace.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

using Zorvalis::Configuration::NetworkConnectorEngineProperties;

namespace {

const zv::trace::LoggerPtr& Logger()
{
    static const zv::trace::LoggerPtr logger = zv::trace::getLogger("Zorvalis.NetworkConnectorEngine");
    return logger;
}

#define ZV_NET_ENTRY(name) ZV_TRACE_DEBUG(Logger(), "entering NetworkConnectorEngine::" name)

// The texts a remote user gets; fixed English, whatever the language.
constexpr const char* kSessionInvalid = "CRYPTO SESSION INVALID";
constexpr const char* kNoSuchFile = "FILE DOES NOT EXIST";
constexpr const char* kFileLocked = "FILE IS LOCKED";
constexpr const char* kCheckFailed = "SIGNATURE CHECK FAILED";
constexpr const char* kNotSigned = "DOCUMENT NOT SIGNED";

constexpr int kNotRunning = 5;
constexpr int kRefused = 4;

void Refuse(SignResultDescriptor* result, const char* text)
{
    result->SetStatus(kResultRefused);
    result->SetErrorCode(-1);
    result->SetMessage(text);
}

// The name as a path below the input folder: backslashes are separators,
// as the remote users' clients may write them.
std::string Normalised(std::string name)
{
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

// A name that cannot lie inside the input folder however the folder looks:
// empty, absolute, with a drive or stream (":"), with a ".." component, or
// with a control character (which no document name holds and which would
// reach the log as it is).
bool LexicallyOutside(const std::string& name)
{
    if (name.empty() || name.front() == '/') {
        return true;
    }
    if (name.find(':') != std::string::npos) {
        return true;
    }
    if (std::any_of(name.begin(), name.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7f'; })) {
        return true;
    }
    std::size_t from = 0;
    while (from <= name.size()) {
        const std::size_t to = std::min(name.find('/', from), name.size());
        if (name.compare(from, to - from, "..") == 0) {
            return true;
        }
        from = to + 1;
    }
    return false;
}

// Whether a process has the checked file open for writing, probed on the
// descriptor that was checked rather than on the name again.
bool OpenForWriting(const zv::platform::ConfinedFile& file)
{
    return Zorvalis::Util::openForWriting(file.fd.get(), file.status);
}

} // namespace

NetworkConnectorEngine::NetworkConnectorEngine() { ZV_NET_ENTRY("NetworkConnectorEngine"); }

NetworkConnectorEngine::~NetworkConnectorEngine() { ZV_NET_ENTRY("~NetworkConnectorEngine"); }

std::string NetworkConnectorEngine::GetName() { return CMsg(10220); }

int NetworkConnectorEngine::Initialize(ZorvalisCore* core)
{
    ZV_NET_ENTRY("Initialize");
    const int base = CBaseEngine::Initialize(core);
    settings_ = Configuration() ? Configuration()->GetNetworkConnectorEngineProperties() : nullptr;
    if (settings_ == nullptr) {
        return 6;
    }
    if (!CheckPaths()) {
        GetCore()->LogEvent(kSeverityError, kModuleConfiguration, "", CMsg(10094));
        return 2;
    }
    return base;
}

bool NetworkConnectorEngine::ExistsDir(const std::string& path)
{
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(path, error);
}

bool NetworkConnectorEngine::CheckPaths()
{
    ZV_NET_ENTRY("CheckPaths");
    if (settings_ == nullptr) {
        return false;
    }
    bool ok = true;
    if (!ExistsDir(settings_->GetInputdir())) {
        GetCore()->LogEvent(kSeverityError, kModuleConfiguration, "", CMsg(10173));
        ok = false;
    }
    if (settings_->IsBackupDocuments() && !ExistsDir(settings_->GetBackupdir())) {
        GetCore()->LogEvent(kSeverityError, kModuleConfiguration, "", CMsg(10168));
        ok = false;
    }
    return ok;
}

int NetworkConnectorEngine::StartEngine()
{
    std::lock_guard lock(mutex_);
    if (settings_ != nullptr) {
        inputDir_ = settings_->GetInputdir();
        backupDir_ = settings_->GetBackupdir();
        backups_ = settings_->IsBackupDocuments();
        pkcs7Ext_ = settings_->GetPKCS7Ext();
    }
    stopping_ = false;
    return 1;
}

// The folders are in place before the base start lets requests in.
int NetworkConnectorEngine::Start(bool pinGiven, const std::string& pin)
{
    ZV_NET_ENTRY("Start");
    StartEngine();
    // What a killed process of this instance left beside the documents
    // under its temporary names.
    zv::engines::RemoveLeftovers(inputDir_, InstanceTag(), true);
    return CBaseEngine::Start(pinGiven, pin);
}

int NetworkConnectorEngine::Start(bool pinGiven) { return Start(pinGiven, std::string()); }

int NetworkConnectorEngine::Start() { return Start(false, std::string()); }

int NetworkConnectorEngine::Stop()
{
    ZV_NET_ENTRY("Stop");
    InterruptWaits();
    {
        std::unique_lock lock(mutex_);
        stopping_ = true;
        // The signing procedure ends the session on the request's own
        // thread (a fatal refusal, the session limit): that request is
        // still running below this call and must not be waited for.
        if (!inProgress_ || requestThread_ != std::this_thread::get_id()) {
            // The request raises events that the desktop thread may have to
            // show: a wait there keeps its messages flowing.
            while (inProgress_) {
                if (requestDone_.wait_for(lock, std::chrono::milliseconds(10), [this] { return !inProgress_; })) {
                    break;
                }
                lock.unlock();
                tools::DoEvents();
                lock.lock();
            }
        }
    }
    return CBaseEngine::Stop();
}

void NetworkConnectorEngine::EndRequest()
{
    {
        std::lock_guard lock(mutex_);
        inProgress_ = false;
        requestThread_ = std::thread::id();
    }
    requestDone_.notify_all();
}

int NetworkConnectorEngine::Sign(const std::string& file, SignResultDescriptor* result)
{
    ZV_NET_ENTRY("Sign");
    if (result == nullptr) {
        return kRefused;
    }
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || inProgress_ || GetStatus() != kEngineRunning) {
            Refuse(result, kSessionInvalid);
            return kNotRunning;
        }
        inProgress_ = true;
        requestThread_ = std::this_thread::get_id();
    }
    struct Done {
        NetworkConnectorEngine& engine;
        ~Done() { engine.EndRequest(); }
    } done{*this};
    return SignRequested(file, result);
}

int NetworkConnectorEngine::SignRequested(const std::string& file, SignResultDescriptor* result)
{
    std::string inputDir;
    std::string pkcs7Ext;
    bool backups = false;
    {
        std::lock_guard lock(mutex_);
        inputDir = inputDir_;
        pkcs7Ext = pkcs7Ext_;
        backups = backups_;
    }
    const auto missing = [&](const std::string& eventFile) {
        Refuse(result, kNoSuchFile);
        GetCore()->LogEvent(kSeverityError, kModuleSignature, eventFile, CMsg(10165));
        return kRefused;
    };

    const std::string name = Normalised(file);
    if (LexicallyOutside(name)) {
        return missing(file);
    }
    const std::string path = inputDir + "/" + name;
    // The check opens what it checks: a FIFO or device is refused before
    // any blocking open, a link leading out is followed and found outside.
    zv::platform::ConfinedFile checked;
    std::string why;
    if (!zv::platform::openConfinedFile(inputDir, path, checked, &why)) {
        ZV_TRACE_DEBUG(Logger(), "refused: " << why);
        return missing(path);
    }
    if (OpenForWriting(checked)) {
        Refuse(result, kFileLocked);
        GetCore()->LogEvent(kSeverityError, kModuleSignature, path, CMsg(10166));
        return kRefused;
    }
    // The checked descriptor travels with the task: the backup and the
    // signature are made of this file, whatever is put at its name
    // meanwhile. The task names the file where it was found to lie.
    const struct stat checkedStatus = checked.status;
    auto opened = std::make_shared<const OpenedDocument>(std::move(checked.fd), checkedStatus);
    std::error_code error;
    const std::string realInput = std::filesystem::canonical(inputDir, error).string();
    if (error) {
        return missing(path);
    }
    auto task = PrepareTask(realInput);
    task->SetDocument(checked.real.string());
    task->GetDocument()->setOpened(opened);
    task->GetDocument()->setDetachedSigfileExt(pkcs7Ext);
    task->GetDocument()->setEnvelopedSigfileExt(pkcs7Ext);
    if (backups) {
        Backup(task.get());
    }
    const int signedValue = SignTask(task.get(), result);
    if (signedValue != 1 && result->GetErrorCode() == 0) {
        // The procedure refused without a code of the library (not
        // attempted, or its own checks): the remote user still learns that
        // and why the document was not signed.
        result->SetErrorCode(-1);
        if (result->GetMessage().empty()) {
            result->SetMessage(signedValue == 3                    ? kCheckFailed
                               : result->GetStatus() == kResultRefused ? kSessionInvalid
                                                                       : kNotSigned);
        }
    }
    return signedValue;
}

std::unique_ptr<CTaskDescriptor> NetworkConnectorEngine::PrepareTask(const std::string& inputDir)
{
    std::string backupDir;
    {
        std::lock_guard lock(mutex_);
        backupDir = backupDir_;
    }
    auto task = std::make_unique<CTaskDescriptor>();
    TaskDocumentDescriptor* doc = task->GetDocument();
    doc->setSourcedir(inputDir);
    doc->setDestdir(inputDir);
    doc->setBackupdir(backupDir);
    doc->setErrordir(inputDir);
    return task;
}

void NetworkConnectorEngine::Backup(CTaskDescriptor* task)
{
    ZV_NET_ENTRY("Backup");
    if (settings_ == nullptr || task == nullptr) {
        return;
    }
    std::string backupDir;
    bool backups = false;
    {
        std::lock_guard lock(mutex_);
        backupDir = backupDir_;
        backups = backups_;
    }
    if (!backups) {
        return;
    }
    const TaskDocumentDescriptor* doc = task->GetDocument();
    const std::string source = doc->getSourcefile();
    if (!BuildDirectoryPath(backupDir, doc->getPathoffset())) {
        GetCore()->LogEvent(kSeverityError, kModulePreprocessing, source, CMsg(10087));
        return;
    }
    std::string why;
    // The copy lands below the backup folder and never through a link.
    const auto& opened = doc->getOpened();
    const bool copied = opened != nullptr &&
                        zv::platform::checkConfinedTarget(backupDir, doc->getBackupfile(), nullptr, &why) &&
                        zv::platform::copyFromDescriptor(opened->Descriptor(), doc->getBackupfile(),
                                                         zv::platform::outputModeOf(opened->Status()), false, &why);
    if (!copied) {
        ZV_TRACE_DEBUG(Logger(), "backup failed: " << why);
        GetCore()->LogEvent(kSeverityError, kModulePreprocessing, source, CMsg(10163));
        return;
    }
    GetCore()->LogEvent(kSeveritySuccess, kModulePreprocessing, source, CMsg(10164));
}

bool NetworkConnectorEngine::BuildDirectoryPath(const std::string& base, const std::string& relative)
{
    ZV_NET_ENTRY("BuildDirectoryPath");
    if (relative.empty()) {
        return true;
    }
    for (std::size_t at = relative.find('/'); at != std::string::npos; at = relative.find('/', at + 1)) {
        const std::string folder = base + relative.substr(0, at);
        if (ExistsDir(folder)) {
            continue;
        }
        std::error_code error;
        if (!std::filesystem::create_directory(folder, error) || error) {
            GetCore()->LogEvent(kSeverityError, kModuleApplication, folder, CMsg(10113));
            return false;
        }
        GetCore()->LogEvent(kSeveritySuccess, kModuleApplication, folder, CMsg(10114));
    }
    return true;
}
