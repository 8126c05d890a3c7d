#pragma once
// Our strings (UTF-8) as the XML library's 16-bit text. The XML library
// needs its platform initialised while an XmlText lives.

#include <xercesc/util/XercesDefs.hpp>

#include <string_view>
#include <vector>

namespace peltotsa::soap {

class XmlText {
public:
    // Throws the XML library's TranscodingException for bytes that are no
    // UTF-8.
    explicit XmlText(std::string_view utf8);
    const XMLCh* get() const { return text_.data(); }

private:
    std::vector<XMLCh> text_;
};

} // namespace peltotsa::soap
