// zvtool-portal: the portal subcommand of zvtool (which runs it), linked
// with libPeltoTSAClient.so as an outside program uses it.

#include "Commands.h"
#include "Support.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    zvtool::configureTracing();
    const zvtool::Args args(argv + 1, argv + argc);
    try {
        return zvtool::cmdPortal(args);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zvtool portal: %s\n", e.what());
        return zvtool::kFailed;
    }
}
