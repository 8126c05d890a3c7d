// zvtool: the test driver over the station's libraries. It links
// libPeltoApiExt.so like the station does, so the signing library is bound
// (or the process ends) before main runs; the commands of the station's core
// and the De-Mail reader run in the command module (Commands.h).

#include "Commands.h"
#include "Support.h"

#include <dlfcn.h>
#include <openssl/crypto.h>
#include <link.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace {

// One row per command: main searches the table by name and printUsage prints it in this order. A
// null run sends the name to the command module, so kEntries in CommandsModule.cpp must hold the
// same name, or the command ends with kFailed. The station row depends on ZV_WITH_STATION in both
// tables, so both must be built with the same setting.
constexpr std::array kCommands = {
    zvtool::Command{"version", "version", zvtool::cmdVersion},
    zvtool::Command{"protect", "protect [--machine] [--element PATH] TEXT|-    (-: the first line of standard input; "
                               "PATH: the element the value goes to, e.g. core/remoteconnector/users/user-account/password)",
                    zvtool::cmdProtect},
    zvtool::Command{"unprotect", "unprotect [--machine] [--element PATH] TEXT|-", zvtool::cmdUnprotect},
    zvtool::Command{"hash", "hash ALGO FILE [FILE...]    (0 MD5, 1 SHA-1, 2 SHA-256, 3 SHA-384, 4 SHA-512, 5 RIPEMD-128, "
                            "6 RIPEMD-160)",
                    zvtool::cmdHash},
    zvtool::Command{"errcode", "errcode CODE", zvtool::cmdErrcode},
    zvtool::Command{"readers", "readers    (the card readers of the PKCS#11 module)", zvtool::cmdReaders},
    zvtool::Command{"certs", "certs [--reader N]", zvtool::cmdCerts},
    zvtool::Command{"cert-xml", "cert-xml SERIAL", zvtool::cmdCertXml},
    zvtool::Command{"session", "session SERIAL | session --reader N --pin-stdin SERIAL    (PIN: first line of "
                               "stdin, empty for the PIN pad)",
                    zvtool::cmdSession},
    zvtool::Command{"attach", "attach PDF FILE", zvtool::cmdAttach},
    zvtool::Command{"sign",
                    "sign [--reader N --pin-stdin] --cert SERIAL --mode MODE [--pdf-mode 20-23 (mode 40)] [--digest N] [--reason R] [--location L] [--tsa URL] "
                    "[--layout FILE] [--page N|last] [--anchor 0-4] [--x X] [--y Y] IN OUT | "
                    "sign [--reader N] --mode 50 --tsa URL [--digest N] IN OUT    (PIN: first line of standard input)",
                    nullptr},
    zvtool::Command{"timestamp-pdf",
                    "timestamp-pdf [--reader N --pin-stdin] --cert SERIAL --tsa URL [--digest N] [--reason R] [--location L] IN OUT",
                    nullptr},
    zvtool::Command{"image2pdf", "image2pdf IN OUT    (a TIFF, JPEG or PNG image into a new PDF)", nullptr},
    zvtool::Command{"config", "config defaults | config write DIR | config dump FILE", nullptr},
    zvtool::Command{"context", "context [--reduced] APPHOME SETTINGSHOME", nullptr},
    zvtool::Command{"verify", "verify [--method N] [--model N] [--url URL] DOC [SIGFILE] | verify --tsr DOC REPLY",
                    zvtool::cmdVerify},
    zvtool::Command{"tiff-extract", "tiff-extract FILE PAGE [N] --out PREFIX    (PAGE and N from 1; N: the "
                                    "page's signing round, default its newest)",
                    zvtool::cmdTiffExtract},
    zvtool::Command{"profiles", "profiles FILE", nullptr},
    zvtool::Command{"readers-file",
                    "readers-file FILE [--refresh]    (the card-reader list; --refresh: from the attached readers, "
                    "stored)",
                    nullptr},
    zvtool::Command{"appearance", "appearance FILE", nullptr},
    zvtool::Command{"msg", "msg ID [--lang en|de] | msg --all", nullptr},
    zvtool::Command{"cmdline", "cmdline ARG...", nullptr},
#ifdef ZV_WITH_STATION
    zvtool::Command{"station",
                    "station [--config FILE] [--readers FILE] [--id ID] [--answers FILE] [--test-engine] [--random-seed N] "
                    "[--console-port PORT [--console-timing IDLE,DELAY,CAP]]\n"
                    "      commands on stdin, one a line: start, pause, resume, stop, status, select SERIAL, review FILE, "
                    "sign SOURCEDIR DESTDIR ERRORDIR FILE (test engine), event SEVERITY MODULE FILE<TAB>TEXT, quit",
                    nullptr},
#endif
    zvtool::Command{"demail",
                    "demail show FILE [--range START:END] | demail verify FILE [--range START:END] [--method 1|2] | "
                    "demail items BOX | demail extract BOX OUT START "
                    "END | demail export FILE [--range START:END] --sig F --cert F --data F | demail dump FILE "
                    "OUTDIR [START END]",
                    nullptr},
    zvtool::Command{"portal",
                    "portal check|credits|test --gen 1|2 [--url URL | --host HOST] --user U --account A | portal "
                    "timestamp --gen 1|2 [--url URL | --host HOST] --user U --account A --out FILE DIGEST_HEX "
                    "(password: first line of stdin)",
                    zvtool::cmdPortal},
};

// The caller picks the stream: help that was asked for goes to standard output, where it can be
// piped, while a wrong call gets the list on stderr and leaves standard output empty.
void printUsage(std::FILE* out)
{
    std::fprintf(out, "usage: zvtool COMMAND [ARGS]    (zvtool --help: this list; zvtool COMMAND --help: one command)\n");
    // Each usage text begins with its command's name, so only the program's name is put in front.
    // A text with a line break, like station's, brings its own indentation.
    for (const auto& c : kCommands) std::fprintf(out, "  zvtool %s\n", c.usage);
}

// Returns the exit code as well, so that main can end with it directly, both without a command and
// with an unknown one.
int usage()
{
    printUsage(stderr);
    return zvtool::kUsage;
}

// The whole list with what the commands share, on standard output.
int help()
{
    printUsage(stdout);
    // Codes 0, 1 and 2 repeat kOk, kFailed and kUsage of Commands.h by hand, so a change there
    // must be made here too.
    std::printf("\n"
                "Every command works on the signing library's settings (peltoapi.conf: $PELTOAPI_CONF, else\n"
                "$XDG_CONFIG_HOME/halvorn/peltoapi.conf), its store ($PELTOAPI_STORE) and trust folder\n"
                "($PELTOAPI_TRUST); PELTOAPI_PKCS11_MODULE names the card readers' module, PELTOAPI_STDERR=1 puts\n"
                "the library's reasons for a failure on standard error. Exit codes: 0 done, 1 failed, 2 wrong usage\n"
                "(demail verify also 3: the message does not hold together, 4: its signer is not trusted).\n");
    return zvtool::kOk;
}

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__, while Clang can be asked through __has_feature. That question
// has its own nested #if, because a preprocessor without __has_feature could not parse it within
// the same condition.
#define ZVTOOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZVTOOL_ASAN 1
#endif
#endif

#ifdef ZVTOOL_ASAN
// Under AddressSanitizer the signing library stays mapped until the process
// ends: the layer unloads it at exit, before the leak check runs, which
// would then miss the pointers to what the library keeps for the process.
void keepSigningLibraryMapped()
{
    // Visits each object mapped into the process. It finds the signing library under the path it
    // was really loaded from, so no path has to be worked out here.
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*) -> int {
            const char* name = info->dlpi_name;
            // The main program is usually listed with an empty name, which has no slash and is
            // passed over.
            const char* slash = name != nullptr ? std::strrchr(name, '/') : nullptr;
            // The comparison starts at the last slash, so the whole file name must match:
            // "/opt/lib/libpeltoapi.so" does, "/opt/lib/libpeltoapi.so.1" does not. RTLD_NOLOAD
            // keeps the call from loading anything new, and RTLD_NODELETE is what keeps the
            // library mapped after later dlclose calls.
            if (slash != nullptr && (std::strcmp(slash, "/libpeltoapi.so") == 0 ||
                                     std::strcmp(slash, "/libpeltoapissl.so") == 0)) {
                // The handle is kept: it only marks the loaded library.
                (void)::dlopen(name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
            }
            // Zero continues the walk; any other value would end it before the second library is
            // seen.
            return 0;
        },
        nullptr);
}
#endif

} // namespace

// Prepares the process, answers requests for help, then hands over to the first row whose name
// matches. The command's return value becomes the exit code unchanged, which is how demail verify
// can report 3 and 4.
int main(int argc, char** argv)
{
#ifdef ZVTOOL_ASAN
    // Comes first, since each return below leads to the exit at which the library would be
    // unloaded.
    keepSigningLibraryMapped();
#endif
    // A run is short: OpenSSL's memory goes with the process, not freed
    // object by object at exit.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
    // Precedes any command, so that its first warning finds the threshold or the property file
    // already set.
    zvtool::configureTracing();
    // Without a command argv[1] is the null that ends argv, which strcmp below must not get.
    if (argc < 2) return usage();
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "help") == 0) {
        return help();
    }
    for (const auto& c : kCommands) {
        if (std::strcmp(argv[1], c.name) != 0) continue;
        // Help is given only when it is the sole argument; "cmdline --help x" passes both words to
        // the command. A module command's usage is printed from the table, without loading the
        // module.
        if (argc == 3 && (std::strcmp(argv[2], "--help") == 0 || std::strcmp(argv[2], "-h") == 0)) {
            std::printf("usage: zvtool %s\n", c.usage);
            return zvtool::kOk;
        }
        // The program's and the command's names are left out: "zvtool hash 2 a.txt" gives {"2",
        // "a.txt"}. With no further arguments the range is empty.
        zvtool::Args args(argv + 2, argv + argc);
        try {
            // The name goes along because the module has a single entry function, which looks the
            // command up again in its own table. The try covers both ways, so a standard exception
            // from either ends as one line on stderr and kFailed.
            return c.run != nullptr ? c.run(args) : zvtool::runInModule(c.name, args);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "zvtool %s: %s\n", c.name, e.what());
            return zvtool::kFailed;
        }
    }
    // Reached only when no row matched, since a match returns from inside the loop.
    std::fprintf(stderr, "zvtool: unknown command '%s'\n", argv[1]);
    return usage();
}
