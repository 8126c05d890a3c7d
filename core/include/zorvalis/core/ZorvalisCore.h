#pragma once
// The one object of a running signing instance. It owns the configuration,
// the signature provider and its error-code catalogue, the selected
// certificate, the engine of the current session, the remote console, the
// log targets and the two adapters to the desktop program; it runs the
// instance's life cycle and raises every event.
//
// Threads. The life-cycle calls (Start, Stop, Abort, Pause, Resume,
// UpdateConfig, LoadConfig) run one at a time: each waits until the one in
// progress has ended, while the calling thread's window messages keep
// flowing. No lock of the core is held while it calls the view, the view's
// log target or an engine, since those may wait for the desktop's thread
// or an engine's worker, which may be calling into the core themselves. A
// stop (Stop or Abort, from any thread) first cancels every request waiting
// for the operator, so that it never waits for one. A stop that comes while
// another stop is in progress ends no second time: Stop returns when the
// other one is over, Abort (an engine's worker ending its own session) at
// once, since the stop in progress may be waiting for that very worker.
// Status, counters and flags may be read from any thread.
//
// Configuration and certificate are shared with the engine of the session
// that uses them: a replaced configuration or certificate lives on until
// that engine lets go of it.

#include "zorvalis/config/entities/CoreDescriptors.h"
#include "zorvalis/core/IClock.h"

#include <peltoapiext/SignatureProvider.h>

#include <atomic>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class ApplicationContext;
class IBaseView;
class ILogTarget;
class IRemoteConnector;
class ISignatureEngine;
class SignResultDescriptor;
namespace Zorvalis::Configuration {
class CConfiguration;
}
namespace peltoapi::core {
class XMLErrorCodeResolver;
}

// CoreStatus
constexpr int kCoreRunning = 1;
constexpr int kCorePaused = 2;
constexpr int kCoreStopped = 3;
constexpr int kCoreInitialised = 4;
constexpr int kCoreCreated = 5;

// EventSeverity
constexpr int kSeveritySuccess = 0;
constexpr int kSeverityInformation = 1;
constexpr int kSeverityWarning = 2;
constexpr int kSeverityError = 3;
constexpr int kSeverityFatal = 4;

// EventModule
constexpr int kModuleSignature = 1;
constexpr int kModuleSession = 2;
constexpr int kModuleVerification = 3;
constexpr int kModuleConfiguration = 4;
constexpr int kModulePreprocessing = 5;
constexpr int kModulePostprocessing = 6;
constexpr int kModuleApplication = 8;
constexpr int kModuleSoap = 10;
constexpr int kModuleKofax = 11;
constexpr int kModuleRemote = 14;
constexpr int kModuleTimestamp = 15;
constexpr int kModuleTimestampSession = 16;
constexpr int kModuleKodak = 17;
constexpr int kModuleCaptureXml = 20;

class ZorvalisCore {
public:
    using CConfiguration = Zorvalis::Configuration::CConfiguration;
    using CSignatureModeDescriptor = Zorvalis::Configuration::CSignatureModeDescriptor;
    using CCertificate = peltoapi::core::CCertificate;
    using CSignatureProvider = peltoapi::core::CSignatureProvider;

    // An instance without context; its timestamp-instance flag is false.
    ZorvalisCore();
    // `context` is not owned and must outlive the core; `clock` likewise,
    // the system clock when null.
    explicit ZorvalisCore(ApplicationContext* context, IClock* clock = nullptr);
    ZorvalisCore(const ZorvalisCore&) = delete;
    ZorvalisCore& operator=(const ZorvalisCore&) = delete;
    virtual ~ZorvalisCore();

    // --- start-up and configuration ------------------------------------------
    // Reads the configuration file anew (or makes and stores the defaults).
    void LoadConfig();
    // The second start-up step, once the view and its log target are set.
    // Always true.
    bool StartApp();
    // Takes the configuration over, applies it and, with `store`, writes it
    // to its file.
    void UpdateConfig(std::unique_ptr<CConfiguration> configuration, bool store);
    // The current configuration; valid until it is replaced.
    CConfiguration* GetConfig() const;
    // The same, kept alive for as long as the caller holds it.
    std::shared_ptr<CConfiguration> GetConfigShared() const;
    ApplicationContext* GetAppContext() const { return context_; }
    std::string GetInstanceName() const { return instanceName_; }
    IClock& GetClock() const { return *clock_; }

    // --- sessions ------------------------------------------------------------
    // 0 running, 3 refused; while paused, the result of Resume.
    int Start(bool pinGiven, const std::string& pin);
    // With the PIN stored for unattended signing.
    int Start(bool pinGiven);
    int Start();
    // Always 0.
    int Stop();
    // Stop, as engines call it to end their own session, on their worker's
    // thread. Returns at once when that engine is stopped already or being
    // stopped. Always 0.
    int Abort();
    // 0 done, 3 not running.
    int Pause();
    // 0 done, 3 not paused.
    int Resume();
    int GetStatus() const { return status_.load(); }
    // A stop is under way: requests to the view get their cancel answer
    // (declined, empty PIN, refused) until the engine has stopped.
    bool Cancelling() const { return cancelDepth_.load() > 0; }
    void SetSessionConstraint(int mode, long limit);
    int GetSessionConstraintMode() const { return constraintMode_.load(); }
    long GetSessionConstraintLimit() const { return constraintLimit_.load(); }
    // True: the next session needs no certificate and gets the
    // timestamp-only signature modes (GetSessionSignatureMode) for its
    // length, without any change of the configuration. False: the next
    // session signs as configured.
    void SetTimestampInstance(bool on);
    bool IsTimestampInstance() const { return timestampInstance_.load(); }
    // The signature modes of the next (or running) session: the
    // timestamp-only modes while they are asked for, else the configured
    // ones (the defaults without configuration).
    CSignatureModeDescriptor GetSessionSignatureMode() const;
    // True when none of the configured modes needs a certificate: each of
    // the PDF, image, XML and other-files modes time-stamps (50) or signs
    // nothing (0, 60, 61).
    static bool IsTimestampOnly(const CSignatureModeDescriptor& modes);

    // --- adapters ------------------------------------------------------------
    void SetView(std::unique_ptr<IBaseView> view);
    void SetViewLog(std::unique_ptr<ILogTarget> target);
    IBaseView* GetView() const;
    ILogTarget* GetViewLog() const;
    void SetTitle(const std::string& title);
    void SetAppTitle(const std::string& title);

    // --- getters ---------------------------------------------------------------
    // Null before StartApp.
    CSignatureProvider* GetSignatureProvider() const { return provider_.get(); }
    // The selected certificate; valid until the next selection.
    CCertificate* GetCertificate() const;
    std::shared_ptr<CCertificate> GetCertificateShared() const;
    // New certificates of the current source; empty before StartApp.
    peltoapi::core::CertificateList GetCertificates();
    int GetCSPMode() const { return cspMode_.load(); }
    // "<UNKNOWN>" without an engine.
    std::string GetEngineName() const;
    int GetTotalProcessed() const;
    int GetSuccesfulProcessed() const;
    int GetErroneousProcessed() const;
    // When the engine's sign session started; none without one.
    std::optional<std::time_t> GetSessionStart() const;
    bool IsRemoteSigningSupported() const;

    // --- events ----------------------------------------------------------------
    void LogEvent(int severity, int module, const std::string& file, const std::string& message);
    // A notice about the delivery of events itself (events a log target
    // could not deliver): a warning of the base application that goes to the
    // daily file and the system log only, never to the targets whose
    // delivery it is about. Any thread; from inside the fan-out (a target's
    // LogEvent) it is written as soon as the fan-out is over.
    void LogDeliveryNotice(const std::string& message);
    // The caller keeps ownership and unregisters the target before deleting it.
    void RegisterEventLogger(ILogTarget* target);
    void UnregisterEventLogger(ILogTarget* target);
    void RemoteConnEstablished(const std::string& peer);
    void RemoteConnFinished();
    void RemoteUserLogonSucceeded(const std::string& user);
    void RemoteUserLogonFailed(const std::string& user);
    void RemoteUserLogoff(const std::string& user);
    // 3 when remote signing is not available; else the engine's result.
    int RemoteUserSignDocument(const std::string& user, const std::string& file, SignResultDescriptor* result);
    // The view's answer; true without view; false while a stop is in
    // progress.
    bool ReviewDocument(const std::string& file, const std::string& batch, const std::string& operatorName, int count,
                        int position, bool mayOpen, bool openAtOnce, bool internalViewer);

    // --- certificates, PIN and autostart ----------------------------------------
    // Chooses the certificate source from the configuration and puts core and
    // provider into it.
    void InitCSP();
    // Keeps a copy of `certificate`; null clears the selection.
    void SelectCertificate(const CCertificate* certificate);
    void DoAutostart();
    // After an autostart certificate was not found: an event naming the
    // <cspmode> to set when the other certificate source holds it.
    void RaiseOtherCertificateSource(const std::string& serial);
    // The PIN typed in the view's dialog; empty when none was typed, the
    // request was cancelled or there is no view or no card-reader settings.
    std::string StartPINInput();
    void StartPINInputOnReader();
    void EndPINInputOnReader();
    void StartPINInputOnCSP();
    void EndPINInputOnCSP();
    // Replaces the signer-certificate information file with the end of the
    // selected certificate's validity.
    void writeSignCertInfoFile();

private:
    friend struct CoreTestAccess;
    using EngineFactory = std::function<std::unique_ptr<ISignatureEngine>(int operationMode)>;
    // May make none: the instance then runs without remote console.
    using RemoteFactory = std::function<std::unique_ptr<IRemoteConnector>()>;
    class Transition;

    int StopSession(bool abort);
    int DoResume();
    void ApplyConfiguration(std::shared_ptr<CConfiguration> configuration);
    void BeginCancel();
    void EndCancel();
    std::shared_ptr<IBaseView> ViewRef() const;
    std::shared_ptr<ISignatureEngine> EngineRef() const;
    void Raise(int severity, int module, const std::string& message, const std::string& file = {});
    void ShowTitle(unsigned int id);
    std::string StoredPin() const;

    std::unique_ptr<ApplicationContext> ownedContext_;
    ApplicationContext* context_ = nullptr;
    IClock* clock_;
    std::string instanceName_;
    std::atomic<int> status_{kCoreCreated};

    // Guards the pointers below and the life-cycle flags; never held while
    // a view, a target or an engine is called.
    mutable std::mutex mutex_;
    std::condition_variable lifecycleDone_;
    bool busy_ = false;
    bool stopping_ = false;
    bool engineStopped_ = true;
    bool engineStopInProgress_ = false;
    std::shared_ptr<CConfiguration> configuration_;
    std::shared_ptr<CCertificate> certificate_;
    std::shared_ptr<ISignatureEngine> engine_;
    std::shared_ptr<IBaseView> view_;
    std::shared_ptr<ILogTarget> viewLog_;
    EngineFactory engineFactory_;
    RemoteFactory remoteFactory_;

    std::atomic<int> cspMode_{0};
    std::unique_ptr<IRemoteConnector> remote_;
    std::unique_ptr<CSignatureProvider> provider_;
    std::unique_ptr<peltoapi::core::XMLErrorCodeResolver> catalogue_;
    std::atomic<int> constraintMode_{5};
    std::atomic<long> constraintLimit_{0};
    std::atomic<bool> timestampInstance_{true};
    std::atomic<bool> timestampModes_{false};
    // The e-mail threshold of the current configuration; above every
    // severity while there is none.
    std::atomic<int> emailThreshold_{1 << 30};

    // Guards the targets of the fan-out (all but the view's) and the list of
    // registered ones; held while they write.
    std::mutex fanoutMutex_;
    std::unique_ptr<ILogTarget> emailTarget_;
    std::unique_ptr<ILogTarget> configuredTarget_;
    std::vector<ILogTarget*> registered_;
    // The daily file and the system log of the delivery notices, made at the
    // first notice unless the configured target is one of them.
    std::unique_ptr<ILogTarget> noticeFile_;
    std::unique_ptr<ILogTarget> noticeSyslog_;

    // Delivery notices not written yet (see LogDeliveryNotice).
    void WriteDeliveryNotices();
    std::mutex noticeMutex_;
    std::vector<std::string> notices_;
    std::atomic<bool> noticesPending_{false};

    // Requests to the operator are cancelled while it is above 0; the view
    // hears of each change from and to 0 under its own lock.
    std::atomic<int> cancelDepth_{0};
    std::mutex cancelMutex_;
};
