#pragma once
// The error-code catalogue read from an XML file:
//
//   <errorcodes>
//     <error-description>
//       <id>8002</id> <severity>ERROR</severity>
//       <short>code text</short> <full>message</full>
//     </error-description> ...
//   </errorcodes>
//
// Filled once on one thread, then only read: lookups from any number of
// threads need no lock.

#include "peltoapiext/ErrorCode.h"
#include "peltoapiext/IErrorCodeResolver.h"

#include <memory>
#include <string>
#include <vector>

namespace peltoapi::core {

class XMLErrorCodeResolver : public IErrorCodeResolver {
public:
    XMLErrorCodeResolver() = default;
    ~XMLErrorCodeResolver() override;

    // Appends the entries of the catalogue file at `path`. True when the file
    // exists and was read to its end. A file that breaks off keeps the
    // entries read before the break and gives false; a missing file leaves
    // the catalogue as it was. The XML library must be initialised (it is
    // for the life of this library). External entities and DTDs are never
    // read.
    bool Initialize(const std::string& path);

    // Appends an entry.
    void addErrorCode(std::unique_ptr<ErrorCode> errorCode);

    void setLanguage(const std::string& language) { m_language = language; }
    std::string getLanguage() const override { return m_language; }

    // The message of the first entry (in file order) with the code; when
    // there is none or its message is empty, that of code 1, the fallback;
    // empty when code 1 has none either.
    std::string getMessage(int code) const override;
    // The severity of the first entry with the code; 1 when there is none.
    int getSeverity(int code) const override;

    // The entries in the order they were added.
    const std::vector<std::unique_ptr<ErrorCode>>& entries() const { return m_codes; }

private:
    const ErrorCode* find(int code) const;

    std::string m_language;
    std::vector<std::unique_ptr<ErrorCode>> m_codes;
};

} // namespace peltoapi::core
