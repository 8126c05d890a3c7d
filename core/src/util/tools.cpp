/*
 * Helpers for showing certificates and message boxes, pumping events, checking files and testing
 * or trimming text. The application installs hooks; those for opening files and pumping events are
 * copied under one shared mutex and run after its release, while boxes travel through the platform
 * layer. DisplayCert ties several parts together: it obtains a private folder, clears old files,
 * writes the certificate under a new name and hands that name to the open hook.
 */
#include "zorvalis/util/tools.h"

#include <peltoapiext/SignatureProvider.h>
#include <zvplatform/dynlib.h>
#include <zvplatform/files.h>
#include <zvplatform/layout.h>
#include <zvplatform/message.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string_view>
#include <sys/random.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// The mutex guards all three hooks. The stored messageBox serves to return the previous hook on
// replacement; the calls themselves go through the platform layer.
struct Hooks {
    std::mutex mutex;
    tools::OpenFileHook openFile;
    tools::MessagePumpHook messagePump;
    tools::MessageBoxHook messageBox;
};

Hooks& hooks()
{
    static Hooks instance;
    return instance;
}

// Returns a copy, so the caller runs the hook without the lock and a hook may itself replace hooks
// without a deadlock.
tools::OpenFileHook openFileHook()
{
    std::lock_guard lock(hooks().mutex);
    return hooks().openFile;
}

tools::MessagePumpHook messagePumpHook()
{
    std::lock_guard lock(hooks().mutex);
    return hooks().messagePump;
}

// The folder exists, is no link, belongs to this user and no one else may
// enter it (mode corrected when it is ours).
bool isPrivateFolder(const std::filesystem::path& folder)
{
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        return false;
    }
    // The mask picks the group and other bits: 0755 leaves 055 and needs the chmod, 0700 leaves 0
    // and passes.
    return (st.st_mode & 077) == 0 || ::chmod(folder.c_str(), 0700) == 0;
}

// Removes certificate files older than an hour. The prefix and extension must match the names
// DisplayCert builds, or its files would pile up.
void removeStaleFiles(const std::filesystem::path& folder)
{
    const auto limit = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("vrask", 0) != 0 || entry.path().extension() != ".cer") {
            continue;
        }
        std::error_code entryError;
        // On failure last_write_time returns the earliest time, which would look stale, so
        // entryError is tested after the comparison.
        if (entry.is_regular_file(entryError) && entry.last_write_time(entryError) < limit && !entryError) {
            std::filesystem::remove(entry.path(), entryError);
        }
    }
}

// `count` random letters and digits for a file name no one can guess.
std::string randomLetters(std::size_t count)
{
    static constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::vector<unsigned char> bytes(count);
    std::size_t done = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal; the loop goes on
    // from what has arrived.
    while (done < count) {
        const ssize_t got = ::getrandom(bytes.data() + done, count - done, 0);
        if (got > 0) {
            done += static_cast<std::size_t>(got);
        } else if (got < 0 && errno != EINTR) {
            break; // no random source: a name taken already makes the caller fail
        }
    }
    std::string letters;
    for (const unsigned char byte : bytes) {
        letters.push_back(kAlphabet[byte % kAlphabet.size()]);
    }
    return letters;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

// Returns the hook it replaces, so that a caller can put it back later. An empty hook switches
// opening off.
tools::OpenFileHook tools::SetOpenFileHook(OpenFileHook hook)
{
    std::lock_guard lock(hooks().mutex);
    return std::exchange(hooks().openFile, std::move(hook));
}

tools::MessagePumpHook tools::SetMessagePumpHook(MessagePumpHook hook)
{
    std::lock_guard lock(hooks().mutex);
    return std::exchange(hooks().messagePump, std::move(hook));
}

namespace {

tools::BoxIcon BoxIconOf(zv::platform::MessageIcon icon)
{
    switch (icon) {
    case zv::platform::MessageIcon::Warning:
        return tools::BoxIcon::Warning;
    case zv::platform::MessageIcon::Error:
        return tools::BoxIcon::Error;
    case zv::platform::MessageIcon::Question:
        return tools::BoxIcon::Question;
    case zv::platform::MessageIcon::Information:
        break;
    }
    // Information is also the answer for a value outside the enumeration.
    return tools::BoxIcon::Information;
}

zv::platform::MessageIcon MessageIconOf(tools::BoxIcon icon)
{
    switch (icon) {
    case tools::BoxIcon::Warning:
        return zv::platform::MessageIcon::Warning;
    case tools::BoxIcon::Error:
        return zv::platform::MessageIcon::Error;
    case tools::BoxIcon::Question:
        return zv::platform::MessageIcon::Question;
    case tools::BoxIcon::Information:
        break;
    }
    return zv::platform::MessageIcon::Information;
}

} // namespace

tools::MessageBoxHook tools::SetMessageBoxHook(MessageBoxHook hook)
{
    std::lock_guard lock(hooks().mutex);
    // Every box of this library's code goes through its platform layer.
    if (hook) {
        // The lambda keeps its own copy of the hook, because the original is moved into the store
        // below. Both changes happen under one lock, so concurrent callers cannot leave the two
        // places with different hooks.
        zv::platform::setMessageHook([hook](const zv::platform::Message& message) {
            hook(message.caption, message.text, BoxIconOf(message.icon));
        });
    } else {
        zv::platform::setMessageHook({});
    }
    return std::exchange(hooks().messageBox, std::move(hook));
}

void tools::ShowMessageBox(const std::string& caption, const std::string& text, BoxIcon icon)
{
    // An installed box hook gets the icon back through BoxIconOf, so the two conversions must stay
    // inverse to each other.
    zv::platform::showMessage({caption, text, MessageIconOf(icon)});
}

bool tools::OpenFile(const std::string& path)
{
    const OpenFileHook open = openFileHook();
    return open ? open(path) : false;
}

// Prefers the runtime folder and falls back to the cache folder. The result is empty when neither
// is known or the folder cannot be made private; callers must then write nothing.
std::string tools::GetDefaultPathForCertSavings()
{
    const std::filesystem::path runtime = zv::platform::xdgRuntimeDir();
    const std::filesystem::path base = runtime.empty() ? zv::platform::xdgCacheHome() : runtime;
    if (base.empty()) {
        return {};
    }
    const std::filesystem::path folder = base / "halvorn" / "zorvalis-certs";
    if (!zv::platform::makeDirectories(folder, 0700) || !isPrivateFolder(folder)) {
        return {};
    }
    return folder.string();
}

bool tools::DisplayCert(const unsigned char* encoded, std::size_t length)
{
    if (encoded == nullptr || length == 0) {
        return false;
    }
    // Checked first, so that no file is written when nothing could open it.
    const OpenFileHook open = openFileHook();
    if (!open) {
        return false;
    }
    const std::string folder = GetDefaultPathForCertSavings();
    if (folder.empty()) {
        return false;
    }
    removeStaleFiles(folder);
    // A new name of random letters, written completely before the viewer
    // can see it.
    const std::string_view bytes(reinterpret_cast<const char*>(encoded), length);
    std::string name;
    bool written = false;
    for (int attempt = 0; attempt < 100 && !written; ++attempt) {
        name = folder + "/vrask" + randomLetters(6) + ".cer";
        zv::platform::AtomicWriter writer;
        written = writer.open(name, zv::platform::FileMode::exact(0600)) && writer.append(bytes) && writer.commitNew();
        // Only a name already taken is worth another try, with at most 100 attempts; other errors
        // end the call.
        if (!written && errno != EEXIST) {
            return false;
        }
    }
    if (!written) {
        return false;
    }
    if (!open(name)) {
        ::unlink(name.c_str());
        return false;
    }
    // The file stays, since the viewer may still be reading it; a later call removes it once it is
    // stale.
    return true;
}

bool tools::DisplayCertSSL(void* certificate)
{
    if (certificate == nullptr) {
        return false;
    }
    const void* encoded = peltoapi::core::CSignatureProvider::getCertSSLRaw(certificate);
    const int length = peltoapi::core::CSignatureProvider::getCertSSLRawLength(certificate);
    // The length is a signed int: a negative one would turn into a huge size_t in the cast below.
    if (encoded == nullptr || length <= 0) {
        return false;
    }
    return DisplayCert(static_cast<const unsigned char*>(encoded), static_cast<std::size_t>(length));
}

void tools::DoEvents()
{
    if (const MessagePumpHook pump = messagePumpHook()) {
        pump();
    }
}

// Waits on the steady clock, so changes of the system time do not matter. Zero or a negative time
// still runs the pump once.
void tools::SleepLocal(int milliseconds)
{
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds > 0 ? milliseconds : 0);
    const MessagePumpHook pump = messagePumpHook();
    for (;;) {
        if (pump) {
            pump();
        }
        const auto now = Clock::now();
        if (now >= end) {
            return;
        }
        const auto left = end - now;
        // With a pump the wait is cut into slices of at most 10 ms: 25 ms become about 10, 10 and
        // 5, with the pump run between them.
        std::this_thread::sleep_for(pump ? std::min<Clock::duration>(left, std::chrono::milliseconds(10)) : left);
    }
}

// Anything stat can reach counts, folders included; links are followed, so a dangling one does not
// exist here.
bool tools::FileExist(const char* path)
{
    struct stat st {};
    return path != nullptr && ::stat(path, &st) == 0;
}

// The size comes from the file actually opened, not from a separate look at the path. -1 stands
// for failure.
long tools::filesize(const char* path)
{
    if (path == nullptr) {
        return -1;
    }
    struct stat st {};
    return zv::platform::openRegularFile(path, nullptr, &st).valid() ? static_cast<long>(st.st_size) : -1;
}

bool tools::fileexists(const char* path)
{
    // Compares with -1 rather than 0, so an empty file exists.
    return filesize(path) != -1;
}

std::string tools::GetApplicationDir()
{
    const std::filesystem::path folder = zv::platform::executableDirectory();
    // An empty folder stays empty: adding the slash would name the root folder.
    return folder.empty() ? std::string{} : folder.string() + "/";
}

// An empty text passes, as no character fails the test; callers that need a digit must check for
// that.
int tools::IsNatural(std::string_view text)
{
    for (const char c : text) {
        if (!isDigit(c)) {
            return 0;
        }
    }
    return 1;
}

// Accepts digits and at most one point: "1.5" gives 1, "1.2.3" has two points and gives 0. Signs
// and exponents are refused, and an empty text passes.
int tools::IsNumeric(std::string_view text)
{
    std::size_t points = 0;
    for (const char c : text) {
        if (c == '.') {
            ++points;
        } else if (!isDigit(c)) {
            return 0;
        }
    }
    return points <= 1 ? 1 : 0;
}

int tools::TrimLeft(char* text, const char* set)
{
    if (text == nullptr || set == nullptr || set[0] == '\0') {
        return 0;
    }
    const std::size_t skip = std::strspn(text, set);
    if (skip > 0) {
        // The ranges overlap, hence memmove. The extra byte is the terminator: "xxab" with set "x"
        // skips 2 and moves 3 bytes.
        std::memmove(text, text + skip, std::strlen(text + skip) + 1);
    }
    return 0;
}

int tools::TrimRight(char* text, const char* set)
{
    if (text == nullptr || set == nullptr || set[0] == '\0') {
        return 0;
    }
    std::size_t length = std::strlen(text);
    // The length test comes first, so a text made up of set characters alone ends empty without
    // reading before its start.
    while (length > 0 && std::strchr(set, text[length - 1]) != nullptr) {
        --length;
    }
    text[length] = '\0';
    return 0;
}
