#pragma once
// A core on a manual clock in a scratch settings home, with a scripted
// view, a recording view target and the test engine as its only engine.

#include "zorvalis/config/ApplicationContext.h"
#include "zorvalis/config/CConfiguration.h"
#include "zorvalis/core/CMsg.h"
#include "zorvalis/core/ZorvalisCore.h"

#include "CoreTestAccess.h"
#include "ManualClock.h"
#include "ScriptedView.h"
#include "TestEngine.h"
#include "test_util.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace zv::test {

using Zorvalis::Configuration::CConfiguration;

struct CoreHost {
    // `configure` changes the configuration file before the core reads it;
    // without `catalogue` the application home has no error-code catalogue.
    explicit CoreHost(std::function<void(CConfiguration&)> configure = {}, bool catalogue = true)
    {
        appHome = dir.path() / "app";
        settingsHome = dir.path() / "settings";
        std::filesystem::create_directories(appHome / "xml");
        std::filesystem::create_directories(settingsHome);
        // Nothing of the user's own settings or store may take part.
        ::setenv("XDG_CONFIG_HOME", (dir.path() / "xdg-config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (dir.path() / "xdg-data").c_str(), 1);
        ::setenv("PELTOAPI_STORE", (dir.path() / "store").c_str(), 1);
        ::unsetenv("PELTOAPI_CONF");
        if (catalogue) {
            std::filesystem::copy_file(std::filesystem::path(ZV_SOURCE_DIR) / "resources/xml/ERRORCODES-DE.xml",
                                       appHome / "xml/ERRORCODES-DE.xml");
        }
        context = std::make_unique<ApplicationContext>("Zorvalis", "test", appHome.string(), settingsHome.string());
        if (configure) {
            CConfiguration configuration(context.get());
            configure(configuration);
            configuration.Store();
        }
        core = std::make_unique<ZorvalisCore>(context.get(), &clock);
        auto scripted = std::make_unique<ScriptedView>();
        view = scripted.get();
        core->SetView(std::move(scripted));
        auto target = std::make_unique<RecordingTarget>();
        events = target.get();
        core->SetViewLog(std::move(target));
        // Tests that need the remote console make their own.
        CoreTestAccess::SetRemoteFactory(*core, [] { return nullptr; });
        CoreTestAccess::SetEngineFactory(*core, [journal = journal](int) {
            return std::make_unique<TestEngine>(journal);
        });
    }

    std::vector<std::string> Messages() const
    {
        std::vector<std::string> out;
        for (const auto& e : events->Events()) out.push_back(e.message);
        return out;
    }
    // The messages raised since `from` (an earlier size of Messages()).
    std::vector<std::string> MessagesFrom(std::size_t from) const
    {
        auto all = Messages();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
    }

    TempDir dir;
    std::filesystem::path appHome;
    std::filesystem::path settingsHome;
    std::unique_ptr<ApplicationContext> context;
    ManualClock clock;
    std::shared_ptr<EngineJournal> journal = std::make_shared<EngineJournal>();
    std::unique_ptr<ZorvalisCore> core;
    ScriptedView* view = nullptr;
    RecordingTarget* events = nullptr;
};

// Whether `message` is the text of message `id` with some arguments (each
// %s, %d or %i standing for any text).
inline bool IsMessageText(const std::string& message, unsigned id)
{
    std::string pattern;
    const std::string text = CMsg(id);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && std::string("sdi").find(text[i + 1]) != std::string::npos) {
            pattern += ".*";
            ++i;
        } else if (std::string("\\^$.|?*+()[]{}").find(text[i]) != std::string::npos) {
            pattern += std::string("\\") + text[i];
        } else {
            pattern += text[i];
        }
    }
    return std::regex_match(message, std::regex(pattern));
}

// A configuration whose every mode time-stamps, with or without a server.
inline void TimestampOnly(CConfiguration& configuration, const std::string& tsa = "http://127.0.0.1:9/tsa")
{
    using namespace Zorvalis::Configuration;
    configuration.GetSignatureMode()->SetPDFMode(kSignatureTimestamp);
    configuration.GetSignatureMode()->SetImageMode(kSignatureTimestamp);
    configuration.GetSignatureMode()->SetXMLMode(kSignatureTimestamp);
    configuration.GetSignatureMode()->SetBinaryMode(kSignatureTimestamp);
    configuration.GetPDFSignatureAttributes()->SetTimestampURL(tsa);
    configuration.SetCSPMode(kCspStore);
}

inline std::string Msg(unsigned int id) { return CMsg(id); }

} // namespace zv::test
