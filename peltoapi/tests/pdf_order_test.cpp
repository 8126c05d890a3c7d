// The numbering of PDF signatures that every PDF function shares: signing
// order, told by where each signature's byte range ends.

#include "pdf/PdfSignatures.h"

#include "peltoapi.h"

#include "PdfMaker.h"
#include "TestPki.h"

#include <gtest/gtest.h>

namespace {

using namespace peltoapi::test;

std::vector<std::string> order(const std::vector<FieldSpec>& fields)
{
    TempDir dir;
    writeFile(dir / "f.pdf", makePdf(fields));
    std::vector<peltoapi::detail::PdfSignature> signatures;
    std::string error;
    EXPECT_EQ(peltoapi::detail::listPdfSignatures(dir / "f.pdf", signatures, &error), PELTO_OK) << error;
    std::vector<std::string> names;
    for (const auto& s : signatures) names.push_back(s.fieldName);
    return names;
}

TEST(PdfSignatureOrder, ByWhereTheByteRangeEndsNotByFieldOrder)
{
    // Field order B, A, C, D; signed in the order A (ends at 100), D (200),
    // B (300); C has no byte range and comes last.
    EXPECT_EQ(order({FieldSpec("B").range({0, 10, 50, 250}), FieldSpec("A").range({0, 10, 40, 60}),
                     FieldSpec("C"), FieldSpec("D").range({0, 10, 30, 170})}),
              (std::vector<std::string>{"A", "D", "B", "C"}));
    // Equal ends keep the field order; a malformed range sorts last.
    EXPECT_EQ(order({FieldSpec("X").range({0, 5, 10, 90}), FieldSpec("Y").range({0, -5, 10, 10}),
                     FieldSpec("Z").range({0, 50, 60, 40})}),
              (std::vector<std::string>{"X", "Z", "Y"}));
    // Names of kids are fully qualified.
    EXPECT_EQ(order({FieldSpec("kid").range({0, 1, 2, 3}).kidOfTypedParent()}),
              (std::vector<std::string>{"parent0.kid"}));
}

} // namespace
