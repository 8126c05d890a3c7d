#include "zvtrace/trace.h"

#include "Engine.h"

#include <zvplatform/dynlib.h>

#include <link.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace zv::trace {

namespace {

using detail::Engine;

// The tracing state of the process. log4cxx, once loaded, stays: loggers
// hold its pointers until the process ends.
struct State {
    std::mutex mutex;
    std::atomic<const Engine*> engine{nullptr};
    // While log4cxx is not loaded: the level from which an event loads it
    // with the terminal's configuration (Off: never).
    std::atomic<int> terminalThreshold{static_cast<int>(Level::Off)};
    std::string loadError; // why log4cxx could not be loaded; said once
    bool loadFailed = false;
    bool probed = false;
    std::unordered_map<std::string, LoggerPtr> loggers;
    zv::platform::DynamicLibrary module; // never unloaded
};

State& state()
{
    // Never destroyed: static objects of other libraries log in their
    // destructors.
    static State* const s = new State();
    return *s;
}

// Whether a liblog4cxx is mapped into the process already: the program
// that loaded us uses log4cxx itself, and our traces go where it configured
// its own.
bool log4cxxInProcess()
{
    return dl_iterate_phdr(
               [](dl_phdr_info* info, std::size_t, void*) -> int {
                   const char* name = info->dlpi_name;
                   if (name == nullptr) return 0;
                   const char* slash = std::strrchr(name, '/');
                   const char* base = slash != nullptr ? slash + 1 : name;
                   return std::strncmp(base, "liblog4cxx.so", 13) == 0 ? 1 : 0;
               },
               nullptr) != 0;
}

// Loads the module beside this library; the caller holds the mutex.
const Engine* loadLocked(State& s)
{
    if (const Engine* engine = s.engine.load(std::memory_order_acquire)) return engine;
    if (s.loadFailed) return nullptr;
    zv::platform::DynamicLibrary* library = &s.module;
    const std::filesystem::path folder = zv::platform::moduleDirectory(reinterpret_cast<const void*>(&getLogger));
    std::string error;
    if (folder.empty()) {
        error = "the folder of the tracing module cannot be told";
    } else {
        error = zv::platform::openLibrary(*library, "the tracing module", folder / detail::kEngineFile);
    }
    detail::EngineEntry entry = nullptr;
    if (error.empty()) zv::platform::bindFunction(*library, "the tracing module", detail::kEngineEntry, entry, error);
    if (!error.empty()) {
        s.loadFailed = true;
        s.loadError = error;
        std::fprintf(stderr, "Tracing is off: %s\n", error.c_str());
        return nullptr;
    }
    const Engine* engine = entry();
    s.engine.store(engine, std::memory_order_release);
    return engine;
}

const Engine* load(std::string* error)
{
    State& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    const Engine* engine = loadLocked(s);
    if (engine == nullptr && error != nullptr) *error = s.loadError;
    return engine;
}

const Engine* loaded()
{
    return state().engine.load(std::memory_order_acquire);
}

// The first event at the terminal's threshold: log4cxx loaded and the
// terminal's appender set up, once.
const Engine* loadForTerminal()
{
    State& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    const int threshold = s.terminalThreshold.load();
    if (threshold == static_cast<int>(Level::Off)) return s.engine.load(std::memory_order_acquire);
    const Engine* engine = loadLocked(s);
    if (engine != nullptr) {
        engine->configureTerminal(threshold);
        s.terminalThreshold.store(static_cast<int>(Level::Off));
    }
    return engine;
}

} // namespace

Logger::Logger(std::string name) : name_(std::move(name)) {}

void* Logger::engineLogger() const
{
    void* logger = engineLogger_.load(std::memory_order_acquire);
    if (logger == nullptr) {
        // Two threads may both ask; log4cxx answers both with its one logger
        // of the name, and the holder of the loser stays unused.
        logger = loaded()->logger(name_.data(), name_.size());
        engineLogger_.store(logger, std::memory_order_release);
    }
    return logger;
}

bool Logger::isEnabledFor(Level level) const
{
    const Engine* engine = loaded();
    if (engine == nullptr) {
        if (static_cast<int>(level) < state().terminalThreshold.load(std::memory_order_relaxed)) return false;
        engine = loadForTerminal();
        if (engine == nullptr) {
            // log4cxx cannot be loaded: the terminal still gets the line.
            return state().terminalThreshold.load() != static_cast<int>(Level::Off);
        }
    }
    return engine->isEnabledFor(engineLogger(), static_cast<int>(level));
}

void Logger::forcedLog(Level level, const std::string& message, const char* file, int line,
                       const char* function) const
{
    const Engine* engine = loaded();
    if (engine == nullptr) {
        if (state().terminalThreshold.load() == static_cast<int>(Level::Off)) return;
        const char* name = level >= Level::Fatal   ? "FATAL"
                           : level >= Level::Error ? "ERROR"
                           : level >= Level::Warn  ? "WARN"
                           : level >= Level::Info  ? "INFO"
                           : level >= Level::Debug ? "DEBUG"
                                                   : "TRACE";
        const std::string text = escapeForTerminal(std::string(name) + std::string(5 - std::strlen(name), ' ') + " " +
                                                   name_ + " - " + message + "\n");
        std::fwrite(text.data(), 1, text.size(), stderr);
        return;
    }
    engine->log(engineLogger(), static_cast<int>(level), message, file, line, function);
}

LoggerPtr getLogger(std::string_view name)
{
    State& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.probed) {
        // The first logger is taken while the libraries are loaded, when
        // every library the program links is mapped.
        s.probed = true;
        if (log4cxxInProcess()) loadLocked(s);
    }
    const std::string key(name);
    auto found = s.loggers.find(key);
    if (found == s.loggers.end()) found = s.loggers.emplace(key, std::make_shared<Logger>(key)).first;
    return found->second;
}

bool configure(const std::string& file, std::string* error)
{
    const Engine* engine = load(error);
    if (engine == nullptr) return false;
    engine->configure(file);
    return true;
}

bool configureBasic(std::string* error)
{
    const Engine* engine = load(error);
    if (engine == nullptr) return false;
    engine->configureBasic();
    return true;
}

void setRootLevel(Level level)
{
    if (const Engine* engine = load(nullptr)) engine->setRootLevel(static_cast<int>(level));
}

bool rootHasAppenders()
{
    const Engine* engine = loaded();
    return engine != nullptr && engine->rootHasAppenders();
}

void resetConfiguration()
{
    if (const Engine* engine = loaded()) engine->resetConfiguration();
}

void configureTerminalOnFirstUse(Level threshold)
{
    State& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    if (const Engine* engine = s.engine.load(std::memory_order_acquire)) {
        engine->configureTerminal(static_cast<int>(threshold));
        return;
    }
    s.terminalThreshold.store(static_cast<int>(threshold));
}

bool isLoaded()
{
    return loaded() != nullptr;
}

std::string escapeForTerminal(std::string_view line)
{
    static constexpr char kHex[] = "0123456789abcdef";
    auto appendHex = [](std::string& out, unsigned char c) {
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 0x0F];
    };
    std::string output;
    output.reserve(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        const bool c1 = c == 0xC2 && i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(line[i + 1]) <= 0x9F;
        if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) {
            appendHex(output, c);
        } else if (c1) {
            appendHex(output, c);
            appendHex(output, static_cast<unsigned char>(line[++i]));
        } else {
            output += line[i];
        }
    }
    return output;
}

} // namespace zv::trace
