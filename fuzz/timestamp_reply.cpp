// The signing layer's reader of time-stamp replies
// (CTimestampService::readReply), which decides whether what a TSA sent
// answers the layer's request. Input: a length-prefixed DER TimeStampReq in
// the layer's own form, then the reply. A part that is no such request
// stands for a SHA-256 request of a fixed digest and nonce, so that every
// input reaches the reader. Whatever the bytes, the reader answers, and it
// takes a reply only with a token whose bytes lie inside the reply.

#include "FuzzSupport.h"

#include <peltoapiext/timestamp/TimestampRequest.h>
#include <peltoapiext/timestamp/TimestampService.h>
#include <zvplatform/der.h>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

using namespace zv::fuzz;
using peltoapi::timestamp::CTimestampService;
using peltoapi::timestamp::entities::CTimestampRequest;
namespace der = zv::platform::der;

namespace {

using Nonce = std::array<unsigned char, CTimestampRequest::kNonceSize>;

// The request `bytes` stands for, when it is one the layer could have sent.
std::optional<CTimestampRequest> layerRequest(der::Bytes bytes)
{
    try {
        const der::Element request = der::read(bytes);
        const auto fields = der::children(request);
        if (fields.size() != 4 || fields[1].tag != 0x30 || fields[2].tag != 0x02) return std::nullopt;
        const auto imprint = der::children(fields[1]);
        if (imprint.size() != 2 || imprint[0].tag != 0x30 || imprint[1].tag != 0x04) return std::nullopt;
        const auto algorithm = der::children(imprint[0]);
        if (algorithm.empty() || algorithm[0].tag != 0x06) return std::nullopt;
        const der::Bytes nonce = fields[2].content;
        if (nonce.size() != Nonce{}.size() || nonce[0] == 0 || nonce[0] > 0x7F) return std::nullopt;
        Nonce n{};
        std::copy(nonce.begin(), nonce.end(), n.begin());
        const der::Bytes digest = imprint[1].content;
        for (int number = 0; number <= 4; ++number) {
            const std::vector<unsigned char> zeros(CTimestampRequest::digestLength(number));
            const CTimestampRequest probe(zeros.data(), number, n);
            if (!std::ranges::equal(probe.getAlgorithmOid(), algorithm[0].content) ||
                digest.size() != zeros.size()) {
                continue;
            }
            return CTimestampRequest(digest.data(), number, n);
        }
    } catch (const der::Malformed&) {
    }
    return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    InputReader input(data, size);
    const std::string_view requestPart = input.part();
    const std::string_view replyPart = input.rest();
    const std::span request(reinterpret_cast<const unsigned char*>(requestPart.data()), requestPart.size());
    const std::span reply(reinterpret_cast<const unsigned char*>(replyPart.data()), replyPart.size());

    std::optional<CTimestampRequest> expected = layerRequest(request);
    if (!expected) {
        const std::vector<unsigned char> digest(32, 0x5A);
        expected.emplace(digest.data(), 1, Nonce{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88});
    }

    int status = -2;
    std::vector<unsigned char> token;
    std::string why;
    const bool taken = CTimestampService::readReply(reply, *expected, status, token, why);
    ZV_FUZZ_CHECK(status >= -1, "no status set");
    if (taken) {
        ZV_FUZZ_CHECK(status == 0, "a reply taken with status " + std::to_string(status));
        ZV_FUZZ_CHECK(!token.empty() && token.size() < reply.size(), "a token that is not part of the reply");
        ZV_FUZZ_CHECK(std::search(reply.begin(), reply.end(), token.begin(), token.end()) != reply.end(),
                      "a token that is not part of the reply");
    } else {
        ZV_FUZZ_CHECK(token.empty(), "a token with a refused reply");
        ZV_FUZZ_CHECK(!why.empty(), "a refusal without a reason");
    }
    return 0;
}
