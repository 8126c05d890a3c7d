#pragma once
// What every engine shares: the engine state, the document counters, the
// sign session and its start and stop, and the session limit. An engine
// class derives from it and adds its document source and its workers.
//
// Threads: the controlling thread (through the core) starts, pauses,
// resumes and stops; the engine's signing thread reads the state and
// counts documents. State and counters are atomics, the session is guarded
// by a lock held only for short steps. An engine's Stop first makes its
// workers finish the document in hand and waits for their threads (except
// when it runs on a worker's own thread), and only then calls this Stop,
// which closes the session.

#include "zorvalis/config/entities/CoreDescriptors.h"
#include "zorvalis/engines/ISignatureEngine.h"

#include <atomic>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace peltoapi::core {
class CCertificate;
class CSignatureProvider;
class CSignSession;
}
namespace Zorvalis::Configuration {
class CConfiguration;
}
class IClock;

class CBaseEngine : public ISignatureEngine {
public:
    CBaseEngine();
    ~CBaseEngine() override;

    // Keeps the core and takes its configuration, the session's signature
    // modes and its signature provider. 1.
    int Initialize(ZorvalisCore* core) override;
    // Sets the counters to 0. 1.
    int Cleanup() override;
    // Opens the sign session: 1 open (or a time-stamp session ready), 2 not
    // initialised or a time-stamp session without a time-stamp server, 3 not
    // opened, 6 no certificate.
    int Start(bool pinGiven, const std::string& pin) override;
    int Start(bool pinGiven) override;
    int Start() override;
    int Pause() override;
    // Closes and forgets the session; state 3. 1.
    int Stop() override;
    int Resume() override;
    int GetStatus() override { return state_.load(); }
    int GetTotalProcessed() override { return processed_.load(); }
    int GetTotalSuccess() override { return processed_.load() - failed_.load(); }
    int GetTotalFailed() override { return failed_.load(); }
    std::optional<std::time_t> GetSessionStart() override;

    // Empty hooks of the signing procedure.
    virtual void OnSignatureDescriptorReady(peltoapi::core::CSignatureDescriptor* descriptor);
    virtual void OnVerificationDone();
    ZorvalisCore* GetCore() const { return core_; }

    // Copies the session limit from the core and announces it.
    void LogSessionConstraint();

    // The session limit in force: mode, limit and (mode 3) the end.
    int GetSessionConstraintMode() const { return constraintMode_; }
    int GetSessionConstraintLimit() const { return constraintLimit_; }
    std::time_t GetSessionExpiry() const { return sessionExpiry_; }
    // True while a sign session is open.
    bool HasOpenSession();

protected:
    // The clock of the core (the system clock before Initialize).
    IClock& Clock() const;
    // The signature modes this session works with.
    const Zorvalis::Configuration::CSignatureModeDescriptor& SessionModes() const { return modes_; }
    const std::shared_ptr<Zorvalis::Configuration::CConfiguration>& Configuration() const { return configuration_; }
    peltoapi::core::CSignatureProvider* Provider() const { return provider_; }
    void AddProcessed(bool failed);
    void SetState(int state) { state_.store(state); }

private:
    void RaiseEvent(int severity, int module, const std::string& message);
    void CloseSession();

    std::atomic<int> state_{kEngineCreated};
    ZorvalisCore* core_ = nullptr;
    std::shared_ptr<Zorvalis::Configuration::CConfiguration> configuration_;
    peltoapi::core::CSignatureProvider* provider_ = nullptr;
    std::shared_ptr<peltoapi::core::CCertificate> certificate_;
    std::mutex sessionMutex_;
    std::unique_ptr<peltoapi::core::CSignSession> session_;
    Zorvalis::Configuration::CSignatureModeDescriptor modes_;
    std::atomic<int> processed_{0};
    std::atomic<int> failed_{0};
    int constraintMode_ = 0;
    int constraintLimit_ = 0;
    std::time_t sessionExpiry_ = 0;
};
