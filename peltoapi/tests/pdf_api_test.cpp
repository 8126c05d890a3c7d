// PDF signatures with store certificates through the entry points as the
// layer calls them, and the fields of the signatures read back: the rules
// of sessions, documents that must be refused without leaving an output,
// and the dates of signatures from other producers. pdfsig judges the
// signatures themselves in tests/integration/pdf_sign_test.sh.

#include "peltoapi.h"

#include "PdfMaker.h"
#include "StoreTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <regex>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

namespace {

using namespace peltoapi::test;

// Fixture that gives each test its own open signing session. SetUp opens it for the certificate at
// kQualified, sign() passes it on with that same index, and TearDown closes it. Test files live
// under scratch: document() puts an input there, sign() turns one path into another, and the free
// function field() reads the result back.
class PdfSigning : public StoreTest {
protected:
    void SetUp() override
    {
        // A fatal failure here makes googletest skip the test body, so a body can rely on session
        // not being null.
        session = OpenSignSessionWithPINEx(kQualified, PELTO_HASH_SHA256);
        ASSERT_NE(session, nullptr);
    }
    // Closing must still succeed after whatever the body did, including refused calls and signing
    // on several threads. A test that closes this session itself would fail here.
    void TearDown() override { EXPECT_EQ(CloseSignSession(session), PELTO_OK); }

    // Writes a PDF with the given signature fields and returns its path. With no fields the
    // document counts zero signatures, which makes it a plain input for sign().
    fs::path document(const std::string& name, const std::vector<FieldSpec>& fields = {})
    {
        writeFile(scratch / name, makePdf(fields));
        return scratch / name;
    }

    // The hash is given per call and need not be the one the session was opened with; the thread
    // test runs through the values 0 to 3 on one session. The certificate index, by contrast, has
    // to fit the session, or the call answers PELTO_E_SESSION_MISMATCH.
    int sign(const fs::path& in, const fs::path& out, const char* reason = "Freigabe", const char* location = "Köln",
             int hash = PELTO_HASH_SHA256)
    {
        return SignPDFDocument2008(in.c_str(), out.c_str(), kQualified, reason, location, "Erika Mustermann", nullptr,
                                   session, hash);
    }

    PELTO_SESSION session = nullptr;
};

// One answer of GetSignatureField: its return code, the text up to the first NUL and the length it
// reported. Text and length are kept apart so that tests can compare them.
struct Field {
    int rc;
    std::string text;
    int length;
};

// Reads one field of signature n, counted from 0. The outputs start with values no correct answer
// leaves behind, so a call that returns without writing them shows up as a text of X and a length
// of -1.
Field field(const fs::path& file, int n, const char* key)
{
    std::vector<char> buf(PELTO_SIGFIELD_CAPACITY, 'X');
    int length = -1;
    Field f;
    f.rc = GetSignatureField(file.c_str(), n, key, buf.data(), &length);
    // Reads up to the first NUL. The buffer holds no zero byte beforehand, so the terminator has
    // to come from the call, on failure too.
    f.text = buf.data();
    f.length = length;
    return f;
}

// The moment a "D:YYYYMMDDHHmmSS+hh'mm'" date names; -1 for another form.
std::time_t momentOf(const std::string& date)
{
    std::smatch m;
    // Compiled once and kept for later calls. regex_match needs the whole string to fit, so a
    // missing final apostrophe or a trailing character gives -1. Groups 1 to 6 are date and time,
    // 7 the sign, 8 and 9 the offset.
    static const std::regex form(R"(D:(\d{4})(\d\d)(\d\d)(\d\d)(\d\d)(\d\d)([+-])(\d\d)'(\d\d)')");
    if (!std::regex_match(date, m, form)) return -1;
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so 2024 becomes 124 and month 01 becomes
    // 0.
    tm.tm_year = std::stoi(m[1]) - 1900;
    tm.tm_mon = std::stoi(m[2]) - 1;
    tm.tm_mday = std::stoi(m[3]);
    tm.tm_hour = std::stoi(m[4]);
    tm.tm_min = std::stoi(m[5]);
    tm.tm_sec = std::stoi(m[6]);
    const std::time_t offset = std::stoi(m[8]) * 3600 + std::stoi(m[9]) * 60;
    // timegm reads the fields as UTC whatever TZ says, which matters because the caller changes
    // TZ. The offset is then taken back out: 12:00:00+05'30' loses 19800 seconds and names
    // 06:30:00 UTC, while -03'30' adds 12600 seconds.
    return ::timegm(&tm) + (m[7] == "-" ? offset : -offset);
}

// Signs three times in a chain, each round taking the previous output as its input, then reads all
// fields from the last file. Signature n must carry the texts of round n, so the rounds differ in
// reason, place and time zone.
TEST_F(PdfSigning, SignaturesAreReadBackInSigningOrder)
{
    // A zone half an hour off the hour, east of UTC, then one west of it.
    const struct {
        const char* zone;
        const char* reason;
        const char* location;
        // Searched for as a part of the date, not compared whole. That lets "-0" match in both
        // seasons; the digits before the offset contain no minus sign.
        const char* offset;
    } rounds[] = {
        {"Asia/Kolkata", "Freigabe", "Köln", "+05'30'"},
        {"America/St_Johns", "Prüfung, zweite Stufe", "", "-0"}, // -03'30' or -02'30' by season
        {"UTC", "", "München", "+00'00'"},
    };
    // Starts with the unsigned input, so the size of the list names the next file: signed1.pdf,
    // signed2.pdf, signed3.pdf.
    std::vector<fs::path> revisions{document("input.pdf")};
    std::vector<std::pair<std::time_t, std::time_t>> instants;
    for (const auto& round : rounds) {
        // TZ has to be set before sign() runs, since the date written into the signature is
        // expected to carry this zone's offset.
        ScopedEnv zone("TZ", round.zone);
        const fs::path next = scratch / ("signed" + std::to_string(revisions.size()) + ".pdf");
        // The clock is read on both sides of the call. The stored date has whole seconds too, so
        // the bounds compared later are inclusive: a signature made within one second has the same
        // value for all three.
        const std::time_t before = std::time(nullptr);
        ASSERT_EQ(sign(revisions.back(), next, round.reason, round.location), PELTO_OK) << round.zone;
        instants.emplace_back(before, std::time(nullptr));
        // Incremental: the previous revision is the start of the next.
        const std::string old = readFile(revisions.back());
        EXPECT_EQ(readFile(next).compare(0, old.size(), old), 0);
        revisions.push_back(next);
    }
    const fs::path last = revisions.back();
    ASSERT_EQ(GetNumSignature(last.c_str()), 3);
    // qpdf ends with a status other than 0 for warnings as well as errors, so 0 means it found
    // nothing to complain about in the chain of updates.
    const CommandResult check = run("qpdf --check " + quote(last.string()));
    EXPECT_EQ(check.status, 0) << check.output;

    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        const auto& round = rounds[n];
        EXPECT_EQ(field(last, n, "NAME").text, "Erika Mustermann");
        EXPECT_EQ(field(last, n, "REASON").text, round.reason);
        EXPECT_EQ(field(last, n, "LOCATION").text, round.location);
        const Field date = field(last, n, "DATE");
        EXPECT_EQ(date.rc, PELTO_OK);
        EXPECT_EQ(date.length, static_cast<int>(date.text.size()));
        EXPECT_NE(date.text.find(round.offset), std::string::npos) << date.text;
        const std::time_t moment = momentOf(date.text);
        EXPECT_GE(moment, instants[static_cast<std::size_t>(n)].first) << date.text;
        EXPECT_LE(moment, instants[static_cast<std::size_t>(n)].second) << date.text;
    }
}

// Callers ask for a document's signatures field by field, one call each;
// what the library read is kept with the file's bytes, so a file replaced
// at the same path, by another document or by the same one with one byte
// changed, is read anew.
TEST_F(PdfSigning, AFileReplacedAtItsPathIsReadAnew)
{
    // once.pdf holds one signature and twice.pdf adds a second to it. Together with a copy of
    // once.pdf changed in one byte they are the three contents that take turns at doc.pdf.
    const fs::path once = scratch / "once.pdf";
    const fs::path twice = scratch / "twice.pdf";
    ASSERT_EQ(sign(document("input.pdf"), once, "Freigabe"), PELTO_OK);
    ASSERT_EQ(sign(once, twice, "Zweite Stufe"), PELTO_OK);
    std::string changed = readFile(once);
    const std::size_t reason = changed.find("(Freigabe)");
    ASSERT_NE(reason, std::string::npos);
    // The match starts at the parenthesis, so offset 8 is the last letter of the word and
    // "Freigabe" becomes "Freigabf". The length stays the same, which keeps every offset in the
    // file valid and the document readable.
    changed[reason + 8] = 'f';

    const fs::path doc = scratch / "doc.pdf";
    // Writes the new bytes beside the target and renames them over it, so the path goes from one
    // complete file to another and names a different file each time.
    const auto replace = [&](const std::string& bytes) {
        writeFile(scratch / "next.pdf", bytes);
        fs::rename(scratch / "next.pdf", doc);
    };
    replace(readFile(once));
    EXPECT_EQ(GetNumSignature(doc.c_str()), 1);
    EXPECT_EQ(field(doc, 0, "REASON").text, "Freigabe");
    replace(readFile(twice));
    EXPECT_EQ(GetNumSignature(doc.c_str()), 2);
    EXPECT_EQ(field(doc, 1, "REASON").text, "Zweite Stufe");
    // This content has the size and the signature count of the first one, so neither tells them
    // apart; only the reason text shows which bytes were read.
    replace(changed);
    EXPECT_EQ(GetNumSignature(doc.c_str()), 1);
    EXPECT_EQ(field(doc, 0, "REASON").text, "Freigabf");
    char desc[PELTO_DESCRIPTION_CAPACITY] = {};
    // Reading a field does not judge the signature: the altered reason was just returned as it
    // stands. The check has to notice the change and must not answer PELTO_OK.
    EXPECT_NE(CheckSignatureExt(doc.c_str(), 0, 0x0F, PELTO_CHECK_METHOD_PLAIN, nullptr, desc, 0), PELTO_OK);
}

// Puts date strings of various forms into signature fields and reads each back as DATE. Z and a
// missing zone both come out as +00'00', missing parts take their lowest value, as in "D:202401"
// for 1 January at midnight, and a missing "D:" is added. A string that is no valid date comes
// back unchanged.
TEST_F(PdfSigning, DatesOfOtherProducersAreGivenInOneForm)
{
    const struct {
        const char* stored;
        const char* expected;
    } cases[] = {
        {"D:20240131120000+01'00'", "D:20240131120000+01'00'"},
        {"D:20240131120000Z", "D:20240131120000+00'00'"},
        {"D:20240131120000Z00'00'", "D:20240131120000+00'00'"},
        {"D:20240131120000-05'00", "D:20240131120000-05'00'"},
        {"D:20240131120000+0530", "D:20240131120000+05'30'"},
        {"D:20240131120000", "D:20240131120000+00'00'"},
        {"D:202401", "D:20240101000000+00'00'"},
        {"20240131235959-11'00'", "D:20240131235959-11'00'"},
        {"D:20241331120000Z", "D:20241331120000Z"}, // month 13: as it stands
        {"gestern", "gestern"},
        {"", ""},
    };
    std::vector<FieldSpec> fields;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // The ranges end at 100, 101 and so on up to 110, so each field covers one byte more than
        // the one before. The loop below relies on signature i being field i.
        const long long end = 100 + static_cast<long long>(i);
        fields.push_back(FieldSpec(("f" + std::to_string(i)).c_str()).range({0, 10, 20, end - 20}));
        // The empty case leaves the date out of the field altogether instead of storing an empty
        // string. Reading it still succeeds, with an empty text.
        if (*cases[i].stored != '\0') fields.back().signedAt(cases[i].stored);
    }
    const fs::path file = document("others.pdf", fields);
    ASSERT_EQ(GetNumSignature(file.c_str()), static_cast<int>(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Field date = field(file, static_cast<int>(i), "DATE");
        EXPECT_EQ(date.rc, PELTO_OK) << cases[i].stored;
        EXPECT_EQ(date.text, cases[i].expected) << cases[i].stored;
        // A dictionary without the texts has empty ones.
        EXPECT_EQ(field(file, static_cast<int>(i), "NAME").text, "");
    }
}

// The field calls of one document come one after another; what they answer
// follows the bytes the file holds at each call, even when it is replaced
// in place by a document of the same size with the same modification time.
TEST_F(PdfSigning, FieldsFollowTheBytesOfTheFile)
{
    const fs::path input = document("input.pdf");
    const fs::path first = scratch / "first.pdf";
    const fs::path second = scratch / "second.pdf";
    ASSERT_EQ(sign(input, first, "Freigabe A"), PELTO_OK);
    // The second document is signed with another certificate, in a session of its own beside the
    // fixture's. The two files then differ in the signer as well as in the reason, and both
    // answers can be checked for staleness.
    PELTO_SESSION other = OpenSignSessionWithPINEx(kUmlaut, PELTO_HASH_SHA256);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(SignPDFDocument2008(input.c_str(), second.c_str(), kUmlaut, "Freigabe B", "Köln", "Erika Mustermann",
                                  nullptr, other, PELTO_HASH_SHA256),
              PELTO_OK);
    EXPECT_EQ(CloseSignSession(other), PELTO_OK);
    // Of one size: line feeds after the end of the shorter one, which
    // belong to no revision.
    std::string firstBytes = readFile(first);
    std::string secondBytes = readFile(second);
    // Refers to one of the two strings, so the append below changes the original. If both have the
    // same size, nothing is appended.
    std::string& shorter = firstBytes.size() < secondBytes.size() ? firstBytes : secondBytes;
    shorter.append(std::max(firstBytes.size(), secondBytes.size()) - shorter.size(), '\n');

    // Takes the serial number from the certificate of signature 0, as a mark of who signed. The
    // buffer starts zeroed, so a failed call gives an empty string besides the failed expectation.
    auto signer = [](const fs::path& file) {
        char buf[PELTO_CERTFIELD_CAPACITY] = {};
        int length = 0;
        EXPECT_EQ(GetSignatureCertField(file.c_str(), 0, "SERIALNUMBER", buf, &length), PELTO_OK);
        return std::string(buf);
    };
    const fs::path doc = scratch / "doc.pdf";
    writeFile(doc, firstBytes);
    // The times are taken before the first field is read and put back after the bytes are
    // exchanged.
    struct stat before {};
    ASSERT_EQ(::stat(doc.c_str(), &before), 0);
    EXPECT_EQ(field(doc, 0, "REASON").text, "Freigabe A");
    const std::string firstSigner = signer(doc);

    // The same size, the same times: only the bytes differ.
    writeFile(doc, secondBytes);
    // Restores access and modification time. With path, size and modification time all equal, an
    // answer remembered under those three would still be "Freigabe A" below.
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, doc.c_str(), times, 0), 0);
    EXPECT_EQ(field(doc, 0, "REASON").text, "Freigabe B");
    // second.pdf was left as signed, while doc.pdf may carry line feeds at its end; the signer has
    // to be the same for both.
    EXPECT_EQ(signer(doc), signer(second));
    EXPECT_NE(signer(doc), firstSigner);

    // Another document in between, then the first bytes again.
    EXPECT_EQ(GetNumSignature(input.c_str()), 0);
    // Going back to the first bytes must bring back the first answers, not those of the second
    // document or of the unsigned one read in between.
    writeFile(doc, firstBytes);
    EXPECT_EQ(field(doc, 0, "REASON").text, "Freigabe A");
    EXPECT_EQ(signer(doc), firstSigner);

    // The check opens the file it is given: what was kept of the first
    // bytes answers neither for a changed document of the same size nor
    // for the signer of the document checked last.
    const auto check = [](const fs::path& file) {
        char desc[PELTO_DESCRIPTION_CAPACITY] = {};
        return CheckSignatureExt(file.c_str(), 0, 0x0F, PELTO_CHECK_METHOD_PLAIN, nullptr, desc, 0);
    };
    // The code for the undamaged document serves as the yardstick. Its value is not asserted; the
    // changed document has to give another one, and the restored bytes the same one again.
    const int intact = check(first);
    std::string changed = firstBytes;
    const std::size_t reason = changed.find("Freigabe A");
    ASSERT_NE(reason, std::string::npos);
    // Offset 9 in "Freigabe A" is the final A, so the reason becomes "Freigabe C" and the size is
    // unchanged.
    changed[reason + 9] = 'C';
    writeFile(doc, changed);
    EXPECT_NE(check(doc), intact);
    EXPECT_NE(check(doc), PELTO_OK);
    EXPECT_EQ(field(doc, 0, "REASON").text, "Freigabe C");
    writeFile(doc, firstBytes);
    EXPECT_EQ(check(doc), intact);
    // The result is of no interest. The call only makes second.pdf the document checked last, so
    // that the next line would notice its signer being given for doc.pdf.
    check(second);
    EXPECT_EQ(signer(doc), firstSigner);

    writeFile(doc, "Kein PDF.\n");
    // Only the remembered count of 1 is ruled out here; which code a text file gets is tested in
    // GetSignatureFieldAlwaysWritesItsBuffer.
    EXPECT_NE(GetNumSignature(doc.c_str()), 1);
    EXPECT_NE(field(doc, 0, "REASON").rc, PELTO_OK);
}

// Covers a text too long for the buffer and the calls that fail. A shortened text still counts as
// success, and each failure in the table leaves an empty text and a length of 0.
TEST_F(PdfSigning, GetSignatureFieldAlwaysWritesItsBuffer)
{
    const fs::path signedFile = scratch / "signed.pdf";
    // 1500 two-byte characters: more than the buffer holds.
    std::string longReason;
    for (int i = 0; i < 1500; ++i) longReason += "ä";
    ASSERT_EQ(sign(document("input.pdf"), signedFile, longReason.c_str()), PELTO_OK);
    const Field cut = field(signedFile, 0, "REASON");
    EXPECT_EQ(cut.rc, PELTO_OK);
    // The NUL takes one byte, and a character is not split. With a capacity of 10, for example, 9
    // bytes would remain, room for four characters of two bytes, which is 8 or the capacity minus
    // 2.
    EXPECT_EQ(cut.text, longReason.substr(0, PELTO_SIGFIELD_CAPACITY - 2)); // whole characters only
    EXPECT_EQ(cut.length, PELTO_SIGFIELD_CAPACITY - 2);

    writeFile(scratch / "text.pdf", "Kein PDF.\n");
    const struct {
        const char* what;
        fs::path file;
        // The signed file has one signature, so 0 is its only valid number, and -1 and 1 are the
        // nearest ones outside.
        int n;
        const char* key;
        int expected;
    } cases[] = {
        {"number -1", signedFile, -1, "NAME", PELTO_E_INDEX_RANGE},
        {"number beyond the last", signedFile, 1, "NAME", PELTO_E_INDEX_RANGE},
        {"unknown key", signedFile, 0, "SUBJECT", PELTO_E_INVALID_ARGUMENT},
        {"lower-case key", signedFile, 0, "name", PELTO_E_INVALID_ARGUMENT},
        {"missing file", scratch / "missing.pdf", 0, "NAME", PELTO_E_INPUT_OPEN},
        {"no PDF", scratch / "text.pdf", 0, "NAME", PELTO_E_FORMAT},
        {"no signature", scratch / "input.pdf", 0, "DATE", PELTO_E_INDEX_RANGE},
    };
    for (const auto& c : cases) {
        const Field f = field(c.file, c.n, c.key);
        EXPECT_EQ(f.rc, c.expected) << c.what;
        EXPECT_EQ(f.text, "") << c.what;
        EXPECT_EQ(f.length, 0) << c.what;
    }
    // The null key is passed directly with a short buffer, since only the terminator is expected
    // in it. The length must go from -1 to 0 as well.
    char buf[8] = "XXXXXXX";
    int length = -1;
    EXPECT_EQ(GetSignatureField(signedFile.c_str(), 0, nullptr, buf, &length), PELTO_E_INVALID_ARGUMENT);
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(length, 0);
    EXPECT_EQ(GetSignatureField(signedFile.c_str(), 0, "NAME", nullptr, &length), PELTO_E_INVALID_ARGUMENT);
}

// Each row breaks one rule of the call and expects its own code, with no output file left. The
// fixture's session stays open throughout and must still be able to sign after all the refusals.
TEST_F(PdfSigning, CallsOutsideTheirSessionAreRefused)
{
    const fs::path doc = document("doc.pdf");
    const fs::path out = scratch / "out.pdf";
    // Opened and closed at once, which leaves a handle that was valid a moment ago. The fixture's
    // session for the same certificate is still open and must not stand in for it.
    PELTO_SESSION closed = OpenSignSessionWithPINEx(kQualified, PELTO_HASH_SHA256);
    ASSERT_EQ(CloseSignSession(closed), PELTO_OK);
    // Its address is a valid pointer that no open call has returned.
    unsigned long foreign = 7;
    const struct {
        const char* what;
        const char* in;
        const char* out;
        // An index of 6 does not fit the session either, yet PELTO_E_CERT_NOT_FOUND is expected: a
        // certificate missing from the store is reported ahead of the mismatch.
        int index;
        PELTO_SESSION session;
        int hash;
        int expected;
    } cases[] = {
        {"no session", doc.c_str(), out.c_str(), kQualified, nullptr, 1, PELTO_E_NO_SESSION},
        {"closed session", doc.c_str(), out.c_str(), kQualified, closed, 1, PELTO_E_NO_SESSION},
        {"handle never handed out", doc.c_str(), out.c_str(), kQualified, &foreign, 1, PELTO_E_NO_SESSION},
        {"session of another certificate", doc.c_str(), out.c_str(), kDigsig, session, 1, PELTO_E_SESSION_MISMATCH},
        {"index beyond the store", doc.c_str(), out.c_str(), 6, session, 1, PELTO_E_CERT_NOT_FOUND},
        {"MD5", doc.c_str(), out.c_str(), kQualified, session, PELTO_HASH_MD5, PELTO_E_UNSUPPORTED_DIGEST},
        {"no input", nullptr, out.c_str(), kQualified, session, 1, PELTO_E_INVALID_ARGUMENT},
        {"empty output path", doc.c_str(), "", kQualified, session, 1, PELTO_E_INVALID_ARGUMENT},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SignPDFDocument2008(c.in, c.out, c.index, "r", "l", "s", nullptr, c.session, c.hash), c.expected)
            << c.what;
        EXPECT_FALSE(fs::exists(out)) << c.what;
    }
    // Reason, location and signer may be NULL: empty texts.
    ASSERT_EQ(SignPDFDocument2008(doc.c_str(), out.c_str(), kQualified, nullptr, nullptr, nullptr, nullptr, session, 1),
              PELTO_OK);
    EXPECT_EQ(field(out, 0, "NAME").text, "");
    EXPECT_EQ(field(out, 0, "REASON").text, "");
}

// Gathers inputs that cannot be signed and outputs that cannot be written in one folder, then
// looks for new files after each call. The input and an older output must keep their bytes.
TEST_F(PdfSigning, DocumentsThatCannotBeSignedLeaveNoOutput)
{
    const fs::path doc = document("doc.pdf");
    const std::string original = readFile(doc);
    writeFile(scratch / "letter.pdf", "Sehr geehrte Damen und Herren,\n");
    // The user password is empty, so the document opens without one; it is the ban on modification
    // that has to stop the signing.
    const CommandResult locked = run("qpdf --encrypt '' owner 256 --modify=none -- " + quote(doc.string()) + " " +
                                     quote((scratch / "locked.pdf").string()));
    ASSERT_EQ(locked.status, 0) << locked.output;
    // A signed document whose last startxref points nowhere: repairing it
    // would break its signature.
    ASSERT_EQ(sign(doc, scratch / "broken.pdf"), PELTO_OK);
    std::string broken = readFile(scratch / "broken.pdf");
    // "startxref" and its line feed are 10 bytes, so this overwrites the first digit of the
    // offset: 1234 would become 9234, beyond the end of a small file. rfind is needed because each
    // revision has a startxref of its own and the last one counts.
    broken.replace(broken.rfind("startxref\n") + 10, 1, "9");
    writeFile(scratch / "broken.pdf", broken);
    fs::create_hard_link(doc, scratch / "hardlink.pdf");
    fs::create_symlink(doc, scratch / "symlink.pdf");
    writeFile(scratch / "old.pdf", "the previous output");
    fs::create_directory(scratch / "folder.pdf");
    // What the folder holds before the first call. No failed call may add a name to it, be it an
    // output or a temporary file.
    const std::vector<std::string> present = {"doc.pdf",      "letter.pdf",  "locked.pdf", "broken.pdf",
                                              "hardlink.pdf", "symlink.pdf", "old.pdf",    "folder.pdf"};

    const struct {
        const char* what;
        fs::path in;
        // The hard link and the symbolic link have paths that differ from the input's, so
        // comparing the path strings would not reveal that writing there overwrites the document
        // being signed.
        fs::path out;
        int expected;
    } cases[] = {
        {"missing input", scratch / "missing.pdf", scratch / "out.pdf", PELTO_E_INPUT_OPEN},
        {"a folder", scratch.path(), scratch / "out.pdf", PELTO_E_INPUT_OPEN},
        {"no PDF", scratch / "letter.pdf", scratch / "out.pdf", PELTO_E_FORMAT},
        {"encrypted, permissions forbid changes", scratch / "locked.pdf", scratch / "out.pdf", PELTO_E_PERMISSIONS},
        {"damaged with a signature", scratch / "broken.pdf", scratch / "out.pdf", PELTO_E_DAMAGED_SIGNED},
        {"output is the input", doc, doc, PELTO_E_SAME_FILE},
        {"output is a hard link of the input", doc, scratch / "hardlink.pdf", PELTO_E_SAME_FILE},
        {"output is a symbolic link to the input", doc, scratch / "symlink.pdf", PELTO_E_SAME_FILE},
        {"output folder missing", doc, scratch / "no such folder" / "out.pdf", PELTO_E_OUTPUT_WRITE},
        {"output is a folder", doc, scratch / "folder.pdf", PELTO_E_OUTPUT_WRITE},
        {"failed call over an old output", scratch / "letter.pdf", scratch / "old.pdf", PELTO_E_FORMAT},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sign(c.in, c.out), c.expected) << c.what;
        EXPECT_EQ(strayFiles(scratch.path(), present), std::vector<std::string>{}) << c.what;
    }
    // Checked after the whole table, which includes the three rows whose output is this very file
    // under one name or another.
    EXPECT_EQ(readFile(doc), original);
    EXPECT_EQ(readFile(scratch / "old.pdf"), "the previous output");
}

// The counterpart of the "damaged with a signature" row: the same broken startxref, but no
// signature a rewrite could break, so the document is repaired and signed. The input itself stays
// damaged.
TEST_F(PdfSigning, DamagedDocumentWithoutSignatureIsSignedOnARewrite)
{
    std::string damaged = makePdf({});
    damaged.replace(damaged.rfind("startxref\n") + 10, 1, "9");
    writeFile(scratch / "damaged.pdf", damaged);
    // A folder of its own for the output, so that the listing at the end shows whatever signing
    // left behind besides signed.pdf.
    fs::create_directory(scratch / "out");
    const fs::path out = scratch / "out" / "signed.pdf";
    ASSERT_EQ(sign(scratch / "damaged.pdf", out), PELTO_OK);
    EXPECT_EQ(readFile(scratch / "damaged.pdf"), damaged);
    EXPECT_EQ(GetNumSignature(out.c_str()), 1);
    const CommandResult check = run("qpdf --check " + quote(out.string()));
    EXPECT_EQ(check.status, 0) << check.output;
    // The rewrite lived in an unnamed file: only the output is there.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(scratch / "out")) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"signed.pdf"});
}

// Page trees whose root has no usable /Count: the pages are counted from
// the tree.
TEST_F(PdfSigning, PageTreesWithoutACountAreCountedFromTheirLeaves)
{
    const auto page = [](int parent, int contents) {
        return "<< /Type /Page /Parent " + std::to_string(parent) + " 0 R /MediaBox [0 0 595 842] /Contents " +
               std::to_string(contents) + " 0 R >>";
    };
    const std::string text = "<< /Length 0 >>\nstream\n\nendstream";
    const struct {
        const char* name;
        // Object 2, the root of the tree. Its children are page 3 and node 4, and node 4 leads to
        // page 5, so there are two pages in each case.
        std::string root;
        // Object 4, the inner node. In the last case it is listed twice by the root and once by
        // itself, so a walk that does not remember the nodes it has visited would never end.
        std::string middle;
    } cases[] = {
        {"no count", "<< /Type /Pages /Kids [3 0 R 4 0 R] >>", "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R] >>"},
        {"count as a string", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count (2) >>",
         "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R] /Count 1 >>"},
        {"negative count", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count -1 >>",
         "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R] >>"},
        {"a node listed twice", "<< /Type /Pages /Kids [3 0 R 4 0 R 4 0 R] >>",
         "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 4 0 R] >>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(scratch / "in.pdf", assemblePdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                                   {2, c.root},
                                                   {3, page(2, 6)},
                                                   {4, c.middle},
                                                   {5, page(4, 7)},
                                                   {6, text},
                                                   {7, text}},
                                                  1));
        const fs::path out = scratch / "out.pdf";
        ASSERT_EQ(sign(scratch / "in.pdf", out), PELTO_OK);
        EXPECT_EQ(GetNumSignature(out.c_str()), 1);
        const CommandResult check = run("pdfsig " + quote(out.string()));
        EXPECT_NE(check.output.find("Signature is Valid"), std::string::npos) << check.output;
        // The widget is on the first page, object 3.
        const CommandResult widget = run("qpdf --show-object=3 " + quote(out.string()));
        EXPECT_NE(widget.output.find("/Annots"), std::string::npos) << widget.output;
        // The next round writes to the same path, and its checks must not be met by this round's
        // file.
        fs::remove(out);
    }
}

// Four threads sign the same input twice each through the fixture's session, every call to a file
// of its own. Failures are counted in the threads and asserted once all have been joined.
TEST_F(PdfSigning, OneSessionSignsDocumentsOnSeveralThreads)
{
    const fs::path doc = document("doc.pdf");
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop goes on changing t while the
        // thread runs. The rest is captured by reference and outlives the threads, which are
        // joined below.
        threads.emplace_back([&, t] {
            for (int k = 0; k < 2; ++k) {
                const fs::path out = scratch / ("t" + std::to_string(t) + "-" + std::to_string(k) + ".pdf");
                // The sum runs over 0, 1, 1, 2, 2, 3, 3 and 4, which wraps to 0, so each of the
                // four hash values is used by two calls.
                if (sign(doc, out, "Freigabe", "Köln", (t + k) % 4) != PELTO_OK) ++failures;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    for (int t = 0; t < 4; ++t) {
        for (int k = 0; k < 2; ++k) {
            const fs::path out = scratch / ("t" + std::to_string(t) + "-" + std::to_string(k) + ".pdf");
            EXPECT_EQ(GetNumSignature(out.c_str()), 1) << out;
        }
    }
}

} // namespace

// Documents made to break the writer: each gets a code that says what is
// wrong with it, and neither the input nor the output folder changes.
TEST_F(PdfSigning, HostileDocumentsAreRefusedWithoutWritingAnything)
{
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>";
    // An embedded-files name tree that is a chain of 65,000 /Kids levels.
    std::vector<NumberedObject> deep = {
        {1, "<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles 4 0 R >> >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, page},
    };
    constexpr long long kLevels = 65000;
    // Objects 4 to 65003 each have the next number as their only child, and 65004 ends the chain
    // with the actual names. A walk that calls itself for each level would go 65,000 calls deep.
    for (long long n = 4; n < 4 + kLevels; ++n) {
        deep.push_back({n, "<< /Kids [" + std::to_string(n + 1) + " 0 R] >>"});
    }
    deep.push_back({4 + kLevels, "<< /Names [(a.txt) 3 0 R] >>"});
    writeFile(scratch / "deep.pdf", assemblePdf(deep, 1));

    // Object numbers at the top of their range: the update's new objects
    // would not fit, or qpdf has no number left to give.
    const auto highest = [&](long long catalog) {
        return assemblePdf({{catalog - 2, "<< /Type /Page /Parent " + std::to_string(catalog - 1) +
                                              " 0 R /MediaBox [0 0 595 842] >>"},
                            {catalog - 1, "<< /Type /Pages /Kids [" + std::to_string(catalog - 2) + " 0 R] /Count 1 >>"},
                            {catalog, "<< /Type /Catalog /Pages " + std::to_string(catalog - 1) + " 0 R >>"}},
                           catalog);
    };
    // The largest 32-bit signed number is 2147483647, so this document leaves two object numbers
    // free and the next one leaves none.
    writeFile(scratch / "near-limit.pdf", highest(2147483645));
    writeFile(scratch / "at-limit.pdf", highest(2147483647));
    writeFile(scratch / "rootless.pdf", "%PDF-\ntrailer<<>>");
    writeFile(scratch / "note.txt", "Anlage\n");

    const struct {
        const char* name;
        // Signing and attaching have separate expectations because they need different parts of a
        // document. The deep name tree does not hinder a signature, but an attachment has to go
        // into that tree and is refused.
        int sign;
        int attach;
    } cases[] = {
        {"deep.pdf", PELTO_OK, PELTO_E_DAMAGED},
        {"near-limit.pdf", PELTO_E_OBJECT_LIMIT, PELTO_E_OBJECT_LIMIT},
        {"at-limit.pdf", PELTO_E_OBJECT_LIMIT, PELTO_E_OBJECT_LIMIT},
        {"rootless.pdf", PELTO_E_DAMAGED, PELTO_E_DAMAGED},
    };
    for (const auto& c : cases) {
        const fs::path in = scratch / c.name;
        const std::string original = readFile(in);
        const fs::path out = scratch / (std::string("signed-") + c.name);
        EXPECT_EQ(sign(in, out), c.sign) << c.name;
        // The output exists exactly when signing succeeded, so a refused call may not leave an
        // empty or partial file either.
        EXPECT_EQ(fs::exists(out), c.sign == PELTO_OK) << c.name;
        EXPECT_EQ(AttachFileToPDF(in.c_str(), (scratch / "note.txt").c_str(), nullptr), c.attach) << c.name;
        // Read after both calls, so it covers the signing as well as the refused attachment.
        EXPECT_EQ(readFile(in), original) << c.name;
        std::error_code ignored;
        fs::remove(out, ignored);
    }
    EXPECT_EQ(strayFiles(scratch.path(), {"deep.pdf", "near-limit.pdf", "at-limit.pdf", "rootless.pdf", "note.txt",
                                          "peltoapi.conf"}),
              std::vector<std::string>{});
}

// Shifts the cross-reference entry of `object` in the first table of `pdf`
// by `by` bytes: damage that shows only when that object is read.
std::string shiftedEntry(std::string pdf, int object, int by)
{
    const std::size_t table = pdf.find("xref\n");
    // The table must have a single section that starts at object 0, with entries ended by line
    // feeds. The inner find ends the "0 N" line and the outer one entry 0, so line is the start of
    // entry 1.
    std::size_t line = pdf.find('\n', pdf.find('\n', table + 5) + 1) + 1; // past "0 N" and entry 0
    // Each step moves on by one entry; for object 2 the loop runs once. The object must be at
    // least 1 and listed in the table.
    for (int n = 1; n < object; ++n) line = pdf.find('\n', line) + 1;
    const long long offset = std::stoll(pdf.substr(line, 10)) + by;
    char digits[16];
    // An entry starts with its offset in ten digits, padded with zeros: 0000000015 moved by 3
    // becomes 0000000018. Keeping the width leaves everything behind it in place, so startxref
    // still finds the table.
    std::snprintf(digits, sizeof digits, "%010lld", offset);
    pdf.replace(line, 10, digits);
    return pdf;
}

TEST_F(PdfSigning, DamageFoundWhileReadingIsRepairedLikeDamageFoundAtOpen)
{
    // An unsigned document: signed on a complete rewrite.
    const std::string shifted = shiftedEntry(makePdf({}), 2, 3);
    writeFile(scratch / "shifted.pdf", shifted);
    fs::create_directory(scratch / "out");
    const fs::path out = scratch / "out" / "signed.pdf";
    ASSERT_EQ(sign(scratch / "shifted.pdf", out), PELTO_OK);
    EXPECT_EQ(readFile(scratch / "shifted.pdf"), shifted);
    EXPECT_EQ(GetNumSignature(out.c_str()), 1);
    const CommandResult check = run("qpdf --check " + quote(out.string()));
    EXPECT_EQ(check.status, 0) << check.output;

    // A signed one: a rewrite would break its signature, so it is refused
    // and nothing is written.
    ASSERT_EQ(sign(document("doc.pdf"), scratch / "once.pdf"), PELTO_OK);
    // The first table in the file belongs to the original revision, so the damage lies in the part
    // the signature covers, not in the update that signing appended.
    const std::string signedShifted = shiftedEntry(readFile(scratch / "once.pdf"), 2, 3);
    writeFile(scratch / "once-shifted.pdf", signedShifted);
    // The code is the one given for a broken startxref in a signed document, so callers need not
    // know at which point the damage was noticed.
    EXPECT_EQ(sign(scratch / "once-shifted.pdf", scratch / "out" / "twice.pdf"), PELTO_E_DAMAGED_SIGNED);
    EXPECT_FALSE(fs::exists(scratch / "out" / "twice.pdf"));
    EXPECT_EQ(readFile(scratch / "once-shifted.pdf"), signedShifted);
}
