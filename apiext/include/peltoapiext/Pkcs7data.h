#pragma once
// The signed content of an enveloping PKCS#7 file, extracted when the object
// is built.

#include <string>
#include <vector>

namespace peltoapi::core {

class CPkcs7data {
public:
    explicit CPkcs7data(const std::string& file);
    CPkcs7data(const CPkcs7data&) = default;
    CPkcs7data& operator=(const CPkcs7data&) = default;
    virtual ~CPkcs7data() = default;

    // The file's base name without its last extension ("contract.pdf" for
    // ".../contract.pdf.p7m").
    std::string getOriginalFilename() const { return originalFileName_; }
    // The content could be extracted.
    bool isEnveloped() const { return enveloped_; }
    // Writes the content to `path`; true only when every byte was written.
    bool writeData(const std::string& path) const;

private:
    std::string fileName_;
    std::string originalFileName_;
    std::vector<unsigned char> fileData_;
    std::vector<unsigned char> content_;
    bool enveloped_ = false;
};

} // namespace peltoapi::core
