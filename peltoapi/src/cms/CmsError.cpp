/*
 * Throws a CmsError joining the caller's text with OpenSSL's queued errors.
 */
#include "cms/CmsError.h"

#include <peltoapi/ossl/Ossl.h>

namespace peltoapi::cms {

void throwOpenSsl(int code, const std::string& what) { throw CmsError(code, what + ": " + ossl::takeErrors()); }

} // namespace peltoapi::cms
