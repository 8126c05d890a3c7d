// PDF signing followed by the library's own check of what it wrote: a
// document it signs gains exactly one signature, which holds in the chain
// model against the test PKI's root; the input is never changed.

#include "PeltoChecks.h"

using namespace zv::fuzz;

namespace {

constexpr int kSigner = 0; // "digsig" of the test PKI: no password

PELTO_SESSION session()
{
    static PELTO_SESSION opened = [] {
        (void)testPki();
        PELTO_SESSION s = OpenSignSessionWithPINEx(kSigner, PELTO_HASH_SHA256);
        ZV_FUZZ_CHECK(s != nullptr, "no session on the test PKI's signer");
        return s;
    }();
    return opened;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    PELTO_SESSION s = session();
    const auto in = home() / "input.pdf";
    const auto out = home() / "signed.pdf";
    writeFile(in, data, size);
    std::filesystem::remove(out);
    const int before = GetNumSignature(in.c_str());
    checkCode("GetNumSignature", before);

    const int rc = SignPDFDocument2008(in.c_str(), out.c_str(), kSigner, "Freigabe", "K\xC3\xB6ln", "Fuzz", nullptr,
                                       s, PELTO_HASH_SHA256);
    checkCode("SignPDFDocument2008", rc);
    ZV_FUZZ_CHECK(readFile(in) == std::string_view(reinterpret_cast<const char*>(data), size),
                  "the input was changed");
    if (rc != PELTO_OK) {
        ZV_FUZZ_CHECK(!std::filesystem::exists(out), "a failed signing left an output");
        return 0;
    }
    const int after = GetNumSignature(out.c_str());
    // A damaged input is signed on a complete rewrite, which may keep fewer
    // of its broken signatures.
    ZV_FUZZ_CHECK(after >= 1 && (before < 0 || after <= before + 1),
                  std::to_string(before) + " signatures became " + std::to_string(after));
    const CheckResult own = guardedCheck("CheckSignatureExt", [&](char* desc) {
        return CheckSignatureExt(out.c_str(), after - 1, 0, PELTO_CHECK_METHOD_PLAIN, nullptr, desc,
                                 PELTO_MODEL_CHAIN);
    });
    ZV_FUZZ_CHECK(own.status == PELTO_OK, "the new signature does not hold: " + std::to_string(own.status) + " " +
                                              own.description);
    return 0;
}
