#include "cms/CmsError.h"

#include <peltoapi/store/Ossl.h>

namespace peltoapi::cms {

void throwOpenSsl(int code, const std::string& what) { throw CmsError(code, what + ": " + ossl::takeErrors()); }

} // namespace peltoapi::cms
