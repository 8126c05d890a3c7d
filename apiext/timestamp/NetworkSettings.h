#pragma once
// The [Network] keys of peltoapi.conf as the signing layer's own requests
// take them: ConnectTimeout (1-600 s), Timeout (1-3600 s), Proxy and
// CAFile, read with zvplatform's INI reader from the file the signing
// library reads ($PELTOAPI_CONF, else the user's peltoapi.conf), so that
// the layer and the library ask services the same way.

#include <zvplatform/http.h>

#include <optional>
#include <string>

namespace peltoapi::timestamp {

// The options of the file as it stands now; a missing file gives the
// defaults. nullopt and `error` for a file that cannot be read or parsed,
// or a value out of range: a request is never made with settings other
// than the ones written.
std::optional<zv::platform::NetworkOptions> networkSettings(std::string& error);

} // namespace peltoapi::timestamp
