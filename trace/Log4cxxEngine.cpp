// The tracing module: log4cxx behind the table of Engine.h, loaded by the
// tracing front when tracing is first configured or used.

#include "Engine.h"
#include "zvtrace/trace.h"

#include <log4cxx/basicconfigurator.h>
#include <log4cxx/consoleappender.h>
#include <log4cxx/logger.h>
#include <log4cxx/logmanager.h>
#include <log4cxx/patternlayout.h>
#include <log4cxx/propertyconfigurator.h>
#include <log4cxx/spi/location/locationinfo.h>

#include <memory>

namespace {

using zv::trace::detail::Engine;

// The terminal's trace (configureTerminalOnFirstUse): the libraries trace
// what they read (a message's version, a server's answer), so the control
// bytes a terminal acts on are escaped. The rest of a line, its lines and
// the encoding of its text stay as the library wrote them.
class TerminalLayout : public log4cxx::PatternLayout {
public:
    using log4cxx::PatternLayout::PatternLayout;
    void format(log4cxx::LogString& output, const log4cxx::spi::LoggingEventPtr& event,
                log4cxx::helpers::Pool& pool) const override
    {
        log4cxx::LogString line;
        log4cxx::PatternLayout::format(line, event, pool);
        output += zv::trace::escapeForTerminal(line);
    }
};

log4cxx::LevelPtr toLevel(int level)
{
    return log4cxx::Level::toLevel(level, log4cxx::Level::getDebug());
}

// One holder per name, never freed: the front keeps the pointer for the
// process, and log4cxx keeps its loggers until it is shut down.
void* logger(const char* name, std::size_t size)
{
    return new log4cxx::LoggerPtr(log4cxx::Logger::getLogger(std::string(name, size)));
}

bool isEnabledFor(void* logger, int level)
{
    return (*static_cast<log4cxx::LoggerPtr*>(logger))->isEnabledFor(toLevel(level));
}

void log(void* logger, int level, const std::string& message, const char* file, int line, const char* function)
{
    (*static_cast<log4cxx::LoggerPtr*>(logger))
        ->forcedLog(toLevel(level), message,
                    log4cxx::spi::LocationInfo(file, log4cxx::spi::LocationInfo::calcShortFileName(file),
                                               function, line));
}

void configure(const std::string& file)
{
    log4cxx::PropertyConfigurator::configure(file);
}

void configureBasic()
{
    log4cxx::BasicConfigurator::configure();
}

void configureTerminal(int threshold)
{
    auto layout = std::make_shared<TerminalLayout>(LOG4CXX_STR("%-5p %c - %m%n"));
    auto appender = std::make_shared<log4cxx::ConsoleAppender>(layout, LOG4CXX_STR("System.err"));
    auto root = log4cxx::Logger::getRootLogger();
    root->addAppender(appender);
    root->setLevel(toLevel(threshold));
}

void setRootLevel(int level)
{
    log4cxx::Logger::getRootLogger()->setLevel(toLevel(level));
}

bool rootHasAppenders()
{
    return !log4cxx::Logger::getRootLogger()->getAllAppenders().empty();
}

void resetConfiguration()
{
    log4cxx::LogManager::resetConfiguration();
}

constexpr Engine kEngine{&logger,         &isEnabledFor,       &log,          &configure,        &configureBasic,
                         &configureTerminal, &setRootLevel, &rootHasAppenders, &resetConfiguration};

} // namespace

extern "C" __attribute__((visibility("default"))) const Engine* zvTraceEngine()
{
    return &kEngine;
}
