#pragma once
// The configured PKCS#11 module, wrapped once.
//
// A module is loaded by absolute path and initialised once for the whole
// process, for use from several threads (CKF_OS_LOCKING_OK). A module that
// someone else in the process initialised already is accepted and is then
// never finalised by us. Every user holds the module by a shared pointer:
// the library itself for as long as the settings name it, and each open
// card session. The last of them finalises it (when we initialised it) and
// unloads it. At the end of the process the library's own reference is
// kept: the module's own destructors may already have run by the time ours
// would, so a module still named by the settings is left to the process's
// end.

#include <p11-kit/pkcs11.h>

#include <zvplatform/dynlib.h>

#include <filesystem>
#include <memory>
#include <string>

namespace peltoapi::settings {
struct Settings;
}

namespace peltoapi::card {

class Module {
public:
    // Loads and initialises the module at `path`; nullptr with *code
    // (PELTO_E_CONFIG for a path that is not absolute, PELTO_E_PKCS11 for a
    // module that does not load or initialise) and *error on failure.
    static std::shared_ptr<Module> load(const std::filesystem::path& path, int* code, std::string* error);

    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    CK_FUNCTION_LIST& p11() const { return *functions_; }
    const std::filesystem::path& path() const { return library_.path(); }

private:
    Module() = default;

    zv::platform::DynamicLibrary library_;
    CK_FUNCTION_LIST* functions_ = nullptr;
    bool initialisedByUs_ = false;
};

// The module the settings name, shared by every call that names the same
// path. nullptr when the settings name none (*code PELTO_OK: no readers) or
// it cannot be used (*code and the trace say why).
std::shared_ptr<Module> configuredModule(const char* entry, const settings::Settings& settings, int* code);

// The PKCS#11 name of a return value ("CKR_PIN_INCORRECT"), or its hex
// value for one without a name here.
std::string rvName(CK_RV rv);

// Our code for a failed PKCS#11 call while readers, certificates and
// sessions are listed and opened: PELTO_E_PIN_WRONG, PELTO_E_PIN_LOCKED,
// PELTO_E_NO_TOKEN (token absent or not recognised: the reader is there,
// the card is not), PELTO_E_READER_LOST (device or session gone),
// PELTO_E_NO_MEMORY, else PELTO_E_PKCS11.
int codeOf(CK_RV rv);

// True for the return values that say the token, its reader or the
// session on it is gone (device removed or failing, token absent or not
// recognised, slot gone, session closed or invalid, login or key lost with
// them): a signing call answers PELTO_E_READER_LOST, after which the
// caller opens a new session once the token answers again.
bool tokenGone(CK_RV rv);

// Our code for a failed PKCS#11 call of a signature: PELTO_E_READER_LOST
// when tokenGone(), PELTO_E_SIGN_FAILED when the token refuses this key,
// mechanism or input, PELTO_E_NO_MEMORY, else PELTO_E_PKCS11.
int signingCodeOf(CK_RV rv);

} // namespace peltoapi::card
