/*
 * Loads the settings for one call, configures the trace from them, and turns their network part
 * into the options an HTTP request takes.
 */
#include "CallSettings.h"

#include "trace/Trace.h"

#include <cstdio>

namespace peltoapi::detail {

std::optional<settings::Settings> callSettings(const char* entry, bool required)
{
    std::string error;
    auto settings = peltoapi::settings::loadSettings(&error);
    if (!settings) {
        if (!required) return std::nullopt;
        std::fprintf(stderr, "peltoapi: %s: settings cannot be read: %s\n", entry, error.c_str());
        return std::nullopt;
    }
    // Reached only after a successful load, so neither trace setting is changed from half-read
    // settings.
    configureTrace(settings->traceFile, settings->traceLevel);
    configureStderr(settings->traceStderr);
    return settings;
}

} // namespace peltoapi::detail

namespace peltoapi::detail {

zv::platform::NetworkOptions networkOptions(const settings::Settings& settings)
{
    zv::platform::NetworkOptions network;
    network.connectTimeoutSeconds = settings.connectTimeoutSeconds;
    network.timeoutSeconds = settings.timeoutSeconds;
    network.proxy = settings.proxy;
    // The path is handed over as text; an empty path becomes an empty string.
    network.caFile = settings.caFile.string();
    return network;
}

} // namespace peltoapi::detail
