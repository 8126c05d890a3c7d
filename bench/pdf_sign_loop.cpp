// Signs one PDF COUNT times in one process through the library's entry
// point, in one session of store certificate INDEX, each an invisible
// signature (SHA-256) into OUT (replaced each time), and prints the rate.
//   pdf_sign_loop INDEX IN OUT COUNT

#include "SignLoop.h"

int main(int argc, char** argv)
{
    return zv::bench::runSignLoop(argc, argv, "pdf_sign_loop",
                                  [](const char* in, const char* out, int index, PELTO_SESSION session) {
                                      return SignPDFDocument2008(in, out, index, "Durchsatz", "Bench", "Bench Signer",
                                                                 nullptr, session, PELTO_HASH_SHA256);
                                  });
}
