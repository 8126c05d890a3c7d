/*
 * Prepares an engine for signing and holds the state that the signing steps in CBaseEngineSign.cpp
 * work with. Initialize takes configuration, modes and provider from the core and turns the modes
 * into one descriptor per group of documents; Start then logs in and sets the running state,
 * without which Sign refuses every document. The open session is shared between callers and is
 * reached only under sessionMutex_, while the stop source that ends waits has waitMutex_. The
 * counters and the session limit loaded at a successful start decide when signing has to end.
 */
#include "zorvalis/engines/CBaseEngine.h"

#include "core/Loggers.h"
#include "core/MessageText.h"
#include "engines/TemporaryNames.h"

#include "zorvalis/config/ApplicationContext.h"
#include "zorvalis/config/CConfiguration.h"
#include "zorvalis/core/CMsg.h"
#include "zorvalis/core/ZorvalisCore.h"

#include "zorvalis/config/entities/LogoConfiguration.h"

#include <peltoapiext/SignatureDescriptor.h>
#include <peltoapiext/SignatureProvider.h>

#include <algorithm>

using Zorvalis::MsgText;
using namespace Zorvalis::Configuration;

// The argument must be a string literal, since it is joined to the text before it by literal
// concatenation.
#define ZV_ENGINE_ENTRY(name) ZV_TRACE_DEBUG(Zorvalis::Loggers::BaseEngine(), "entering CBaseEngine::" name)

ISignatureEngine::~ISignatureEngine() = default;

namespace {

// A PIN that is wiped when it goes.
class Pin {
public:
    explicit Pin(std::string text) : text_(std::move(text)) {}
    ~Pin() { std::fill(text_.begin(), text_.end(), '\0'); }
    // Deleting the copies also suppresses the moves, so no second Pin can take over the text.
    Pin(const Pin&) = delete;
    Pin& operator=(const Pin&) = delete;
    // Returned by reference so that reading the PIN makes no further copy; the reference ends with
    // the Pin.
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// Start compares the card type with this value and asks for the reader's public key check only
// when they match.
constexpr int kCardTypeTcos3 = 11;

} // namespace

CBaseEngine::CBaseEngine() { ZV_ENGINE_ENTRY("CBaseEngine"); }

CBaseEngine::~CBaseEngine() { ZV_ENGINE_ENTRY("~CBaseEngine"); }

// A null core is accepted: the descriptors are still built, with defaults if nothing was loaded
// before, and Start later returns 2. The modes must be read before PrepareDescriptors, which
// chooses by them.
int CBaseEngine::Initialize(ZorvalisCore* core)
{
    ZV_ENGINE_ENTRY("Initialize");
    core_ = core;
    if (core_ != nullptr) {
        configuration_ = core_->GetConfigShared();
        modes_ = core_->GetSessionSignatureMode();
        provider_ = core_->GetSignatureProvider();
        // TemporaryFor joins this tag and the process id to name temporary files.
        instanceTag_ = zv::engines::InstanceTag(core_->GetAppContext() != nullptr
                                                    ? core_->GetAppContext()->GetInstanceId()
                                                    : std::string());
    }
    PrepareDescriptors();
    return 1;
}

// Replaces all four descriptors, so pointers to the earlier ones end here. SignTask picks one by
// file type, and the signing steps put a task's own reason and location on a copy, never on these.
void CBaseEngine::PrepareDescriptors()
{
    ZV_ENGINE_ENTRY("PrepareDescriptors");
    using peltoapi::core::CSignatureDescriptor;
    // A detached signature has no flag of its own; KindOf likewise returns kTaskDetached when no
    // other predicate holds.
    constexpr int kDetached = 0;
    constexpr int kPdfInvisible = CSignatureDescriptor::kPdfEmbedded;
    constexpr int kPdfVisible = CSignatureDescriptor::kPdfEmbedded | CSignatureDescriptor::kVisible;
    constexpr int kTimestamped = CSignatureDescriptor::kTimestamped;
    constexpr int kEnveloped = CSignatureDescriptor::kEnveloped;
    constexpr int kTimestampOnly = CSignatureDescriptor::kTimestampOnly;
    constexpr int kTiff = CSignatureDescriptor::kTiffEmbedded;

    pdfDescriptor_ = std::make_unique<CSignatureDescriptor>();
    imageDescriptor_ = std::make_unique<CSignatureDescriptor>();
    otherDescriptor_ = std::make_unique<CSignatureDescriptor>();
    defaultDescriptor_ = std::make_unique<CSignatureDescriptor>();

    // Missing attributes give an empty URL and no error here; Start is where a timestamp instance
    // without one is turned away.
    const auto* attributes = configuration_ ? configuration_->GetPDFSignatureAttributes() : nullptr;
    const std::string timestampUrl = attributes != nullptr ? attributes->GetTimestampURL() : std::string();
    auto& pdf = *pdfDescriptor_;
    if (attributes != nullptr) {
        pdf.setReason(attributes->GetReason());
        pdf.setLocation(attributes->GetLocation());
    }
    // Only a starting value: for embedded PDF signatures the signing steps overwrite the page from
    // a configured position marked as default.
    pdf.setFormfieldPage(peltoapi::core::FirstPage, 0);

    // PDF modes that do not sign a PDF themselves (ignore, XML, conversion,
    // move, copy) still need a kind: the task records it before a skip, and
    // an image converted under image mode 40 is signed with this descriptor.
    switch (modes_.GetPDFMode()) {
    case kSignaturePdfTimestamp:
        pdf.setProperties(kPdfInvisible | kTimestamped);
        pdf.setTimestampURL(timestampUrl);
        break;
    case kSignaturePdfVisible:
        pdf.setProperties(kPdfVisible);
        break;
    case kSignaturePdfVisibleTimestamp:
        pdf.setProperties(kPdfVisible | kTimestamped);
        pdf.setTimestampURL(timestampUrl);
        break;
    case kSignaturePkcs7Detached:
        pdf.setProperties(kDetached);
        break;
    case kSignaturePkcs7Enveloping:
        pdf.setProperties(kEnveloped);
        break;
    case kSignatureTimestamp:
        pdf.setProperties(kTimestampOnly);
        pdf.setTimestampURL(timestampUrl);
        break;
    default:
        pdf.setProperties(kPdfInvisible);
        break;
    }

    const int pdfMode = modes_.GetPDFMode();
    // Looked up for the two visible modes only; a null position skips the block below and leaves
    // the properties as set above.
    const auto* position = configuration_ && (pdfMode == kSignaturePdfVisible || pdfMode == kSignaturePdfVisibleTimestamp)
                               ? configuration_->GetDefaultSignaturePosition()
                               : nullptr;
    if (position != nullptr) {
        auto field = std::make_unique<peltoapi::core::CSignatureFormField>();
        Zorvalis::Configuration::CLogoConfiguration appearance;
        if (appearance.loadConfig(position->getDefinition())) {
            // The place comes from the position but the size from the appearance, so the
            // appearance has to be loaded first.
            pdf.setFormfieldOrigin(position->getAnchor(), position->getXPosition(), position->getYPosition(),
                                   appearance.getWidth(), appearance.getHeight());
            appearance.buildSignatureFormField(field.get());
            pdf.setFormfields(std::move(field));
        } else {
            // RaiseEvent uses core_ without a check of its own.
            if (core_ != nullptr) {
                RaiseEvent(kSeverityError, kModuleConfiguration, CMsg(10209));
            }
            // An appearance that cannot be loaded does not stop signing; the signature becomes
            // invisible instead.
            pdf.setProperties(kPdfInvisible);
        }
    }

    // The default also serves modes that sign nothing, and this descriptor is used as well for an
    // image whose conversion to PDF failed.
    switch (modes_.GetBinaryMode()) {
    case kSignatureTimestamp:
        otherDescriptor_->setProperties(kTimestampOnly);
        otherDescriptor_->setTimestampURL(timestampUrl);
        break;
    case kSignaturePkcs7Detached:
        otherDescriptor_->setProperties(kDetached);
        break;
    default:
        otherDescriptor_->setProperties(kEnveloped);
        break;
    }

    // In image-to-PDF mode the default set here is not what signs: the signing steps switch to the
    // PDF descriptor, or to the one for other files if the conversion fails.
    switch (modes_.GetImageMode()) {
    case kSignatureTiffTimestamp:
        imageDescriptor_->setProperties(kTiff | kTimestamped);
        imageDescriptor_->setTimestampURL(timestampUrl);
        break;
    case kSignatureTiff:
        imageDescriptor_->setProperties(kTiff);
        break;
    case kSignatureTimestamp:
        imageDescriptor_->setProperties(kTimestampOnly);
        imageDescriptor_->setTimestampURL(timestampUrl);
        break;
    case kSignaturePkcs7Detached:
        imageDescriptor_->setProperties(kDetached);
        break;
    default:
        imageDescriptor_->setProperties(kEnveloped);
        break;
    }

    // SignTask uses this one for tasks whose state is no longer kTaskFresh.
    defaultDescriptor_->setProperties(kDetached);
}

// Resets the counters only; session and state stay. Start calls it after a login so that a
// document limit counts from zero.
int CBaseEngine::Cleanup()
{
    ZV_ENGINE_ENTRY("Cleanup");
    processed_ = 0;
    failed_ = 0;
    return 1;
}

IClock& CBaseEngine::Clock() const { return core_ != nullptr ? core_->GetClock() : IClock::System(); }

void CBaseEngine::RaiseEvent(int severity, int module, const std::string& message)
{
    core_->LogEvent(severity, module, "", message);
}

// Failed documents count towards the session limit too: with a limit of 3, two signed and one
// failed make processed_ 3, and SessionLimitReached is true.
void CBaseEngine::AddProcessed(bool failed)
{
    ++processed_;
    if (failed) {
        ++failed_;
    }
}

// The session is moved out under the lock and closed after it is released, so other callers do not
// wait for closeSession. A second call finds nothing and does nothing.
void CBaseEngine::CloseSession()
{
    std::unique_ptr<peltoapi::core::CSignSession> session;
    {
        std::lock_guard lock(sessionMutex_);
        session = std::move(session_);
    }
    if (session) {
        session->closeSession();
    }
}

bool CBaseEngine::HasOpenSession()
{
    std::lock_guard lock(sessionMutex_);
    return session_ && session_->isSessionOpen();
}

// Returns a copy of the time, so the caller keeps no pointer into a session that may be closed
// once the lock is gone.
std::optional<std::time_t> CBaseEngine::GetSessionStart()
{
    std::lock_guard lock(sessionMutex_);
    if (session_ && session_->getStartedAt() != nullptr) {
        return *session_->getStartedAt();
    }
    return std::nullopt;
}

// The qualified name keeps the call in this class even if a derived engine overrides Start.
int CBaseEngine::Start(bool pinGiven) { return CBaseEngine::Start(pinGiven, std::string()); }

int CBaseEngine::Start() { return CBaseEngine::Start(false, std::string()); }

// Returns 1 when running, 2 without a core or a needed timestamp URL, 6 without a certificate and
// 3 when no session could be opened. On each failure state_ stays kEngineStopped.
int CBaseEngine::Start(bool pinGiven, const std::string& pin)
{
    ZV_ENGINE_ENTRY("Start");
    state_ = kEngineStopped;
    {
        std::lock_guard lock(waitMutex_);
        // A stop request cannot be withdrawn, so after a Stop the old source would make each later
        // Wait end at once.
        waitStop_ = std::stop_source();
    }
    if (core_ == nullptr) {
        return 2;
    }
    certificate_ = core_->GetCertificateShared();
    modes_ = core_->GetSessionSignatureMode();

    // Timestamps are made without certificate or session, so this branch returns before either is
    // asked for.
    if (core_->IsTimestampInstance()) {
        const bool timestamps =
            modes_.GetPDFMode() == kSignatureTimestamp || modes_.GetBinaryMode() == kSignatureTimestamp;
        const auto* attributes = configuration_ ? configuration_->GetPDFSignatureAttributes() : nullptr;
        if (timestamps && (attributes == nullptr || attributes->GetTimestampURL().empty())) {
            RaiseEvent(kSeverityFatal, kModuleConfiguration, CMsg(10393));
            Cleanup();
            return 2;
        }
        RaiseEvent(kSeveritySuccess, kModuleSession, CMsg(10362));
        state_ = kEngineRunning;
        LogSessionConstraint();
        Cleanup();
        return 1;
    }

    if (!certificate_) {
        RaiseEvent(kSeverityFatal, kModuleSession, CMsg(10304));
        RaiseEvent(kSeverityFatal, kModuleSession, CMsg(10177));
        return 6;
    }
    // Assigning the new session further down would drop an old one without the closeSession call.
    CloseSession();

    const int digest = configuration_ ? configuration_->GetDigestAlgo() : 0;
    // Set when event 11024 has already given the reason, so that the general login failure 10304
    // is not raised as well.
    bool cardRefused = false;
    std::unique_ptr<peltoapi::core::CSignSession> opened;
    // Without a provider opened stays null, which leads to the return of 3 below.
    const auto open = [&](const std::string& sessionPin) {
        if (provider_ == nullptr) {
            return;
        }
        provider_->setSignHashAlgo(digest);
        opened = provider_->OpenSignSession(certificate_.get(), sessionPin);
    };

    if (core_->GetCSPMode() == kCspCardReader) {
        const auto* settings = configuration_ ? configuration_->GetCSPModuleDescriptor() : nullptr;
        const int reader = settings != nullptr ? settings->GetReaderId() : 0;
        // The tests run from left to right: the card type is read only with getSSLActive, and the
        // key is checked only on that type. A refusal comes before any PIN is asked for.
        if (provider_ != nullptr && provider_->getSSLActive() &&
            peltoapi::core::CSmartcardModule::GetCardType(reader) == kCardTypeTcos3 &&
            !peltoapi::core::CSmartcardModule::CheckTCOSIFDPubkey(reader)) {
            RaiseEvent(kSeverityError, kModuleSession, CMsg(11024));
            cardRefused = true;
        } else if (provider_ != nullptr && provider_->hasPinpadSupport(reader)) {
            // The prompt spans the login because the PIN is entered at the reader while open runs;
            // a given PIN needs no prompt.
            if (!pinGiven) {
                core_->StartPINInputOnReader();
            }
            const Pin used(pinGiven ? pin : std::string());
            open(used.text());
            if (!pinGiven) {
                core_->EndPINInputOnReader();
            }
        } else {
            const Pin typed(pinGiven ? pin : core_->StartPINInput());
            // An empty PIN here is a cancelled request or a dialog left
            // empty: no login is tried with it, so no retry is counted.
            if (!typed.text().empty()) {
                open(typed.text());
            }
        }
    } else {
        if (!pinGiven) {
            core_->StartPINInputOnCSP();
        }
        // The store asks for its PIN itself; a given one is not passed.
        open(std::string());
        if (!pinGiven) {
            core_->EndPINInputOnCSP();
        }
    }

    if (opened && opened->isSessionOpen()) {
        {
            // The inner block frees the mutex before the events are raised, so that code reacting
            // to them can call HasOpenSession without blocking.
            std::lock_guard lock(sessionMutex_);
            session_ = std::move(opened);
        }
        RaiseEvent(kSeveritySuccess, kModuleSession, CMsg(10305));
        state_ = kEngineRunning;
        LogSessionConstraint();
        Cleanup();
        return 1;
    }
    if (!cardRefused) {
        RaiseEvent(kSeverityFatal, kModuleSession, CMsg(10304));
    }
    // The library may return a session object that is not open; it is closed all the same.
    if (opened) {
        opened->closeSession();
        opened.reset();
    }
    Cleanup();
    return 3;
}

// Must run at each successful start: besides logging, it loads the limit that SessionLimitReached
// tests before and after each document.
void CBaseEngine::LogSessionConstraint()
{
    ZV_ENGINE_ENTRY("LogSessionConstraint");
    constraintMode_ = core_->GetSessionConstraintMode();
    constraintLimit_ = static_cast<int>(core_->GetSessionConstraintLimit());
    // This application mode overrides the configured limit and raises no event.
    if (CSetup::APPLICATION_MODE == 2) {
        constraintMode_ = kSessionUnlimited;
        return;
    }
    switch (constraintMode_) {
    case kSessionUnlimited:
        RaiseEvent(kSeveritySuccess, kModuleSession, CMsg(10216));
        break;
    case kSessionDocumentCount:
        RaiseEvent(kSeveritySuccess, kModuleSession, MsgText(10116, {constraintLimit_}));
        break;
    case kSessionTimeSpan: {
        // The limit is in minutes: 90 gives 90 * 60 = 5400 seconds from now. The cast comes before
        // the multiplication so that it is done in time_t. The expiry second itself is still
        // allowed, as the test is "greater than".
        sessionExpiry_ = Clock().Now() + static_cast<std::time_t>(constraintLimit_) * 60;
        std::tm local{};
        char text[32] = "";
        if (localtime_r(&sessionExpiry_, &local) != nullptr) {
            std::strftime(text, sizeof text, "%d.%m.%Y %H:%M", &local);
        }
        RaiseEvent(kSeveritySuccess, kModuleSession, MsgText(10261, {std::string(text)}));
        break;
    }
    default:
        break;
    }
}

// Changes the state only: the session stays open and new documents are refused, but one already
// past the check in Sign is finished.
int CBaseEngine::Pause()
{
    ZV_ENGINE_ENTRY("Pause");
    state_ = kEnginePaused;
    return 1;
}

// Does not look for a session, so it belongs after a Pause and cannot replace Start.
int CBaseEngine::Resume()
{
    ZV_ENGINE_ENTRY("Resume");
    state_ = kEngineRunning;
    return 1;
}

int CBaseEngine::Stop()
{
    ZV_ENGINE_ENTRY("Stop");
    // Comes first so that a signing call waiting for a lost reader gives up its retries instead of
    // sleeping on.
    InterruptWaits();
    CloseSession();
    state_ = kEngineStopped;
    return 1;
}

// Hook called with the working copy before its kind is determined, so an override that changes the
// properties also changes the result's file name.
void CBaseEngine::OnSignatureDescriptorReady(peltoapi::core::CSignatureDescriptor*) {}

// Called after the check step even when checking is switched off or the signing call failed.
void CBaseEngine::OnVerificationDone() {}

// Hook to veto a written result: false removes the temporary file and makes the document end with
// code 6.
bool CBaseEngine::OnResultReady(const std::string&, const std::string&) { return true; }
