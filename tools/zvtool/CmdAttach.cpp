/*
 * Attaches a file to a PDF through the signing library, the PDF being the first argument, and
 * turns the library's yes or no into the exit code.
 */
#include "Commands.h"

#include <peltoapiext/SignatureProvider.h>

#include <cstdio>

namespace zvtool {

int cmdAttach(const Args& args)
{
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: zvtool attach PDF FILE\n");
        return kUsage;
    }
    peltoapi::core::CSignatureProvider provider;
    if (!provider.AttachFile(args[0], args[1])) {
        std::fprintf(stderr, "zvtool attach: %s could not be attached to %s\n", args[1].c_str(), args[0].c_str());
        return kFailed;
    }
    return kOk;
}

} // namespace zvtool
