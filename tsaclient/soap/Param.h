#pragma once
// One parameter of a SOAP operation: an element named after the parameter,
// typed with xsi:type. The value may be a secret (a password): it is never
// traced.

#include <xercesc/util/XercesDefs.hpp>

#include <string>

XERCES_CPP_NAMESPACE_BEGIN
class DOMDocument;
class DOMNode;
XERCES_CPP_NAMESPACE_END

namespace peltotsa::soap {

class Param {
public:
    enum Type { String = 1, Int = 2, Binary = 3, Bool = 4 };

    Param(int type, std::string name, std::string value);

    // Appends this parameter's element to `parent`: with xsi:type and the
    // value as text; an empty string as xsi:nil="true"; an empty value of
    // another type as a bare element. Throws what the XML library throws.
    void serialize(XERCES_CPP_NAMESPACE::DOMDocument* document, XERCES_CPP_NAMESPACE::DOMNode* parent) const;

    int getType() const { return m_type; }
    const std::string& getName() const { return m_name; }

private:
    int m_type;
    std::string m_name;
    std::string m_value;
};

} // namespace peltotsa::soap
