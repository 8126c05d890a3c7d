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
    log4cxx::LoggerPtr certEntry = log4cxx::Logger::getLogger("peltoapi.core.CertEntry");
    log4cxx::LoggerPtr certificate = log4cxx::Logger::getLogger("peltoapi.core.Certificate");
    log4cxx::LoggerPtr detachedVerificationResult =
        log4cxx::Logger::getLogger("peltoapi.core.DetachedVerificationResult");
    log4cxx::LoggerPtr fileHash = log4cxx::Logger::getLogger("peltoapi.core.FileHash");
    log4cxx::LoggerPtr pkcs7data = log4cxx::Logger::getLogger("peltoapi.core.CPkcs7data");
    log4cxx::LoggerPtr signatureDescriptor =
        log4cxx::Logger::getLogger("peltoapi.core.SignatureDescriptor");
    log4cxx::LoggerPtr signatureProvider = log4cxx::Logger::getLogger("peltoapi.core.SignatureProvider");
    log4cxx::LoggerPtr signatureStatus = log4cxx::Logger::getLogger("peltoapi.core.SignatureStatus");
    log4cxx::LoggerPtr signSession = log4cxx::Logger::getLogger("peltoapi.core.SignSession");
    log4cxx::LoggerPtr smartcardModule = log4cxx::Logger::getLogger("peltoapi.core.SmartcardModule");
    log4cxx::LoggerPtr timestampRequest =
        log4cxx::Logger::getLogger("peltoapi.timestamp.entities.CTimestampRequest");
    log4cxx::LoggerPtr timestampService =
        log4cxx::Logger::getLogger("peltoapi.timestamp.TimestampService");
    log4cxx::LoggerPtr tools = log4cxx::Logger::getLogger("peltoapi.core.CTools");
    log4cxx::LoggerPtr url = log4cxx::Logger::getLogger("peltotsa.soap.URL");
    log4cxx::LoggerPtr verificationDescriptor =
        log4cxx::Logger::getLogger("peltoapi.core.VerificationDescriptor");
    log4cxx::LoggerPtr verificationResult =
        log4cxx::Logger::getLogger("peltoapi.core.SignatureProvider");
    log4cxx::LoggerPtr verificationResultBase =
        log4cxx::Logger::getLogger("peltoapi.core.CVerificationResultBase");
    log4cxx::LoggerPtr verificationResultItem =
        log4cxx::Logger::getLogger("peltoapi.core.VerificationResultItem");
    log4cxx::LoggerPtr xmlErrorCodeParser = log4cxx::Logger::getLogger("PeltoAPIExt.XMLErrorCodeParser");
    log4cxx::LoggerPtr xmlErrorCodeResolver =
        log4cxx::Logger::getLogger("peltoapi.core.XMLErrorCodeResolver");
};

All& all()
{
    // Never destroyed: other libraries' destructors may still trace while
    // the process ends.
    static All* const instance = new All;
    return *instance;
}

} // namespace

const log4cxx::LoggerPtr& CertEntry() { return all().certEntry; }
const log4cxx::LoggerPtr& Certificate() { return all().certificate; }
const log4cxx::LoggerPtr& DetachedVerificationResult() { return all().detachedVerificationResult; }
const log4cxx::LoggerPtr& FileHash() { return all().fileHash; }
const log4cxx::LoggerPtr& Pkcs7data() { return all().pkcs7data; }
const log4cxx::LoggerPtr& SignatureDescriptor() { return all().signatureDescriptor; }
const log4cxx::LoggerPtr& SignatureProvider() { return all().signatureProvider; }
const log4cxx::LoggerPtr& SignatureStatus() { return all().signatureStatus; }
const log4cxx::LoggerPtr& SignSession() { return all().signSession; }
const log4cxx::LoggerPtr& SmartcardModule() { return all().smartcardModule; }
const log4cxx::LoggerPtr& TimestampRequest() { return all().timestampRequest; }
const log4cxx::LoggerPtr& TimestampService() { return all().timestampService; }
const log4cxx::LoggerPtr& Tools() { return all().tools; }
const log4cxx::LoggerPtr& Url() { return all().url; }
const log4cxx::LoggerPtr& VerificationDescriptor() { return all().verificationDescriptor; }
const log4cxx::LoggerPtr& VerificationResult() { return all().verificationResult; }
const log4cxx::LoggerPtr& VerificationResultBase() { return all().verificationResultBase; }
const log4cxx::LoggerPtr& VerificationResultItem() { return all().verificationResultItem; }
const log4cxx::LoggerPtr& XMLErrorCodeParser() { return all().xmlErrorCodeParser; }
const log4cxx::LoggerPtr& XMLErrorCodeResolver() { return all().xmlErrorCodeResolver; }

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
