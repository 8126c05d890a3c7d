// PDF signatures through the checks and readers: the count, every
// signature (up to a few) in both models, its fields and its signer's
// certificate fields; the index past the last is out of range.

#include "PeltoChecks.h"

using namespace zv::fuzz;

namespace {

constexpr int kMostSignatures = 4;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The test PKI's root is the trust anchor, so that checks can succeed.
    (void)testPki();
    const auto file = home() / "input.pdf";
    writeFile(file, data, size);
    const int count = GetNumSignature(file.c_str());
    checkCode("GetNumSignature", count);
    const int checked = count < 0 ? 1 : (count < kMostSignatures ? count : kMostSignatures);
    for (int n = 0; n < checked; ++n) {
        for (int model : {PELTO_MODEL_SHELL, PELTO_MODEL_CHAIN}) {
            guardedCheck("CheckSignatureExt", [&](char* desc) {
                return CheckSignatureExt(file.c_str(), n, 0, PELTO_CHECK_METHOD_PLAIN, nullptr, desc, model);
            });
        }
        // Revocation on the chain model: the addresses the file names lead
        // to the refusing proxy.
        guardedCheck("CheckSignatureExt", [&](char* desc) {
            return CheckSignatureExt(file.c_str(), n, PELTO_CHECK_OBJECT_REVOCATION,
                                     PELTO_CHECK_METHOD_CRL | PELTO_CHECK_METHOD_OCSP, nullptr, desc,
                                     PELTO_MODEL_CHAIN);
        });
        for (const char* key : {"NAME", "REASON", "LOCATION", "DATE", "NOSUCHKEY"}) {
            guardedField("GetSignatureField",
                         [&](char* buf, int* len) { return GetSignatureField(file.c_str(), n, key, buf, len); });
        }
        for (const char* key : kCertKeys) {
            guardedField("GetSignatureCertField",
                         [&](char* buf, int* len) { return GetSignatureCertField(file.c_str(), n, key, buf, len); });
        }
    }
    if (count >= 0) {
        const CheckResult past = guardedCheck("CheckSignatureExt", [&](char* desc) {
            return CheckSignatureExt(file.c_str(), count, 0, PELTO_CHECK_METHOD_PLAIN, nullptr, desc,
                                     PELTO_MODEL_SHELL);
        });
        ZV_FUZZ_CHECK(past.status == PELTO_E_INDEX_RANGE, "signature " + std::to_string(count) + " of " +
                                                              std::to_string(count) + ": " + past.description);
    }
    return 0;
}
