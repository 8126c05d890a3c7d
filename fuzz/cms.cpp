// CMS signatures and time-stamp replies through every check and reader of
// the signing library. Input: one byte of check options, a length-prefixed
// document, then the signature or reply file.

#include "PeltoChecks.h"

#include <cstring>
#include <vector>

using namespace zv::fuzz;

namespace {

// PKCS7_GetData with its capacity: the length query, an exact buffer and
// one byte too small, each guarded.
void contentOf(std::string_view file)
{
    const auto* data = reinterpret_cast<const unsigned char*>(file.data());
    const int size = static_cast<int>(file.size());
    int length = -1;
    // A null buffer asks for the length alone. The -1 set before passes neither check below, so a
    // call that leaves the length unset is noticed on success and on failure.
    const int rc = PKCS7_GetData(data, size, nullptr, &length);
    checkCode("PKCS7_GetData", rc);
    if (rc != PELTO_OK) {
        ZV_FUZZ_CHECK(length == 0, "a failure with a content length");
        return;
    }
    // The content is embedded in the file, so it cannot be longer than the file itself.
    ZV_FUZZ_CHECK(length >= 0 && length <= size, "content length " + std::to_string(length));

    GuardedBuffer exact(static_cast<std::size_t>(length));
    // The last argument works both ways: it goes in as the room in the buffer and must come back
    // as the content's length.
    int capacity = length;
    ZV_FUZZ_CHECK(PKCS7_GetData(data, size, exact.bytes(), &capacity) == PELTO_OK, "the exact buffer is refused");
    exact.checkGuard("PKCS7_GetData");
    ZV_FUZZ_CHECK(capacity == length, "another length with the exact buffer");

    // Empty content has no smaller buffer to try, and length - 1 would turn into a huge size.
    if (length > 0) {
        GuardedBuffer small(static_cast<std::size_t>(length - 1));
        // The bytes are copied before the call, so the comparison below holds whatever the fresh
        // buffer was filled with.
        std::vector<unsigned char> before(small.bytes(), small.bytes() + length - 1);
        capacity = length - 1;
        ZV_FUZZ_CHECK(PKCS7_GetData(data, size, small.bytes(), &capacity) == PELTO_E_BUFFER_TOO_SMALL,
                      "a buffer too small is not refused");
        small.checkGuard("PKCS7_GetData");
        ZV_FUZZ_CHECK(std::memcmp(before.data(), small.bytes(), before.size()) == 0,
                      "a buffer too small was written");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The test PKI's root is the trust anchor, so that checks can succeed.
    (void)testPki();
    InputReader input(data, size);
    // For example, 0x0B has bits 0 and 1 set, giving the chain model and the revocation object,
    // and (0x0B >> 2) & 3 = 2 picks OCSP.
    const CheckOptions o = CheckOptions::from(input.byte());
    const std::string_view document = input.part();
    const std::string_view signature = input.rest();
    const auto doc = home() / "document";
    const auto sig = home() / "signature";
    // The checks take paths, so both files must be in place before the first call. The same
    // signature file then goes to the signature and the time-stamp functions alike, whichever kind
    // it is.
    writeFile(doc, document);
    writeFile(sig, signature);

    // The returned status and text are dropped: a refused signature is a normal outcome, and only
    // an internal failure or a damaged buffer counts.
    guardedCheck("CheckDetachedSignatureExt", [&](char* desc) {
        return CheckDetachedSignatureExt(doc.c_str(), sig.c_str(), o.object, o.method, nullptr, desc, o.model);
    });
    guardedCheck("CheckEnvelopedSignatureExt", [&](char* desc) {
        return CheckEnvelopedSignatureExt(sig.c_str(), o.object, o.method, nullptr, desc, o.model);
    });
    guardedCheck("CheckTsrExt", [&](char* desc) {
        return CheckTsrExt(doc.c_str(), sig.c_str(), o.object, o.method, nullptr, desc, o.model);
    });
    for (const char* key : kCertKeys) {
        guardedField("GetSignatureCertField",
                     [&](char* buf, int* len) { return GetSignatureCertField(sig.c_str(), -1, key, buf, len); });
        guardedField("GetTsrCertField",
                     [&](char* buf, int* len) { return GetTsrCertField(sig.c_str(), -1, key, buf, len); });
    }
    // Here too the answer itself is not judged, only that it is not the internal failure code.
    checkCode("PKCS7_isPkcs7mFile", PKCS7_isPkcs7mFile(sig.c_str()));
    checkCode("PKCS7_isTimestampFile", PKCS7_isTimestampFile(sig.c_str()));
    checkCode("PKCS7_Verify",
              PKCS7_Verify(reinterpret_cast<const unsigned char*>(signature.data()), static_cast<int>(signature.size())));
    contentOf(signature);
    return 0;
}
