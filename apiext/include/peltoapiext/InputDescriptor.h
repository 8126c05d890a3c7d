#pragma once
// What a signature check or a count is given: the document, a separate
// signature or time-stamp file, the name a report shows, an authorisation
// link, the file type (2: TIFF).

#include <string>

namespace peltoapi::core {

class CInputDescriptor {
public:
    CInputDescriptor(const std::string& fileName, const std::string& sigName,
                     const std::string& displayName, const std::string& authLink)
        : fileName_(fileName), sigName_(sigName), displayName_(displayName), authLink_(authLink)
    {
    }
    CInputDescriptor(const std::string& fileName, const std::string& sigName)
        : fileName_(fileName), sigName_(sigName), displayName_(fileName)
    {
    }
    explicit CInputDescriptor(const std::string& fileName) : fileName_(fileName), displayName_(fileName) {}

    std::string getFilename() const { return fileName_; }
    std::string getSigname() const { return sigName_; }
    std::string getDisplayname() const { return displayName_; }
    std::string getAuthlink() const { return authLink_; }
    int getFileType() const { return fileType_; }
    void setFileType(int type) { fileType_ = type; }

private:
    std::string fileName_;
    std::string sigName_;
    std::string displayName_;
    std::string authLink_;
    int fileType_ = 0;
};

} // namespace peltoapi::core
