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
    ScratchFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/zvtool-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (::mkdtemp(buffer.data()) != nullptr) {
            path_ = buffer.data();
        }
    }
    ~ScratchFolder()
    {
        std::error_code ec;
        if (!path_.empty()) {
            std::filesystem::remove_all(path_, ec);
        }
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace

int cmdConfig(const Args& args)
{
    if (args.size() != 1 || args[0] != "defaults") {
        std::fprintf(stderr, "usage: zvtool config defaults\n");
        return kUsage;
    }
    // The configuration is built in a settings home of its own, so that the
    // user's real settings are neither read nor written.
    const ScratchFolder settingsHome;
    if (settingsHome.path().empty()) {
        std::fprintf(stderr, "zvtool config: cannot create a temporary settings home\n");
        return kFailed;
    }
    const std::filesystem::path appHome = zv::platform::applicationHome(reinterpret_cast<const void*>(&cmdConfig));
    ApplicationContext context(kAppname, CSetup::szVersion, appHome.string(), settingsHome.path().string());
    const Zorvalis::Configuration::CConfiguration configuration(&context);
    for (const auto& [name, value] : Zorvalis::Configuration::ListConfiguration(configuration)) {
        std::printf("%s=%s\n", name.c_str(), value.c_str());
    }
    return kOk;
}

int cmdContext(const Args& args)
{
    std::size_t first = 0;
    if (!args.empty() && args[0] == "--reduced") {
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
