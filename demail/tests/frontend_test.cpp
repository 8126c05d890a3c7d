/*
 * Exercises the static calls of CPeltoDemail as a caller would, with paths, byte ranges and raw
 * buffers. The tests write small messages and mailboxes into a temporary directory, run a call on
 * them and compare result codes, reported sizes and buffer bytes. The expected sizes rest on the
 * two header data constants below and on the sample messages of demail_test_util.h, so an edit to
 * a sample message has to be carried over to its constant. Maps returned as raw pointers pass
 * through one helper that takes ownership, and GuardedBuffer shows whether a call wrote outside
 * the capacity it was given.
 */
#include "peltodemail/CPeltoDemail.h"

#include "peltodemail/DeMailVerifier.h"

#include "demail_test_util.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using demail::test::GuardedBuffer;
using demail::test::kSignedMessage;
using demail::test::kUnsignedMessage;
using demail::test::lfOnly;
using demail::test::replaced;
using zv::test::readText;
using zv::test::TempDir;
using zv::test::writeText;

using Map = std::map<std::string, std::string>;

constexpr int kOk = DeMailVerifier::SUCCESS;
constexpr int kTooSmall = DeMailVerifier::BUFFER_TOO_SMALL;
constexpr int kNotDeMail = DeMailVerifier::NOT_A_DEMAIL;
constexpr int kTooLong = CPeltoDemail::PATH_TOO_LONG;

// Pins the number itself: the tests compare against the named constant and would follow a changed
// value without failing.
static_assert(kTooLong == -1007);

// The header data that b= of kSignedMessage covers.
const std::string kSignedHeaderData = "From: a@example.org\r\n"
                                      "To: b@example.org\r\n"
                                      "Subject: a folded\r\n subject\r\n"
                                      "X-De-Mail-Integrity: a=SHA256/rsa; bh=Ym9keQ==;\r\n"
                                      " h=from:to:subject; b=; q=x-header/x-de-mail-signature-certificate";

// The fields named by h=from:to, then the integrity field with the value of b= cut out but its
// semicolon and the fold kept. The last line has no CR LF; adding one would put the size checks
// off by two.
const std::string kUnsignedHeaderData = "From: a@example.org\r\n"
                                        "To: b@example.org\r\n"
                                        "X-De-Mail-Integrity: a=sha256; bh=Ym9keQ==; h=from:to; b=;\r\n"
                                        " q=dns/txt";

// Takes ownership of a map returned by the front end, so it is deleted at the end of the caller's
// expression or scope. A null map is recorded as a failure but does not stop the test, and
// dereferencing the result would then crash.
std::unique_ptr<Map> own(Map* map)
{
    EXPECT_NE(map, nullptr);
    return std::unique_ptr<Map>(map);
}

// A path of exactly `length` characters to a file in `dir` holding `content`.
std::string fileOfPathLength(const TempDir& dir, std::size_t length, const std::string& content)
{
    const std::string base = dir.path().string() + "/";
    // The file name has to fill the path up to `length` with at least one character and at most
    // 255, the usual limit for one name. With a base of 20 characters, a length of 256 gives a
    // name of 236. If the temporary directory's path is too long or too short for that, the helper
    // fails and returns an empty path.
    if (base.size() + 1 > length || length - base.size() > 255) {
        ADD_FAILURE() << "no name makes a path of " << length << " characters in " << base;
        return {};
    }
    const std::string path = base + std::string(length - base.size(), 'p');
    writeText(path, content);
    return path;
}

// Fixes the boundary from both sides: a path of 256 characters works, one of 257 gives
// PATH_TOO_LONG. A null path is expected to behave like an overlong one in each call tried here.
TEST(CPeltoDemail, PathsUpToTheLimitAreTakenLongerOrNullOnesRefused)
{
    TempDir dir;
    const std::string atLimit = fileOfPathLength(dir, 256, kSignedMessage);
    const std::string over = fileOfPathLength(dir, 257, kSignedMessage);
    // The mailbox path is shorter than the limit by a few characters, which also keeps its name
    // apart from the other two files of 'p's in the same directory.
    const std::string box = fileOfPathLength(dir, 250, "From a b\r\n" + kSignedMessage);
    ASSERT_FALSE(atLimit.empty());
    ASSERT_FALSE(over.empty());

    char version[8] = {};
    EXPECT_EQ(CPeltoDemail::getDeMailVersion(atLimit.c_str(), version, sizeof version), kOk);
    EXPECT_STREQ(version, "1.0");
    // Nine fields, with the folded subject, certificate and integrity fields counted once each.
    EXPECT_EQ(own(CPeltoDemail::getDeMailHeaderMap(atLimit.c_str()))->size(), 9u);
    EXPECT_EQ(CPeltoDemail::getMailBoxItemCount(box.c_str()), 1);

    for (const char* path : {over.c_str(), static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(path == nullptr ? "null" : "257 characters");
        // Loading is refused before any size is asked for, so the null buffers here do not matter
        // for the expected code.
        unsigned long length = 0;
        EXPECT_EQ(CPeltoDemail::getDeMailVersion(path, version, sizeof version), kTooLong);
        EXPECT_EQ(CPeltoDemail::getDeMailInBoxSignatureDataIntern(path, -1, -1, nullptr, &length, nullptr, nullptr,
                                                                  nullptr, nullptr),
                  kTooLong);
        // The calls that return a map have no result code to give, so a refused path shows as an
        // empty map, not as a null pointer.
        EXPECT_TRUE(own(CPeltoDemail::getDeMailHeaderMap(path))->empty());
        EXPECT_TRUE(own(CPeltoDemail::getDeMailInBoxHeaderMap(path, 0, -1))->empty());
        EXPECT_TRUE(own(CPeltoDemail::getMailBoxItems(path))->empty());
        // A refused path counts as -1, while a file that is merely missing counts as 0, as
        // MailboxOperations checks.
        EXPECT_EQ(CPeltoDemail::getMailBoxItemCount(path), -1);
        const std::string out = (dir / "out.eml").string();
        EXPECT_EQ(CPeltoDemail::saveDeMailFromMailBox(path, out.c_str(), 0, -1), kTooLong);
        // The destination is held to the same limit as the source: here the source path is good
        // and only the second argument is refused.
        EXPECT_EQ(CPeltoDemail::saveDeMailFromMailBox(atLimit.c_str(), path, 0, -1), kTooLong);
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

// With a null buffer and a size pointer, the call reports the size needed and succeeds. An
// unsigned message also succeeds, with 0 for signature and certificate, although its b= holds a
// value.
TEST(CPeltoDemail, SizeQueriesOnSignedAndUnsignedMessages)
{
    TempDir dir;
    writeText(dir / "signed.eml", kSignedMessage);
    writeText(dir / "unsigned.eml", kUnsignedMessage);
    struct Case {
        const char* file;
        unsigned long signature;
        unsigned long certificate;
        unsigned long data;
    };
    const std::vector<Case> cases = {
        {"signed.eml", 9, 6, kSignedHeaderData.size()},
        {"unsigned.eml", 0, 0, kUnsignedHeaderData.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // A start value that no message here yields, so a size the call leaves unwritten fails the
        // comparison, including where 0 is expected.
        unsigned long signature = 777;
        unsigned long certificate = 777;
        unsigned long data = 777;
        EXPECT_EQ(CPeltoDemail::getDeMailInBoxSignatureDataIntern((dir / c.file).c_str(), -1, -1, nullptr, &signature,
                                                                  nullptr, &certificate, nullptr, &data),
                  kOk);
        EXPECT_EQ(signature, c.signature);
        EXPECT_EQ(certificate, c.certificate);
        EXPECT_EQ(data, c.data);

        // Only the signature asked for.
        signature = 777;
        EXPECT_EQ(CPeltoDemail::getDeMailInBoxSignatureDataIntern((dir / c.file).c_str(), -1, -1, nullptr, &signature,
                                                                  nullptr, nullptr, nullptr, nullptr),
                  kOk);
        EXPECT_EQ(signature, c.signature);
    }
    // Nothing asked for: the result of loading.
    writeText(dir / "lf.eml", lfOnly(kUnsignedMessage));
    // With no size pointer given there is no step left that could change the result, so the state
    // found while loading comes through: bad line breaks here, a file that cannot be opened below.
    EXPECT_EQ(CPeltoDemail::getDeMailInBoxSignatureDataIntern((dir / "lf.eml").c_str(), -1, -1, nullptr, nullptr,
                                                              nullptr, nullptr, nullptr, nullptr),
              DeMailVerifier::INVALID_LINEBREAKS);
    EXPECT_EQ(CPeltoDemail::getDeMailInBoxSignatureDataIntern((dir / "missing.eml").c_str(), -1, -1, nullptr,
                                                              nullptr, nullptr, nullptr, nullptr, nullptr),
              DeMailVerifier::FILE_NOT_OPENED);
}

// The three values at capacities needed-1, needed and needed+1: the values
// land in the buffers with the rest of each capacity zeroed, too small
// copies nothing and reports the size needed, and no guard byte changes.
TEST(CPeltoDemail, SignatureDataBuffers)
{
    TempDir dir;
    writeText(dir / "signed.eml", kSignedMessage);
    const std::vector<std::string> values = {"signature", "MIIBea", kSignedHeaderData};
    // The capacity of each buffer: its value's size, less one, plus one.
    for (const auto& [less, more] : {std::pair<std::size_t, std::size_t>{1, 0}, {0, 0}, {0, 1}}) {
        SCOPED_TRACE(less > 0 ? "needed-1" : more > 0 ? "needed+1" : "needed");
        std::vector<GuardedBuffer> buffers;
        std::vector<unsigned long> lengths;
        for (const auto& value : values) {
            buffers.emplace_back(value.size() - less + more);
            // The length is both input and output: it states the capacity before the call and
            // holds the value's size afterwards.
            lengths.push_back(value.size() - less + more);
        }
        const int result = CPeltoDemail::getDeMailInBoxSignatureDataIntern(
            (dir / "signed.eml").c_str(), -1, -1, buffers[0].bytes(), &lengths[0], buffers[1].bytes(), &lengths[1],
            buffers[2].bytes(), &lengths[2]);
        EXPECT_EQ(result, less > 0 ? kTooSmall : kOk);
        for (std::size_t i = 0; i < values.size(); ++i) {
            SCOPED_TRACE(i);
            // The size of the value is reported in all three rounds, so a capacity of 10 for
            // "signature" still comes back as 9.
            EXPECT_EQ(lengths[i], values[i].size());
            EXPECT_TRUE(buffers[i].guardsIntact());
            if (less > 0) {
                EXPECT_TRUE(buffers[i].untouched());
            } else {
                // The whole capacity is compared, not just the value: with one byte to spare, that
                // byte has to be zero, whereas the buffer was filled with 0xA5.
                EXPECT_EQ(buffers[i].content(buffers[i].capacity()), values[i] + std::string(more, '\0'));
            }
        }
    }
    // A buffer with a stated size of 0 is left alone.
    GuardedBuffer none(0);
    unsigned long length = 0;
    EXPECT_EQ(CPeltoDemail::getDeMailInBoxSignatureDataIntern((dir / "signed.eml").c_str(), -1, -1, none.bytes(),
                                                              &length, nullptr, nullptr, nullptr, nullptr),
              kTooSmall);
    EXPECT_EQ(length, 9u);
    EXPECT_TRUE(none.untouched());
}

// A signed message whose b= is empty: the signature step fails, and the
// certificate and header data after it, which succeed, do not hide that.
TEST(CPeltoDemail, ALaterStepDoesNotMaskAFailure)
{
    TempDir dir;
    // The replaced text spans the fold inside b=, and `replaced` throws if the sample message no
    // longer contains it, so the test cannot go on with an unchanged message.
    writeText(dir / "empty-b.eml", replaced(kSignedMessage, "b=c2ln\r\n bmF0dXJl;", "b=;"));
    unsigned long signature = 777;
    unsigned long certificate = 0;
    unsigned long data = 0;
    EXPECT_EQ(CPeltoDemail::getDeMailInBoxSignatureDataIntern((dir / "empty-b.eml").c_str(), -1, -1, nullptr,
                                                              &signature, nullptr, &certificate, nullptr, &data),
              kNotDeMail);
    // The failed step still sets its length, here from 777 to 0, and the steps after it still
    // deliver theirs.
    EXPECT_EQ(signature, 0u);
    EXPECT_EQ(certificate, 6u);
    EXPECT_GT(data, 0u);

    // A buffer too small for the certificate after a good signature.
    writeText(dir / "signed.eml", kSignedMessage);
    // The signature's 9 bytes fit into 16, the certificate's 6 do not fit into 2, and the header
    // data is a plain size query that succeeds last. The middle failure has to remain the result.
    unsigned char sig[16];
    unsigned char cert[2];
    signature = sizeof sig;
    certificate = sizeof cert;
    EXPECT_EQ(CPeltoDemail::getDeMailInBoxSignatureDataIntern((dir / "signed.eml").c_str(), -1, -1, sig, &signature,
                                                              cert, &certificate, nullptr, &data),
              kTooSmall);
    EXPECT_EQ(signature, 9u);
    EXPECT_EQ(certificate, 6u);
}

// The result joins what loading found with what the version check found, and the version text is
// delivered even when that result is not SUCCESS. A message with both bare LF line ends and
// version 2.0 is expected to give the single value 0x40000101.
TEST(CPeltoDemail, GetDeMailVersionCombinesLoadingAndVersion)
{
    struct Case {
        const char* name;
        std::string message;
        int result;
        const char* version;
    };
    const std::string v2 = replaced(kSignedMessage, "Version: 1.0", "Version: 2.0");
    const std::vector<Case> cases = {
        {"1.0 with CR LF", kSignedMessage, kOk, "1.0"},
        {"1.0 with LF", lfOnly(kSignedMessage), DeMailVerifier::INVALID_LINEBREAKS, "1.0"},
        {"2.0 with CR LF", v2, DeMailVerifier::UNSUPPORTED_VERSION, "2.0"},
        {"2.0 with LF", lfOnly(v2), 0x40000101, "2.0"},
        {"no De-Mail", "From: a\r\n\r\nbody\r\n", kNotDeMail, ""},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeText(dir / "m.eml", c.message);
        GuardedBuffer buffer(8);
        EXPECT_EQ(CPeltoDemail::getDeMailVersion((dir / "m.eml").c_str(), buffer.chars(), 8), c.result);
        if (*c.version != '\0') {
            // Four bytes are compared, the three characters and their terminating zero, which
            // proves that the call ends the string itself.
            EXPECT_EQ(buffer.content(4), std::string(c.version) + '\0');
        } else {
            EXPECT_TRUE(buffer.untouched());
        }
        EXPECT_TRUE(buffer.guardsIntact());
    }
    writeText(dir / "m.eml", kSignedMessage);
    // "1.0" needs 4 bytes with its terminator, so a capacity of 2 is refused and not filled with a
    // cut-off version.
    GuardedBuffer small(2);
    EXPECT_EQ(CPeltoDemail::getDeMailVersion((dir / "m.eml").c_str(), small.chars(), 2), kTooSmall);
    EXPECT_TRUE(small.untouched());
    // The same small buffer with a missing file: the failure to open comes before the buffer's
    // size matters.
    EXPECT_EQ(CPeltoDemail::getDeMailVersion((dir / "missing").c_str(), small.chars(), 2),
              DeMailVerifier::FILE_NOT_OPENED);
}

// Follows one mailbox through listing, reading by range and saving, using the offsets the listing
// gives.
TEST(CPeltoDemail, MailboxOperations)
{
    TempDir dir;
    const std::string first = "From a b\r\n";
    const std::string second = "From c d\r\n";
    const std::string box = first + kSignedMessage + second + kUnsignedMessage;
    writeText(dir / "box", box);
    writeText(dir / "plain", kSignedMessage);

    const auto items = own(CPeltoDemail::getMailBoxItems((dir / "box").c_str()));
    // A message starts after its separator line and ends, exclusively, where the next separator
    // begins. The first separator is 10 bytes long, so the first key starts with "10:"; the last
    // message ends at the file's size. The map's values are the separator lines without their CR
    // LF.
    const long signedStart = static_cast<long>(first.size());
    const long signedEnd = signedStart + static_cast<long>(kSignedMessage.size());
    const long unsignedStart = signedEnd + static_cast<long>(second.size());
    EXPECT_EQ(*items, (Map{{std::to_string(signedStart) + ":" + std::to_string(signedEnd), "From a b"},
                           {std::to_string(unsignedStart) + ":" + std::to_string(box.size()), "From c d"}}));
    EXPECT_EQ(CPeltoDemail::getMailBoxItemCount((dir / "box").c_str()), 2);
    // This message has a "From:" field but no line starting with "From" and a blank, so it holds
    // no mailbox item.
    EXPECT_EQ(CPeltoDemail::getMailBoxItemCount((dir / "plain").c_str()), 0);
    EXPECT_EQ(CPeltoDemail::getMailBoxItemCount((dir / "missing").c_str()), 0);
    EXPECT_TRUE(own(CPeltoDemail::getMailBoxItems((dir / "missing").c_str()))->empty());
    EXPECT_TRUE(own(CPeltoDemail::getDeMailHeaderMap((dir / "missing").c_str()))->empty());

    // An end of -1 reads on to the end of the file. The date is that of the second message, so the
    // start offset was honoured, and the value keeps the field's name and line end.
    const auto headers = own(CPeltoDemail::getDeMailInBoxHeaderMap((dir / "box").c_str(), unsignedStart, -1));
    EXPECT_EQ(headers->at("date"), "Date: Tue, 2 Jan 2024 11:00:00 +0100\r\n");

    unsigned long data = 0;
    EXPECT_EQ(CPeltoDemail::getDeMailInBoxSignatureDataIntern((dir / "box").c_str(), signedStart, signedEnd, nullptr,
                                                              nullptr, nullptr, nullptr, nullptr, &data),
              kOk);
    // Read by its range, the message gives the same header data size as it does in a file of its
    // own.
    EXPECT_EQ(data, kSignedHeaderData.size());

    const std::string out = (dir / "out.eml").string();
    EXPECT_EQ(CPeltoDemail::saveDeMailFromMailBox((dir / "box").c_str(), out.c_str(), signedStart, signedEnd), kOk);
    // The saved range is a byte for byte copy without the separator line.
    EXPECT_EQ(readText(out), kSignedMessage);
    // Saving a mailbox onto itself has to be refused before the output is opened, since opening it
    // for writing would empty the source. The check after it shows that the content survived.
    EXPECT_EQ(CPeltoDemail::saveDeMailFromMailBox((dir / "box").c_str(), (dir / "box").c_str(), 0, 10),
              DeMailVerifier::FILE_NOT_OPENED);
    EXPECT_EQ(readText(dir / "box"), box);
}

} // namespace
