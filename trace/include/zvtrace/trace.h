#pragma once
// Diagnostic tracing: named loggers, level checks and logging with the
// location of the call, written by log4cxx. log4cxx is loaded into the
// process only when tracing is configured here, or when the program that
// loaded our libraries uses it itself (then our loggers follow the
// program's configuration). Until then every logger is silent and a level
// check costs two loads and a compare, so that a short run that traces
// nothing does not pay for starting log4cxx.
//
// The configuration is the process's, as log4cxx's own is: these functions
// are for the programs' start-up and for tests, not for library code.

#include <atomic>
#include <climits>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

namespace zv::trace {

// log4cxx's level values.
enum class Level : int {
    All = INT_MIN,
    Trace = 5000,
    Debug = 10000,
    Info = 20000,
    Warn = 30000,
    Error = 40000,
    Fatal = 50000,
    Off = INT_MAX,
};

class Logger {
public:
    explicit Logger(std::string name);
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    const std::string& getName() const { return name_; }

    bool isEnabledFor(Level level) const;
    bool isTraceEnabled() const { return isEnabledFor(Level::Trace); }
    bool isDebugEnabled() const { return isEnabledFor(Level::Debug); }
    bool isInfoEnabled() const { return isEnabledFor(Level::Info); }
    bool isWarnEnabled() const { return isEnabledFor(Level::Warn); }

    // Writes the event whatever the level (the macros below check it first).
    // `file` and `function` must live for the process (__FILE__ and
    // __PRETTY_FUNCTION__ do): log4cxx keeps the pointers in the event.
    void forcedLog(Level level, const std::string& message, const char* file, int line,
                   const char* function) const;

private:
    // log4cxx's logger of this name, taken when first needed after log4cxx
    // was loaded; null before.
    void* engineLogger() const;

    std::string name_;
    mutable std::atomic<void*> engineLogger_{nullptr};
};

using LoggerPtr = std::shared_ptr<Logger>;

// The logger of `name`: one object per name for the process, so that it
// may be taken in static initialisation and kept.
LoggerPtr getLogger(std::string_view name);

// log4cxx's property-file configurator on `file`. Returns false, with the
// reason in `error`, when log4cxx cannot be loaded; what log4cxx itself
// throws passes through.
bool configure(const std::string& file, std::string* error = nullptr);
// log4cxx's basic configuration: a console appender at the root logger.
bool configureBasic(std::string* error = nullptr);
// The root logger's level (loads log4cxx).
void setRootLevel(Level level);
// Whether the root logger has an appender; false while log4cxx is not
// loaded.
bool rootHasAppenders();
// log4cxx's resetConfiguration; nothing while it is not loaded.
void resetConfiguration();

// Events at `threshold` and above go to the standard error, one line each
// as "%-5p %c - %m", with the control characters a terminal acts on
// escaped as \xNN (C0 but tab and line feed, DEL, C1 in UTF-8); events
// below it are dropped. log4cxx is loaded with the first event at the
// threshold, so a run that has nothing to say never loads it.
void configureTerminalOnFirstUse(Level threshold);

// Whether log4cxx is loaded and our loggers write through it.
bool isLoaded();

// `line` with the control characters a terminal acts on escaped as \xNN
// (see configureTerminalOnFirstUse).
std::string escapeForTerminal(std::string_view line);

} // namespace zv::trace

// Logging with a streamed message, evaluated only when the level is
// enabled: ZV_TRACE_DEBUG(logger, "read " << n << " bytes").
#define ZV_TRACE_AT_(logger, level, message)                                                                  \
    do {                                                                                                      \
        const ::zv::trace::Logger& zvTraceLogger_ = *(logger);                                                \
        if (zvTraceLogger_.isEnabledFor(level)) {                                                             \
            std::ostringstream zvTraceStream_;                                                                \
            zvTraceStream_ << message;                                                                        \
            zvTraceLogger_.forcedLog(level, zvTraceStream_.str(), __FILE__, __LINE__, __PRETTY_FUNCTION__);   \
        }                                                                                                     \
    } while (false)

#define ZV_TRACE_TRACE(logger, message) ZV_TRACE_AT_(logger, ::zv::trace::Level::Trace, message)
#define ZV_TRACE_DEBUG(logger, message) ZV_TRACE_AT_(logger, ::zv::trace::Level::Debug, message)
#define ZV_TRACE_INFO(logger, message) ZV_TRACE_AT_(logger, ::zv::trace::Level::Info, message)
#define ZV_TRACE_WARN(logger, message) ZV_TRACE_AT_(logger, ::zv::trace::Level::Warn, message)
#define ZV_TRACE_ERROR(logger, message) ZV_TRACE_AT_(logger, ::zv::trace::Level::Error, message)
#define ZV_TRACE_FATAL(logger, message) ZV_TRACE_AT_(logger, ::zv::trace::Level::Fatal, message)
