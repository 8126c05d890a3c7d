/*
 * Transcodes UTF-8 to XMLCh and appends a zero itself, so get() yields a terminated string even
 * for empty input.
 */
#include "XmlText.h"

#include <xercesc/util/TransService.hpp>

namespace peltotsa::soap {

XmlText::XmlText(std::string_view utf8)
{
    XERCES_CPP_NAMESPACE::TranscodeFromStr wide(reinterpret_cast<const XMLByte*>(utf8.data()), utf8.size(),
                                                "UTF-8");
    text_.assign(wide.str(), wide.str() + wide.length());
    text_.push_back(0);
}

} // namespace peltotsa::soap
