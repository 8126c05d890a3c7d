// TIFF signatures through the entry points as the layer calls them, on
// files written with libtiff: the rules every store-mode signing call
// keeps, the numbering the counts, checks and signer fields share, and the
// checks' answers for what they cannot read.

#include "peltoapi.h"

#include "StoreTest.h"
#include "TiffMaker.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace peltoapi::test;

// Signs small generated TIFFs and reads the results back through the count, check and signer-field
// calls, comparing return codes and descriptions. The fixture puts each input into the scratch
// folder and wraps the two calls that fill buffers, so that tests can compare plain strings. A
// test opens a session for a certificate, hands both to the signing call and closes the session at
// the end. One test signs an already signed file again and follows the numbers across both rounds;
// the other makes calls that must be refused and looks for new files after each of them.
class TiffSigning : public StoreTest {
protected:
    // A TIFF of `pages` grey 8x2 pages in the scratch folder.
    fs::path tiff(const std::string& name, int pages)
    {
        const fs::path file = scratch / name;
        writeGreyTiff(file, pages);
        return file;
    }

    static std::string check(const fs::path& file, int n, int* status)
    {
        // Starts with a text of its own, so that a check which leaves the description unwritten
        // returns "stale" instead of an empty or random string.
        char desc[PELTO_DESCRIPTION_CAPACITY] = "stale";
        *status = CheckTiffSignature(file.c_str(), n, 0x0F, PELTO_CHECK_METHOD_PLAIN, nullptr, desc, PELTO_MODEL_CHAIN);
        return desc;
    }

    // Gives a failed lookup as "code N", so that names and errors can be compared in the same way
    // as strings.
    static std::string signerName(const fs::path& file, int n)
    {
        char buf[PELTO_SIGFIELD_CAPACITY] = {};
        int len = 0;
        const int rc = GetSignatureCertField(file.c_str(), n, "USER", buf, &len);
        return rc == PELTO_OK ? std::string(buf, static_cast<std::size_t>(len)) : "code " + std::to_string(rc);
    }
};

TEST_F(TiffSigning, FeatureIsOffered) { EXPECT_NE(GetAPIFeatures() & PELTO_FEATURE_TIFF, 0); }

// Two rounds by two signers over two pages: page by page, then by round;
// each number checks and names its own signer.
TEST_F(TiffSigning, CountsChecksAndSignerFieldsShareOneNumbering)
{
    const fs::path plain = tiff("plain.tif", 2);
    const fs::path once = scratch / "once.tif";
    const fs::path twice = scratch / "twice.tif";
    PELTO_SESSION digsig = OpenSignSessionWithPINEx(kDigsig, PELTO_HASH_SHA256);
    PELTO_SESSION umlaut = OpenSignSessionWithPINEx(kUmlaut, PELTO_HASH_SHA256);
    ASSERT_NE(digsig, nullptr);
    ASSERT_NE(umlaut, nullptr);
    EXPECT_EQ(GetTiffSignatureCount(plain.c_str()), 0);
    // One call signs both pages, so a round adds two signatures: 2 after the first, 4 after the
    // second.
    ASSERT_EQ(SignTIFFDocument(plain.c_str(), once.c_str(), kDigsig, nullptr, digsig, PELTO_HASH_SHA256), PELTO_OK);
    // The session was opened with SHA-256 and signs here with SHA-512: the digest given on opening
    // does not bind the later call.
    ASSERT_EQ(SignTIFFDocument(once.c_str(), twice.c_str(), kUmlaut, nullptr, umlaut, PELTO_HASH_SHA512), PELTO_OK);
    EXPECT_EQ(GetTiffSignatureCount(once.c_str()), 2);
    EXPECT_EQ(GetTiffSignatureCount(twice.c_str()), 4);
    EXPECT_EQ(GetTiffPageCount(twice.c_str()), 2);

    ScopedEnv trust("PELTOAPI_TRUST", (pki.dir / "trust").string());
    const std::string first = signerName(once, 0);
    const std::string second = signerName(twice, 1);
    // Were the two names equal, the list below could not tell an order by page from an order by
    // round.
    EXPECT_NE(first, second);
    // With two rounds, the number is 2 * page + round. Number 2 is page 1, round 0, and so the
    // first signer; number 3 is page 1, round 1, the second.
    const std::vector<std::string> expected = {first, second, first, second};
    for (int n = 0; n < 4; ++n) {
        int status = -1;
        const std::string desc = check(twice, n, &status);
        EXPECT_EQ(status, PELTO_OK) << n << ": " << desc;
        EXPECT_EQ(desc, PELTO_CHECK_VALID_SENTENCE) << n;
        EXPECT_EQ(signerName(twice, n), expected[static_cast<std::size_t>(n)]) << n;
    }
    // Four signatures have the numbers 0 to 3, so 4 is the first one past the end.
    for (const int n : {-1, 4, 1000}) {
        int status = 0;
        const std::string desc = check(twice, n, &status);
        EXPECT_EQ(status, PELTO_E_INDEX_RANGE) << n;
        // With a start position of 0, rfind can match only at the beginning, so this is a prefix
        // test.
        EXPECT_EQ(desc.rfind("-3032: ", 0), 0u) << desc;
    }
    EXPECT_EQ(signerName(twice, 4), "code " + std::to_string(PELTO_E_INDEX_RANGE));
    EXPECT_EQ(CloseSignSession(digsig), PELTO_OK);
    EXPECT_EQ(CloseSignSession(umlaut), PELTO_OK);
}

// The rules of every store-mode signing call, for TIFF input: nothing is
// written when a call fails, and a FIFO never blocks.
TEST_F(TiffSigning, RefusedCallsLeaveNoOutput)
{
    const fs::path doc = tiff("doc.tif", 1);
    const fs::path fifo = scratch / "fifo";
    // No process opens the other end, so a plain blocking open for reading would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A second name for the same file: comparing the paths as text would not show that output and
    // input are one.
    fs::create_hard_link(doc, scratch / "hardlink");
    writeFile(scratch / "text.tif", "no TIFF at all");
    // What the folder holds before the calls. out.tif is not listed, so an output left behind by a
    // refused call is reported as a stray file.
    const std::vector<std::string> present = {"doc.tif", "fifo", "hardlink", "text.tif"};
    PELTO_SESSION session = OpenSignSessionWithPINEx(kDigsig, PELTO_HASH_SHA256);
    PELTO_SESSION other = OpenSignSessionWithPINEx(kQualified, PELTO_HASH_SHA256);
    ASSERT_NE(session, nullptr);
    ASSERT_NE(other, nullptr);
    const fs::path out = scratch / "out.tif";
    // Each row spoils one thing and keeps the rest usable, so that the expected code has one
    // cause. The certificate is kDigsig in all rows, which is why the session opened for
    // kQualified does not match.
    struct Case {
        const char* what;
        fs::path in;
        fs::path out;
        PELTO_SESSION session;
        int hash;
        int expected;
    };
    const Case cases[] = {
        {"no session", doc, out, nullptr, 1, PELTO_E_NO_SESSION},
        {"session of another certificate", doc, out, other, 1, PELTO_E_SESSION_MISMATCH},
        {"MD5", doc, out, session, PELTO_HASH_MD5, PELTO_E_UNSUPPORTED_DIGEST},
        {"missing input", scratch / "missing.tif", out, session, 1, PELTO_E_INPUT_OPEN},
        {"FIFO without a writer", fifo, out, session, 1, PELTO_E_INPUT_OPEN},
        {"output is the input", doc, doc, session, 1, PELTO_E_SAME_FILE},
        {"output is a hard link of the input", doc, scratch / "hardlink", session, 1, PELTO_E_SAME_FILE},
        {"no TIFF", scratch / "text.tif", out, session, 1, PELTO_E_FORMAT},
        {"output folder missing", doc, scratch / "none" / "out.tif", session, 1, PELTO_E_OUTPUT_WRITE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SignTIFFDocument(c.in.c_str(), c.out.c_str(), kDigsig, nullptr, c.session, c.hash), c.expected)
            << c.what;
        // Looked at after each case, not once at the end, so that a stray file is reported under
        // the case that left it.
        EXPECT_EQ(strayFiles(scratch.path(), present), std::vector<std::string>{}) << c.what;
    }
    // The count and the error codes share the return value: an unsigned TIFF gives 0, an
    // unreadable input a code.
    EXPECT_EQ(GetTiffSignatureCount((scratch / "text.tif").c_str()), PELTO_E_FORMAT);
    EXPECT_EQ(GetTiffSignatureCount(fifo.c_str()), PELTO_E_INPUT_OPEN);
    EXPECT_EQ(GetTiffSignatureCount(nullptr), PELTO_E_INVALID_ARGUMENT);
    int status = 0;
    // No call above signed doc.tif, so even number 0 is out of range.
    EXPECT_EQ(check(doc, 0, &status).rfind("-3032: ", 0), 0u);
    EXPECT_EQ(status, PELTO_E_INDEX_RANGE);
    EXPECT_EQ(CloseSignSession(session), PELTO_OK);
    EXPECT_EQ(CloseSignSession(other), PELTO_OK);
}

} // namespace
