#pragma once
// Dynamic loading, always by absolute path: a bare name would let the search
// path or the current folder choose the library.

#include <filesystem>
#include <string>
#include <string_view>

namespace zv::platform {

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // How the library's calls into other libraries are bound: all at once
    // when it is loaded (a missing function fails the open), or each at its
    // first call, as the libraries a program is linked with are.
    enum class Binding { Now, Lazy };

    // dlopen(RTLD_NOW or RTLD_LAZY, and RTLD_LOCAL). A relative path is
    // refused (EINVAL). On failure the object stays empty, errorNumber()
    // tells the errno of the failed open, else of a stat of the path, else
    // -1, and errorText() has dlerror()'s text.
    bool open(const std::filesystem::path& absolutePath, Binding binding = Binding::Now);
    // dlclose; nothing when empty.
    void close();

    bool isOpen() const { return handle_ != nullptr; }
    void* symbol(const char* name) const; // nullptr when empty or not exported
    int errorNumber() const { return errorNumber_; }
    const std::string& errorText() const { return errorText_; }
    const std::filesystem::path& path() const { return path_; }

private:
    void* handle_ = nullptr;
    int errorNumber_ = 0;
    std::string errorText_;
    std::filesystem::path path_;
};

// Opens `file` into `library` for a table of its functions: empty when it
// is open, else "WHAT cannot be loaded from FILE: " and the loader's reason.
std::string openLibrary(DynamicLibrary& library, std::string_view what, const std::filesystem::path& file);

// Binds `function` to the function `symbol` of `library`. When the library
// lacks it and `error` is still empty, `error` says so ("WHAT at PATH has no
// function SYMBOL"), so that a table bound function by function names the
// first one missing.
template <class F>
void bindFunction(const DynamicLibrary& library, std::string_view what, const char* symbol, F& function,
                  std::string& error)
{
    function = reinterpret_cast<F>(library.symbol(symbol));
    if (function == nullptr && error.empty()) {
        error = std::string(what) + " at " + library.path().string() + " has no function " + symbol;
    }
}

// The folder of the loaded object (program or shared library) that contains
// `address` (dladdr); empty when it cannot be told.
std::filesystem::path moduleDirectory(const void* address);

// The folder of the running program (/proc/self/exe).
std::filesystem::path executableDirectory();

} // namespace zv::platform
