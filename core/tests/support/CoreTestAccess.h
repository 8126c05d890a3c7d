#pragma once
// What only tests may do to a core: give it another engine factory, a
// remote console of their own making, or e-mail and configured log targets
// of their own.

#include "zorvalis/core/ILogTarget.h"
#include "zorvalis/core/IRemoteConnector.h"
#include "zorvalis/core/ZorvalisCore.h"
#include "zorvalis/engines/ISignatureEngine.h"

#include <functional>
#include <memory>
#include <utility>

struct CoreTestAccess {
    using Factory = std::function<std::unique_ptr<ISignatureEngine>(int operationMode)>;
    static void SetEngineFactory(ZorvalisCore& core, Factory factory) { core.engineFactory_ = std::move(factory); }
    static void SetRemoteFactory(ZorvalisCore& core, std::function<std::unique_ptr<IRemoteConnector>()> factory)
    {
        core.remoteFactory_ = std::move(factory);
    }
    // The engine of the current (or last) session; null before the first.
    static ISignatureEngine* Engine(ZorvalisCore& core)
    {
        std::lock_guard lock(core.mutex_);
        return core.engine_.get();
    }
    static void SetTargets(ZorvalisCore& core, std::unique_ptr<ILogTarget> email, std::unique_ptr<ILogTarget> configured)
    {
        std::lock_guard lock(core.fanoutMutex_);
        core.emailTarget_ = std::move(email);
        core.configuredTarget_ = std::move(configured);
    }
};
