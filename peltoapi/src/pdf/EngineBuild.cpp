#include "Engine.h"

namespace peltoapi::pdf::detail {

// The version and the table's declaration, given by the build.
const char* engineBuild() noexcept { return PELTOAPI_PDF_ENGINE_BUILD; }

} // namespace peltoapi::pdf::detail
