/*
 * Describes what a visible signature shows: a list of elements plus an optional background and
 * signature element, all owned by the field and cloned with it. An element's text is either
 * literal or a placeholder such as CERT:DN, which getContentId turns into an id.
 * decodeFormFieldEntry switches on these ids as plain numbers, so both have to change together.
 */
#include "peltoapiext/SignatureFormField.h"

#include <array>
#include <cctype>
#include <string_view>
#include <utility>

namespace peltoapi::core {
namespace {

struct Placeholder {
    std::string_view text;
    int id;
};

// In the order they are compared.
constexpr std::array<Placeholder, 10> kPlaceholders = {{
    {"CERT:DN", CSignatureFormFieldElement::CertDN},
    {"CERT:SERIAL", CSignatureFormFieldElement::CertSerial},
    {"CERT:ISSUER", CSignatureFormFieldElement::CertIssuer},
    {"CERT:ORG", CSignatureFormFieldElement::CertOrg},
    {"CERT:OU", CSignatureFormFieldElement::CertOU},
    {"CERT:EMAIL", CSignatureFormFieldElement::CertEmail},
    {"CERT:FINGERPRINT", CSignatureFormFieldElement::CertFingerprint},
    {"SIG:DATE", CSignatureFormFieldElement::SigDate},
    {"SIG:REASON", CSignatureFormFieldElement::SigReason},
    {"SIG:LOCATION", CSignatureFormFieldElement::SigLocation},
}};

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // Equal sizes also keep b[i] in range below.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // toupper is undefined for negative values, which bytes above 127 would give where char is
        // signed.
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

std::unique_ptr<CSignatureFormFieldElement> copyOf(const std::unique_ptr<CSignatureFormFieldElement>& element)
{
    return element ? std::make_unique<CSignatureFormFieldElement>(*element) : nullptr;
}

} // namespace

// The whole text has to match: "cert:dn" is a placeholder, while "Name: CERT:DN" is Plain.
int CSignatureFormFieldElement::getContentId() const
{
    for (const auto& p : kPlaceholders) {
        if (equalsIgnoringCase(m_content, p.text)) return p.id;
    }
    return Plain;
}

CSignatureFormField::CSignatureFormField(const CSignatureFormField& other)
    : m_background(copyOf(other.m_background)), m_signature(copyOf(other.m_signature))
{
    m_elements.reserve(other.m_elements.size());
    for (const auto& e : other.m_elements) m_elements.push_back(copyOf(e));
}

CSignatureFormField& CSignatureFormField::operator=(const CSignatureFormField& other)
{
    if (this != &other) {
        CSignatureFormField copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void CSignatureFormField::addElement(std::unique_ptr<CSignatureFormFieldElement> element)
{
    // A null element is dropped, because callers that walk the list take a null pointer as its
    // end.
    if (element) m_elements.push_back(std::move(element));
}

void CSignatureFormField::setBackground(std::unique_ptr<CSignatureFormFieldElement> element)
{
    m_background = std::move(element);
}

void CSignatureFormField::setSignature(std::unique_ptr<CSignatureFormFieldElement> element)
{
    m_signature = std::move(element);
}

int CSignatureFormField::getElementCount() const { return static_cast<int>(m_elements.size()); }

// `position` is the index of the next element, or -1 at the end. With three elements it goes 1, 2,
// -1 as they are returned, and one more getNextElement gives nullptr. The field keeps ownership of
// the elements.
CSignatureFormFieldElement* CSignatureFormField::getFirstElement(int& position) const
{
    if (m_elements.empty()) {
        position = -1;
        return nullptr;
    }
    position = m_elements.size() > 1 ? 1 : -1;
    return m_elements.front().get();
}

CSignatureFormFieldElement* CSignatureFormField::getNextElement(int& position) const
{
    if (position < 0 || position >= getElementCount()) {
        position = -1;
        return nullptr;
    }
    CSignatureFormFieldElement* element = m_elements[static_cast<std::size_t>(position)].get();
    ++position;
    if (position >= getElementCount()) position = -1;
    return element;
}

} // namespace peltoapi::core
