// A failure-injecting stand-in for our main signing library, for tests.
//
// It exports exactly the names of the main library (the list
// peltoapi/exports/peltoapi.names, checked like the real library's), and
// forwards every call to the real library unchanged, except that the
// signing calls can be made to fail or to wait.
//
// How a test uses it: make a folder of its own holding a copy of
// libPeltoApiExt.so, this library under the name libpeltoapi.so and, when
// card readers matter, the real libpeltoapissl.so; then run the program
// (zvtool, the station) with LD_LIBRARY_PATH on that folder. The layer
// binds the signing library of the folder it was itself loaded from, so it
// binds this one. Script tests make such a folder with sign_inject_folder
// (tests/integration/lib.sh); their environment names this library in
// ZV_SIGN_INJECT_LIB.
//
// Environment, read once when the library is loaded:
//   ZV_SIGN_INJECT_REAL     absolute path of the real libpeltoapi.so; without
//                           it, the one of the build this library belongs to.
//   ZV_SIGN_INJECT          what the signing calls do; unset or empty: they
//                           pass through.
//     fail:CODE:N           the N-th signing call (counted from 1) returns
//                           CODE without calling the real library, so that
//                           it leaves no output; the other calls pass
//                           through.
//     fail:CODE:N:output    the N-th signing call runs the real library and
//                           then returns CODE: a refusal that left an output.
//     delay:MS              every signing call waits MS milliseconds first.
//     hold:DIR              every signing call first creates DIR/held-N (N
//                           counted as for fail, the file holding the
//                           call's input name, or for a descriptor's name
//                           in /proc the file it is open on) and waits
//                           until a test
//                           removes that file, at most ten minutes: a pause
//                           between an engine's check of a document and its
//                           signature that a test ends when it is done.
//   ZV_SIGN_INJECT_COUNTER  a file that counts the signing calls across
//                           processes (created when missing), so that
//                           "the N-th call" spans several runs of a program;
//                           without it each process counts on its own.
// A value that cannot be parsed, or a real library that cannot be loaded,
// ends the process with exit code 2 and the reason on stderr: a test with a
// mistake in its set-up must not pass by signing normally.
//
// The signing calls: SignPDFDocument, SignPDFDocument2008,
// SignPDFDocumentVisible, SignPDFDocumentVisible2008, SignDocumentDetached,
// SignDocumentDetached2008, SignDocumentEnveloped, SignDocumentEnveloped2008,
// SignTIFFDocument, SignPDF_TimeStamp and MergeTimestamp: every entry point
// that writes a signed document.

#include "peltoapi.h"

#include <zvplatform/dynlib.h>
#include <zvplatform/unique_fd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

// One hidden slot per entry point, holding the address a call jumps to.
#define ZV_INJECT_SLOT(name)                                                                                  \
    extern "C" {                                                                                              \
    __attribute__((visibility("hidden"))) void* zv_inject_slot_##name = nullptr;                              \
    }
PELTOAPI_MAIN_ENTRIES(ZV_INJECT_SLOT)
#undef ZV_INJECT_SLOT

// Each exported name is a jump through its slot: the call reaches the real
// entry point (or the interceptor below) with its arguments and return
// address untouched, whatever its signature, so no list of signatures can
// drift from the header.
#if defined(__x86_64__)
#define ZV_INJECT_TRAMPOLINE(name)                                                                            \
    asm(".text\n.globl " #name "\n.type " #name ", @function\n" #name ":\n\tjmp *zv_inject_slot_" #name        \
        "(%rip)\n.size " #name ", . - " #name "\n");
#elif defined(__aarch64__)
#define ZV_INJECT_TRAMPOLINE(name)                                                                            \
    asm(".text\n.globl " #name "\n.type " #name ", %function\n" #name ":\n\tadrp x16, zv_inject_slot_" #name \
        "\n\tldr x16, [x16, :lo12:zv_inject_slot_" #name "]\n\tbr x16\n.size " #name ", . - " #name "\n");
#else
#error "the injecting signing library needs a trampoline for this architecture"
#endif
PELTOAPI_MAIN_ENTRIES(ZV_INJECT_TRAMPOLINE)
#undef ZV_INJECT_TRAMPOLINE

namespace {

[[noreturn]] void refuse(const std::string& why)
{
    std::fprintf(stderr, "sign-inject: %s\n", why.c_str());
    std::fflush(stderr);
    ::_exit(2);
}

struct Plan {
    enum class Kind { pass, fail, failWithOutput, delay, hold } kind = Kind::pass;
    int code = 0;
    long call = 0;
    long delayMs = 0;
    std::string holdFolder;
    std::string counterFile;
};

template <class T>
bool parseNumber(std::string_view text, T& value)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

Plan parsePlan(std::string_view text)
{
    Plan plan;
    if (text.empty()) {
        return plan;
    }
    const auto next = [&text]() {
        const std::size_t colon = text.find(':');
        const std::string_view part = text.substr(0, colon);
        text = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
        return part;
    };
    const std::string whole(text);
    const std::string_view kind = next();
    if (kind == "delay" && parseNumber(text, plan.delayMs) && plan.delayMs >= 0) {
        plan.kind = Plan::Kind::delay;
        return plan;
    }
    if (kind == "hold" && !text.empty() && text.front() == '/') {
        plan.kind = Plan::Kind::hold;
        plan.holdFolder = std::string(text);
        return plan;
    }
    if (kind == "fail" && parseNumber(next(), plan.code) && parseNumber(next(), plan.call) && plan.call >= 1) {
        if (text.empty()) {
            plan.kind = Plan::Kind::fail;
            return plan;
        }
        if (text == "output") {
            plan.kind = Plan::Kind::failWithOutput;
            return plan;
        }
    }
    refuse("ZV_SIGN_INJECT=" + whole + " is neither fail:CODE:N, fail:CODE:N:output, delay:MS nor hold:/DIR");
}

struct State {
    Plan plan;
    zv::platform::DynamicLibrary real;
    std::atomic<long> calls{0};
};

State& state()
{
    // Never destroyed: calls may still arrive while the process ends.
    static State* const instance = new State;
    return *instance;
}

// The number of this signing call, from 1: in this process, or across
// processes through the counter file (under an exclusive lock).
long countCall()
{
    State& s = state();
    if (s.plan.counterFile.empty()) {
        return ++s.calls;
    }
    const zv::platform::UniqueFd fd(::open(s.plan.counterFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!fd.valid() || ::flock(fd.get(), LOCK_EX) != 0) {
        refuse("cannot use the counter file " + s.plan.counterFile);
    }
    char text[32] = {};
    const ssize_t got = ::pread(fd.get(), text, sizeof text - 1, 0);
    long count = 0;
    if (got > 0 && !parseNumber(std::string_view(text, static_cast<std::size_t>(got)), count)) {
        refuse("the counter file " + s.plan.counterFile + " holds no number");
    }
    ++count;
    const std::string written = std::to_string(count);
    if (::ftruncate(fd.get(), 0) != 0 ||
        ::pwrite(fd.get(), written.data(), written.size(), 0) != static_cast<ssize_t>(written.size())) {
        refuse("cannot write the counter file " + s.plan.counterFile);
    }
    return count; // the lock goes with the descriptor
}

// Creates the hold file of this call and waits until it is gone.
void hold(const std::string& folder, const char* in)
{
    const std::string file = folder + "/held-" + std::to_string(countCall());
    const std::string temporary = file + ".tmp";
    {
        const zv::platform::UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        // The document's own name where the input is the kernel's name of
        // an open descriptor (as the station hands its documents over).
        std::string name = in != nullptr ? in : "";
        if (name.starts_with("/proc/self/fd/")) {
            char target[4096] = {};
            const ssize_t got = ::readlink(name.c_str(), target, sizeof target - 1);
            if (got > 0) {
                name.assign(target, static_cast<std::size_t>(got));
            }
        }
        const std::string text = name + "\n";
        if (!fd.valid() || ::write(fd.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
            ::rename(temporary.c_str(), file.c_str()) != 0) {
            refuse("cannot create the hold file " + file);
        }
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    while (::access(file.c_str(), F_OK) == 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Every signing call takes the input and output paths first and returns a
// status; `Real` is the slot that holds the real entry point.
template <class Fn>
struct SigningCall;

template <class... Rest>
struct SigningCall<int (*)(const char*, const char*, Rest...)> {
    using Fn = int (*)(const char*, const char*, Rest...);

    template <Fn* Real>
    static int call(const char* in, const char* out, Rest... rest)
    {
        const Plan& plan = state().plan;
        switch (plan.kind) {
        case Plan::Kind::pass:
            break;
        case Plan::Kind::delay:
            std::this_thread::sleep_for(std::chrono::milliseconds(plan.delayMs));
            break;
        case Plan::Kind::hold:
            hold(plan.holdFolder, in);
            break;
        case Plan::Kind::fail:
            if (countCall() == plan.call) {
                return plan.code;
            }
            break;
        case Plan::Kind::failWithOutput:
            if (countCall() == plan.call) {
                (*Real)(in, out, rest...);
                return plan.code;
            }
            break;
        }
        return (*Real)(in, out, rest...);
    }
};

#define ZV_INJECT_SIGNING(X)                                                                                  \
    X(SignPDFDocument) X(SignPDFDocument2008) X(SignPDFDocumentVisible) X(SignPDFDocumentVisible2008)         \
    X(SignDocumentDetached) X(SignDocumentDetached2008) X(SignDocumentEnveloped) X(SignDocumentEnveloped2008) \
    X(SignTIFFDocument) X(SignPDF_TimeStamp) X(MergeTimestamp)

// The real signing entry points, which the interceptors call.
#define ZV_INJECT_REAL(name) decltype(&::name) real_##name = nullptr;
ZV_INJECT_SIGNING(ZV_INJECT_REAL)
#undef ZV_INJECT_REAL

__attribute__((constructor)) void load()
{
    State& s = state();
    const char* inject = std::getenv("ZV_SIGN_INJECT");
    s.plan = parsePlan(inject != nullptr ? inject : "");
    if (const char* counter = std::getenv("ZV_SIGN_INJECT_COUNTER"); counter != nullptr && counter[0] != '\0') {
        s.plan.counterFile = counter;
    }
    const char* path = std::getenv("ZV_SIGN_INJECT_REAL");
    const std::string real = path != nullptr && path[0] != '\0' ? path : ZV_SIGN_INJECT_DEFAULT_REAL;
    if (!s.real.open(real)) {
        refuse("cannot load the real signing library " + real + ": " + s.real.errorText());
    }
#define ZV_INJECT_BIND(name)                                                                                  \
    zv_inject_slot_##name = s.real.symbol(#name);                                                             \
    if (zv_inject_slot_##name == nullptr) {                                                                   \
        refuse(real + " does not export " #name);                                                             \
    }
    PELTOAPI_MAIN_ENTRIES(ZV_INJECT_BIND)
#undef ZV_INJECT_BIND
#define ZV_INJECT_INTERCEPT(name)                                                                             \
    real_##name = reinterpret_cast<decltype(&::name)>(zv_inject_slot_##name);                                 \
    zv_inject_slot_##name =                                                                                   \
        reinterpret_cast<void*>(&SigningCall<decltype(&::name)>::call<&real_##name>);
    ZV_INJECT_SIGNING(ZV_INJECT_INTERCEPT)
#undef ZV_INJECT_INTERCEPT
}

} // namespace
