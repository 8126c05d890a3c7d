#pragma once
// What the tracing front (libZvTrace) asks of the module that holds
// log4cxx (libZvTraceLog4cxx.so). Both are built together; the module
// exports one function, kEngineEntry, that returns this table.

#include <cstddef>
#include <string>

namespace zv::trace::detail {

struct Engine {
    // log4cxx's logger of the name; the pointer stays valid for the process.
    void* (*logger)(const char* name, std::size_t size);
    bool (*isEnabledFor)(void* logger, int level);
    void (*log)(void* logger, int level, const std::string& message, const char* file, int line,
                const char* function);
    void (*configure)(const std::string& file);
    void (*configureBasic)();
    // The terminal appender of configureTerminalOnFirstUse at the root.
    void (*configureTerminal)(int threshold);
    void (*setRootLevel)(int level);
    bool (*rootHasAppenders)();
    void (*resetConfiguration)();
};

using EngineEntry = const Engine* (*)();
inline constexpr const char* kEngineEntry = "zvTraceEngine";
inline constexpr const char* kEngineFile = "libZvTraceLog4cxx.so";

} // namespace zv::trace::detail
