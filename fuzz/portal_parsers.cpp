// The portal client's six response parsers over one body each: whatever
// the bytes, no parser throws, a token handed out has a length within the
// body's decoded size, and the parsers release what nobody took.

#include "FuzzSupport.h"

#include "Parsers.h"

#include <memory>
#include <string>

using namespace zv::fuzz;
using namespace peltotsa::parser;

namespace {

template <typename P>
void takeToken(P& parser, std::size_t size)
{
    int length = -1;
    std::unique_ptr<unsigned char[]> token(parser.getToken(length));
    ZV_FUZZ_CHECK(length >= 0, "a negative token length");
    ZV_FUZZ_CHECK(token != nullptr || length == 0, "a length without a token");
    ZV_FUZZ_CHECK(static_cast<std::size_t>(length) <= size, "a token longer than the body");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string body(reinterpret_cast<const char*>(data), size);
    {
        AccountCheckParser p(body);
        (void)p.getError();
    }
    {
        AccountInfoParser p(body);
        (void)p.getCredits();
        (void)p.getError();
    }
    {
        StampResponseParser p(body);
        (void)p.getError();
        if (size % 2 == 0) takeToken(p, size);
    }
    {
        TestParser p(body);
        (void)p.getTestResult();
    }
    {
        BalanceParser p(body);
        (void)p.getFaultString();
        (void)p.getBalance();
    }
    {
        TimestampResponseParser p(body);
        (void)p.getFaultString();
        if (size % 2 == 1) takeToken(p, size);
    }
    return 0;
}
