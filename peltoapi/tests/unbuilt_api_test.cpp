// The entry points that are not built: each answers what its comment in
// peltoapi.h says (PELTO_E_NOT_SUPPORTED, or always 0), so that an outside
// caller reading the header is not led to rely on them.

#include "peltoapi.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Holds the public header against the behaviour of the entry points. The header is read once from
// the source tree as lines; for each name in a table, the comment above its declaration is
// collected and searched for the phrase that callers are meant to read. Where a row also has a
// call, it is run and its answer compared, while the other rows are checked for their text only. A
// header that cannot be opened gives an empty list, on which the test stops before the loop.
std::vector<std::string> headerLines()
{
    std::ifstream in(std::string(ZV_SOURCE_DIR) + "/peltoapi/include/peltoapi.h");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The comment above the group of declarations that holds `name`.
std::string commentOf(const std::vector<std::string>& lines, const std::string& name)
{
    // The size stands for "not found", since no index reaches it.
    std::size_t at = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The space before and the bracket after make this a match of the whole name:
        // SignPDFDocument is not found in the declaration of SignPDFDocumentVisible. The name must
        // stand on the line that begins with the export macro.
        if (lines[i].rfind("PELTOAPI_EXPORT", 0) == 0 && lines[i].find(" " + name + "(") != std::string::npos) {
            at = i;
            break;
        }
    }
    // This text holds neither of the phrases looked for, so a missing declaration fails the test
    // and shows why.
    if (at == lines.size()) return "(no declaration)";
    // Up over the declarations of the group and their continuation lines.
    std::size_t i = at;
    while (i > 0 && (lines[i - 1].rfind("PELTOAPI_EXPORT", 0) == 0 || lines[i - 1].rfind(" ", 0) == 0) &&
           lines[i - 1].find("*/") == std::string::npos) {
        --i;
    }
    std::string comment;
    // Goes upwards and puts each line in front, which keeps the reading order. For a comment on a
    // single line the loop does not run, and the line is added below.
    while (i > 0 && lines[i - 1].find("/*") == std::string::npos) {
        comment = lines[--i] + "\n" + comment;
    }
    if (i > 0) comment = lines[i - 1] + "\n" + comment;
    return comment;
}

// A row without a call leaves `answer` unused.
struct Unbuilt {
    const char* name;
    const char* said; // what the header's comment must say
    // Made from nullptr it is empty and tests false, which is how the loop knows to skip the call.
    std::function<int()> call;
    int answer;
};

TEST(UnbuiltEntries, AnswerWhatTheHeaderSays)
{
    unsigned char buffer[64] = {};
    int len = 0;
    int count = 0;
    PeltoSigPosStruct positions[2] = {};
    const char* doc = "/nonexistent/doc.pdf";
    // The lambdas hold references to the locals above and run only in the loop below, so those
    // must stay in this scope.
    const std::vector<Unbuilt> entries = {
        {"SignPDFDocument", "PELTO_E_NOT_SUPPORTED",
         [&] { return SignPDFDocument(doc, "/nonexistent/out.pdf", 0, "r", "l", "s", nullptr); },
         PELTO_E_NOT_SUPPORTED},
        {"SignPDFDocumentVisible", "PELTO_E_NOT_SUPPORTED",
         [&] {
             return SignPDFDocumentVisible(doc, "/nonexistent/out.pdf", 1, 0, 0, 0, 10, 10, 0, "r", "l", "s", nullptr);
         },
         PELTO_E_NOT_SUPPORTED},
        {"SignPDF_TimeStamp", "PELTO_E_NOT_SUPPORTED",
         [&] { return SignPDF_TimeStamp(doc, "/nonexistent/out.pdf", 0, "r", "l", "s", nullptr, "http://127.0.0.1:9/"); },
         PELTO_E_NOT_SUPPORTED},
        {"GetNewPDFHashValue", "PELTO_E_NOT_SUPPORTED",
         [&] {
             // Offers the full 64 bytes, so that the entry cannot answer with a complaint about a
             // small buffer.
             len = sizeof buffer;
             return GetNewPDFHashValue(doc, 1, buffer, &len);
         },
         PELTO_E_NOT_SUPPORTED},
        {"DeleteSignature", "PELTO_E_NOT_SUPPORTED", [&] { return DeleteSignature(doc, "/nonexistent/out.pdf", 0); },
         PELTO_E_NOT_SUPPORTED},
        {"GetSignaturePKCS7", "PELTO_E_NOT_SUPPORTED",
         [&] {
             len = sizeof buffer;
             return GetSignaturePKCS7(doc, 0, buffer, &len);
         },
         PELTO_E_NOT_SUPPORTED},
        {"GetSignatureBlob", "PELTO_E_NOT_SUPPORTED",
         [&] {
             len = sizeof buffer;
             return GetSignatureBlob(doc, 0, buffer, &len);
         },
         PELTO_E_NOT_SUPPORTED},
        {"GetPKCS7Size", "PELTO_E_NOT_SUPPORTED", [&] { return GetPKCS7Size(doc, 0); }, PELTO_E_NOT_SUPPORTED},
        {"CRL_SetTimeOut", "PELTO_E_NOT_SUPPORTED", [&] { return CRL_SetTimeOut(30); }, PELTO_E_NOT_SUPPORTED},
        {"SearchSigPos_PDFDocument", "PELTO_E_NOT_SUPPORTED",
         [&] {
             // Room for two hits, the size of `positions`.
             count = 2;
             return SearchSigPos_PDFDocument(doc, &count, positions, "Unterschrift");
         },
         PELTO_E_NOT_SUPPORTED},
        // The reader side's, called in the card tests against a token.
        {"GetCertFieldSSL", "PELTO_E_NOT_SUPPORTED", nullptr, 0},
        {"GetCertInfoSSL", "PELTO_E_NOT_SUPPORTED", nullptr, 0},
        {"SC_GetNumSlots", "PELTO_E_NOT_SUPPORTED", nullptr, 0},
        {"SC_ReadTCOSCardCert", "PELTO_E_NOT_SUPPORTED", nullptr, 0},
        {"SC_ReadTCOSCardPubkey", "PELTO_E_NOT_SUPPORTED", nullptr, 0},
        {"SC_CheckTCOSStausPW", "PELTO_E_NOT_SUPPORTED", nullptr, 0},
        {"SC_CheckTCOSStausSigPW", "PELTO_E_NOT_SUPPORTED", nullptr, 0},
        {"SC_InitTCOSCard", "PELTO_E_NOT_SUPPORTED", nullptr, 0},
        {"SC_InitTCOSCardSig", "PELTO_E_NOT_SUPPORTED", nullptr, 0},
        {"SC_Tmp", "PELTO_E_NOT_SUPPORTED", nullptr, 0},
        {"SC_PermanentLogin", "always 0", nullptr, 0},
        {"SC_CheckPermanentLogin", "always 0", nullptr, 0},
        {"SC_WriteTCOSIFDPubkey", "always 0", nullptr, 0},
        {"SC_CheckTCOSIFDPubkey", "always 0", nullptr, 0},
    };
    const auto lines = headerLines();
    ASSERT_FALSE(lines.empty());
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.name);
        const std::string comment = commentOf(lines, entry.name);
        EXPECT_NE(comment.find(entry.said), std::string::npos) << comment;
        if (entry.call) {
            EXPECT_EQ(entry.call(), entry.answer);
        }
    }
    // The GetSignatureBlob row last set this to 64, and the SearchSigPos_PDFDocument row set the
    // count to 2, so zeros here mean that those entries reset them.
    EXPECT_EQ(len, 0);
    EXPECT_EQ(count, 0);
}

} // namespace
