// Loading of libPeltoApiExt.so: the loggers and the binding of our signing
// library's two halves from the folder that holds this
// library, by absolute path only: a bare name would let the search path or
// the current folder plant a library of its own.

#include "Binding.h"

#include "Loggers.h"

#include <zvplatform/dynlib.h>
#include <zvplatform/message.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace peltoapi {

namespace loggers {
namespace {

// Defined before the binding below, so that they exist when it runs.
struct All {
    zv::trace::LoggerPtr certEntry = zv::trace::getLogger("peltoapi.core.CertEntry");
    zv::trace::LoggerPtr certificate = zv::trace::getLogger("peltoapi.core.Certificate");
    zv::trace::LoggerPtr detachedVerificationResult =
        zv::trace::getLogger("peltoapi.core.DetachedVerificationResult");
    zv::trace::LoggerPtr fileHash = zv::trace::getLogger("peltoapi.core.FileHash");
    zv::trace::LoggerPtr pkcs7data = zv::trace::getLogger("peltoapi.core.CPkcs7data");
    zv::trace::LoggerPtr signatureDescriptor =
        zv::trace::getLogger("peltoapi.core.SignatureDescriptor");
    zv::trace::LoggerPtr signatureProvider = zv::trace::getLogger("peltoapi.core.SignatureProvider");
    zv::trace::LoggerPtr signatureStatus = zv::trace::getLogger("peltoapi.core.SignatureStatus");
    zv::trace::LoggerPtr signSession = zv::trace::getLogger("peltoapi.core.SignSession");
    zv::trace::LoggerPtr smartcardModule = zv::trace::getLogger("peltoapi.core.SmartcardModule");
    zv::trace::LoggerPtr timestampRequest =
        zv::trace::getLogger("peltoapi.timestamp.entities.CTimestampRequest");
    zv::trace::LoggerPtr timestampService =
        zv::trace::getLogger("peltoapi.timestamp.TimestampService");
    zv::trace::LoggerPtr tools = zv::trace::getLogger("peltoapi.core.CTools");
    zv::trace::LoggerPtr url = zv::trace::getLogger("peltotsa.soap.URL");
    zv::trace::LoggerPtr verificationDescriptor =
        zv::trace::getLogger("peltoapi.core.VerificationDescriptor");
    zv::trace::LoggerPtr verificationResult =
        zv::trace::getLogger("peltoapi.core.SignatureProvider");
    zv::trace::LoggerPtr verificationResultBase =
        zv::trace::getLogger("peltoapi.core.CVerificationResultBase");
    zv::trace::LoggerPtr verificationResultItem =
        zv::trace::getLogger("peltoapi.core.VerificationResultItem");
    zv::trace::LoggerPtr xmlErrorCodeParser = zv::trace::getLogger("PeltoAPIExt.XMLErrorCodeParser");
    zv::trace::LoggerPtr xmlErrorCodeResolver =
        zv::trace::getLogger("peltoapi.core.XMLErrorCodeResolver");
};

All& all()
{
    // Never destroyed: other libraries' destructors may still trace while
    // the process ends.
    static All* const instance = new All;
    return *instance;
}

} // namespace

const zv::trace::LoggerPtr& CertEntry() { return all().certEntry; }
const zv::trace::LoggerPtr& Certificate() { return all().certificate; }
const zv::trace::LoggerPtr& DetachedVerificationResult() { return all().detachedVerificationResult; }
const zv::trace::LoggerPtr& FileHash() { return all().fileHash; }
const zv::trace::LoggerPtr& Pkcs7data() { return all().pkcs7data; }
const zv::trace::LoggerPtr& SignatureDescriptor() { return all().signatureDescriptor; }
const zv::trace::LoggerPtr& SignatureProvider() { return all().signatureProvider; }
const zv::trace::LoggerPtr& SignatureStatus() { return all().signatureStatus; }
const zv::trace::LoggerPtr& SignSession() { return all().signSession; }
const zv::trace::LoggerPtr& SmartcardModule() { return all().smartcardModule; }
const zv::trace::LoggerPtr& TimestampRequest() { return all().timestampRequest; }
const zv::trace::LoggerPtr& TimestampService() { return all().timestampService; }
const zv::trace::LoggerPtr& Tools() { return all().tools; }
const zv::trace::LoggerPtr& Url() { return all().url; }
const zv::trace::LoggerPtr& VerificationDescriptor() { return all().verificationDescriptor; }
const zv::trace::LoggerPtr& VerificationResult() { return all().verificationResult; }
const zv::trace::LoggerPtr& VerificationResultBase() { return all().verificationResultBase; }
const zv::trace::LoggerPtr& VerificationResultItem() { return all().verificationResultItem; }
const zv::trace::LoggerPtr& XMLErrorCodeParser() { return all().xmlErrorCodeParser; }
const zv::trace::LoggerPtr& XMLErrorCodeResolver() { return all().xmlErrorCodeResolver; }

} // namespace loggers

namespace binding {
namespace {

constexpr const char* kMainLibrary = "libpeltoapi.so";
constexpr const char* kReaderLibrary = "libpeltoapissl.so";

struct State {
    Table table;
    zv::platform::DynamicLibrary main;
    zv::platform::DynamicLibrary reader;
};

State& state()
{
    // Lives until the process ends; the detach below frees the libraries.
    static State* const instance = new State;
    return *instance;
}

template <class Slot>
void bind(const zv::platform::DynamicLibrary& lib, const char* name, Slot& slot)
{
    slot = reinterpret_cast<Slot>(lib.symbol(name));
}

// The first line is the one operators and their scripts know; the second
// names the file and the folder it was looked for in, and why it failed.
[[noreturn]] void mainLibraryMissing(int error, const std::filesystem::path& folder, const std::string& reason)
{
    char text[4096] = {};
    const std::string where = folder.empty() ? std::string("the folder of libPeltoApiExt.so cannot be told")
                                             : std::string(kMainLibrary) + " was looked for in " + folder.string() +
                                                   (reason.empty() ? std::string() : ": " + reason);
    std::snprintf(text, sizeof text, "PeltoAPI.dll wurde nicht geladen. (%d)\n%s", error, where.c_str());
    zv::platform::showMessage({"Fehler", text, zv::platform::MessageIcon::Information});
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(1);
}

void attach()
{
    // Touch the loggers first: they must exist before anything is bound.
    loggers::all();
    State& s = state();

    const std::filesystem::path folder = zv::platform::moduleDirectory(reinterpret_cast<const void*>(&table));

    // Both libraries are built and shipped with this one: their calls are
    // bound at first use, as a program's own libraries are (binding all of
    // them at once is most of what loading them costs a short process).
    using Binding = zv::platform::DynamicLibrary::Binding;
    if (folder.empty() || !s.main.open(folder / kMainLibrary, Binding::Lazy)) {
        mainLibraryMissing(folder.empty() ? -1 : s.main.errorNumber(), folder, s.main.errorText());
    }
#define PELTOAPI_BIND_MAIN(name) bind(s.main, #name, s.table.name);
    PELTOAPI_MAIN_ENTRIES(PELTOAPI_BIND_MAIN)
#undef PELTOAPI_BIND_MAIN
    s.table.mainLoaded = true;

    // A missing reader-side library is not reported: card-reader mode is then
    // simply not available.
    if (s.reader.open(folder / kReaderLibrary, Binding::Lazy)) {
#define PELTOAPI_BIND_SSL(name) bind(s.reader, #name, s.table.name);
        PELTOAPI_SSL_ENTRIES(PELTOAPI_BIND_SSL)
#undef PELTOAPI_BIND_SSL
        s.table.sslLoaded = true;
    }
}

void detach()
{
    State& s = state();
    // The table is emptied before its libraries go, reader side first.
    s.table = Table{};
    s.reader.close();
    s.main.close();
}

// The detach is registered as the destructor of a static object made during
// the attach: such destructors run when this library is unloaded, or at exit
// before the loader finalises the remaining libraries in an order of its own.
struct DetachOnUnload {
    DetachOnUnload() = default;
    DetachOnUnload(const DetachOnUnload&) = delete;
    DetachOnUnload& operator=(const DetachOnUnload&) = delete;
    ~DetachOnUnload() { detach(); }
};

__attribute__((constructor)) void onLoad()
{
    attach();
    static const DetachOnUnload detachOnUnload;
}

} // namespace

const Table& table() { return state().table; }

} // namespace binding
} // namespace peltoapi
