#pragma once
// The front end through which the station signs, time-stamps and checks
// documents with our signing library.

#include <string>

namespace peltoapi::core {

class CSignatureProvider {
public:
    // The version text of the signing library (at most 149 characters).
    static std::string getVersion();
    // Whether card readers can be used: the reader-side library is loaded
    // and offers its certificates.
    static bool SSLSupport();
};

} // namespace peltoapi::core
