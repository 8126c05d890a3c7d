/*
 * Tests how DeMail reads a message: its header fields, the tokens of the integrity field, the
 * header and body text that goes into the digests, a message inside a larger mailbox, and the
 * limit on the header block. Most tests build a message as a string, hand it to parse() and
 * compare exact bytes, since one differing byte changes a digest. kSigned is the well-formed
 * message that several tests share. The last test gives DeMail a generated stream instead, which
 * counts the bytes it serves.
 */
#include "peltodemail/DeMail.h"

#include "demail_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <istream>
#include <map>
#include <streambuf>
#include <string>
#include <vector>

namespace {

using demail::test::bodyInput;
using demail::test::headerInput;
using demail::test::LogCapture;
using demail::test::parse;

// Drops a CR that stands right before an LF and keeps a lone one, so the result differs from the
// input in its line ends and nowhere else.
std::string lfOnly(std::string text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out.push_back(text[i]);
    }
    return out;
}

// Received stands twice to show which one is returned. Subject, the certificate and the integrity
// field are folded, the first with both a space and a tab, and the fold of b= falls inside its
// value. The h= list names x-absent, which the message lacks, and the body ends in an empty line
// that the digest input must not contain.
const std::string kSigned = "Received: from one\r\n"
                            "Received: from two\r\n"
                            "From: a@example.org\r\n"
                            "To: b@example.org\r\n"
                            "Subject: a folded\r\n"
                            " subject\r\n"
                            "\tline\r\n"
                            "Date: Mon, 1 Jan 2024 10:00:00 +0100\r\n"
                            "X-De-Mail-Version: 1.0\r\n"
                            "X-De-Mail-Signature-Certificate: TUlJQ\r\n"
                            " mVh\r\n"
                            "X-De-Mail-Integrity: a=sha256/rsa; bh=Ym9keQ==;\r\n"
                            " h=from:to:subject:x-absent; b=c2ln\r\n"
                            " bmF0dXJl; q=x-header/x-de-mail-signature-certificate\r\n"
                            "\r\n"
                            "body line\r\n"
                            "\r\n";

TEST(DeMail, ReadsFoldedFieldsTheFirstOfANameAndLowerCaseKeys)
{
    auto mail = parse(kSigned);
    // getHeader() returns the field with its name, its folds and its closing line end;
    // getHeaderValue() leaves out the name and that line end but keeps the folds.
    EXPECT_EQ(mail->getHeader("subject"), "Subject: a folded\r\n subject\r\n\tline\r\n");
    EXPECT_EQ(mail->getHeaderValue("subject"), "a folded\r\n subject\r\n\tline");
    EXPECT_EQ(mail->getHeader("received"), "Received: from one\r\n");
    // The keys are stored in lower case and the lookup is exact, so a caller must ask in lower
    // case.
    EXPECT_EQ(mail->getHeader("Subject"), "");
    EXPECT_EQ(mail->getHeaderValue("x-absent"), "");
    // The message has nine fields, but the two Received fields share one key.
    EXPECT_EQ(mail->getHeaderMap().size(), 8u);
    EXPECT_EQ(mail->getDeMailDate(), "Mon, 1 Jan 2024 10:00:00 +0100");
    EXPECT_EQ(mail->getDeMailVersion(), "1.0");
}

TEST(DeMail, ReadsTheIntegrityHeader)
{
    auto mail = parse(kSigned);
    EXPECT_TRUE(mail->getIsDeMail());
    EXPECT_TRUE(mail->getIsSigned());
    EXPECT_EQ(mail->getHashAlgorithm(), "sha256");
    EXPECT_EQ(mail->getBodyHash(), "Ym9keQ==");
    EXPECT_EQ(mail->getIntegrityToken("bh", true), "Ym9keQ==");
    // With true the tag is passed bare and the value alone comes back; with false the whole token
    // does, its tag included.
    EXPECT_EQ(mail->getIntegrityToken("bh=", false), "bh=Ym9keQ==");
    // The text holds an x in x-absent and x-header, but no token has x as its tag, so nothing is
    // found.
    EXPECT_EQ(mail->getIntegrityToken("x", true), "");
    // The folds inside the signature and the certificate are gone here: "c2ln", a line break and
    // "bmF0dXJl" come back as one piece.
    EXPECT_EQ(mail->getSignatureOrHeaderHash(), "c2lnbmF0dXJl");
    EXPECT_EQ(mail->getSignerCertificate(), "TUlJQmVh");
    // The fields follow the order of h=, and x-absent adds nothing. The integrity field comes last
    // although h= does not name it, with the value of b= taken out, fold included, and without its
    // closing line end.
    EXPECT_EQ(mail->getHeaderDataToHash(),
              "From: a@example.org\r\n"
              "To: b@example.org\r\n"
              "Subject: a folded\r\n subject\r\n\tline\r\n"
              "X-De-Mail-Integrity: a=sha256/rsa; bh=Ym9keQ==;\r\n"
              " h=from:to:subject:x-absent; b=; q=x-header/x-de-mail-signature-certificate");
    EXPECT_EQ(headerInput(*mail), mail->getHeaderDataToHash());
    EXPECT_EQ(bodyInput(*mail), "body line\r\n");
}

TEST(DeMail, TracesTheStepsOfTheParse)
{
    // The capture must exist before parse() is called, because these lines are logged during the
    // parse; no getter is called in this test.
    const LogCapture log("PeltoAPI_DEMAIL");
    auto mail = parse(kSigned);
    // A braced list in a range-based for needs one element type, hence the std::string around each
    // literal beside the concatenated first entry.
    for (const std::string& line : {"file starts at 0 and ends at " + std::to_string(kSigned.size()),
                                   std::string("finished with headers!"), std::string("hash-algo: |sha256|"),
                                   std::string("body-hash: |Ym9keQ==|"), std::string("signiert: 'true'"),
                                   std::string("Signatur: 'c2lnbmF0dXJl'"), std::string("Zertifikat: 'TUlJQmVh'"),
                                   std::string("de-mail version: |1.0|"), std::string("res.push_back(from);")}) {
        EXPECT_TRUE(log.has(line)) << line;
    }
    // An unsigned message: the value of b= is logged as a header hash instead of a signature, and
    // the absent h= is logged without keeping b= from being read.
    auto unsignedMail = parse("X-De-Mail-Integrity: a=sha256; b=aGFzaA==\r\n\r\n");
    EXPECT_TRUE(log.has("no value found for token 'h='"));
    EXPECT_TRUE(log.has("Header-Hash: 'aGFzaA=='"));
}

// The b= value emptied in the header data is that of the token whose tag is
// b; other text that reads "b=" stays.
TEST(DeMail, EmptiesOnlyTheValueOfTheBToken)
{
    struct Case {
        const char* field;
        const char* line;
        const char* b;
    };
    // The pairs with bh=Qb= show a "b=" inside another token's value, which must stay; where no b
    // token follows, the value found is empty. A folded value disappears whole, its line break
    // included. A blank between the tag and the equals sign is kept, and so are blanks after the
    // colon, while those at the end of the field are dropped.
    const std::vector<Case> cases = {
        {"x-de-mail-integrity: a=sha256/rsa; b=c2ln; q=dns\r\n", "x-de-mail-integrity: a=sha256/rsa; b=; q=dns",
         "c2ln"},
        {"x-de-mail-integrity: a=sha256; h=to; b=c2lnbg==\r\n", "x-de-mail-integrity: a=sha256; h=to; b=",
         "c2lnbg=="},
        {"x-de-mail-integrity: b=c2ln; a=sha256\r\n", "x-de-mail-integrity: b=; a=sha256", "c2ln"},
        {"x-de-mail-integrity: a=sha256; bh=Qb=; b=c2ln\r\n", "x-de-mail-integrity: a=sha256; bh=Qb=; b=", "c2ln"},
        {"x-de-mail-integrity: a=sha256; bh=Qb=xy\r\n", "x-de-mail-integrity: a=sha256; bh=Qb=xy", ""},
        {"x-de-mail-integrity: a=sha256;\r\n b=c2ln\r\n bGluZQ==;\r\n q=dns\r\n",
         "x-de-mail-integrity: a=sha256;\r\n b=;\r\n q=dns", "c2lnbGluZQ=="},
        {"x-de-mail-integrity: a=sha256;\n b =c2ln\n", "x-de-mail-integrity: a=sha256;\r\n b =", "c2ln"},
        {"x-de-mail-integrity:  a=x \r\n", "x-de-mail-integrity:  a=x", ""},
    };
    for (const auto& c : cases) {
        // No h= here names From, and the To that some cases list is absent, so the expected header
        // data is the integrity field alone. The CR LF added after the field is the empty line
        // that ends the headers.
        auto mail = parse(std::string("From: x\r\n") + c.field + "\r\nbody");
        EXPECT_EQ(mail->getHeaderDataToHash(), c.line) << c.field;
        EXPECT_EQ(mail->getSignatureOrHeaderHash(), c.b) << c.field;
    }
}

TEST(DeMail, TokenizeKeepsInnerEmptyPiecesAndDropsAnEmptyLastOne)
{
    struct Case {
        std::string text;
        std::string delimiters;
        bool removeWS;
        std::vector<std::string> pieces;
    };
    // Each character of delimiters splits by itself. With removeWS, blanks and line ends go from
    // inside a piece too, so " b", a line break and " c" become "bc". An empty text gives no piece
    // at all, not one empty piece.
    const std::vector<Case> cases = {
        {"a;b;", ";", false, {"a", "b"}},
        {";;a", ";", false, {"", "", "a"}},
        {"a ; b\r\n c", ";", true, {"a", "bc"}},
        {"a ; b", ";", false, {"a ", " b"}},
        {"from:to", ":;", false, {"from", "to"}},
        {"", ";", false, {}},
    };
    auto mail = parse("");
    for (const auto& c : cases) {
        EXPECT_EQ(mail->tokenize(c.text, c.delimiters, c.removeWS), c.pieces) << c.text;
    }
    // The byte 0xC9 lies outside ASCII and must come through unchanged.
    EXPECT_EQ(DeMail::toLower("X-De-Mail \xC9"), "x-de-mail \xC9");
}

// The digest input of the body after each kind of end and content.
TEST(DeMail, BodyDigestInput)
{
    std::string bareLf(10000, 'x');
    bareLf[4097] = '\n'; // byte 4098, counted from 1: the first of the second piece
    // The CR is the last byte of the first piece and the LF the first of the second. They must
    // still count as one line end, with no second CR put before the LF.
    std::string splitPair(10000, 'y');
    splitPair[4096] = '\r';
    splitPair[4097] = '\n';
    struct Case {
        const char* name;
        std::string message;
        std::string input;
    };
    // Empty lines at the end shrink to a single CR LF, and a body without a closing line end gains
    // one, so even an empty body gives CR LF. A bare LF becomes CR LF, while a lone CR stays. The
    // zero-byte case needs its lengths: 8 bytes of header and empty line plus 5 of body make 13.
    // The multipart body is taken as it stands, boundaries included.
    const std::vector<Case> cases = {
        {"three letters then empty lines", "S: v\r\n\r\nabc\r\n\r\n\r\n\r\n", "abc\r\n"},
        {"one letter", "S: v\r\n\r\nx", "x\r\n"},
        {"empty body", "S: v\r\n\r\n", "\r\n"},
        {"empty stream", "", "\r\n"},
        {"no empty line after the headers", "S: v\r\nT: w\r\n", "\r\n"},
        {"a zero byte", std::string("S: v\r\n\r\na\0b\0c", 13), std::string("a\0b\0c\r\n", 7)},
        {"bare LF and CR", "S: v\n\na\nb\rc\n\n", "a\r\nb\rc\r\n"},
        {"bare LF at a piece boundary", "S: v\r\n\r\n" + bareLf,
         bareLf.substr(0, 4097) + "\r\n" + bareLf.substr(4098) + "\r\n"},
        {"CR LF across a piece boundary", "S: v\r\n\r\n" + splitPair, splitPair + "\r\n"},
        {"multipart without its closing boundary",
         "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nhi\r\n--b\r\nrest",
         "--b\r\nContent-Type: text/plain\r\n\r\nhi\r\n--b\r\nrest\r\n"},
    };
    for (const auto& c : cases) {
        auto mail = parse(c.message);
        EXPECT_EQ(bodyInput(*mail), c.input) << c.name;
    }
}

TEST(DeMail, HeaderFieldsAsRead)
{
    struct Case {
        const char* name;
        std::string message;
        std::map<std::string, std::string> headers;
    };
    // The map holds the whole field under its lowered name, with folds kept and bare LF line ends
    // turned into CR LF. A last field without a line end gets none added. Without a colon the
    // entire line becomes the key, line end included, and an empty first line ends the headers at
    // once.
    const std::vector<Case> cases = {
        {"8-bit value", "Subject: caf\xE9.\r\nTo: b\r\n\r\n",
         {{"subject", "Subject: caf\xE9.\r\n"}, {"to", "To: b\r\n"}}},
        {"LF line ends", "Subject: a\n b\nTo: b\n\nbody\n", {{"subject", "Subject: a\r\n b\r\n"}, {"to", "To: b\r\n"}}},
        {"no empty line after the headers", "S: v\r\nT: w", {{"s", "S: v\r\n"}, {"t", "T: w"}}},
        {"empty stream", "", {}},
        {"no header at all", "\r\nbody: not a header\r\n", {}},
        {"a field without colon", "Garbage\r\nT: w\r\n\r\n", {{"garbage\r\n", "Garbage\r\n"}, {"t", "T: w\r\n"}}},
        {"value with =", "X-De-Mail-Integrity: b=QQ==; a=x=y\r\n\r\n",
         {{"x-de-mail-integrity", "X-De-Mail-Integrity: b=QQ==; a=x=y\r\n"}}},
    };
    for (const auto& c : cases) {
        auto mail = parse(c.message);
        EXPECT_EQ(mail->getHeaderMap(), c.headers) << c.name;
    }
    // The first equals sign parts the tag from the value, so later ones belong to the value.
    EXPECT_EQ(parse("X-De-Mail-Integrity: b=QQ==; a=x=y\r\n\r\n")->getHashAlgorithm(), "x=y");
    auto empty = parse("");
    EXPECT_FALSE(empty->getIsDeMail());
    EXPECT_FALSE(empty->getIsSigned());
    EXPECT_EQ(empty->getHeaderDataToHash(), "");
}

TEST(DeMail, TheLfTwinGivesTheSameHeaderDataAndBody)
{
    auto crlf = parse(kSigned);
    auto lf = parse(lfOnly(kSigned));
    // The keys and the stored fields must agree, not just the digest input, so the line ends are
    // already made alike in the header map.
    EXPECT_EQ(lf->getHeaderMap(), crlf->getHeaderMap());
    EXPECT_EQ(lf->getHeaderDataToHash(), crlf->getHeaderDataToHash());
    EXPECT_EQ(bodyInput(*lf), bodyInput(*crlf));
}

TEST(DeMail, AMessageInARangeReadsAsTheMessageAlone)
{
    // The text before has fields of its own and ends in the middle of a line, and the text after
    // brings another header block. Reading outside the range would therefore show up as X-Junk in
    // the map or as foreign text in the body.
    const std::string before = "From someone\nX-Junk: 1\n\njunk body ";
    const std::string after = "\nFrom other\r\nX-Junk: 2\r\n\r\nmore\r\n";
    const std::string box = before + kSigned + after;
    auto alone = parse(kSigned);
    // The range runs from the offset of the message's first byte to the offset just past its last
    // one.
    auto inBox = parse(box, static_cast<long>(before.size()), static_cast<long>(before.size() + kSigned.size()));
    EXPECT_EQ(inBox->getHeaderMap(), alone->getHeaderMap());
    EXPECT_EQ(inBox->getHeaderDataToHash(), alone->getHeaderDataToHash());
    EXPECT_EQ(bodyInput(*inBox), bodyInput(*alone));

    // An end past the data ends with the data; an empty range is an empty
    // message.
    auto past = parse(kSigned, -1, 1L << 40);
    EXPECT_EQ(past->getHeaderMap(), alone->getHeaderMap());
    EXPECT_EQ(bodyInput(*past), bodyInput(*alone));
    // A start equal to the end, a start behind the end, and a start far past the data with -1
    // leaving the end open: each gives no fields and the lone CR LF of an empty body.
    for (const auto& [start, end] : std::vector<std::pair<long, long>>{{10, 10}, {20, 10}, {1L << 40, -1}}) {
        auto none = parse(kSigned, start, end);
        EXPECT_TRUE(none->getHeaderMap().empty()) << start << ".." << end;
        EXPECT_EQ(bodyInput(*none), "\r\n");
    }
}

// Fields of 100 bytes after one of 50: the field that crosses the limit is
// cut where it crosses and ends the header block.
TEST(DeMail, AHeaderBlockOverTheLimitEndsAtTheFieldThatCrossesIt)
{
    std::string message = "X-First: " + std::string(39, 'a') + "\r\n";
    ASSERT_EQ(message.size(), 50u);
    for (int i = 1; i <= 600; ++i) {
        // Counting from 1001 gives each field its own key. "X-Fill-1001: " has 13 characters, so
        // 85 fillers and CR LF bring the field to 100 bytes.
        std::string name = "X-Fill-" + std::to_string(1000 + i) + ": ";
        message += name + std::string(98 - name.size(), 'f') + "\r\n";
    }
    message += "\r\nbody\r\n";
    const LogCapture log("PeltoAPI_DEMAIL");
    auto mail = parse(message);
    const auto headers = mail->getHeaderMap();
    // X-First and the fill fields 1001 to 1500. Fill field i starts at 50 + 100 * (i - 1), so
    // number 500 starts at 49950 and is the one that crosses 50000.
    EXPECT_EQ(headers.size(), 501u);
    EXPECT_EQ(mail->getHeader("x-fill-1499").size(), 100u);
    // 51 bytes from 49950 reach offset 50000: the byte that crosses the limit is still part of the
    // field.
    EXPECT_EQ(mail->getHeader("x-fill-1500"), message.substr(49950, 51));
    EXPECT_EQ(headers.count("x-fill-1501"), 0u);
    EXPECT_TRUE(log.has("maximum size of supported headers reached"));
    // The body begins after the byte that stood in for the empty line.
    EXPECT_EQ(bodyInput(*mail), message.substr(50002, message.size() - 50002 - 2) + "\r\n");
}

// A stream of `size` bytes, `head` and then the letter A, made as it is
// read; it counts the bytes it hands out.
class GeneratedStream : public std::istream {
public:
    GeneratedStream(std::string head, long size) : std::istream(nullptr), buf_(std::move(head), size)
    {
        // buf_ is built after the istream base, so the base starts with a null buffer and receives
        // the real one here, which also clears the error state.
        rdbuf(&buf_);
    }
    long served() const { return buf_.served; }

private:
    class Buf : public std::streambuf {
    public:
        Buf(std::string head, long size) : head_(std::move(head)), size_(size) {}
        // Counts bytes as they are made, so a stretch made again after a seek counts twice.
        long served = 0;

    protected:
        int_type underflow() override
        {
            if (next_ >= size_) return traits_type::eof();
            // The last chunk is shorter when fewer than 4096 bytes remain.
            const long count = std::min<long>(static_cast<long>(chunk_.size()), size_ - next_);
            for (long i = 0; i < count; ++i) {
                const auto at = static_cast<std::size_t>(next_ + i);
                chunk_[static_cast<std::size_t>(i)] = at < head_.size() ? head_[at] : 'A';
            }
            setg(chunk_.data(), chunk_.data(), chunk_.data() + count);
            next_ += count;
            served += count;
            return traits_type::to_int_type(chunk_[0]);
        }
        pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override
        {
            // next_ is the offset behind the chunk, so the unread bytes are taken off: with 9 of
            // the first 4096 bytes read, 4096 - 4087 gives 9.
            const long current = next_ - (egptr() - gptr());
            const long target = dir == std::ios_base::beg ? off : dir == std::ios_base::cur ? current + off : size_ + off;
            if (target < 0 || target > size_) return pos_type(off_type(-1));
            // Emptying the get area makes the next read call underflow() at the target. This
            // happens even when the position does not change, so asking for the position also
            // discards the chunk.
            setg(nullptr, nullptr, nullptr);
            next_ = target;
            return pos_type(target);
        }
        pos_type seekpos(pos_type pos, std::ios_base::openmode mode) override
        {
            return seekoff(off_type(pos), std::ios_base::beg, mode);
        }

    private:
        std::string head_;
        long size_;
        // The offset of the next byte to be made; while a chunk is held, its get area ends here.
        long next_ = 0;
        std::array<char, 4096> chunk_{};
    };
    Buf buf_;
};

TEST(DeMail, AHeaderLineWithoutLineEndIsCutAtTheLimit)
{
    // 104857600 bytes without a single line end, so nothing but the limit can end the Subject
    // field.
    const long size = 100L * 1024 * 1024;
    auto* stream = new GeneratedStream("Subject: ", size);
    DeMail mail(stream, -1, -1);
    const std::string subject = mail.getHeader("subject");
    // One byte more than the limit, because the byte that crosses it is kept, as in the test with
    // many fields.
    EXPECT_EQ(subject.size(), static_cast<std::size_t>(DeMail::MAX_SUPPORTED_HEADER_LENGTH + 1));
    EXPECT_EQ(subject.substr(0, 12), "Subject: AAA");
    // The header block and the last piece of the body: nothing in between.
    EXPECT_LT(stream->served(), 100000);
}

} // namespace
