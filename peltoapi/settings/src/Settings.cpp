#include "peltoapi/settings/Settings.h"

#include <zvplatform/certstore.h>
#include <zvplatform/ini.h>
#include <zvplatform/layout.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <utility>
#include <variant>

namespace peltoapi::settings {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> environment(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

bool readInt(const zv::platform::IniFile& ini, const char* section, const char* name, int low,
             int high, int& target, std::string* error)
{
    auto text = ini.getString(section, name);
    if (!text) return true;
    int value = 0;
    const char* end = text->data() + text->size();
    auto [ptr, ec] = std::from_chars(text->data(), end, value);
    if (ec != std::errc() || ptr != end || value < low || value > high) {
        if (error != nullptr) {
            *error = "[" + std::string(section) + "] " + name + "=" + *text + " is not a number from " +
                     std::to_string(low) + " to " + std::to_string(high);
        }
        return false;
    }
    target = value;
    return true;
}

} // namespace

namespace {

// What peltoapi.conf says, before the environment has its say.
struct FileValues {
    fs::path storeFolder; // [Store] Folder; empty when not given
    fs::path trustFolder;
    fs::path pkcs11Module;
    std::string proxy;
    fs::path caFile;
    fs::path traceFile;
    int connectTimeoutSeconds = 10;
    int timeoutSeconds = 30;
    int ocspMaxAgeSeconds = 86400;
    int imageMaxPixels = Settings{}.imageMaxPixels;
    int traceLevel = 0;
    bool traceStderr = false;
};

// "true", "yes", "on" or "1" (any case) is on; "false", "no", "off", "0"
// or empty is off; anything else is refused.
bool readSwitch(std::string_view text, bool& value)
{
    std::string word(text);
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (word == "true" || word == "yes" || word == "on" || word == "1") {
        value = true;
        return true;
    }
    if (word.empty() || word == "false" || word == "no" || word == "off" || word == "0") {
        value = false;
        return true;
    }
    return false;
}

// Values of `file` (which may be missing), or the reason it is refused.
std::variant<FileValues, std::string> readFileValues(const fs::path& file)
{
    FileValues values;
    std::string why;
    auto ini = zv::platform::IniFile::load(file, &why);
    if (!ini) return file.string() + ": " + why;
    if (auto v = ini->getString("Store", "Folder"); v && !v->empty()) values.storeFolder = *v;
    if (auto v = ini->getString("Trust", "Folder"); v && !v->empty()) values.trustFolder = *v;
    if (auto v = ini->getString("PKCS11", "Module"); v && !v->empty()) values.pkcs11Module = *v;
    if (auto v = ini->getString("Network", "Proxy")) values.proxy = *v;
    if (auto v = ini->getString("Network", "CAFile"); v && !v->empty()) values.caFile = *v;
    if (auto v = ini->getString("Trace", "File"); v && !v->empty()) values.traceFile = *v;
    if (auto v = ini->getString("Trace", "Stderr"); v && !readSwitch(*v, values.traceStderr)) {
        return file.string() + ": [Trace] Stderr is \"" + *v + "\", not true or false";
    }
    if (!readInt(*ini, "Network", "ConnectTimeout", 1, 600, values.connectTimeoutSeconds, &why) ||
        !readInt(*ini, "Network", "Timeout", 1, 3600, values.timeoutSeconds, &why) ||
        !readInt(*ini, "Verify", "OcspMaxAge", 60, 2592000, values.ocspMaxAgeSeconds, &why) ||
        !readInt(*ini, "Image", "MaxPixels", 1'000'000, 2'000'000'000, values.imageMaxPixels, &why) ||
        !readInt(*ini, "Trace", "Level", 0, 9, values.traceLevel, &why)) {
        return file.string() + ": " + why;
    }
    return values;
}

// The values of the settings file, read again only when the file at its
// path is another one or its size or times changed (or it came or went):
// every call of the library starts from the settings, and they change
// seldom. A refused file stays refused until it changes.
class FileCache {
public:
    std::variant<FileValues, std::string> get(const fs::path& file)
    {
        struct stat st {};
        Key key{file.string()};
        if (::stat(file.c_str(), &st) == 0) {
            key.present = true;
            key.dev = st.st_dev;
            key.ino = st.st_ino;
            key.size = st.st_size;
            key.mtime = st.st_mtim;
            key.ctime = st.st_ctim;
        } else if (errno != ENOENT) {
            return readFileValues(file); // whatever the reader makes of it, uncached
        }
        {
            std::lock_guard lock(mutex_);
            if (cached_ && cached_->first == key) return cached_->second;
        }
        // Read after the look at the file: a change in between is seen by
        // the next call.
        auto values = readFileValues(file);
        std::lock_guard lock(mutex_);
        cached_.emplace(std::move(key), values);
        return values;
    }

private:
    struct Key {
        std::string path;
        bool present = false;
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = 0;
        struct timespec mtime {};
        struct timespec ctime {};
        bool operator==(const Key& o) const
        {
            const auto same = [](const timespec& a, const timespec& b) {
                return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
            };
            return path == o.path && present == o.present && dev == o.dev && ino == o.ino && size == o.size &&
                   same(mtime, o.mtime) && same(ctime, o.ctime);
        }
    };
    std::mutex mutex_;
    std::optional<std::pair<Key, std::variant<FileValues, std::string>>> cached_;
};

FileCache& fileCache()
{
    static FileCache cache;
    return cache;
}

} // namespace

fs::path settingsFile() { return zv::platform::peltoapiConfFile(); }

std::optional<Settings> loadSettings(std::string* error)
{
    Settings settings;
    settings.confFile = settingsFile();
    const fs::path data = zv::platform::xdgDataHome();
    if (!data.empty()) settings.trustFolder = data / "halvorn" / "trust";

    FileValues values;
    if (!settings.confFile.empty()) {
        auto read = fileCache().get(settings.confFile);
        if (auto* why = std::get_if<std::string>(&read)) {
            if (error != nullptr) *error = *why;
            return std::nullopt;
        }
        values = std::get<FileValues>(std::move(read));
    }
    if (!values.trustFolder.empty()) settings.trustFolder = values.trustFolder;
    settings.pkcs11Module = values.pkcs11Module;
    settings.proxy = values.proxy;
    settings.caFile = values.caFile;
    settings.traceFile = values.traceFile;
    settings.connectTimeoutSeconds = values.connectTimeoutSeconds;
    settings.timeoutSeconds = values.timeoutSeconds;
    settings.ocspMaxAgeSeconds = values.ocspMaxAgeSeconds;
    settings.imageMaxPixels = values.imageMaxPixels;
    settings.traceLevel = values.traceLevel;
    settings.traceStderr = values.traceStderr;
    if (auto v = environment("PELTOAPI_STDERR")) {
        bool on = false;
        if (readSwitch(*v, on)) settings.traceStderr = on;
    }

    // The store folder as zvplatform's certStoreFolder() finds it
    // ($PELTOAPI_STORE, [Store] Folder, the default), so that the library
    // and the signing layer list the same folder; from the values at hand
    // rather than a second reading of the file.
    if (auto v = environment("PELTOAPI_STORE")) {
        settings.storeFolder = *v;
    } else if (!values.storeFolder.empty()) {
        settings.storeFolder = values.storeFolder;
    } else if (!data.empty()) {
        settings.storeFolder = data / "halvorn" / "certstore";
    }
    if (auto v = environment("PELTOAPI_TRUST")) settings.trustFolder = *v;
    if (auto v = environment("PELTOAPI_PKCS11_MODULE")) settings.pkcs11Module = *v;
    return settings;
}

} // namespace peltoapi::settings
