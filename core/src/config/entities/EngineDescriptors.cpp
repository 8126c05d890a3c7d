/*
 * Constructors and destructors of the engine and node descriptors, and the handling of their
 * document types. The pointer constructors copy the source, or start from defaults for null.
 * Classes with a list of document types take ownership of what is added, and FindDoctype()
 * searches such a list by extension.
 */
#include "zorvalis/config/entities/EngineDescriptors.h"

#include "config/entities/CopyOrDefault.h"
#include "util/AsciiCase.h"

namespace Zorvalis::Configuration {

using detail::copyOrDefault;

// The inner call yields an object, so the delegation ends at the copy or move constructor and not
// at this one. The source is only read and stays with the caller.
CDocTypeDscr::CDocTypeDscr(const CDocTypeDscr* source) : CDocTypeDscr(copyOrDefault(source)) {}
CDocTypeDscr::~CDocTypeDscr() = default;

// Compares without regard to ASCII case and does not stop at the first match, so the last one
// wins: with "pdf" followed by "PDF" in the list, a search for "Pdf" returns the second. Null
// entries are skipped, and no match gives null. The pointer is borrowed from the list and must not
// be deleted or outlive its entry.
CDocTypeDscr* FindDoctype(const DocTypeList& list, std::string_view extension)
{
    CDocTypeDscr* found = nullptr;
    for (const auto& doctype : list) {
        if (doctype && Util::equalsIgnoringAsciiCase(doctype->GetExtension(), extension)) {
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
// The caller gives the object up. No check for an extension already present is made here; where
// two are equal, FindDoctype() picks the one that stands later in the list.
void CFilestoreProperties::AddDoctype(std::unique_ptr<CDocTypeDscr> doctype)
{
    doctypes_.add(std::move(doctype));
}

KofaxBatchFields::~KofaxBatchFields() = default;
void KofaxBatchFields::AddDoctype(std::unique_ptr<CDocTypeDscr> doctype)
{
    doctypes_.add(std::move(doctype));
}

CKofaxEngineDescriptor::CKofaxEngineDescriptor(const CKofaxEngineDescriptor* source)
    : CKofaxEngineDescriptor(copyOrDefault(source))
{
}
CKofaxEngineDescriptor::~CKofaxEngineDescriptor() = default;

CKofaxXmlEngineDescriptor::CKofaxXmlEngineDescriptor(const CKofaxXmlEngineDescriptor* source)
    : CKofaxXmlEngineDescriptor(copyOrDefault(source))
{
}
CKofaxXmlEngineDescriptor::~CKofaxXmlEngineDescriptor() = default;

CKodakEngineDescriptor::CKodakEngineDescriptor(const CKodakEngineDescriptor* source)
    : CKodakEngineDescriptor(copyOrDefault(source))
{
}
CKodakEngineDescriptor::~CKodakEngineDescriptor() = default;
// Ownership passes to the list, as with the other two AddDoctype() methods.
void CKodakEngineDescriptor::AddDoctype(std::unique_ptr<CDocTypeDscr> doctype)
{
    doctypes_.add(std::move(doctype));
}

CSOAPNodeDescriptor::CSOAPNodeDescriptor(const CSOAPNodeDescriptor* source)
    : CSOAPNodeDescriptor(copyOrDefault(source))
{
}
CSOAPNodeDescriptor::~CSOAPNodeDescriptor() = default;

CZVProNodeDescriptor::CZVProNodeDescriptor(const CZVProNodeDescriptor* source)
    : CZVProNodeDescriptor(copyOrDefault(source))
{
}
CZVProNodeDescriptor::~CZVProNodeDescriptor() = default;

NetworkConnectorEngineProperties::NetworkConnectorEngineProperties(const NetworkConnectorEngineProperties* source)
    : NetworkConnectorEngineProperties(copyOrDefault(source))
{
}
NetworkConnectorEngineProperties::~NetworkConnectorEngineProperties() = default;

CDatabaseNodeId::~CDatabaseNodeId() = default;

} // namespace Zorvalis::Configuration
