// The signing library's reader of time-stamp replies (tsp/TimeStampClient.h),
// which decides whether what a TSA sent answers our request. Input: a
// length-prefixed DER TimeStampReq, then the reply. A part that is no
// request stands for a SHA-256 request of our own, so that every input
// reaches the reader. Whatever the bytes, the reader answers one of its
// three codes, and takes a reply only when it echoes the request.

#include "FuzzSupport.h"

#include "Error.h"
#include "tsp/TimeStampClient.h"

#include <peltoapi.h>

#include <openssl/ts.h>

#include <vector>

using namespace zv::fuzz;

namespace {

// The nonce of a reply the reader took, to compare with the request's.
std::vector<unsigned char> nonceOf(std::span<const unsigned char> reply)
{
    const unsigned char* p = reply.data();
    TS_RESP* response = d2i_TS_RESP(nullptr, &p, static_cast<long>(reply.size()));
    std::vector<unsigned char> der;
    if (response != nullptr && TS_RESP_get_tst_info(response) != nullptr) {
        const ASN1_INTEGER* nonce = TS_TST_INFO_get_nonce(TS_RESP_get_tst_info(response));
        unsigned char* out = nullptr;
        const int n = nonce != nullptr ? i2d_ASN1_INTEGER(const_cast<ASN1_INTEGER*>(nonce), &out) : 0;
        if (n > 0) der.assign(out, out + n);
        OPENSSL_free(out);
    }
    TS_RESP_free(response);
    return der;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    InputReader input(data, size);
    const std::string_view requestPart = input.part();
    const std::string_view replyPart = input.rest();
    const std::span request(reinterpret_cast<const unsigned char*>(requestPart.data()), requestPart.size());
    const std::span reply(reinterpret_cast<const unsigned char*>(replyPart.data()), replyPart.size());

    peltoapi::tsp::Request expected;
    try {
        expected = peltoapi::tsp::requestFromDer(request);
    } catch (const peltoapi::Error& e) {
        ZV_FUZZ_CHECK(e.code() == PELTO_E_FORMAT, "a request refused with " + std::to_string(e.code()));
        const std::vector<unsigned char> digest(32, 0x5A);
        expected = peltoapi::tsp::makeRequest(NID_sha256, digest);
    }

    std::string why;
    const int code = peltoapi::tsp::readReply(expected, reply, &why);
    ZV_FUZZ_CHECK(code == PELTO_OK || code == PELTO_E_TSA_REJECTED || code == PELTO_E_TSA_REPLY,
                  "code " + std::to_string(code));
    ZV_FUZZ_CHECK(code == PELTO_OK || !why.empty(), "a refusal without a reason");
    if (code == PELTO_OK) {
        ZV_FUZZ_CHECK(nonceOf(reply) == expected.nonce, "a reply with another nonce was taken");
    }
    return 0;
}
