#pragma once
// What a signature check or a page count is given: the document, a separate
// signature or time-stamp file, the name a report shows, an authorisation
// link and the file type. A value type.

#include <string>

namespace peltoapi::core {

class CInputDescriptor {
public:
    // File type of a TIFF document (counted with the TIFF functions).
    static constexpr int kTiff = 2;

    CInputDescriptor(const std::string& fileName, const std::string& sigName, const std::string& displayName,
                     const std::string& authLink);
    // No separate signature file.
    CInputDescriptor(const std::string& fileName, const std::string& displayName, const std::string& authLink);
    // Detached signatures and time-stamp replies: shown under the file name,
    // no authorisation link.
    CInputDescriptor(const std::string& fileName, const std::string& sigName);
    // Embedded and enveloping signatures: shown under the file name.
    explicit CInputDescriptor(const std::string& fileName);

    const std::string& getFilename() const { return m_fileName; }
    // Empty for embedded and enveloping signatures.
    const std::string& getSigname() const { return m_sigName; }
    const std::string& getDisplayname() const { return m_displayName; }
    // Empty when there is none.
    const std::string& getAuthlink() const { return m_authLink; }
    // 0 unless set; kTiff marks a TIFF document.
    int getFileType() const { return m_fileType; }
    void setFileType(int fileType) { m_fileType = fileType; }

private:
    std::string m_fileName;
    std::string m_sigName;
    std::string m_displayName;
    std::string m_authLink;
    int m_fileType = 0;
};

} // namespace peltoapi::core
