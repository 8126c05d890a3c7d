// Signatures in incremental updates, judged by poppler's pdfsig and pdfinfo
// and by qpdf --check, on documents of different producers.

#include "PdfTestKit.h"

#include "pdf/PdfDocument.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace pdftest;
using peltoapi::pdf::PdfDocument;
using peltoapi::pdf::XRefKind;

struct Producer {
    const char* name;
    std::function<void(const TempDir&, const fs::path&)> make;
    XRefKind kind;
    int pages;
    const char* firstField;
};

void transformed(const TempDir& dir, const fs::path& out, const std::string& options)
{
    const fs::path plain = dir / "plain.pdf";
    writeFile(plain, plainPdf(3));
    const CommandResult result = run("qpdf " + options + " " + quote(plain) + " " + quote(out));
    ASSERT_EQ(result.status, 0) << result.output;
}

const Producer kProducers[] = {
    {"Table", [](const TempDir&, const fs::path& out) { writeFile(out, plainPdf(3)); }, XRefKind::Table, 3,
     "Signature1"},
    {"ObjectStreams",
     [](const TempDir& dir, const fs::path& out) { transformed(dir, out, "--object-streams=generate"); },
     XRefKind::Stream, 3, "Signature1"},
    {"Linearized", [](const TempDir& dir, const fs::path& out) { transformed(dir, out, "--linearize"); },
     XRefKind::Table, 3, "Signature1"},
    {"LinearizedObjectStreams",
     [](const TempDir& dir, const fs::path& out) {
         transformed(dir, out, "--linearize --object-streams=generate");
     },
     XRefKind::Stream, 3, "Signature1"},
    // Its text field "Signature1" makes the first signature "Signature2".
    {"FormWithFields", [](const TempDir&, const fs::path& out) { writeFile(out, formPdf()); }, XRefKind::Table, 1,
     "Signature2"},
    {"Hybrid", [](const TempDir&, const fs::path& out) { writeFile(out, hybridPdf()); }, XRefKind::Table, 1,
     "Signature1"},
};

void PrintTo(const Producer& producer, std::ostream* out) { *out << producer.name; }

class SigningTest : public ::testing::TestWithParam<Producer> {
protected:
    void expectSoundDocument(const fs::path& file, int signatures)
    {
        const std::string report = pdfsig(file);
        EXPECT_EQ(validSignatures(report), signatures) << report;
        const CommandResult check = run("qpdf --check " + quote(file));
        EXPECT_EQ(check.status, 0) << check.output;
        const CommandResult info = run("pdfinfo " + quote(file));
        EXPECT_THAT(info.output, ::testing::ContainsRegex("Pages: +" + std::to_string(GetParam().pages) + "\n"));
    }

    TempDir dir;
};

TEST_P(SigningTest, ThreeSignaturesInThreeRevisionsStayValid)
{
    const Producer& producer = GetParam();
    const fs::path input = dir / "input.pdf";
    producer.make(dir, input);
    ASSERT_EQ(PdfDocument::open(input)->xrefKind(), producer.kind);

    std::vector<fs::path> revisions{input};
    std::vector<std::string> fields;
    for (int n = 1; n <= 3; ++n) {
        const fs::path next = dir / ("signed" + std::to_string(n) + ".pdf");
        fields.push_back(signPdf(revisions.back(), next));
        revisions.push_back(next);
    }
    EXPECT_EQ(fields.front(), producer.firstField);
    EXPECT_NE(fields[0], fields[1]);
    EXPECT_NE(fields[1], fields[2]);

    // Each revision is the previous one, untouched, plus an update whose
    // cross-reference section is of the document's kind.
    for (std::size_t i = 1; i < revisions.size(); ++i) {
        const std::string before = readFile(revisions[i - 1]);
        const std::string after = readFile(revisions[i]);
        ASSERT_EQ(after.compare(0, before.size(), before), 0) << revisions[i];
        const std::string update = after.substr(before.size());
        const bool streamSection = update.find("/Type /XRef") != std::string::npos;
        EXPECT_EQ(streamSection, producer.kind == XRefKind::Stream) << update.substr(update.size() - 400);
        EXPECT_EQ(update.find("\nxref\n") != std::string::npos, producer.kind == XRefKind::Table);
    }

    expectSoundDocument(revisions[1], 1);
    expectSoundDocument(revisions[3], 3);
    EXPECT_NE(pdfsig(revisions[3]).find("Certificate is Trusted."), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Producers, SigningTest, ::testing::ValuesIn(kProducers),
                         [](const ::testing::TestParamInfo<Producer>& param) { return param.param.name; });

} // namespace
