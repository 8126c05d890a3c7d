#pragma once
// Whether a reviewer may open a document with the desktop's viewer, shared
// by every engine that shows documents for review: documents and images
// only, never what the system would run; a configured document type may
// open it internally (when it is viewable at all) or forbid it.

#include "util/AsciiCase.h"

#include "zorvalis/config/entities/CDocTypeDscr.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string>

namespace zv::engines {

inline constexpr std::array<const char*, 8> kViewable{"pdf", "tif", "tiff", "jpg", "jpeg", "png", "txt", "xml"};

struct ReviewOpen {
    bool mayOpen = false;
    bool openByType = false;
};

// `doctype` finds the configured type of an extension (null: none).
inline ReviewOpen ReviewOpenFlags(
    const std::string& path, bool openDocuments,
    const std::function<const Zorvalis::Configuration::CDocTypeDscr*(const std::string&)>& doctype)
{
    const auto dot = path.rfind('.');
    const auto slash = path.rfind('/');
    const std::string extension =
        dot == std::string::npos || (slash != std::string::npos && dot < slash) ? std::string() : path.substr(dot + 1);
    ReviewOpen flags;
    flags.mayOpen = std::any_of(kViewable.begin(), kViewable.end(),
                                [&](const char* type) { return Zorvalis::Util::equalsIgnoringAsciiCase(extension, type); });
    if (openDocuments && doctype) {
        if (const auto* type = doctype(extension); type != nullptr) {
            if (type->GetOpenMode() == Zorvalis::Configuration::kDocTypeOpen) {
                flags.openByType = flags.mayOpen;
            } else if (type->GetOpenMode() == Zorvalis::Configuration::kDocTypeDisabled) {
                flags.mayOpen = false;
            }
        }
    }
    return flags;
}

} // namespace zv::engines
