// zorvalis-certstore: puts certificates into the store of our signing
// library, lists and removes them. The store is the folder the library
// uses: [Store] Folder of peltoapi.conf, $PELTOAPI_STORE, or
// $XDG_DATA_HOME/halvorn/certstore.

#include "Password.h"

#include <peltoapi/store/CertFields.h>
#include <peltoapi/settings/Settings.h>
#include <peltoapi/store/CertStore.h>

#include <zvplatform/protection.h>

#include <openssl/x509.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

namespace store = peltoapi::store;

// The exit codes; wrong arguments get their own, so that a script can tell them from an operation
// that failed.
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

int usage()
{
    std::fprintf(stderr,
                 "usage: zorvalis-certstore import [--password-stdin] FILE.p12 [NAME]\n"
                 "       zorvalis-certstore list\n"
                 "       zorvalis-certstore remove NAME\n");
    return kUsage;
}

// Returns kFailed so that a command can report and leave in one statement, as in "return
// fail(error)".
int fail(const std::string& message)
{
    std::fprintf(stderr, "zorvalis-certstore: %s\n", message.c_str());
    return kFailed;
}

// Reports its own failure through fail(), so callers that get nullopt return kFailed without a
// second message.
std::optional<std::filesystem::path> storeFolder()
{
    std::string error;
    auto settings = peltoapi::settings::loadSettings(&error);
    if (!settings) {
        fail("settings cannot be read: " + error);
        return std::nullopt;
    }
    if (settings->storeFolder.empty()) {
        fail("no store folder: no home folder and no PELTOAPI_STORE");
        return std::nullopt;
    }
    return settings->storeFolder;
}

// NAME from FILE: its base name without ".p12" / ".pfx".
std::string defaultName(const std::filesystem::path& file)
{
    std::string name = file.filename().string();
    for (const char* suffix : {".p12", ".pfx", ".P12", ".PFX"}) {
        const std::string s(suffix);
        // The name must be longer than the suffix, so "card.p12" gives "card" while a file called
        // just ".p12" keeps its name, which the check in cmdImport then refuses. One suffix at
        // most goes: "a.p12.pfx" gives "a.p12".
        if (name.size() > s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0) {
            return name.substr(0, name.size() - s.size());
        }
    }
    return name;
}

// Checks arguments, entry name and store folder before it asks for the password, so that nobody
// types one for an import that cannot start.
int cmdImport(const std::vector<std::string>& args)
{
    bool fromStdin = false;
    std::vector<std::string> positional;
    for (const auto& arg : args) {
        if (arg == "--password-stdin") {
            // The option may stand before, between or after the positional arguments. A lone "-"
            // is taken as positional, while any other word with a leading dash is a usage error.
            fromStdin = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usage();
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.empty() || positional.size() > 2) return usage();
    const std::filesystem::path file = positional[0];
    const std::string name = positional.size() == 2 ? positional[1] : defaultName(file);
    // Covers a name taken from the file as well as one given by the user.
    if (!store::isValidEntryName(name)) {
        return fail("'" + name + "' cannot be a name in the store (1 to 200 characters, no '/', no "
                    "control character, not starting with '.')");
    }
    auto folder = storeFolder();
    if (!folder) return kFailed;

    std::string error;
    auto password = fromStdin ? certstore::readPasswordLine(&error)
                              : certstore::askPassword("Password of " + file.string() + ": ", &error);
    if (!password) return fail(error);
    const bool ok = store::importPkcs12(*folder, file, name, *password, &error);
    // Wiped before the result is looked at, so that success and a reported failure both pass here.
    zv::platform::wipe(*password);
    if (!ok) return fail(error);
    std::printf("imported '%s' into %s\n", name.c_str(), folder->string().c_str());
    return kOk;
}

int cmdList(const std::vector<std::string>& args)
{
    if (!args.empty()) return usage();
    auto folder = storeFolder();
    if (!folder) return kFailed;
    std::string error;
    auto listing = store::listStore(*folder, &error);
    if (!listing) return fail(error);
    // Counts from 0 and includes damaged entries, so the number is the entry's position in the
    // listing.
    int index = 0;
    for (const auto& entry : listing->entries) {
        auto cert = store::certificateOf(entry);
        // A damaged entry does not end the listing. Its line keeps the five tab-separated columns
        // of a good one, with the display name and the password column empty, so that a script can
        // split both alike.
        if (!cert) {
            std::printf("%d\t%s\t\tdamaged: %s\t\n", index++, entry.name.c_str(), entry.problem.c_str());
            continue;
        }
        const std::string display = store::displayName(cert.get(), entry.alias);
        const std::string until = store::formatTime(X509_get0_notAfter(cert.get()));
        std::printf("%d\t%s\t%s\tvalid until %s\t%s\n", index++, entry.name.c_str(), display.c_str(),
                    until.c_str(), entry.hasPin ? "password in PIN file" : "no password");
    }
    return kOk;
}

// Takes exactly one name, without a prompt for confirmation; the message naming the entry and
// folder appears only after removeEntry reports success.
int cmdRemove(const std::vector<std::string>& args)
{
    if (args.size() != 1) return usage();
    auto folder = storeFolder();
    if (!folder) return kFailed;
    std::string error;
    if (!store::removeEntry(*folder, args[0], &error)) return fail(error);
    std::printf("removed '%s' from %s\n", args[0].c_str(), folder->string().c_str());
    return kOk;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return usage();
    const std::string command = argv[1];
    // Starts behind the command word; with argc 2 the range is empty, which is what "list"
    // expects.
    const std::vector<std::string> args(argv + 2, argv + argc);
    try {
        if (command == "import") return cmdImport(args);
        if (command == "list") return cmdList(args);
        if (command == "remove") return cmdRemove(args);
    } catch (const std::exception& e) {
        // Turns an exception from a command into a message and exit code 1 instead of an abnormal
        // end.
        return fail(e.what());
    }
    // Reached when no command matched, since each known one returns inside the try block.
    return usage();
}
