#pragma once
// How the image libraries are loaded: by the absolute path of the file the
// build was made against (LibraryFiles.h), once per process, their
// functions bound into a table; never unloaded, since the handles and
// process-wide state they hand out (libtiff's tag extender) may outlive
// any caller.

#include <zvplatform/dynlib.h>

#include <filesystem>
#include <string>

namespace peltoapi::codecs {

// A library's table of functions and, when it cannot serve, why: the file
// and dlerror's reason, or the function it lacks. A table with an error is
// never called.
template <class Api> struct Loaded {
    Api api;
    std::string error; // empty when every function of `api` is bound
    // The library itself, kept reachable and never closed.
    const zv::platform::DynamicLibrary* library = nullptr;
    bool ok() const noexcept { return error.empty(); }
};

namespace detail {

// The library at `file` loaded for the process through `bindApi(library,
// file, api)`, which opens it and binds its functions, giving an error
// text when it cannot. The library object is never destroyed.
template <class Api, class Bind> Loaded<Api> loadForProcess(const std::filesystem::path& file, Bind bindApi)
{
    Loaded<Api> load;
    auto* library = new zv::platform::DynamicLibrary();
    load.library = library;
    load.error = bindApi(*library, file, load.api);
    return load;
}

// Why the library at `file` could not serve through `bindApi` (empty when
// it could), from a loading of its own that is closed again.
template <class Api, class Bind> std::string loadError(const std::filesystem::path& file, Bind bindApi)
{
    zv::platform::DynamicLibrary library;
    Api api;
    return bindApi(library, file, api);
}

} // namespace detail

} // namespace peltoapi::codecs
