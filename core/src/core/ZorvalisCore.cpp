/*
 * Runs one instance: start-up from the configuration, signing sessions and the passing on of
 * events to the log targets. Life-cycle calls exclude each other through busy_, which Transition
 * or StopSession sets; mutex_ guards short accesses to the members, so long work such as an
 * engine's Stop runs without it. Shared pointers copied under mutex_ keep an engine, view or
 * configuration alive while it is used. The log targets have a lock of their own, fanoutMutex_.
 * mutex_ is taken while fanoutMutex_ or cancelMutex_ is held, so neither of these may be taken
 * under mutex_.
 */
#include "zorvalis/core/ZorvalisCore.h"

#include "Loggers.h"
#include "MessageText.h"

#include "zorvalis/config/ApplicationContext.h"
#include "zorvalis/config/CConfiguration.h"
#include "zorvalis/core/CMsg.h"
#include "zorvalis/core/IBaseView.h"
#include "zorvalis/core/ILogTarget.h"
#include "zorvalis/core/IRemoteConnector.h"
#include "zorvalis/engines/CEngineFactory.h"
#include "zorvalis/engines/ISignatureEngine.h"
#include "zorvalis/engines/entities/SignResultDescriptor.h"
#include "zorvalis/logging/CLogTargetFactory.h"
#include "zorvalis/logging/CRollingFileLogger.h"
#include "zorvalis/logging/EventLogLogger.h"
#include "zorvalis/remoteconn/TCPSocketServer.h"
#include "zorvalis/util/tools.h"

#include <peltoapiext/XMLErrorCodeResolver.h>

#include <algorithm>
#include <chrono>
#include <utility>

using Zorvalis::MsgText;
using Zorvalis::Configuration::CConfiguration;
using Zorvalis::Configuration::CSignatureModeDescriptor;

// The name must be a string literal, as it is joined to the literal before it.
#define ZV_CORE_ENTRY(name) ZV_TRACE_DEBUG(Zorvalis::Loggers::Core(), "entering ZorvalisCore::" name)

IClock::~IClock() = default;
ILogTarget::~ILogTarget() = default;
IBaseView::~IBaseView() = default;
IRemoteConnector::~IRemoteConnector() = default;

namespace {

// Marks the thread as inside the fan-out (the fan-out lock held) for its
// scope: a delivery notice raised there waits until the lock is free.
class InFanout {
public:
    InFanout() { ++depth_; }
    ~InFanout() { --depth_; }
    InFanout(const InFanout&) = delete;
    InFanout& operator=(const InFanout&) = delete;
    static bool Active() { return depth_ > 0; }

private:
    // Counted per thread: another thread that raises a notice meanwhile is not inside the fan-out
    // and may simply wait for its lock.
    static thread_local int depth_;
};

thread_local int InFanout::depth_ = 0;

// Waits on `done` until `ready` holds. The waiting thread may be the
// desktop's, whose window messages must keep flowing meanwhile: the thread
// that holds the core may be waiting for them.
template <typename Predicate>
void WaitServing(std::unique_lock<std::mutex>& lock, std::condition_variable& done, Predicate ready)
{
    // Called with the lock held, and returns with it held and the condition true. Every 10 ms
    // without success the lock is given up for one round of DoEvents, so that others can change
    // the state; the condition is then tested anew.
    while (!ready()) {
        if (done.wait_for(lock, std::chrono::milliseconds(10), ready)) {
            return;
        }
        lock.unlock();
        tools::DoEvents();
        lock.lock();
    }
}

} // namespace

// One life-cycle call in progress: it waits for the one before to end and
// lets the next one in when it goes.
class ZorvalisCore::Transition {
public:
    // Not to be nested: a second Transition on the same thread would wait for a busy_ that only
    // the first one clears. Start therefore calls DoResume and not Resume.
    explicit Transition(ZorvalisCore& core) : core_(core)
    {
        std::unique_lock lock(core_.mutex_);
        WaitServing(lock, core_.lifecycleDone_, [this] { return !core_.busy_; });
        core_.busy_ = true;
    }
    ~Transition()
    {
        {
            // busy_ changes under the lock, so that a waiter between its test and its wait cannot
            // miss the change. The notice goes out after the lock is free.
            std::lock_guard lock(core_.mutex_);
            core_.busy_ = false;
        }
        core_.lifecycleDone_.notify_all();
    }
    Transition(const Transition&) = delete;
    Transition& operator=(const Transition&) = delete;

private:
    ZorvalisCore& core_;
};

ZorvalisCore::ZorvalisCore() : ZorvalisCore(nullptr, nullptr)
{
    timestampInstance_ = false;
}

ZorvalisCore::ZorvalisCore(ApplicationContext* context, IClock* clock)
    : context_(context), clock_(clock != nullptr ? clock : &IClock::System())
{
    ZV_CORE_ENTRY("ZorvalisCore");
    // Without a context the instance makes and owns an empty one; a context passed in stays with
    // the caller and must outlive the instance.
    if (context_ == nullptr) {
        ownedContext_ = std::make_unique<ApplicationContext>("", "", "");
        context_ = ownedContext_.get();
    }
    instanceName_ = context_->GetInstanceId();
    engineFactory_ = [](int mode) { return CEngineFactory::GetEngine(mode); };
    remoteFactory_ = [] { return std::make_unique<TCPSocketServer>(); };
    emailTarget_ = CLogTargetFactory::GetLogger(Zorvalis::Configuration::kLoggerEmail);
}

// The order matters. The console goes first, so that no remote call arrives during the rest. The
// engine is stopped while the log targets can still take its events, then the targets go, then the
// provider and its catalogue, and last the configuration and the view.
ZorvalisCore::~ZorvalisCore()
{
    ZV_CORE_ENTRY("~ZorvalisCore");
    if (remote_) {
        remote_->Stop();
        remote_.reset();
    }
    std::shared_ptr<ISignatureEngine> engine;
    bool stopEngine = false;
    {
        std::lock_guard lock(mutex_);
        engine = std::move(engine_);
        // StopSession leaves a stopped engine in engine_, so the flag is needed to keep it from
        // being stopped a second time.
        stopEngine = engine && !engineStopped_;
        engineStopped_ = true;
    }
    if (engine) {
        BeginCancel();
        if (stopEngine) {
            engine->Stop();
        }
        engine.reset();
        EndCancel();
    }
    {
        std::lock_guard lock(mutex_);
        certificate_.reset();
        viewLog_.reset();
    }
    {
        std::unique_ptr<ILogTarget> configured;
        std::unique_ptr<ILogTarget> email;
        {
            std::lock_guard lock(fanoutMutex_);
            if (configuredTarget_) {
                configuredTarget_->LogEvent(kSeveritySuccess, kModuleApplication, "", CMsg(10097));
            }
            configured = std::move(configuredTarget_);
            email = std::move(emailTarget_);
        }
        // Outside the fan-out lock: a target with a peer drains its queue
        // now, and tells what it could not deliver.
        configured.reset();
        email.reset();
        std::lock_guard lock(fanoutMutex_);
        // The notice targets go after the other two, whose last undelivered events may have opened
        // them through LogDeliveryNotice.
        noticeFile_.reset();
        noticeSyslog_.reset();
    }
    // The provider was given a plain pointer to the catalogue and so must go before it.
    provider_.reset();
    catalogue_.reset();
    std::shared_ptr<IBaseView> view;
    {
        std::lock_guard lock(mutex_);
        configuration_.reset();
        view = std::move(view_);
    }
    {
        std::lock_guard lock(fanoutMutex_);
        registered_.clear();
    }
    view.reset();
}

// --- start-up and configuration -----------------------------------------------------

void ZorvalisCore::LoadConfig()
{
    ZV_CORE_ENTRY("LoadConfig");
    Transition transition(*this);
    ApplyConfiguration(std::make_shared<CConfiguration>(context_));
}

// Called with a Transition held. The values are read from the configuration before it is moved
// into the member. A configuration without a session constraint leaves the present mode and limit
// as they are.
void ZorvalisCore::ApplyConfiguration(std::shared_ptr<CConfiguration> configuration)
{
    if (const auto* constraint = configuration->GetSignatureSessionConstraint()) {
        constraintMode_ = constraint->GetMode();
        constraintLimit_ = constraint->GetLimit();
    }
    emailThreshold_ = configuration->GetEmailThreshold();
    // Declared outside the lock's scope, so that the old configuration is let go after unlocking.
    // Threads that still hold it keep it alive.
    std::shared_ptr<CConfiguration> replaced;
    {
        std::lock_guard lock(mutex_);
        replaced = std::exchange(configuration_, std::move(configuration));
    }
}

// The targets are in place before the first event is raised, so that the start-up events reach
// them. The result of reading the file is reported after that, and autostart comes at the very
// end.
bool ZorvalisCore::StartApp()
{
    ZV_CORE_ENTRY("StartApp");
    status_ = kCoreInitialised;
    const std::string configPath = context_->GetConfigfile();
    LoadConfig();
    const auto configuration = GetConfigShared();
    if (const auto* modes = configuration->GetSignatureMode()) {
        timestampInstance_ = IsTimestampOnly(*modes);
    }
    timestampModes_ = false;

    {
        // The e-mail target already mails what reaches the threshold: an
        // e-mail kind as the configured target would mail those events twice.
        const int kind = configuration->GetLoggerTypeId();
        auto configured = kind == Zorvalis::Configuration::kLoggerEmail ? nullptr : CLogTargetFactory::GetLogger(kind);
        if (configured) {
            // Initialised before the swap below, so that no other thread can deliver an event to a
            // target that is not ready.
            configured->Initialize(this);
        }
        // A fresh e-mail target, also at a second start: the one in use keeps
        // its queue and worker until it is let go.
        auto email = CLogTargetFactory::GetLogger(Zorvalis::Configuration::kLoggerEmail);
        email->Initialize(this);
        {
            std::lock_guard lock(fanoutMutex_);
            std::swap(email, emailTarget_);
            std::swap(configured, configuredTarget_);
            // The next delivery notice opens these again, with the folder of the new
            // configuration.
            noticeFile_.reset();
            noticeSyslog_.reset();
        }
        // The replaced targets are let go outside the fan-out lock: a target
        // with a peer drains its queue first.
        configured.reset();
        email.reset();
    }

    Raise(kSeveritySuccess, kModuleApplication, CMsg(10074));
    Raise(kSeveritySuccess, kModuleApplication, MsgText(10371, {"STANDARD"}));
    using FileState = CConfiguration::FileState;
    switch (configuration->GetFileState()) {
    case FileState::Read:
        Raise(kSeveritySuccess, kModuleApplication, MsgText(10206, {configPath}), configPath);
        break;
    case FileState::Missing:
        if (configuration->IsDefaultsWritten()) {
            Raise(kSeverityInformation, kModuleApplication, MsgText(11040, {configPath}), configPath);
        } else {
            Raise(kSeverityError, kModuleApplication, MsgText(11041, {configPath}), configPath);
        }
        break;
    case FileState::Damaged:
        if (!configuration->GetDamagedCopy().empty()) {
            Raise(kSeverityError, kModuleApplication, MsgText(11042, {configPath, configuration->GetDamagedCopy()}),
                  configPath);
        } else {
            Raise(kSeverityError, kModuleApplication, MsgText(11043, {configPath}), configPath);
        }
        break;
    }

    provider_ = std::make_unique<CSignatureProvider>();
    catalogue_ = std::make_unique<peltoapi::core::XMLErrorCodeResolver>();
    // The language is part of the file name: the resource path /res and the language DE give
    // /res/ERRORCODES-DE.xml. When the catalogue cannot be read, an event says so and the provider
    // works without it.
    const std::string cataloguePath =
        context_->GetRessourcePath() + "/ERRORCODES-" + context_->GetLanguage() + ".xml";
    if (catalogue_->Initialize(cataloguePath)) {
        provider_->AttachErrorCodeResolver(catalogue_.get());
    } else {
        Raise(kSeverityError, kModuleApplication, MsgText(10369, {cataloguePath}), configPath);
    }

    if (auto view = ViewRef()) {
        view->SetAppTitle(CMsg(10115));
    }
    InitCSP();

    // The console comes last: its clients may act on the instance at once,
    // which needs provider, catalogue, targets and certificate source.
    if (const auto* remote = configuration->GetRemoteConnDescriptor(); remote != nullptr && remote->IsActivated()) {
        // A console that cannot listen has said so in its event and is
        // dropped: the instance runs on without it.
        auto connector = remoteFactory_();
        if (connector) {
            connector->Initialize(this);
        }
        // remote_ is set only for a console whose Start succeeded; IsRemoteSigningSupported and
        // RemoteUserSignDocument rely on it being null otherwise.
        if (connector && connector->Start()) {
            remote_ = std::move(connector);
        }
    }

    if (configuration->IsAutostart()) {
        DoAutostart();
    }
    return true;
}

void ZorvalisCore::UpdateConfig(std::unique_ptr<CConfiguration> configuration, bool store)
{
    ZV_CORE_ENTRY("UpdateConfig");
    if (!configuration) {
        return;
    }
    Transition transition(*this);
    const int previousMode = cspMode_.load();
    std::shared_ptr<CConfiguration> replacement(std::move(configuration));
    ApplyConfiguration(replacement);
    // A timestamp setting made through SetTimestampInstance outranks the configuration until the
    // session is stopped, so the new signature modes are not looked at while it holds.
    if (!timestampModes_.load()) {
        if (const auto* modes = replacement->GetSignatureMode()) {
            timestampInstance_ = IsTimestampOnly(*modes);
        }
    }
    // InitCSP runs again only when the new configuration names another mode than the one in use.
    if (replacement->GetCSPMode() != previousMode) {
        Raise(kSeverityInformation, kModuleApplication, CMsg(10246));
        InitCSP();
    }
    if (store) {
        replacement->Store();
    }
}

// The plain pointer is valid only until the configuration is replaced. Code that keeps it across
// other calls should take GetConfigShared. GetView, GetViewLog and GetCertificate hand out plain
// pointers in the same way.
CConfiguration* ZorvalisCore::GetConfig() const
{
    std::lock_guard lock(mutex_);
    return configuration_.get();
}

std::shared_ptr<CConfiguration> ZorvalisCore::GetConfigShared() const
{
    std::lock_guard lock(mutex_);
    return configuration_;
}

// --- sessions ------------------------------------------------------------------------

int ZorvalisCore::Start(bool pinGiven, const std::string& pin)
{
    ZV_CORE_ENTRY("Start");
    Transition transition(*this);
    // On a paused instance Start means resume: the engine in place goes on, and the pin is not
    // used.
    if (status_.load() == kCorePaused) {
        return DoResume();
    }
    const auto certificate = GetCertificateShared();
    const auto configuration = GetConfigShared();
    // Collected instead of returning at once, so that one attempt reports every missing condition.
    // A timestamp instance needs no certificate.
    bool refused = false;
    if (!certificate && !timestampInstance_.load()) {
        Raise(kSeverityError, kModuleSession, CMsg(10218));
        refused = true;
    }
    if (!configuration) {
        Raise(kSeverityError, kModuleSession, CMsg(10219));
        refused = true;
    }
    if (configuration && configuration->GetOperationMode() == Zorvalis::Configuration::kModeUnknown) {
        // Another engine over the configured folders would be the wrong
        // one: the word is named for the operator to mend.
        Raise(kSeverityError, kModuleConfiguration, MsgText(11044, {configuration->GetUnknownOperationMode()}),
              configuration->GetConfigFileName());
        refused = true;
    }
    if (refused) {
        return kCoreStopped;
    }

    std::shared_ptr<ISignatureEngine> previous;
    bool stopPrevious = false;
    {
        std::lock_guard lock(mutex_);
        // The engine leaves the member before it is stopped, so status queries in between find
        // none and return their neutral values.
        previous = std::move(engine_);
        stopPrevious = previous && !engineStopped_;
        engineStopped_ = true;
        // Tells an abort from a worker of the old engine not to wait for this Start, which may
        // itself be waiting for that worker in Stop.
        engineStopInProgress_ = stopPrevious;
    }
    if (stopPrevious) {
        BeginCancel();
        previous->Stop();
        EndCancel();
        {
            std::lock_guard lock(mutex_);
            engineStopInProgress_ = false;
        }
        // Wakes those waiting in StopSession although busy_ is still set, because their condition
        // also depends on the flag just cleared.
        lifecycleDone_.notify_all();
    }
    previous.reset();

    std::shared_ptr<ISignatureEngine> engine = engineFactory_(configuration->GetOperationMode());
    if (!engine) {
        Raise(kSeverityError, kModuleSession, CMsg(10131));
        return kCoreStopped;
    }
    Raise(kSeveritySuccess, kModuleApplication, MsgText(10132, {engine->GetName()}));
    {
        std::lock_guard lock(mutex_);
        // Installed before Initialize and Start, so that calls arriving while it starts find it.
        // If either fails, it stays here marked as not stopped, and the next Start, a Stop or the
        // destructor stops it.
        engine_ = engine;
        engineStopped_ = false;
    }
    if (engine->Initialize(this) != 1) {
        Raise(kSeverityError, kModuleSession, CMsg(10131));
        return kCoreStopped;
    }
    if (engine->Start(pinGiven, pin) != 1) {
        Raise(kSeverityError, kModuleSession, CMsg(10280));
        return kCoreStopped;
    }
    status_ = kCoreRunning;
    // Several titles can apply, and each later call is sent after the one before: the timestamp
    // title follows the certificate's, and the advanced mode's comes last.
    if (certificate) {
        writeSignCertInfoFile();
        ShowTitle(certificate->isQualified() ? 10293 : 10295);
    }
    if (timestampInstance_.load()) {
        ShowTitle(10390);
    }
    if (configuration->GetAdvancedMode()) {
        ShowTitle(11034);
    }
    return 0;
}

int ZorvalisCore::Start(bool pinGiven) { return Start(pinGiven, StoredPin()); }

int ZorvalisCore::Start() { return Start(false, StoredPin()); }

int ZorvalisCore::Stop()
{
    ZV_CORE_ENTRY("Stop");
    return StopSession(false);
}

int ZorvalisCore::Abort()
{
    ZV_CORE_ENTRY("Abort");
    return StopSession(true);
}

// Takes busy_ by hand instead of through a Transition, because the wait must also end when another
// thread is already stopping the engine. Without an engine it still raises the event and sets the
// status to stopped.
int ZorvalisCore::StopSession(bool abort)
{
    // Requests in the view are cancelled before the wait: the thread that holds the core may
    // depend on one of them. Each way out must call EndCancel once.
    BeginCancel();
    std::shared_ptr<ISignatureEngine> engine;
    bool stopEngine = false;
    {
        std::unique_lock lock(mutex_);
        // An abort comes from an engine's worker. When someone is already
        // stopping that engine, or the engine is stopped and about to be
        // replaced, whoever holds the core may be waiting for that worker:
        // the abort has nothing left to do and must not wait.
        const auto stoppedElsewhere = [&] {
            return stopping_ || (abort && (engineStopInProgress_ || engineStopped_));
        };
        WaitServing(lock, lifecycleDone_, [&] { return !busy_ || stoppedElsewhere(); });
        if (stoppedElsewhere()) {
            // Another thread's stop is ending the session. A worker's abort
            // leaves it at that; any other caller returns once it is over,
            // so that it finds the instance stopped.
            if (!abort) {
                WaitServing(lock, lifecycleDone_, [&] { return !stopping_; });
            }
            lock.unlock();
            EndCancel();
            return 0;
        }
        busy_ = true;
        stopping_ = true;
        // Copied, not moved: after the stop, the name, the counters and the session start can
        // still be read from the engine.
        engine = engine_;
        stopEngine = engine && !engineStopped_;
        engineStopped_ = true;
    }
    if (stopEngine) {
        engine->Stop();
    }
    engine.reset();
    Raise(kSeverityInformation, kModuleSession, CMsg(10309));
    status_ = kCoreStopped;
    // The timestamp setting made by hand ends with the session; whether a certificate is needed is
    // then worked out anew from the configuration.
    if (timestampModes_.exchange(false)) {
        const auto configuration = GetConfigShared();
        timestampInstance_ = configuration && configuration->GetSignatureMode() != nullptr &&
                             IsTimestampOnly(*configuration->GetSignatureMode());
    }
    ShowTitle(10115);
    {
        // Both flags fall together and only after the status is set, so that a caller waiting for
        // this stop finds the instance stopped.
        std::lock_guard lock(mutex_);
        busy_ = false;
        stopping_ = false;
    }
    lifecycleDone_.notify_all();
    EndCancel();
    return 0;
}

int ZorvalisCore::Pause()
{
    ZV_CORE_ENTRY("Pause");
    Transition transition(*this);
    // Only a running session can be paused; in any other state nothing changes and kCoreStopped is
    // returned.
    if (status_.load() != kCoreRunning) {
        return kCoreStopped;
    }
    if (auto engine = EngineRef()) {
        engine->Pause();
    }
    Raise(kSeverityInformation, kModuleSession, CMsg(10307));
    status_ = kCorePaused;
    if (auto certificate = GetCertificateShared()) {
        ShowTitle(certificate->isQualified() ? 10292 : 10291);
    }
    if (auto configuration = GetConfigShared(); configuration && configuration->GetAdvancedMode()) {
        ShowTitle(11035);
    }
    return 0;
}

int ZorvalisCore::Resume()
{
    ZV_CORE_ENTRY("Resume");
    Transition transition(*this);
    return DoResume();
}

// The caller must hold the Transition, as Start and Resume do. Anything but a paused instance is
// refused with kCoreStopped.
int ZorvalisCore::DoResume()
{
    if (status_.load() != kCorePaused) {
        return kCoreStopped;
    }
    if (auto engine = EngineRef()) {
        engine->Resume();
    }
    Raise(kSeverityInformation, kModuleSession, CMsg(10308));
    status_ = kCoreRunning;
    ShowTitle(timestampInstance_.load() ? 10390 : 10295);
    return 0;
}

void ZorvalisCore::SetSessionConstraint(int mode, long limit)
{
    ZV_CORE_ENTRY("SetSessionConstraint");
    // Holds until a configuration with a constraint of its own is applied, which overwrites both
    // values.
    constraintMode_ = mode;
    constraintLimit_ = limit;
}

void ZorvalisCore::SetTimestampInstance(bool on)
{
    ZV_CORE_ENTRY("SetTimestampInstance");
    // Two flags, because they answer different questions: the first lets Start go on without a
    // certificate and may also come from the configuration, the second makes
    // GetSessionSignatureMode override the configured modes.
    timestampInstance_ = on;
    timestampModes_ = on;
}

bool ZorvalisCore::IsTimestampOnly(const CSignatureModeDescriptor& modes)
{
    const auto needsNoCertificate = [](int mode) {
        using namespace Zorvalis::Configuration;
        return mode == kSignatureTimestamp || mode == kSignatureIgnore || mode == kSignatureMove ||
               mode == kSignatureCopy;
    };
    // All four kinds of document must do without a certificate: timestamp, ignore, move and copy
    // together give true, but a single signing mode among them gives false.
    return needsNoCertificate(modes.GetPDFMode()) && needsNoCertificate(modes.GetImageMode()) &&
           needsNoCertificate(modes.GetXMLMode()) && needsNoCertificate(modes.GetBinaryMode());
}

CSignatureModeDescriptor ZorvalisCore::GetSessionSignatureMode() const
{
    using namespace Zorvalis::Configuration;
    // A copy is changed and returned, so the configuration keeps its own modes. Under the
    // timestamp setting, images configured for conversion to PDF keep that mode while the other
    // three kinds become timestamps.
    CSignatureModeDescriptor modes;
    if (const auto configuration = GetConfigShared(); configuration && configuration->GetSignatureMode()) {
        modes = *configuration->GetSignatureMode();
    }
    if (timestampModes_.load()) {
        modes.SetPDFMode(kSignatureTimestamp);
        modes.SetXMLMode(kSignatureTimestamp);
        modes.SetBinaryMode(kSignatureTimestamp);
        if (modes.GetImageMode() != kSignatureImageToPdf) {
            modes.SetImageMode(kSignatureTimestamp);
        }
    }
    return modes;
}

// --- adapters --------------------------------------------------------------------------

void ZorvalisCore::SetView(std::unique_ptr<IBaseView> view)
{
    ZV_CORE_ENTRY("SetView");
    std::shared_ptr<IBaseView> replaced;
    std::shared_ptr<IBaseView> installed(std::move(view));
    {
        std::lock_guard lock(mutex_);
        replaced = std::exchange(view_, installed);
    }
    // The view is installed before the depth is read, and BeginCancel raises the depth before it
    // reads the view. Whichever comes second sees the other, so a view set during a cancel is told
    // as well.
    if (installed && cancelDepth_.load() > 0) {
        installed->CancelRequests();
    }
}

void ZorvalisCore::SetViewLog(std::unique_ptr<ILogTarget> target)
{
    ZV_CORE_ENTRY("SetViewLog");
    std::shared_ptr<ILogTarget> replaced;
    {
        std::lock_guard lock(mutex_);
        replaced = std::exchange(viewLog_, std::shared_ptr<ILogTarget>(std::move(target)));
    }
}

IBaseView* ZorvalisCore::GetView() const
{
    std::lock_guard lock(mutex_);
    return view_.get();
}

ILogTarget* ZorvalisCore::GetViewLog() const
{
    std::lock_guard lock(mutex_);
    return viewLog_.get();
}

std::shared_ptr<IBaseView> ZorvalisCore::ViewRef() const
{
    std::lock_guard lock(mutex_);
    return view_;
}

std::shared_ptr<ISignatureEngine> ZorvalisCore::EngineRef() const
{
    std::lock_guard lock(mutex_);
    return engine_;
}

void ZorvalisCore::SetTitle(const std::string& title)
{
    ZV_CORE_ENTRY("SetTitle");
    if (auto view = ViewRef()) {
        view->SetTitle(title);
    }
}

void ZorvalisCore::SetAppTitle(const std::string& title)
{
    ZV_CORE_ENTRY("SetAppTitle");
    if (auto view = ViewRef()) {
        view->SetAppTitle(title);
    }
}

void ZorvalisCore::ShowTitle(unsigned int id) { SetTitle(CMsg(id)); }

void ZorvalisCore::BeginCancel()
{
    // The lock is held across the call to the view, so that a cancel and an accept from two
    // threads reach it in the order of the count. The view must not call back into BeginCancel or
    // EndCancel from there.
    std::lock_guard lock(cancelMutex_);
    if (cancelDepth_.fetch_add(1) == 0) {
        if (auto view = ViewRef()) {
            view->CancelRequests();
        }
    }
}

void ZorvalisCore::EndCancel()
{
    std::lock_guard lock(cancelMutex_);
    // fetch_sub returns the count before the step, so 1 marks the last of the nested cancels: with
    // two stops under way, only the second EndCancel lets the view accept requests again.
    if (cancelDepth_.fetch_sub(1) == 1) {
        if (auto view = ViewRef()) {
            view->AcceptRequests();
        }
    }
}

// --- getters ---------------------------------------------------------------------------

ZorvalisCore::CCertificate* ZorvalisCore::GetCertificate() const
{
    std::lock_guard lock(mutex_);
    return certificate_.get();
}

std::shared_ptr<ZorvalisCore::CCertificate> ZorvalisCore::GetCertificateShared() const
{
    std::lock_guard lock(mutex_);
    return certificate_;
}

peltoapi::core::CertificateList ZorvalisCore::GetCertificates()
{
    ZV_CORE_ENTRY("GetCertificates");
    // Before StartApp has made the provider, the list is empty.
    return provider_ ? provider_->GetCertificates() : peltoapi::core::CertificateList{};
}

std::string ZorvalisCore::GetEngineName() const
{
    const auto engine = EngineRef();
    return engine ? engine->GetName() : std::string("<UNKNOWN>");
}

int ZorvalisCore::GetTotalProcessed() const
{
    const auto engine = EngineRef();
    return engine ? engine->GetTotalProcessed() : 0;
}

int ZorvalisCore::GetSuccesfulProcessed() const
{
    const auto engine = EngineRef();
    return engine ? engine->GetTotalSuccess() : 0;
}

int ZorvalisCore::GetErroneousProcessed() const
{
    const auto engine = EngineRef();
    return engine ? engine->GetTotalFailed() : 0;
}

std::optional<std::time_t> ZorvalisCore::GetSessionStart() const
{
    const auto engine = EngineRef();
    return engine ? engine->GetSessionStart() : std::nullopt;
}

bool ZorvalisCore::IsRemoteSigningSupported() const
{
    const auto engine = EngineRef();
    return remote_ && engine && engine->IsRemoteSigningSupported();
}

// --- events ----------------------------------------------------------------------------

void ZorvalisCore::Raise(int severity, int module, const std::string& message, const std::string& file)
{
    // LogEvent takes the file before the message, the other way round than Raise.
    LogEvent(severity, module, file, message);
}

void ZorvalisCore::LogEvent(int severity, int module, const std::string& file, const std::string& message)
{
    // A target's failure stays its own: the caller, often an engine's
    // worker, and the targets after it never see it.
    const auto deliver = [&](ILogTarget& target) {
        try {
            target.LogEvent(severity, module, file, message);
        } catch (...) {
            ZV_TRACE_WARN(Zorvalis::Loggers::Core(), "a log target failed to take an event");
        }
    };
    // The view's log gets the event through its own reference and before the fan-out lock is
    // taken, so a slow one does not hold up the other targets.
    std::shared_ptr<ILogTarget> viewLog;
    {
        std::lock_guard lock(mutex_);
        viewLog = viewLog_;
    }
    if (viewLog) {
        deliver(*viewLog);
    }
    {
        std::lock_guard lock(fanoutMutex_);
        const InFanout inside;
        // The threshold applies to the e-mail target alone; the configured and the registered
        // targets get events of every severity.
        if (emailTarget_ && severity >= emailThreshold_.load()) {
            deliver(*emailTarget_);
        }
        if (configuredTarget_) {
            deliver(*configuredTarget_);
        }
        for (ILogTarget* target : registered_) {
            deliver(*target);
        }
    }
    // Read after the fan-out lock is released: notices that the targets raised during this very
    // delivery were only queued and are written now.
    if (noticesPending_.load()) {
        WriteDeliveryNotices();
    }
}

void ZorvalisCore::LogDeliveryNotice(const std::string& message)
{
    {
        std::lock_guard lock(noticeMutex_);
        notices_.push_back(message);
        // Set under the same lock as the list, so that the flag and the list agree for whoever
        // holds it.
        noticesPending_ = true;
    }
    if (!InFanout::Active()) {
        WriteDeliveryNotices();
    }
}

void ZorvalisCore::WriteDeliveryNotices()
{
    std::vector<std::string> notices;
    {
        std::lock_guard lock(noticeMutex_);
        // Taking the whole list at once means that each notice is written by one thread; another
        // that comes at the same time finds the list empty and returns.
        notices.swap(notices_);
        noticesPending_ = false;
    }
    if (notices.empty()) {
        return;
    }
    std::lock_guard lock(fanoutMutex_);
    const InFanout inside;
    // The cast gives null unless the configured target is of that class. A configured daily file
    // or syslog target is used again here; otherwise one is opened at the first notice and kept
    // for later ones.
    ILogTarget* file = dynamic_cast<CRollingFileLogger*>(configuredTarget_.get());
    ILogTarget* syslog = dynamic_cast<EventLogLogger*>(configuredTarget_.get());
    if (file == nullptr) {
        if (!noticeFile_) {
            // The configured folder, or the default one when the configured
            // target is not the daily file (its folder is then not stored).
            const auto configuration = GetConfigShared();
            std::string folder = configuration ? configuration->GetLogLocation() : std::string();
            if (folder.empty()) {
                folder = CConfiguration::DefaultLogLocation();
            }
            noticeFile_ = std::make_unique<CRollingFileLogger>(folder);
            noticeFile_->Initialize(this);
        }
        file = noticeFile_.get();
    }
    if (syslog == nullptr) {
        if (!noticeSyslog_) {
            noticeSyslog_ = CLogTargetFactory::GetLogger(Zorvalis::Configuration::kLoggerSyslog);
            noticeSyslog_->Initialize(this);
        }
        syslog = noticeSyslog_.get();
    }
    // Written straight to these two and not through LogEvent, so a notice about undelivered mail
    // does not go to the e-mail target again. A failure of one target does not keep the notice
    // from the other.
    for (const std::string& message : notices) {
        for (ILogTarget* target : {file, syslog}) {
            try {
                target->LogEvent(kSeverityWarning, kModuleApplication, "", message);
            } catch (...) {
                ZV_TRACE_WARN(Zorvalis::Loggers::Core(), "a delivery notice was not written: " << message);
            }
        }
    }
}

void ZorvalisCore::RegisterEventLogger(ILogTarget* target)
{
    ZV_CORE_ENTRY("RegisterEventLogger");
    std::lock_guard lock(fanoutMutex_);
    // Only the pointer is stored, so the target must be unregistered before it is destroyed.
    registered_.push_back(target);
}

void ZorvalisCore::UnregisterEventLogger(ILogTarget* target)
{
    ZV_CORE_ENTRY("UnregisterEventLogger");
    std::lock_guard lock(fanoutMutex_);
    // Waits for a delivery in progress through the lock, so the target is not called through this
    // entry once the method has returned. One entry is removed per call, and an unknown target is
    // ignored.
    if (auto it = std::find(registered_.begin(), registered_.end(), target); it != registered_.end()) {
        registered_.erase(it);
    }
}

void ZorvalisCore::RemoteConnEstablished(const std::string& peer)
{
    ZV_CORE_ENTRY("RemoteConnEstablished");
    Raise(kSeverityInformation, kModuleRemote, MsgText(10248, {peer}));
}

void ZorvalisCore::RemoteConnFinished()
{
    ZV_CORE_ENTRY("RemoteConnFinished");
    Raise(kSeverityInformation, kModuleRemote, CMsg(10249));
}

void ZorvalisCore::RemoteUserLogonSucceeded(const std::string& user)
{
    ZV_CORE_ENTRY("RemoteUserLogonSucceeded");
    Raise(kSeveritySuccess, kModuleRemote, MsgText(10253, {user}));
}

void ZorvalisCore::RemoteUserLogonFailed(const std::string& user)
{
    ZV_CORE_ENTRY("RemoteUserLogonFailed");
    Raise(kSeverityError, kModuleRemote, MsgText(10252, {user}));
}

void ZorvalisCore::RemoteUserLogoff(const std::string& user)
{
    ZV_CORE_ENTRY("RemoteUserLogoff");
    Raise(kSeveritySuccess, kModuleRemote, MsgText(10251, {user}));
}

int ZorvalisCore::RemoteUserSignDocument(const std::string& user, const std::string& file,
                                         SignResultDescriptor* result)
{
    ZV_CORE_ENTRY("RemoteUserSignDocument");
    const auto engine = EngineRef();
    // Checked on one reference to the engine, which also keeps it alive through Sign if the
    // session is replaced meanwhile.
    if (!remote_ || !engine || !engine->IsRemoteSigningSupported()) {
        return kCoreStopped;
    }
    Raise(kSeveritySuccess, kModuleRemote, MsgText(10250, {user, file}));
    return engine->Sign(file, result);
}

bool ZorvalisCore::ReviewDocument(const std::string& file, const std::string& batch, const std::string& operatorName,
                                  int count, int position, bool mayOpen, bool openAtOnce, bool internalViewer)
{
    ZV_CORE_ENTRY("ReviewDocument");
    // During a cancel the answer is false without asking the view, so that a worker does not open
    // a new request while its engine is being stopped.
    if (Cancelling()) {
        return false;
    }
    const auto view = ViewRef();
    // Without a view there is nobody to ask, and the document counts as accepted.
    if (!view) {
        return true;
    }
    return view->ReviewDocument(file, batch, operatorName, count, position, mayOpen, openAtOnce, internalViewer);
}
