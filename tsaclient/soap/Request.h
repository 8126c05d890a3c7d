#pragma once
// The operation element of a SOAP body and its parameters, in the order
// they were added.
//
// Kinds: 0 an element prefix:name declaring its own namespace
// (xmlns:prefix); 1 and 3 an element prefix:name with xsi:type set to the
// request's xsi type; 2 and 4 no element: the parameters go straight into
// the parent. Every portal operation uses kind 0. Another kind writes
// nothing.

#include "Namespace.h"
#include "Param.h"

#include <memory>
#include <string>
#include <vector>

namespace peltotsa::soap {

class Request {
public:
    // Takes ownership of `ns` (which may be null only for kinds 2 and 4).
    Request(int kind, Namespace* ns, std::string name, std::string xsiType);
    ~Request();
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    void addStringParam(std::string name, std::string value);
    void addIntParam(std::string name, int value);
    // A length below 1 gives an empty value; otherwise the Base64 text of
    // the `length` bytes at `data` on one line.
    void addBinaryParam(std::string name, const unsigned char* data, int length);
    void addBoolParam(std::string name, bool value);

    // Throws what the XML library throws.
    void serialize(XERCES_CPP_NAMESPACE::DOMDocument* document, XERCES_CPP_NAMESPACE::DOMNode* parent) const;

    int getKind() const { return m_kind; }
    const std::vector<std::unique_ptr<Param>>& getParams() const { return m_params; }

private:
    int m_kind;
    std::unique_ptr<Namespace> m_namespace;
    std::string m_name;
    std::string m_xsiType;
    std::vector<std::unique_ptr<Param>> m_params;
};

} // namespace peltotsa::soap
