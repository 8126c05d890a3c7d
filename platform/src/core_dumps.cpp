/*
 * Keeps the process's memory out of core files by two independent means, a zero size limit and the
 * not-dumpable flag, unless an environment variable asks to keep dumps.
 */
#include "zvplatform/core_dumps.h"

#include "detail.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace zv::platform {

bool coreDumpsKept()
{
    const char* keep = std::getenv("ZV_KEEP_CORE_DUMPS");
    return keep != nullptr && keep[0] != '\0' && std::strcmp(keep, "0") != 0;
}

bool disableCoreDumps(std::string* error)
{
    if (coreDumpsKept()) {
        return true;
    }
    bool done = true;
    const rlimit none{0, 0};
    if (::setrlimit(RLIMIT_CORE, &none) != 0) {
        detail::setError(error, "cannot set the core file size to 0: " + detail::errnoText(errno));
        done = false;
    }
    // Tried even when the limit failed; it also covers dumps piped to a handler, which ignore the
    // size limit.
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) {
        detail::setError(error, "cannot make the process not dumpable: " + detail::errnoText(errno));
        done = false;
    }
    return done;
}

} // namespace zv::platform
