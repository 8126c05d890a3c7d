#include "entry.h"

#include "cms/CmsError.h"
#include "pdf/FdInputSource.h"
#include "pdf/PdfError.h"
#include "verify/CheckStatus.h"

#include <gtest/gtest.h>

#include <qpdf/QPDFExc.hh>

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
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

// A PDF entry point's own handler: the PDF component's failures and qpdf's
// become a code; a failure of another component passes on.
int pdfEntryHandler(const std::function<void()>& body)
{
    try {
        body();
        return PELTO_OK;
    } catch (...) {
        return peltoapi::pdf::currentQpdfFailure().code();
    }
}

struct FamilyCase {
    const char* name;
    std::function<void()> raise;
    int code;
    // qpdf's own exceptions get their code from the PDF component's
    // handler only.
    bool family = true;
};

TEST(Guarded, EveryFailureOfTheLibraryKeepsItsCodeThroughAnyComponent)
{
    namespace pdf = peltoapi::pdf;
    const QPDFExc qpdfDamage(qpdf_e_damaged_pdf, "x.pdf", "", 0, "broken");
    const std::vector<FamilyCase> cases = {
        {"PdfError", [] { throw pdf::PdfError(pdf::PdfErrorKind::Encrypted, "x"); }, PELTO_E_ENCRYPTED},
        {"ReadFailure", [] { throw pdf::detail::ReadFailure("x: I/O error"); }, PELTO_E_INPUT_OPEN},
        {"CmsError", [] { throw peltoapi::cms::CmsError(PELTO_E_UNSUPPORTED_DIGEST, "x"); },
         PELTO_E_UNSUPPORTED_DIGEST},
        {"Invalid", [] { throw peltoapi::verify::Invalid(PELTO_E_SIG_MODIFIED, "verändert"); }, PELTO_E_SIG_MODIFIED},
        {"qpdf", [&] { throw qpdfDamage; }, PELTO_E_DAMAGED, false},
    };
    for (const FamilyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Straight out of the body.
        EXPECT_EQ(peltoapi::detail::guarded("t", [&]() -> int { return pdfEntryHandler(c.raise); }), c.code);
        if (!c.family) continue;
        // Through a handler that does not know it.
        EXPECT_EQ(peltoapi::detail::guarded("t", [&]() -> int {
                      try {
                          c.raise();
                      } catch (const std::out_of_range&) {
                      }
                      return PELTO_OK;
                  }),
                  c.code);
    }
}

TEST(PdfErrorKinds, EachHasItsOwnCodeAndAGermanSentence)
{
    using peltoapi::pdf::PdfError;
    using peltoapi::pdf::PdfErrorKind;
    std::vector<int> codes;
    for (int k = static_cast<int>(PdfErrorKind::InputOpen); k <= static_cast<int>(PdfErrorKind::Image); ++k) {
        const PdfError e(static_cast<PdfErrorKind>(k), "x");
        SCOPED_TRACE(k);
        EXPECT_LT(e.code(), 0);
        EXPECT_NE(e.code(), PELTO_E_INTERNAL);
        EXPECT_FALSE(e.text().empty());
        EXPECT_EQ(std::string(e.what()), "x");
        codes.push_back(e.code());
    }
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(std::adjacent_find(codes.begin(), codes.end()), codes.end()) << "two kinds share a code";
    const PdfError password(PdfErrorKind::Encrypted, "x");
    const PdfError permissions(PdfErrorKind::ChangesForbidden, "x");
    // An encrypted document refused for its permissions is told apart from
    // one that needs a password by its code, so that the catalogue names
    // the cause as well as the sentence does.
    EXPECT_EQ(permissions.code(), PELTO_E_PERMISSIONS);
    EXPECT_EQ(password.code(), PELTO_E_ENCRYPTED);
    EXPECT_NE(permissions.text(), password.text());
}

} // namespace
