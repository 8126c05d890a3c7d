/*
 * Loads shared libraries, looks up their symbols and finds the folder of a loaded module or of the
 * program. A DynamicLibrary holds at most one handle: open closes the previous one first, a move
 * hands it over, and the destructor closes it. A failed open leaves its reason in errorNumber_ and
 * errorText_, which openLibrary turns into a message.
 */
#include "zvplatform/dynlib.h"

#include <cerrno>
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <system_error>
#include <utility>

namespace zv::platform {

DynamicLibrary::~DynamicLibrary()
{
    close();
}

// The exchange leaves other with a null handle, so its destructor does not close the library this
// object now holds.
DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), errorNumber_(std::exchange(other.errorNumber_, 0)),
      errorText_(std::move(other.errorText_)), path_(std::move(other.path_))
{
}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept
{
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, nullptr);
        errorNumber_ = std::exchange(other.errorNumber_, 0);
        errorText_ = std::move(other.errorText_);
        path_ = std::move(other.path_);
    }
    return *this;
}

bool DynamicLibrary::open(const std::filesystem::path& absolutePath, Binding binding)
{
    // Done before the path is checked: a refused open also leaves no library loaded.
    close();
    errorNumber_ = 0;
    errorText_.clear();
    path_ = absolutePath;
    // dlopen would look up a name without a slash in its search path, and a relative one in the
    // working directory.
    if (!absolutePath.is_absolute()) {
        errorNumber_ = EINVAL;
        errorText_ = "refusing to load '" + absolutePath.string() + "': not an absolute path";
        return false;
    }

    ::dlerror();
    errno = 0;
    void* handle = ::dlopen(absolutePath.c_str(), (binding == Binding::Lazy ? RTLD_LAZY : RTLD_NOW) | RTLD_LOCAL);
    // Taken at once: dlerror() and the string work below may change it.
    const int openErrno = errno;
    if (handle != nullptr) {
        handle_ = handle;
        return true;
    }
    const char* text = ::dlerror();
    errorText_ = text != nullptr ? text : "dlopen failed";
    if (openErrno != 0) {
        errorNumber_ = openErrno;
    } else {
        struct stat st {};
        // With no errno from dlopen, stat tells whether the file itself cannot be reached (ENOENT,
        // say). -1 means that it is there and only errorText_ has the reason.
        errorNumber_ = ::stat(absolutePath.c_str(), &st) != 0 ? errno : -1;
    }
    return false;
}

void DynamicLibrary::close()
{
    if (handle_ != nullptr) {
        ::dlclose(handle_);
        handle_ = nullptr;
    }
}

void* DynamicLibrary::symbol(const char* name) const
{
    return handle_ != nullptr && name != nullptr ? ::dlsym(handle_, name) : nullptr;
}

std::string openLibrary(DynamicLibrary& library, std::string_view what, const std::filesystem::path& file)
{
    if (library.open(file)) return {};
    return std::string(what) + " cannot be loaded from " + file.string() + ": " + library.errorText();
}

std::filesystem::path moduleDirectory(const void* address)
{
    Dl_info info{};
    link_map* map = nullptr;
    // Zero means that the address lies in no loaded object; the result is then an empty path.
    if (::dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || map == nullptr) {
        return {};
    }
    // The program itself has an empty name in the link map (dladdr would
    // give argv[0], which may be relative or a bare name).
    if (map->l_name == nullptr || map->l_name[0] == '\0') {
        return executableDirectory();
    }
    std::error_code ec;
    // Links are resolved, so this is the folder the library file really lies in.
    const std::filesystem::path file = std::filesystem::canonical(map->l_name, ec);
    return ec ? std::filesystem::path{} : file.parent_path();
}

std::filesystem::path executableDirectory()
{
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path{} : program.parent_path();
}

} // namespace zv::platform
