// The common signing procedure of every engine: one document from the check
// that the session runs to the final name of the signed result.
//
// The source document is never moved or deleted here; the engines act on the
// returned code and result status. A result reaches its final name by one
// rename of the temporary file, so that a kill leaves the old or the new
// file, and only when the library wrote a temporary file at all.

#include "zorvalis/engines/CBaseEngine.h"

#include "core/Loggers.h"
#include "core/MessageText.h"
#include "engines/TemporaryNames.h"

#include "zorvalis/config/CConfiguration.h"
#include "zorvalis/core/CMsg.h"
#include "zorvalis/core/IClock.h"
#include "zorvalis/core/ZorvalisCore.h"
#include "zorvalis/engines/CPerfTimer.h"
#include "zorvalis/engines/entities/CTaskDescriptor.h"
#include "zorvalis/engines/entities/SignResultDescriptor.h"
#include "zorvalis/engines/entities/TaskDocumentDescriptor.h"
#include "zorvalis/util/FileUtility.h"

#include <zvplatform/beneath.h>
#include <zvplatform/handoff.h>

#include <peltoapiext/CertEntry.h>
#include <peltoapiext/Certificate.h>
#include <peltoapiext/FileHash.h>
#include <peltoapiext/InputDescriptor.h>
#include <peltoapiext/SignatureDescriptor.h>
#include <peltoapiext/SignatureProvider.h>
#include <peltoapiext/VerificationDescriptor.h>
#include <peltoapiext/VerificationResult.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using Zorvalis::MsgText;
using namespace Zorvalis::Configuration;
using peltoapi::core::CSignatureDescriptor;
using peltoapi::core::CSignatureStatus;

#define ZV_SIGN_ENTRY(name) ZV_TRACE_DEBUG(Zorvalis::Loggers::BaseEngine(), "entering CBaseEngine::" name)

namespace {

constexpr int kReaderLost = -24;
constexpr int kFieldNotPlaced = -27;
constexpr int kReaderAttempts = 4;
constexpr int kRenameRetries = 5;
constexpr int kRenameWaitMs = 2000;
constexpr int kReaderWaitDefaultMs = 2000;

// The task kind a descriptor produces, strongest predicate first.
int KindOf(const CSignatureDescriptor& descriptor)
{
    if (descriptor.isIgnore()) {
        return kTaskNone;
    }
    if (descriptor.isTimestamp()) {
        return kTaskTimestamp;
    }
    if (descriptor.isPdfEmbeddedSignature()) {
        return kTaskPdfEmbedded;
    }
    if (descriptor.isTiffEmbeddedSignature()) {
        return kTaskTiffEmbedded;
    }
    if (descriptor.isEnvelopedSignature()) {
        return kTaskEnveloped;
    }
    return kTaskDetached;
}

// The final file of a result of `kind` for the document; embedded
// signatures replace the destination itself, the others sit beside it.
std::string FinalFileOf(int kind, const TaskDocumentDescriptor& doc)
{
    const std::string dest = doc.getDestfile();
    switch (kind) {
    case kTaskPdfEmbedded:
    case kTaskTiffEmbedded:
        return dest;
    case kTaskTimestamp:
        return dest + "." + doc.getTimestampExt();
    case kTaskEnveloped:
        return dest + "." + doc.getEnvelopedSigfileExt();
    default:
        return dest + "." + doc.getDetachedSigfileExt();
    }
}

// The signature mode of the document's own kind of file.
int ModeOf(int fileType, const CSignatureModeDescriptor& modes)
{
    switch (fileType) {
    case kFilePdf:
        return modes.GetPDFMode();
    case kFileImage:
    case kFileImage + 1:
        return modes.GetImageMode();
    case kFileXml:
        return modes.GetXMLMode();
    case kFileOther:
        return modes.GetBinaryMode();
    default:
        return kSignatureIgnore;
    }
}

bool IsImage(int fileType) { return fileType == kFileImage || fileType == kFileImage + 1; }

const char* DigestName(int algo)
{
    switch (algo) {
    case 1:
        return "SHA-256";
    case 2:
        return "SHA-384";
    case 3:
        return "SHA-512";
    case 4:
        return "RIPEMD-160";
    default:
        return "SHA-1";
    }
}

int FileHashAlgo(int algo)
{
    switch (algo) {
    case 1:
        return 2;
    case 2:
        return 3;
    case 3:
        return 4;
    case 4:
        return 6;
    default:
        return 1;
    }
}

// Gives the result `file` the permission bits of the document it was made
// of (outputModeOf): the library creates its outputs as any program does,
// which would make a signed copy of a private document readable by all.
void NarrowToDocument(const std::string& file, const OpenedDocument& document)
{
    const zv::platform::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st {};
    if (fd.valid() && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode)) {
        ::fchmod(fd.get(), zv::platform::outputModeOf(document.Status()));
    }
}

} // namespace

std::shared_ptr<const OpenedDocument> CBaseEngine::CheckedDocument(TaskDocumentDescriptor& doc, std::string* error)
{
    if (const auto& opened = doc.getOpened()) {
        return opened;
    }
    // An engine that did not open the document itself: below its source
    // folder, or below the document's own folder where it names none.
    const std::string src = doc.getSourcefile();
    std::string folder = doc.getSourcedir();
    if (folder.empty()) {
        folder = std::filesystem::path(src).parent_path().string();
    }
    auto opened = OpenedDocument::Open(folder.empty() ? std::string(".") : folder, src, error);
    if (opened) {
        doc.setOpened(opened);
    }
    return opened;
}

void CBaseEngine::RaiseFileEvent(int severity, int module, const std::string& file, const std::string& message)
{
    core_->LogEvent(severity, module, file, message);
}

bool CBaseEngine::SessionLimitReached() const
{
    return (constraintMode_ == kSessionDocumentCount && processed_.load() >= constraintLimit_) ||
           (constraintMode_ == kSessionTimeSpan && Clock().Now() > sessionExpiry_);
}

bool CBaseEngine::Wait(int ms)
{
    std::stop_token stop;
    {
        std::lock_guard lock(waitMutex_);
        stop = waitStop_.get_token();
    }
    auto& clock = Clock();
    return clock.WaitUntil(clock.MonotonicNow() + std::chrono::milliseconds(ms), stop);
}

void CBaseEngine::InterruptWaits()
{
    std::lock_guard lock(waitMutex_);
    waitStop_.request_stop();
}

peltoapi::core::CSignSession* CBaseEngine::SessionForSigning()
{
    std::lock_guard lock(sessionMutex_);
    return session_.get();
}

bool CBaseEngine::ReopenSession()
{
    CloseSession();
    const auto* settings = configuration_->GetCSPModuleDescriptor();
    const auto found = provider_ != nullptr ? provider_->GetCertificate(configuration_->GetAutostartCertificate())
                                            : nullptr;
    if (!found) {
        // The reader is still away: the next signing call tells.
        return true;
    }
    provider_->setSignHashAlgo(configuration_->GetDigestAlgo());
    const std::string pin = core_->GetCSPMode() == kCspCardReader ? settings->GetAdvancedPin() : std::string();
    auto opened = provider_->OpenSignSession(certificate_.get(), pin);
    if (!opened || !opened->isSessionOpen()) {
        // A certificate that is there but a login that fails is the card
        // refusing the stored PIN: another try would cost the card a retry.
        return false;
    }
    std::lock_guard lock(sessionMutex_);
    session_ = std::move(opened);
    return true;
}

CSignatureStatus CBaseEngine::SignOrTimestamp(const OpenedDocument& source, const std::string& output,
                                              CSignatureDescriptor* descriptor,
                                              peltoapi::core::CCertificate* certificate,
                                              peltoapi::core::CSignSession* session)
{
    ZV_SIGN_ENTRY("SignOrTimestamp");
    if (provider_ == nullptr) {
        return CSignatureStatus(-1, "no signature provider", 3);
    }
    if (descriptor->isTimestamp()) {
        return provider_->TimestampDocument(source.Descriptor(), output, descriptor);
    }
    return provider_->SignDocument(source.Descriptor(), output, descriptor, certificate, session);
}

void CBaseEngine::LogDocumentHash(const std::string& file, int digestAlgo, const std::string& readFrom)
{
    ZV_SIGN_ENTRY("LogDocumentHash");
    const peltoapi::hash::CFileHash hash;
    const std::string digest = hash.getHashString(readFrom.empty() ? file : readFrom, FileHashAlgo(digestAlgo));
    RaiseFileEvent(kSeveritySuccess, kModuleSignature, file,
                   MsgText(10303, {std::string(DigestName(digestAlgo)), digest}));
}

int CBaseEngine::SignTask(CTaskDescriptor* task, SignResultDescriptor* result)
{
    ZV_SIGN_ENTRY("SignTask");
    if (task == nullptr || task->GetDocument() == nullptr) {
        RaiseFileEvent(kSeverityError, kModuleSignature, "", CMsg(10289));
        return 2;
    }
    CSignatureDescriptor* chosen = defaultDescriptor_.get();
    if (task->GetState() == kTaskFresh) {
        switch (task->GetDocument()->getFiletype()) {
        case kFilePdf:
            chosen = pdfDescriptor_.get();
            break;
        case kFileImage:
            chosen = imageDescriptor_.get();
            break;
        default:
            chosen = otherDescriptor_.get();
            break;
        }
    }
    return Sign(task, chosen, result);
}

int CBaseEngine::Sign(CTaskDescriptor* task, CSignatureDescriptor* descriptor, SignResultDescriptor* result)
{
    ZV_SIGN_ENTRY("Sign");
    if (task == nullptr || task->GetDocument() == nullptr || result == nullptr) {
        RaiseFileEvent(kSeverityError, kModuleSignature, "", CMsg(10289));
        return 2;
    }
    TaskDocumentDescriptor* doc = task->GetDocument();
    std::string src = doc->getSourcefile();
    CPerfTimer timer(Clock());

    // A document not attempted is left where it is by the engines.
    if (state_.load() != kEngineRunning) {
        result->SetStatus(kResultRefused);
        return 5;
    }
    if (SessionLimitReached()) {
        RaiseEvent(kSeverityInformation, kModuleSession, CMsg(10105));
        core_->Abort();
        result->SetStatus(kResultRefused);
        return 5;
    }

    int returnValue = 1;
    if (descriptor == nullptr) {
        RaiseFileEvent(kSeverityError, kModuleSignature, src, CMsg(10289));
        returnValue = 2;
    } else {
        returnValue = SignDocumentSteps(task, descriptor, result, timer);
        if (returnValue == 0) {
            return 0;
        }
    }

    if (SessionLimitReached()) {
        RaiseEvent(kSeverityInformation, kModuleSession, CMsg(10105));
        core_->Abort();
    }
    return returnValue;
}

int CBaseEngine::SignDocumentSteps(CTaskDescriptor* task, CSignatureDescriptor* descriptor,
                                   SignResultDescriptor* result, CPerfTimer& timer)
{
    TaskDocumentDescriptor* doc = task->GetDocument();
    std::string src = doc->getSourcefile();
    const int fileType = doc->getFiletype();
    timer.Start();
    std::string temporary = TemporaryFor(doc->getDestfile());

    // From here on the document is read only through the descriptor its
    // engine checked (or that is opened here, once): a link or another file
    // put at its name meanwhile is never read.
    std::string openError;
    std::shared_ptr<const OpenedDocument> opened = CheckedDocument(*doc, &openError);
    if (!opened) {
        ZV_TRACE_WARN(Zorvalis::Loggers::BaseEngine(), "document " << src << " refused: " << openError);
        RaiseFileEvent(kSeverityError, kModuleSignature, src, CMsg(10165));
        result->SetStatus(kResultError);
        return 5;
    }

    if (IsImage(fileType) && modes_.GetImageMode() == kSignatureImageToPdf) {
        const std::string pdf = src + ".pdf";
        if (provider_ != nullptr && provider_->ConvertImage(opened->Descriptor(), pdf)) {
            RaiseFileEvent(kSeveritySuccess, kModuleSignature, src, CMsg(10179));
            task->SetConverted(true);
            doc->setOriginfile(src);
            const auto image = opened;
            task->SetDocument(pdf);
            src = pdf;
            temporary = TemporaryFor(doc->getDestfile());
            descriptor = pdfDescriptor_.get();
            // The PDF is this station's own; it is opened once like any
            // document and is no wider than the image it was made of.
            NarrowToDocument(pdf, *image);
            opened = CheckedDocument(*doc, &openError);
            if (!opened) {
                ZV_TRACE_WARN(Zorvalis::Loggers::BaseEngine(), "converted " << src << " refused: " << openError);
                RaiseFileEvent(kSeverityError, kModuleSignature, src, CMsg(10165));
                result->SetStatus(kResultError);
                return 5;
            }
        } else {
            RaiseFileEvent(kSeverityError, kModuleSignature, src, CMsg(10178));
            std::error_code ignored;
            std::filesystem::remove(pdf, ignored);
            descriptor = otherDescriptor_.get();
        }
    }

    descriptor->setSignatureHashAlgo(configuration_ ? configuration_->GetDigestAlgo() : 0);
    task->SetState(KindOf(*descriptor));

    std::error_code folderError;
    std::filesystem::create_directories(std::filesystem::path(doc->getDestfile()).parent_path(), folderError);

    const int mode = ModeOf(fileType, modes_);
    if (mode == kSignatureIgnore || mode == kSignatureMove || mode == kSignatureCopy) {
        RaiseFileEvent(kSeveritySuccess, kModuleSignature, src, CMsg(10294));
        if (mode == kSignatureMove) {
            RaiseFileEvent(kSeveritySuccess, kModuleSignature, src, CMsg(11018));
        } else if (mode == kSignatureCopy) {
            RaiseFileEvent(kSeveritySuccess, kModuleSignature, src, CMsg(11017));
        }
        timer.Stop();
        // A destination that is the source itself already holds the document.
        if (zv::platform::sameFile(src, doc->getDestfile())) {
            result->SetStatus(kResultNotSigned);
            return 1;
        }
        std::string error;
        if (!zv::platform::copyFromDescriptor(opened->Descriptor(), doc->getDestfile(),
                                              zv::platform::outputModeOf(opened->Status()), false, &error)) {
            // The engines delete a moved source on status 20: a copy that
            // failed must not report one.
            const int code = errno;
            RaiseFileEvent(kSeverityError, kModuleSignature, src, MsgText(10138, {error, code}));
            result->SetStatus(kResultError);
            return 5;
        }
        result->SetStatus(kResultNotSigned);
        return 1;
    }

    // The name by which the layer's path-taking calls (digest, page count,
    // verification) read the checked file.
    zv::platform::DescriptorName checkedName;
    if (!checkedName.assign(opened->Descriptor(), &openError)) {
        ZV_TRACE_WARN(Zorvalis::Loggers::BaseEngine(), "document " << src << " has no name to read by: " << openError);
        RaiseFileEvent(kSeverityError, kModuleSignature, src, CMsg(10165));
        result->SetStatus(kResultError);
        return 5;
    }
    LogDocumentHash(src, descriptor->getSignatureHashAlgo(), checkedName.path());

    CSignatureDescriptor working(*descriptor);
    if (const std::string reason = task->GetReason(); !reason.empty()) {
        RaiseFileEvent(kSeverityInformation, kModuleSignature, src, MsgText(10375, {reason}));
        working.setReason(reason);
    }
    if (const std::string location = task->GetLocation(); !location.empty()) {
        RaiseFileEvent(kSeverityInformation, kModuleSignature, src, MsgText(10374, {location}));
        working.setLocation(location);
    }
    OnSignatureDescriptorReady(&working);

    const int kind = KindOf(working);
    const std::string finalFile = FinalFileOf(kind, *doc);
    if (kind != kTaskPdfEmbedded && kind != kTaskTiffEmbedded) {
        temporary = TemporaryFor(finalFile);
    }

    if (kind == kTaskPdfEmbedded && configuration_) {
        for (const auto& position : *configuration_->GetPositions()) {
            if (position && position->getDefault()) {
                working.setFormfieldPage(position->getPagePosition(), position->getPage());
            }
        }
    } else if (kind == kTaskTiffEmbedded && provider_ != nullptr) {
        peltoapi::core::CInputDescriptor input(checkedName.path());
        input.setFileType(peltoapi::core::CInputDescriptor::kTiff);
        RaiseFileEvent(kSeverityInformation, kModuleSignature, src,
                       MsgText(11019, {provider_->GetPageCount(&input)}));
    }

    CSignatureStatus status = SignOrTimestamp(*opened, temporary, &working, certificate_.get(), SessionForSigning());
    result->SetErrorCode(status.getErrorCode());
    result->SetMessage(status.getErrorDescription());

    if (status.getErrorCode() == kReaderLost) {
        RaiseEvent(kSeverityInformation, kModuleSession, CMsg(10241));
        const bool autostart = configuration_ && configuration_->IsAutostart() &&
                               configuration_->GetCSPModuleDescriptor() != nullptr &&
                               !configuration_->GetCSPModuleDescriptor()->GetAdvancedPin().empty();
        const int restart = configuration_ && configuration_->GetCSPModuleDescriptor() != nullptr
                                ? configuration_->GetCSPModuleDescriptor()->GetAdvancedPinAutoRestart()
                                : 0;
        bool loginRefused = false;
        for (int attempt = 0; attempt < kReaderAttempts && status.getErrorCode() != 0; ++attempt) {
            if (autostart && !ReopenSession()) {
                loginRefused = true;
                break;
            }
            status = SignOrTimestamp(*opened, temporary, &working, certificate_.get(), SessionForSigning());
            if (status.getErrorCode() != 0 && !Wait(restart > 0 ? restart * 1000 : kReaderWaitDefaultMs)) {
                break;
            }
        }
        if (loginRefused || status.getErrorCode() != 0) {
            RaiseEvent(kSeverityError, kModuleSession, CMsg(10370));
            core_->Abort();
            result->SetStatus(kResultError);
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return 0;
        }
    }

    if (status.getErrorCode() == kFieldNotPlaced) {
        RaiseFileEvent(kSeverityError, kModuleSignature, src, CMsg(10385));
        RaiseFileEvent(kSeverityInformation, kModuleSignature, src, CMsg(10364));
        working.setProperties(CSignatureDescriptor::kPdfEmbedded);
        status = SignOrTimestamp(*opened, temporary, &working, certificate_.get(), SessionForSigning());
    }

    int returnValue = 1;
    bool report = true;
    if (modes_.IsCheckSignature() && status.getErrorCode() == 0) {
        if (FileUtility::IsFileLocked(temporary)) {
            RaiseFileEvent(kSeverityInformation, kModuleSignature, temporary, CMsg(10383));
        } else {
            bool valid = false;
            switch (kind) {
            case kTaskPdfEmbedded:
                valid = CheckEmbeddedSignature(task, temporary);
                break;
            case kTaskTimestamp:
                valid = CheckTSR(task, temporary);
                break;
            case kTaskTiffEmbedded:
                valid = CheckTiffSignature(task, temporary);
                break;
            default:
                valid = CheckDetachedSignature(task, temporary);
                break;
            }
            if (!valid) {
                returnValue = 3;
                report = false;
            }
        }
    }

    OnVerificationDone();
    bool failed = false;
    std::error_code existsError;
    const bool temporaryWritten =
        std::filesystem::is_regular_file(std::filesystem::symlink_status(temporary, existsError));
    if (temporaryWritten) {
        NarrowToDocument(temporary, *opened);
    }
    if (!zv::platform::stillNamed(src, opened->Status())) {
        // Another file (or a link) took the document's name after it was
        // checked: what was signed is no longer what the name holds, and
        // the engine would hand on or remove the wrong file. Refused as a
        // document that is not there; nothing of the new file was read.
        if (temporaryWritten) {
            std::filesystem::remove(temporary, existsError);
        }
        ZV_TRACE_WARN(Zorvalis::Loggers::BaseEngine(), "document " << src << " was replaced while it was signed");
        RaiseFileEvent(kSeverityError, kModuleSignature, src, CMsg(10165));
        result->SetStatus(kResultError);
        timer.Stop();
        AddProcessed(true);
        return 5;
    }
    if (temporaryWritten && status.getErrorCode() != 0 && zv::platform::sameFile(finalFile, src)) {
        // What a refused call left must not replace the document it refused
        // (engines that sign in place): the refusal is reported below.
        std::filesystem::remove(temporary, existsError);
    } else if (temporaryWritten && !OnResultReady(temporary, finalFile)) {
        std::filesystem::remove(temporary, existsError);
        RaiseFileEvent(kSeverityError, kModuleSignature, temporary, CMsg(10365));
        result->SetStatus(kResultError);
        returnValue = 6;
        report = false;
    } else if (temporaryWritten && status.getErrorCode() != 0) {
        // A refused call's output takes its final name only where nothing
        // lies yet: it never replaces an earlier document's result.
        struct stat written {};
        const bool known = ::lstat(temporary.c_str(), &written) == 0;
        if (!zv::platform::moveFileNew(temporary, finalFile)) {
            std::filesystem::remove(temporary, existsError);
        } else if (known) {
            OnResultPlaced(finalFile, written.st_dev, written.st_ino);
        }
    } else if (temporaryWritten) {
        const bool folderThere = std::filesystem::is_directory(std::filesystem::symlink_status(finalFile, existsError));
        if (folderThere) {
            RaiseFileEvent(kSeverityError, kModuleSignature, finalFile, CMsg(10366));
        }
        if (pendingResults_ != nullptr && !folderThere &&
            (kind == kTaskPdfEmbedded || kind == kTaskTiffEmbedded || kind == kTaskEnveloped)) {
            zv::platform::startWriteback(temporary);
            pendingResults_->push_back({temporary, finalFile});
        } else if (!PlaceResult(*doc, temporary, finalFile, false)) {
            result->SetStatus(kResultError);
            returnValue = 6;
            report = false;
        }
    } else if (status.getErrorCode() == 0) {
        // The library reported success but left nothing to name.
        RaiseFileEvent(kSeverityError, kModuleSignature, temporary, CMsg(10365));
        result->SetStatus(kResultError);
        returnValue = 6;
        report = false;
    }

    timer.Stop();
    if (report) {
        if (status.getErrorCode() != 0) {
            RaiseFileEvent(kSeverityError, kModuleSignature, src,
                           MsgText(10138, {status.getErrorDescription(), status.getErrorCode()}));
            result->SetStatus(kResultError);
            failed = true;
            if (status.getSeverity() == kSeverityFatal) {
                core_->Abort();
                RaiseFileEvent(kSeverityFatal, kModuleSignature, src, CMsg(10162));
                returnValue = 4;
            } else {
                returnValue = 5;
            }
        } else {
            if (descriptor->isTimestamp()) {
                RaiseFileEvent(kSeveritySuccess, kModuleTimestamp, src, MsgText(10363, {timer.Elapsed()}));
            } else {
                RaiseFileEvent(kSeveritySuccess, kModuleSignature, src, MsgText(10302, {timer.Elapsed()}));
            }
            result->SetStatus(task->GetState() == kTaskDetached ? kResultSignedDetached : kResultSigned);
            returnValue = 1;
        }
    }
    AddProcessed(failed);
    return returnValue;
}

bool CBaseEngine::PlaceResult(const TaskDocumentDescriptor& doc, const std::string& temporary,
                              const std::string& finalFile, bool contentsSynced)
{
    // The contents go to the disk before the result has its final name; the
    // fsync of the folder after the rename makes the name durable: here, or
    // by an engine that gathers the folders before it removes any source.
    // The temporary is this process's own: what it is now is what the final
    // name holds after the rename.
    struct stat written {};
    const bool known = ::lstat(temporary.c_str(), &written) == 0;
    const auto place = [&] {
        return (contentsSynced || zv::platform::syncFileContents(temporary)) &&
               zv::platform::moveDurableFile(temporary, finalFile, nullptr, resultFolders_);
    };
    bool moved = place();
    for (int n = 1; !moved && n <= kRenameRetries; ++n) {
        RaiseFileEvent(kSeverityError, kModuleSignature, temporary, MsgText(11036, {n}));
        if (!Wait(kRenameWaitMs)) {
            break;
        }
        contentsSynced = false;
        moved = place();
    }
    if (!moved) {
        // The document is refused as a whole: the engine puts its original
        // into the error folder, once. The signed copy goes, so that it is
        // neither left under its temporary name nor a second file there.
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        RaiseFileEvent(kSeverityError, kModuleSignature, doc.getSourcefile(), CMsg(10365));
    } else if (known) {
        OnResultPlaced(finalFile, written.st_dev, written.st_ino);
    }
    return moved;
}

void CBaseEngine::OnResultPlaced(const std::string&, dev_t, ino_t) {}

std::string CBaseEngine::TemporaryFor(const std::string& finalFile) const
{
    return zv::engines::TemporaryOf(finalFile, instanceTag_ + "-" + std::to_string(::getpid()));
}

namespace {

// Holder common name, serial number and issuer common name of a signer.
std::string SignerText(const peltoapi::core::CCertificate* certificate)
{
    std::string holder;
    std::string serial;
    std::string issuer;
    if (certificate != nullptr) {
        holder = certificate->getUser() != nullptr ? certificate->getUser()->getCommonName() : std::string();
        serial = certificate->getSerialNumber();
        issuer = certificate->getIssuer() != nullptr ? certificate->getIssuer()->getCommonName() : std::string();
    }
    return MsgText(10301, {holder, serial, issuer});
}

// The check's own descriptions of the signatures it found invalid, one
// event each after 10299, so that the operator reads why (a chain that
// reaches no certificate of the trust folder, a changed document) instead
// of an unknown error alone.
template <class Raise>
void RaiseInvalidReasons(const peltoapi::core::CVerificationResult* checked, Raise&& raise)
{
    if (checked == nullptr) {
        return;
    }
    for (const auto& item : checked->getResults()) {
        if (item->getResult() == peltoapi::core::kOutcomeInvalid && !item->getDescription().empty()) {
            raise(item->getDescription());
        }
    }
}

peltoapi::core::CVerificationDescriptor ChainModelOptions()
{
    peltoapi::core::CVerificationDescriptor options;
    options.setVerificationModel(1);
    options.setVerificationObject(1);
    return options;
}

} // namespace

bool CBaseEngine::CheckDetachedSignature(CTaskDescriptor* task, const std::string& file)
{
    ZV_SIGN_ENTRY("CheckDetachedSignature");
    const std::string src = task->GetDocument()->getSourcefile();
    // The signed content is the checked document, read through its
    // descriptor, not whatever lies at its name now.
    const auto opened = CheckedDocument(*task->GetDocument());
    zv::platform::DescriptorName content;
    if (!opened || !content.assign(opened->Descriptor()) || !FileUtility::ExistsFile(file) || provider_ == nullptr) {
        RaiseFileEvent(kSeverityError, kModuleVerification, file, CMsg(10214));
        return false;
    }
    RaiseFileEvent(kSeveritySuccess, kModuleVerification, src, CMsg(10221));
    const peltoapi::core::CInputDescriptor input(content.path(), file);
    const auto options = ChainModelOptions();
    const auto checked = provider_->CheckDetachedSignature(&input, &options);
    if (!checked) {
        RaiseFileEvent(kSeverityError, kModuleVerification, file, CMsg(10299));
        return false;
    }
    if (checked->getErrorCode() == 0) {
        RaiseFileEvent(kSeveritySuccess, kModuleVerification, file, SignerText(checked->getCertificate()));
        return true;
    }
    RaiseFileEvent(kSeverityError, kModuleVerification, file, MsgText(10300, {checked->getDescription()}));
    return false;
}

bool CBaseEngine::CheckTSR(CTaskDescriptor* task, const std::string& file)
{
    ZV_SIGN_ENTRY("CheckTSR");
    return CheckDetachedSignature(task, file);
}

bool CBaseEngine::CheckEmbeddedSignature(CTaskDescriptor* task, const std::string& file)
{
    ZV_SIGN_ENTRY("CheckEmbeddedSignature");
    const std::string src = task->GetDocument()->getSourcefile();
    if (!FileUtility::ExistsFile(src) || provider_ == nullptr) {
        RaiseFileEvent(kSeverityError, kModuleVerification, src, CMsg(10214));
        return false;
    }
    RaiseFileEvent(kSeveritySuccess, kModuleVerification, src, CMsg(10221));
    const peltoapi::core::CInputDescriptor input(file);
    const int count = provider_->GetSignatureCount(&input);
    if (count <= 0) {
        RaiseFileEvent(kSeverityError, kModuleVerification, src, CMsg(10217));
        return false;
    }
    RaiseFileEvent(kSeveritySuccess, kModuleVerification, src, MsgText(10095, {count, count}));
    const auto options = ChainModelOptions();
    const auto checked = provider_->CheckEmbeddedSignatures(&input, &options, count - 1, nullptr);
    if (!checked || !checked->isValid()) {
        RaiseFileEvent(kSeverityError, kModuleVerification, src, CMsg(10299));
        RaiseInvalidReasons(checked.get(), [&](const std::string& reason) {
            RaiseFileEvent(kSeverityError, kModuleVerification, src, reason);
        });
        return false;
    }
    for (const auto& item : checked->getResults()) {
        RaiseFileEvent(kSeveritySuccess, kModuleVerification, src, SignerText(item->getCertificate()));
    }
    return !checked->getResults().empty();
}

bool CBaseEngine::CheckTiffSignature(CTaskDescriptor* task, const std::string& file)
{
    ZV_SIGN_ENTRY("CheckTiffSignature");
    const std::string src = task->GetDocument()->getSourcefile();
    if (!FileUtility::ExistsFile(src) || provider_ == nullptr) {
        RaiseFileEvent(kSeverityError, kModuleVerification, src, CMsg(10214));
        return false;
    }
    RaiseFileEvent(kSeveritySuccess, kModuleVerification, file, CMsg(10221));
    peltoapi::core::CInputDescriptor input(file);
    input.setFileType(peltoapi::core::CInputDescriptor::kTiff);
    const int count = provider_->GetSignatureCount(&input);
    if (count <= 0) {
        RaiseFileEvent(kSeverityError, kModuleVerification, src, CMsg(10217));
        return false;
    }
    RaiseFileEvent(kSeveritySuccess, kModuleVerification, src, MsgText(11022, {count}));
    const auto options = ChainModelOptions();
    const auto checked = provider_->CheckEmbeddedTiffSignatures(&input, &options, -1, nullptr);
    if (!checked || !checked->isValid()) {
        RaiseFileEvent(kSeverityError, kModuleVerification, src, CMsg(10299));
        RaiseInvalidReasons(checked.get(), [&](const std::string& reason) {
            RaiseFileEvent(kSeverityError, kModuleVerification, src, reason);
        });
        return false;
    }
    for (const auto& item : checked->getResults()) {
        RaiseFileEvent(kSeveritySuccess, kModuleVerification, src, SignerText(item->getCertificate()));
    }
    return !checked->getResults().empty();
}
