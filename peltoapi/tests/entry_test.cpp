#include "entry.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> readNames(const std::string& file)
{
    std::ifstream in(std::string(ZV_SOURCE_DIR) + "/peltoapi/exports/" + file);
    std::vector<std::string> names;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) names.push_back(line);
    }
    return names;
}

// The header's lists drive the binding; the name files drive the export
// maps. Both must be the same names in the same (binding) order.
TEST(ExportLists, HeaderListsMatchTheExportFiles)
{
#define NAME(n) #n,
    const std::vector<std::string> mainList = {PELTOAPI_MAIN_ENTRIES(NAME)};
    const std::vector<std::string> sslList = {PELTOAPI_SSL_ENTRIES(NAME)};
#undef NAME
    EXPECT_EQ(mainList, readNames("peltoapi.names"));
    EXPECT_EQ(sslList, readNames("peltoapissl.names"));
    EXPECT_EQ(mainList.size(), 57u);
    EXPECT_EQ(sslList.size(), 46u);
}

struct CutCase {
    std::string text;
    std::size_t capacity;
    std::string expected;
};

void PrintTo(const CutCase& c, std::ostream* os)
{
    *os << '"' << c.text << "\" in " << c.capacity << " bytes";
}

class WriteText : public ::testing::TestWithParam<CutCase> {};

TEST_P(WriteText, CutsToCapacityAndNeverSplitsACharacter)
{
    const auto& c = GetParam();
    std::array<char, 16> buf{};
    buf.fill('#');
    int len = -1;
    peltoapi::detail::writeText(buf.data(), c.capacity, c.text, &len);
    EXPECT_EQ(std::string(buf.data()), c.expected);
    EXPECT_EQ(len, static_cast<int>(c.expected.size()));
    // Nothing written past the capacity.
    for (std::size_t i = c.capacity; i < buf.size(); ++i) EXPECT_EQ(buf[i], '#') << i;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteText,
    ::testing::Values(CutCase{"abc", 8, "abc"}, CutCase{"abcdefgh", 8, "abcdefg"},
                      CutCase{"", 4, ""}, CutCase{"abc", 1, ""},
                      // "Müller": the ü (two bytes) would be cut in half at capacity 3.
                      CutCase{"M\xc3\xbcller", 3, "M"}, CutCase{"M\xc3\xbcller", 4, "M\xc3\xbc"}),
    [](const ::testing::TestParamInfo<CutCase>& p) { return "case" + std::to_string(p.index); });

TEST(WriteText, NullBufferOnlyClearsTheLength)
{
    int len = 5;
    peltoapi::detail::writeText(nullptr, 10, "abc", &len);
    EXPECT_EQ(len, 0);
}

TEST(Guarded, ExceptionsBecomeCodes)
{
    EXPECT_EQ(peltoapi::detail::guarded("t", []() -> int { throw std::runtime_error("x"); }),
              PELTO_E_INTERNAL);
    EXPECT_EQ(peltoapi::detail::guarded("t", []() -> int { throw std::bad_alloc(); }),
              PELTO_E_NO_MEMORY);
    EXPECT_EQ(peltoapi::detail::guarded("t", []() -> int { throw 42; }), PELTO_E_INTERNAL);
    EXPECT_EQ(peltoapi::detail::guarded("t", [] { return 7; }), 7);
}

} // namespace
