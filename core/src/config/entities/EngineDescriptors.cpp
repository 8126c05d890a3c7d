#include "zorvalis/config/entities/EngineDescriptors.h"

#include "config/entities/SecretFields.h"

namespace Zorvalis::Configuration {

namespace {

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

// The copy of `source`, or a default object for null.
template <class T>
T copyOrDefault(const T* source)
{
    return source != nullptr ? T(*source) : T();
}

} // namespace

CDocTypeDscr::CDocTypeDscr(const CDocTypeDscr* source) : CDocTypeDscr(copyOrDefault(source)) {}
CDocTypeDscr::~CDocTypeDscr() = default;

CDocTypeDscr* FindDoctype(const DocTypeList& list, std::string_view extension)
{
    CDocTypeDscr* found = nullptr;
    for (const auto& doctype : list) {
        if (doctype && equalsIgnoreCase(doctype->GetExtension(), extension)) {
            found = doctype.get();
        }
    }
    return found;
}

CFilestoreProperties::CFilestoreProperties(const CFilestoreProperties* source)
    : CFilestoreProperties(copyOrDefault(source))
{
}
CFilestoreProperties::~CFilestoreProperties() = default;
void CFilestoreProperties::AddDoctype(std::unique_ptr<CDocTypeDscr> doctype)
{
    doctypes_.add(std::move(doctype));
}

CKofaxEngineDescriptor::CKofaxEngineDescriptor(const CKofaxEngineDescriptor* source)
    : CKofaxEngineDescriptor(copyOrDefault(source))
{
}
CKofaxEngineDescriptor::~CKofaxEngineDescriptor() = default;
void CKofaxEngineDescriptor::AddDoctype(std::unique_ptr<CDocTypeDscr> doctype)
{
    doctypes_.add(std::move(doctype));
}

CKofaxXmlEngineDescriptor::CKofaxXmlEngineDescriptor(const CKofaxXmlEngineDescriptor* source)
    : CKofaxXmlEngineDescriptor(copyOrDefault(source))
{
}
CKofaxXmlEngineDescriptor::~CKofaxXmlEngineDescriptor() = default;
void CKofaxXmlEngineDescriptor::AddDoctype(std::unique_ptr<CDocTypeDscr> doctype)
{
    doctypes_.add(std::move(doctype));
}

CKodakEngineDescriptor::CKodakEngineDescriptor(const CKodakEngineDescriptor* source)
    : CKodakEngineDescriptor(copyOrDefault(source))
{
}
CKodakEngineDescriptor::~CKodakEngineDescriptor() = default;
void CKodakEngineDescriptor::AddDoctype(std::unique_ptr<CDocTypeDscr> doctype)
{
    doctypes_.add(std::move(doctype));
}

CSOAPNodeDescriptor::CSOAPNodeDescriptor(const CSOAPNodeDescriptor* source)
    : CSOAPNodeDescriptor(copyOrDefault(source))
{
}
CSOAPNodeDescriptor::~CSOAPNodeDescriptor()
{
    zv::platform::wipe(password_);
}
void CSOAPNodeDescriptor::SetPassword(std::string value)
{
    detail::replaceSecret(password_, sealedPassword_, std::move(value));
}
void CSOAPNodeDescriptor::SealPassword(SealedSecret sealed)
{
    detail::sealSecret(password_, sealedPassword_, std::move(sealed));
}

CZVProNodeDescriptor::CZVProNodeDescriptor(const CZVProNodeDescriptor* source)
    : CZVProNodeDescriptor(copyOrDefault(source))
{
}
CZVProNodeDescriptor::~CZVProNodeDescriptor()
{
    zv::platform::wipe(password_);
}
void CZVProNodeDescriptor::SetPassword(std::string value)
{
    detail::replaceSecret(password_, sealedPassword_, std::move(value));
}
void CZVProNodeDescriptor::SealPassword(SealedSecret sealed)
{
    detail::sealSecret(password_, sealedPassword_, std::move(sealed));
}

NetworkConnectorEngineProperties::NetworkConnectorEngineProperties(const NetworkConnectorEngineProperties* source)
    : NetworkConnectorEngineProperties(copyOrDefault(source))
{
}
NetworkConnectorEngineProperties::~NetworkConnectorEngineProperties() = default;

CDatabaseNodeId::~CDatabaseNodeId() = default;

} // namespace Zorvalis::Configuration
