/*
 * Reads a signature file at construction and extracts the data enclosed in it through the bound
 * signing library. enveloped_ is set only once the extraction has succeeded, and writeData depends
 * on it to decide whether there is content to write out.
 */
#include "peltoapiext/Pkcs7data.h"

#include "Binding.h"
#include "Loggers.h"

#include <zvplatform/files.h>

#include <climits>
#include <span>

namespace peltoapi::core {

CPkcs7data::CPkcs7data(const std::string& file) : fileName_(file)
{
    ZV_TRACE_INFO(loggers::Pkcs7data(), "entering CPkcs7data::CPkcs7data(" << file << ")");
    std::string base = file;
    // Only the last extension goes, then the folder: "/tmp/report.pdf.p7s" becomes
    // "/tmp/report.pdf" and then "report.pdf".
    if (const auto dot = base.rfind('.'); dot != std::string::npos) base.erase(dot);
    if (const auto slash = base.find_last_of("/\\"); slash != std::string::npos) base.erase(0, slash + 1);
    originalFileName_ = base;

    std::string bytes;
    std::string why;
    // The signing library takes lengths as int.
    if (!zv::platform::readFile(file, static_cast<std::size_t>(INT_MAX), bytes, &why)) {
        ZV_TRACE_WARN(loggers::Pkcs7data(), why);
    } else {
        fileData_.assign(bytes.begin(), bytes.end());
        if (!fileData_.empty()) {
            const int size = static_cast<int>(fileData_.size());
            int length = 0;
            const auto& getData = binding::table().PKCS7_GetData;
            // The call without a buffer only asks for the length. Enclosed data cannot be longer
            // than the file around it, so a larger answer is rejected.
            if (getData(fileData_.data(), size, nullptr, &length) == 0 && length > 0 && length <= size) {
                // The library writes at most `size` bytes into the buffer.
                content_.assign(fileData_.size(), 0);
                // Carries the buffer's capacity into the call and the number of bytes written out
                // of it.
                int written = size;
                if (getData(fileData_.data(), size, content_.data(), &written) == 0 && written > 0 &&
                    written <= size) {
                    content_.resize(static_cast<std::size_t>(written));
                    enveloped_ = true;
                } else {
                    // Drops the zero-filled buffer, so that a failed extraction leaves no content
                    // behind.
                    content_.clear();
                }
            }
        }
    }
    ZV_TRACE_INFO(loggers::Pkcs7data(), "leaving CPkcs7data::CPkcs7data, enveloped=" << enveloped_);
}

bool CPkcs7data::writeData(const std::string& path) const
{
    if (!enveloped_) return false;
    zv::platform::AtomicWriter out;
    // The chain stops at the first step that fails, so commit is reached only after all bytes were
    // appended.
    if (out.open(path, zv::platform::FileMode::usual()) && out.append(std::span(content_.data(), content_.size())) &&
        out.commit()) {
        return true;
    }
    ZV_TRACE_ERROR(loggers::Pkcs7data(), out.error());
    return false;
}

} // namespace peltoapi::core
