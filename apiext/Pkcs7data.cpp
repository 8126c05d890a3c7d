#include "peltoapiext/Pkcs7data.h"

#include "Binding.h"
#include "Loggers.h"

#include <climits>
#include <fstream>
#include <iterator>

namespace peltoapi::core {

CPkcs7data::CPkcs7data(const std::string& file) : fileName_(file)
{
    LOG4CXX_INFO(loggers::Pkcs7data(), "entering CPkcs7data::CPkcs7data(" << file << ")");
    std::string base = file;
    if (const auto dot = base.rfind('.'); dot != std::string::npos) base.erase(dot);
    if (const auto slash = base.find_last_of("/\\"); slash != std::string::npos) base.erase(0, slash + 1);
    originalFileName_ = base;

    std::ifstream in(file, std::ios::binary);
    if (in) {
        fileData_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in.bad() && !fileData_.empty() && fileData_.size() <= static_cast<std::size_t>(INT_MAX)) {
            const int size = static_cast<int>(fileData_.size());
            int length = 0;
            const auto& getData = binding::table().PKCS7_GetData;
            if (getData(fileData_.data(), size, nullptr, &length) == 0 && length > 0 && length <= size) {
                // The library writes at most `size` bytes into the buffer.
                content_.assign(fileData_.size(), 0);
                int written = size;
                if (getData(fileData_.data(), size, content_.data(), &written) == 0 && written > 0 &&
                    written <= size) {
                    content_.resize(static_cast<std::size_t>(written));
                    enveloped_ = true;
                } else {
                    content_.clear();
                }
            }
        }
    }
    LOG4CXX_INFO(loggers::Pkcs7data(), "leaving CPkcs7data::CPkcs7data, enveloped=" << enveloped_);
}

bool CPkcs7data::writeData(const std::string& path) const
{
    if (!enveloped_) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(content_.data()), static_cast<std::streamsize>(content_.size()));
    out.flush();
    return out.good();
}

} // namespace peltoapi::core
