#include "zvplatform/errno_text.h"

#include <cstring>

namespace zv::platform {

std::string errnoText(int error)
{
    // strerrordesc_np returns a constant text (no buffer, no locale), or
    // NULL for a number it does not know.
    if (const char* text = ::strerrordesc_np(error); text != nullptr) return text;
    return "error " + std::to_string(error);
}

} // namespace zv::platform
