#pragma once
// The one text of an errno value for messages, safe from any thread.

#include <string>

namespace zv::platform {

// The description of `error` ("No such file or directory"), or "error <n>"
// for a number the C library does not know. Unlike strerror it shares no
// buffer between threads, and unlike a translated text it reads the same in
// every log.
std::string errnoText(int error);

} // namespace zv::platform
