/*
 * Loads a PKCS#11 library, keeps one current instance for the process and turns the library's
 * return values into this API's codes. configuredModule() compares the path in the settings with
 * the cached one under a mutex, and calls Module::load() only when they differ or nothing is
 * cached. Callers share ownership with that cache, so finalising waits for the last holder. The
 * functions at the end are pure mappings: codeOf() serves listing and opening, while
 * signingCodeOf() serves signatures and asks tokenGone() first.
 */
#include "card/Pkcs11Module.h"

#include "peltoapi.h"
#include "trace/Trace.h"

#include <peltoapi/settings/Settings.h>

#include <cstdio>
#include <mutex>

namespace peltoapi::card {

namespace {

using detail::kTraceError;
using detail::kTraceInfo;
using detail::trace;
using detail::stderrWanted;

// The module the settings name now. Never destroyed (see Pkcs11Module.h).
struct Configured {
    // Guards both fields below and is held across a whole load, so two threads cannot load the
    // module twice.
    std::mutex mutex;
    std::filesystem::path path;
    // Null while nothing is cached; path is then empty too.
    std::shared_ptr<Module> module;
};

Configured& configured()
{
    static Configured* const instance = new Configured;
    return *instance;
}

} // namespace

// Each early return drops the only reference, so the destructor cleans up whatever stage was
// reached. It calls C_Finalize only once initialisedByUs_ has been set.
std::shared_ptr<Module> Module::load(const std::filesystem::path& path, int* code, std::string* error)
{
    // A relative name would depend on the working directory or the loader's search path.
    if (!path.is_absolute()) {
        *code = PELTO_E_CONFIG;
        *error = "the PKCS#11 module '" + path.string() + "' is not named by an absolute path";
        return nullptr;
    }
    // The constructor is private, so std::make_shared could not call it.
    std::shared_ptr<Module> module(new Module);
    if (!module->library_.open(path)) {
        *code = PELTO_E_PKCS11;
        *error = "the PKCS#11 module " + path.string() + " does not load: " + module->library_.errorText();
        return nullptr;
    }
    auto getList = reinterpret_cast<CK_C_GetFunctionList>(module->library_.symbol("C_GetFunctionList"));
    CK_FUNCTION_LIST* functions = nullptr;
    // The tests run left to right: a missing symbol is never called, and a success that left the
    // pointer null is refused too.
    if (getList == nullptr || getList(&functions) != CKR_OK || functions == nullptr) {
        *code = PELTO_E_PKCS11;
        *error = "the PKCS#11 module " + path.string() + " has no function list";
        return nullptr;
    }
    // The table belongs to the library, so it is valid only while library_ stays loaded.
    module->functions_ = functions;
    // With this flag set and the mutex callbacks left null, the module uses the operating system's
    // own locks.
    CK_C_INITIALIZE_ARGS args{};
    args.flags = CKF_OS_LOCKING_OK;
    const CK_RV rv = functions->C_Initialize(&args);
    // Counts as success, but initialisedByUs_ stays false, so the destructor does not finalise a
    // module that other code may still use.
    if (rv == CKR_CRYPTOKI_ALREADY_INITIALIZED) {
        trace(kTraceInfo, "PKCS#11", "module " + path.string() + " was initialised already; it stays so");
    } else if (rv != CKR_OK) {
        *code = PELTO_E_PKCS11;
        *error = "C_Initialize of " + path.string() + ": " + rvName(rv);
        return nullptr;
    } else {
        module->initialisedByUs_ = true;
    }
    *code = PELTO_OK;
    return module;
}

Module::~Module()
{
    // The body runs before the members are destroyed, so C_Finalize is called while library_ still
    // keeps the code loaded.
    if (initialisedByUs_ && functions_ != nullptr) functions_->C_Finalize(nullptr);
}

std::shared_ptr<Module> configuredModule(const char* entry, const settings::Settings& settings, int* code)
{
    *code = PELTO_OK;
    Configured& c = configured();
    // Declared before the lock and so destroyed after it: if this is the last reference,
    // finalising and unloading happen with the mutex free.
    std::shared_ptr<Module> dropped;
    std::lock_guard lock(c.mutex);
    if (settings.pkcs11Module.empty()) {
        dropped = std::move(c.module);
        c.path.clear();
        return nullptr;
    }
    // Paths are compared as written, not resolved: /opt/a/m.so and /opt/b/m.so count as different
    // even if one links to the other.
    if (c.module && c.path == settings.pkcs11Module) return c.module;
    // Another module now: the one held so far stays with its sessions and
    // goes with the last of them. Without any, it goes before the new one
    // loads, so that a new path to the same module (a proxy, a link)
    // initialises it afresh rather than finding it about to be finalised.
    c.module.reset();
    // Nothing is cached while the load runs, so after a failed load the next call tries again.
    c.path.clear();
    std::string error;
    auto module = Module::load(settings.pkcs11Module, code, &error);
    if (!module) {
        trace(kTraceError, entry, error);
        if (stderrWanted()) std::fprintf(stderr, "peltoapi: %s: %s\n", entry, error.c_str());
        return nullptr;
    }
    trace(kTraceInfo, entry, "PKCS#11 module " + settings.pkcs11Module.string());
    c.path = settings.pkcs11Module;
    c.module = module;
    return module;
}

std::string rvName(CK_RV rv)
{
    // In the macro, the case label uses the constant's value while #name keeps its spelling, so
    // CKR_PIN_LOCKED yields that very text.
    switch (rv) {
#define ZV_RV(name) \
    case name: return #name;
        ZV_RV(CKR_OK)
        ZV_RV(CKR_HOST_MEMORY)
        ZV_RV(CKR_SLOT_ID_INVALID)
        ZV_RV(CKR_GENERAL_ERROR)
        ZV_RV(CKR_FUNCTION_FAILED)
        ZV_RV(CKR_ARGUMENTS_BAD)
        ZV_RV(CKR_CANT_LOCK)
        ZV_RV(CKR_ATTRIBUTE_SENSITIVE)
        ZV_RV(CKR_ATTRIBUTE_TYPE_INVALID)
        ZV_RV(CKR_DEVICE_ERROR)
        ZV_RV(CKR_DEVICE_MEMORY)
        ZV_RV(CKR_DEVICE_REMOVED)
        ZV_RV(CKR_FUNCTION_CANCELED)
        ZV_RV(CKR_FUNCTION_NOT_SUPPORTED)
        ZV_RV(CKR_KEY_HANDLE_INVALID)
        ZV_RV(CKR_MECHANISM_INVALID)
        ZV_RV(CKR_OBJECT_HANDLE_INVALID)
        ZV_RV(CKR_OPERATION_ACTIVE)
        ZV_RV(CKR_PIN_INCORRECT)
        ZV_RV(CKR_PIN_INVALID)
        ZV_RV(CKR_PIN_LEN_RANGE)
        ZV_RV(CKR_PIN_EXPIRED)
        ZV_RV(CKR_PIN_LOCKED)
        ZV_RV(CKR_SESSION_CLOSED)
        ZV_RV(CKR_SESSION_COUNT)
        ZV_RV(CKR_SESSION_HANDLE_INVALID)
        ZV_RV(CKR_SESSION_READ_ONLY)
        ZV_RV(CKR_TOKEN_NOT_PRESENT)
        ZV_RV(CKR_TOKEN_NOT_RECOGNIZED)
        ZV_RV(CKR_TOKEN_WRITE_PROTECTED)
        ZV_RV(CKR_USER_ALREADY_LOGGED_IN)
        ZV_RV(CKR_USER_NOT_LOGGED_IN)
        ZV_RV(CKR_USER_PIN_NOT_INITIALIZED)
        ZV_RV(CKR_USER_TYPE_INVALID)
        ZV_RV(CKR_BUFFER_TOO_SMALL)
        ZV_RV(CKR_CRYPTOKI_NOT_INITIALIZED)
        ZV_RV(CKR_CRYPTOKI_ALREADY_INITIALIZED)
        ZV_RV(CKR_DATA_LEN_RANGE)
        ZV_RV(CKR_DATA_INVALID)
        ZV_RV(CKR_KEY_TYPE_INCONSISTENT)
        ZV_RV(CKR_KEY_FUNCTION_NOT_PERMITTED)
        ZV_RV(CKR_MECHANISM_PARAM_INVALID)
        ZV_RV(CKR_FUNCTION_REJECTED)
#undef ZV_RV
    default: {
        // Six characters of prefix, at most 16 digits for a 64-bit value and the terminator make
        // 23, so nothing is cut off. A value of 0x1234 gives "CKR 0x1234".
        char text[32];
        std::snprintf(text, sizeof text, "CKR 0x%lX", static_cast<unsigned long>(rv));
        return text;
    }
    }
}

int codeOf(CK_RV rv)
{
    switch (rv) {
    case CKR_OK: return PELTO_OK;
    case CKR_PIN_INCORRECT:
    case CKR_PIN_INVALID:
    case CKR_PIN_LEN_RANGE: return PELTO_E_PIN_WRONG;
    case CKR_PIN_LOCKED:
    case CKR_PIN_EXPIRED: return PELTO_E_PIN_LOCKED;
    case CKR_TOKEN_NOT_PRESENT:
    case CKR_TOKEN_NOT_RECOGNIZED:
    case CKR_SLOT_ID_INVALID: return PELTO_E_NO_TOKEN;
    case CKR_DEVICE_REMOVED:
    case CKR_DEVICE_ERROR:
    case CKR_SESSION_HANDLE_INVALID:
    case CKR_SESSION_CLOSED: return PELTO_E_READER_LOST;
    case CKR_HOST_MEMORY: return PELTO_E_NO_MEMORY;
    default: return PELTO_E_PKCS11;
    }
}

bool tokenGone(CK_RV rv)
{
    switch (rv) {
    case CKR_DEVICE_REMOVED:
    case CKR_DEVICE_ERROR:
    case CKR_TOKEN_NOT_PRESENT:
    case CKR_TOKEN_NOT_RECOGNIZED:
    case CKR_SLOT_ID_INVALID:
    case CKR_SESSION_HANDLE_INVALID:
    case CKR_SESSION_CLOSED:
    case CKR_USER_NOT_LOGGED_IN:
    case CKR_KEY_HANDLE_INVALID: return true;
    default: return false;
    }
}

int signingCodeOf(CK_RV rv)
{
    if (rv == CKR_OK) return PELTO_OK;
    // Has to come before the switch, whose default would otherwise take CKR_USER_NOT_LOGGED_IN and
    // CKR_KEY_HANDLE_INVALID. CKR_TOKEN_NOT_PRESENT thus gives PELTO_E_READER_LOST here, but
    // PELTO_E_NO_TOKEN from codeOf().
    if (tokenGone(rv)) return PELTO_E_READER_LOST;
    switch (rv) {
    case CKR_HOST_MEMORY: return PELTO_E_NO_MEMORY;
    case CKR_MECHANISM_INVALID:
    case CKR_MECHANISM_PARAM_INVALID:
    case CKR_KEY_TYPE_INCONSISTENT:
    case CKR_KEY_FUNCTION_NOT_PERMITTED:
    case CKR_DATA_LEN_RANGE:
    case CKR_DATA_INVALID:
    case CKR_FUNCTION_REJECTED: return PELTO_E_SIGN_FAILED;
    default: return PELTO_E_PKCS11;
    }
}

} // namespace peltoapi::card
