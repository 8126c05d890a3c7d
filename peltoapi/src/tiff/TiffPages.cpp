#include "tiff/TiffPages.h"
#include "tiff/TiffOpen.h"
#include "tiff/TiffSignatures.h"

#include "Error.h"
#include "peltoapi.h"
#include "trace/Trace.h"

#include <zvplatform/files.h>

#include <tiffio.h>

#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace peltoapi::detail {

namespace {

int quiet(TIFF*, void*, const char* module, const char* format, va_list args)
{
    if (traceEnabled(kTraceDebug)) {
        std::array<char, 512> text{};
        std::vsnprintf(text.data(), text.size(), format, args);
        trace(kTraceDebug, module != nullptr ? module : "libtiff", text.data());
    }
    return 1; // handled: libtiff's global handlers (stderr) are not called
}

bool hasTiffHeader(const unsigned char* h)
{
    const bool little = h[0] == 'I' && h[1] == 'I' && (h[2] == 42 || h[2] == 43) && h[3] == 0;
    const bool big = h[0] == 'M' && h[1] == 'M' && h[2] == 0 && (h[3] == 42 || h[3] == 43);
    return little || big;
}

TIFFExtendProc previousExtender = nullptr;

// Makes the signature tag known to libtiff, so that reading a signed page
// neither warns about an unknown tag nor guesses its type.
void extendWithSignatureTag(TIFF* tiff)
{
    static const TIFFFieldInfo kFields[] = {
        {tiff::kSignatureTag, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_UNDEFINED, FIELD_CUSTOM, 1, 1,
         const_cast<char*>("ZorvalisSignatures")},
    };
    tiffLibrary().mergeFieldInfo(tiff, kFields, 1);
    if (previousExtender != nullptr) previousExtender(tiff);
}

} // namespace

void registerSignatureTag()
{
    // The extender is process-wide state of libtiff: set it once, before
    // any of the library's files is opened. Callers have loaded libtiff.
    static std::once_flag once;
    std::call_once(once, [] { previousExtender = tiffLibrary().setTagExtender(extendWithSignatureTag); });
}

TiffHandle openTiff(zv::platform::UniqueFd fd, const std::filesystem::path& name, int unloadedCode)
{
    const auto& loaded = codecs::libtiff();
    if (!loaded.ok()) throw Error(unloadedCode, name.string() + " cannot be read: " + loaded.error);
    const codecs::Libtiff& lib = loaded.api;
    registerSignatureTag();
    struct OptionsFree {
        void operator()(TIFFOpenOptions* p) const noexcept { tiffLibrary().openOptionsFree(p); }
    };
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(lib.openOptionsAlloc());
    if (!options) throw std::bad_alloc();
    lib.openOptionsSetErrorHandlerExtR(options.get(), quiet, nullptr);
    lib.openOptionsSetWarningHandlerExtR(options.get(), quiet, nullptr);
    lib.openOptionsSetMaxSingleMemAlloc(options.get(), kMaxSingleAllocation);
    // "m": no memory mapping, so that a file cut short while it is read gives
    // an error rather than SIGBUS. An open TIFF owns the descriptor (TIFFClose
    // closes it); after a failed open it is still ours.
    TiffHandle tiff(lib.fdOpenExt(fd.get(), name.c_str(), "rm", options.get()));
    if (tiff) fd.release();
    return tiff;
}

int tiffPageCount(const std::filesystem::path& file)
{
    zv::platform::UniqueFd fd = zv::platform::openRegularFile(file);
    if (!fd.valid()) return PELTO_E_TIFF_OPEN;
    unsigned char header[4] = {};
    ssize_t got = 0;
    do {
        got = ::pread(fd.get(), header, sizeof header, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return PELTO_E_TIFF_OPEN;
    if (got != static_cast<ssize_t>(sizeof header) || !hasTiffHeader(header)) return PELTO_E_TIFF_NOT_TIFF;

    TiffHandle tiff;
    try {
        tiff = openTiff(std::move(fd), file, PELTO_E_TIFF_NOT_TIFF);
    } catch (const Error& e) {
        trace(kTraceError, "libtiff", e.what());
        return e.code();
    }
    if (!tiff) return PELTO_E_TIFF_NOT_TIFF;
    const tdir_t pages = tiffLibrary().numberOfDirectories(tiff.get());
    if (pages == 0) return PELTO_E_TIFF_NOT_TIFF;
    return pages > static_cast<tdir_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(pages);
}

} // namespace peltoapi::detail
