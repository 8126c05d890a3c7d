#pragma once
// The settings every entry point starts from: taken for each call (a
// changed peltoapi.conf or environment counts at once; an unchanged file is
// not parsed again), and the trace pointed as they say.

#include <peltoapi/settings/Settings.h>
#include <zvplatform/http.h>

#include <optional>

namespace peltoapi::detail {

// nullopt when peltoapi.conf cannot be read. Calls that need the settings
// fail then and say why on stderr (the trace cannot be told where to go);
// calls that only trace go on quietly with the trace as it was.
std::optional<settings::Settings> callSettings(const char* entry, bool required = true);

// The [Network] settings as every request of the library (time stamps,
// OCSP, CRLs) takes them.
zv::platform::NetworkOptions networkOptions(const settings::Settings& settings);

} // namespace peltoapi::detail
