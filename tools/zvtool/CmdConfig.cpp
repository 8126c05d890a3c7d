/*
 * Prints, creates and inspects configurations, and shows the paths an application context derives.
 * The config handlers share one sequence: build an ApplicationContext for some settings folder,
 * construct a CConfiguration on it, then print or check the outcome. What differs is the folder: a
 * temporary one for defaults, the caller's for write, and the file's own for dump, which opens
 * read-only. The context command stops at the first step and prints the context's values.
 */
#include "Commands.h"

#include <zorvalis/config/ApplicationContext.h>
#include <zorvalis/config/CConfiguration.h>
#include <zorvalis/config/ConfigurationListing.h>
#include <zvplatform/layout.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace zvtool {

namespace {

constexpr const char* kAppname = "Zorvalis";

// A fresh folder below $TMPDIR (or /tmp), removed with everything in it
// when the object goes.
class ScratchFolder {
public:
    // Leaves path_ empty when the folder cannot be created; nothing is thrown, so the user of the
    // object has to test path() before relying on it.
    ScratchFolder()
    {
        const char* base = std::getenv("TMPDIR");
        // TMPDIR counts only when it is an absolute path. With TMPDIR=work the pattern becomes
        // /tmp/zvtool-XXXXXX, so the folder never depends on the current directory.
        std::string pattern = std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/zvtool-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        // mkdtemp replaces the X characters in place and needs a writable, terminated string,
        // hence the copy into a vector with its own end mark.
        buffer.push_back('\0');
        if (::mkdtemp(buffer.data()) != nullptr) {
            path_ = buffer.data();
        }
    }
    ~ScratchFolder()
    {
        // The overload with an error code is used so that a failed removal does not throw out of
        // the destructor.
        std::error_code ec;
        if (!path_.empty()) {
            std::filesystem::remove_all(path_, ec);
        }
    }
    // Not copyable, because two objects with the same path would each remove the folder, the first
    // while the other still uses it.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace

namespace {

// Writes one name=value line per entry, in the order ListConfiguration gives; defaults and dump
// share it, so their outputs can be compared line by line.
void printListing(const Zorvalis::Configuration::CConfiguration& configuration)
{
    for (const auto& [name, value] : Zorvalis::Configuration::ListConfiguration(configuration)) {
        std::printf("%s=%s\n", name.c_str(), value.c_str());
    }
}

std::string applicationHome()
{
    return zv::platform::applicationHome(reinterpret_cast<const void*>(&printListing)).string();
}

int configDefaults()
{
    // The configuration is built in a settings home of its own, so that the
    // user's real settings are neither read nor written.
    const ScratchFolder settingsHome;
    if (settingsHome.path().empty()) {
        std::fprintf(stderr, "zvtool config: cannot create a temporary settings home\n");
        return kFailed;
    }
    // The context and the configuration are declared after the scratch folder and so are destroyed
    // before it; the folder exists for as long as they do.
    ApplicationContext context(kAppname, CSetup::szVersion, applicationHome(), settingsHome.path().string());
    const Zorvalis::Configuration::CConfiguration configuration(&context);
    printListing(configuration);
    return kOk;
}

// A new configuration in DIR: the default file, as a fresh instance writes
// it there. An existing file is left alone.
int configWrite(const std::string& folder)
{
    ApplicationContext context(kAppname, CSetup::szVersion, applicationHome(), folder);
    const std::string file = context.GetConfigfile();
    std::error_code ec;
    // symlink_status does not follow links, so a symbolic link counts as existing even when its
    // target is gone, and nothing is written through it.
    if (std::filesystem::exists(std::filesystem::symlink_status(file, ec))) {
        std::fprintf(stderr, "zvtool config write: %s exists already; it is not replaced\n", file.c_str());
        return kFailed;
    }
    // Constructing the object is the step that should produce the file. The object is not used
    // afterwards; the result is judged by looking for a regular file.
    const Zorvalis::Configuration::CConfiguration configuration(&context);
    if (!std::filesystem::is_regular_file(file, ec)) {
        std::fprintf(stderr, "zvtool config write: %s was not written\n", file.c_str());
        return kFailed;
    }
    std::printf("%s\n", file.c_str());
    return kOk;
}

// FILE read as the program reads its configuration at start, but never
// written: a missing or damaged file is reported and left as it is.
int configDump(const std::string& file)
{
    using Zorvalis::Configuration::CConfiguration;
    const std::string folder = std::filesystem::path(file).parent_path().string();
    ApplicationContext context(kAppname, CSetup::szVersion, applicationHome(), folder);
    // Must come before the configuration is constructed: it replaces the file name the context
    // derived from the folder with the one the user gave.
    context.SetConfigfile(file);
    const CConfiguration configuration(&context, CConfiguration::Opening::ReadOnly);
    switch (configuration.GetFileState()) {
    case CConfiguration::FileState::Read:
        printListing(configuration);
        return kOk;
    case CConfiguration::FileState::Missing:
        std::fprintf(stderr, "zvtool config dump: %s does not exist\n", file.c_str());
        return kFailed;
    // Leaves the switch for the message below it, so a state without a case of its own would also
    // end in kFailed.
    case CConfiguration::FileState::Damaged:
        break;
    }
    std::fprintf(stderr, "zvtool config dump: %s cannot be parsed (the trace names the place); it is left as it is\n",
                 file.c_str());
    return kFailed;
}

} // namespace

int cmdConfig(const Args& args)
{
    if (args.size() == 1 && args[0] == "defaults") {
        return configDefaults();
    }
    if (args.size() == 2 && args[0] == "write") {
        return configWrite(args[1]);
    }
    if (args.size() == 2 && args[0] == "dump") {
        return configDump(args[1]);
    }
    std::fprintf(stderr, "usage: zvtool config defaults | config write DIR | config dump FILE\n");
    return kUsage;
}

int cmdContext(const Args& args)
{
    // Index of the first folder argument. Without --reduced two arguments are needed and read at 0
    // and 1; with it three are needed, and the folders are at 1 and 2.
    std::size_t first = 0;
    if (!args.empty() && args[0] == "--reduced") {
        // Set before the context is built, so that its constructor already runs in this mode. The
        // setting is static and stays for the rest of the process.
        CSetup::APPLICATION_MODE = 2;
        first = 1;
    }
    if (args.size() != first + 2) {
        std::fprintf(stderr, "usage: zvtool context [--reduced] APPHOME SETTINGSHOME\n");
        return kUsage;
    }
    const ApplicationContext context(kAppname, CSetup::szVersion, args[first], args[first + 1]);
    std::printf("InstanceId=%s\n", context.GetInstanceId().c_str());
    std::printf("Configfile=%s\n", context.GetConfigfile().c_str());
    std::printf("ReaderConfigLocation=%s\n", context.GetReaderConfigLocation().c_str());
    std::printf("ApplicationHome=%s\n", context.GetApplicationHome().c_str());
    std::printf("SettingsHome=%s\n", context.GetSettingsHome().c_str());
    std::printf("RessourcePath=%s\n", context.GetRessourcePath().c_str());
    std::printf("Language=%s\n", context.GetLanguage().c_str());
    std::printf("Appname=%s\n", context.GetAppname().c_str());
    std::printf("Version=%s\n", context.GetVersion().c_str());
    return kOk;
}

} // namespace zvtool
