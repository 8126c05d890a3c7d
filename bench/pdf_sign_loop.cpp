// Signs one PDF COUNT times in one process through the library's entry
// point, in one session of store certificate INDEX, each an invisible
// signature (SHA-256) into OUT (replaced each time), and prints the rate.
// The store and the rest of the settings come from the environment, as for
// the library's other callers (PELTOAPI_STORE, PELTOAPI_CONF).
//   pdf_sign_loop INDEX IN OUT COUNT

#include "peltoapi.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: pdf_sign_loop INDEX IN OUT COUNT\n");
        return 2;
    }
    const int index = std::atoi(argv[1]);
    const int count = std::atoi(argv[4]);
    PELTO_SESSION session = OpenSignSessionWithPINEx(index, PELTO_HASH_SHA256);
    if (session == nullptr) {
        std::fprintf(stderr, "no session on store certificate %d\n", index);
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        const int rc = SignPDFDocument2008(argv[2], argv[3], index, "Durchsatz", "Bench", "Bench Signer", nullptr,
                                           session, PELTO_HASH_SHA256);
        if (rc != PELTO_OK) {
            std::fprintf(stderr, "signature %d failed: %d\n", i, rc);
            CloseSignSession(session);
            return 1;
        }
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    CloseSignSession(session);
    std::printf("%d signatures in %.2f s: %.1f documents/s\n", count, took.count(), count / took.count());
    return 0;
}
