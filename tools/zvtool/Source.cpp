#include "Source.h"

#include "Support.h"

#include <peltoapiext/SignatureProvider.h>

#include <cstdio>
#include <iostream>

namespace zvtool {

bool takeReader(std::vector<std::string>& args, int* reader)
{
    *reader = -1;
    if (args.empty() || args[0] != "--reader") return true;
    if (args.size() < 2 || !parseInt(args[1], *reader) || *reader < 0) return false;
    args.erase(args.begin(), args.begin() + 2);
    return true;
}

bool useSource(peltoapi::core::CSignatureProvider& provider, int reader, const char* command)
{
    if (reader < 0) return true;
    provider.setSSLReaderID(reader);
    provider.setSSLActive(true);
    if (!provider.getSSLActive()) {
        std::fprintf(stderr, "zvtool %s: card readers are not available\n", command);
        return false;
    }
    return true;
}

std::string readPinLine()
{
    std::string pin;
    std::getline(std::cin, pin);
    if (!pin.empty() && pin.back() == '\r') pin.pop_back();
    return pin;
}

} // namespace zvtool
