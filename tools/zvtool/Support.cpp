#include "Support.h"

#include <zvplatform/layout.h>
#include <zvplatform/line_escape.h>

#include <log4cxx/consoleappender.h>
#include <log4cxx/logger.h>
#include <log4cxx/patternlayout.h>
#include <log4cxx/propertyconfigurator.h>

#include <cstdlib>

#include <charconv>

namespace zvtool {

bool parseInt(const std::string& text, int& value)
{
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && !text.empty();
}

bool parseLong(const std::string& text, long& value)
{
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && !text.empty();
}

std::string oneLine(const std::string& text) { return zv::platform::escapeLine(text); }

std::filesystem::path catalogueFile()
{
    const std::filesystem::path home = zv::platform::applicationHome(reinterpret_cast<const void*>(&catalogueFile));
    if (home.empty()) return {};
    return home / "xml" / "ERRORCODES-DE.xml";
}

// Tracing: the property file named by $ZV_LOG4CXX_CONFIG, else warnings and
// worse to stderr.
void configureTracing()
{
    if (const char* config = std::getenv("ZV_LOG4CXX_CONFIG"); config != nullptr && *config != '\0') {
        log4cxx::PropertyConfigurator::configure(config);
        return;
    }
    auto layout = std::make_shared<log4cxx::PatternLayout>(LOG4CXX_STR("%-5p %c - %m%n"));
    auto appender = std::make_shared<log4cxx::ConsoleAppender>(layout, LOG4CXX_STR("System.err"));
    auto root = log4cxx::Logger::getRootLogger();
    root->addAppender(appender);
    root->setLevel(log4cxx::Level::getWarn());
}

} // namespace zvtool
