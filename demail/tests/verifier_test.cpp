/*
 * Checks DeMailVerifier through files on disk: loading a message, listing the items of a mailbox,
 * copying one item out and reading single values from a loaded message. Ranges tie these together:
 * GetMailBoxItems names an item by a "start:end" key, and LoadDeMail and SaveDeMailFromBox take
 * such byte offsets, with the end exclusive and -1 for the end of the file. The getters work on
 * the DeMail that a load hands out, so their tests load a file first. Each test writes its input
 * into its own TempDir. Many expected values are byte positions in the literals, so editing a
 * literal moves them.
 */
#include "peltodemail/DeMailVerifier.h"

#include "peltodemail/DeMail.h"

#include "demail_test_util.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using demail::test::bodyInput;
using demail::test::GuardedBuffer;
using demail::test::kSignedMessage;
using demail::test::kUnsignedMessage;
using demail::test::lfOnly;
using demail::test::replaced;
using zv::test::readText;
using zv::test::TempDir;
using zv::test::writeText;

using Items = std::map<std::string, std::string>;

// Apart from SUCCESS, these codes and UNSUPPORTED_VERSION each carry the bit 0x40000000 and one
// further bit of their own. Two results can therefore be joined with OR and still be told apart,
// which the version test relies on.
constexpr int kOk = DeMailVerifier::SUCCESS;
constexpr int kLinebreaks = DeMailVerifier::INVALID_LINEBREAKS;
constexpr int kTooSmall = DeMailVerifier::BUFFER_TOO_SMALL;
constexpr int kNotOpened = DeMailVerifier::FILE_NOT_OPENED;
constexpr int kNotDeMail = DeMailVerifier::NOT_A_DEMAIL;

// The codes are those outside callers compare with.
static_assert(kLinebreaks == 0x40000100 && kTooSmall == 0x40000200 && kNotOpened == 0x40000400 &&
              kNotDeMail == 0x40002000 && DeMailVerifier::UNSUPPORTED_VERSION == 0x40000001);

// The loaded message (null unless the result let one through) and the result.
struct Load {
    int result = -1;
    std::unique_ptr<DeMail> mail;
};

// LoadDeMail hands over a raw pointer that the caller must delete; the unique_ptr takes it, so a
// test that stops at an ASSERT leaks nothing. The local pointer starts as null because a failed
// load leaves it as it was, and reset would otherwise take over garbage. Without start and end the
// whole file is read.
Load load(const std::filesystem::path& path, long start = -1, long end = -1)
{
    Load loaded;
    DeMail* mail = nullptr;
    loaded.result = DeMailVerifier::LoadDeMail(path.string(), &mail, start, end);
    loaded.mail.reset(mail);
    return loaded;
}

// Starts from an empty map, since GetMailBoxItems adds to what the map already holds. It reports
// no result, so a missing file and a mailbox without items look the same here.
Items items(const std::filesystem::path& path)
{
    Items map;
    DeMailVerifier::GetMailBoxItems(path.string(), &map);
    return map;
}

// A message with bare LF line ends is reported and still loaded, so a caller that gets
// INVALID_LINEBREAKS owns an object to delete. An integrity header without a value counts the same
// as no header.
TEST(LoadDeMail, ResultsAndTheOutPointer)
{
    TempDir dir;
    writeText(dir / "crlf.eml", kSignedMessage);
    writeText(dir / "lf.eml", lfOnly(kSignedMessage));
    writeText(dir / "plain.eml", "From: a@example.org\r\nSubject: no integrity header\r\n\r\nbody\r\n");
    writeText(dir / "empty-integrity.eml", "From: a@example.org\r\nX-De-Mail-Integrity:\r\n\r\nbody\r\n");
    std::filesystem::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);

    struct Case {
        const char* file;
        int result;
        bool loaded;
    };
    const std::vector<Case> cases = {
        {"crlf.eml", kOk, true},
        {"lf.eml", kLinebreaks, true},
        {"missing.eml", kNotOpened, false},
        {"plain.eml", kNotDeMail, false},
        {"empty-integrity.eml", kNotDeMail, false},
        {"folder", kNotOpened, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Neither null nor a real object, and not to be dereferenced: it tells a failed load that
        // leaves the pointer alone from one that sets it to null.
        DeMail* const sentinel = reinterpret_cast<DeMail*>(0x1);
        DeMail* mail = sentinel;
        const int result = DeMailVerifier::LoadDeMail((dir / c.file).string(), &mail, -1, -1);
        EXPECT_EQ(result, c.result);
        if (c.loaded) {
            // These must be ASSERTs, because going on with the sentinel would dereference and then
            // delete address 1.
            ASSERT_NE(mail, sentinel);
            ASSERT_NE(mail, nullptr);
            EXPECT_EQ(mail->getHeaderValue("x-de-mail-version"), "1.0");
            delete mail;
        } else {
            EXPECT_EQ(mail, sentinel) << "the out pointer was touched";
        }
    }
    // The file is a good message, yet without a place to put the object the result is
    // NOT_A_DEMAIL.
    EXPECT_EQ(DeMailVerifier::LoadDeMail((dir / "crlf.eml").string(), nullptr, -1, -1), kNotDeMail);

    // Refused at once: a FIFO without a writer would hold the open.
    const auto fifo = zv::test::exitCodeWithin(10, [&] {
        DeMail* mail = nullptr;
        // Both conditions are folded into one number: 0 only when the code is FILE_NOT_OPENED and
        // the pointer is still null.
        return DeMailVerifier::LoadDeMail((dir / "fifo").string(), &mail, -1, -1) == kNotOpened && mail == nullptr
                   ? 0
                   : 1;
    });
    EXPECT_EQ(fifo, 0);
}

TEST(LoadDeMail, AnUnopenableFileIsLoggedWithItsPath)
{
    demail::test::LogCapture log("PeltoAPI_DEMAIL_VERIFIER");
    TempDir dir;
    EXPECT_EQ(load(dir / "missing.eml").result, kNotOpened);
    const auto lines = log.messages();
    // find(...) == 0 asks for a line that begins with this text. Further words after the path are
    // allowed, and so are other lines in the log.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find("could not open file " + (dir / "missing.eml").string()) == 0;
    }));
}

TEST(LoadDeMail, AMailboxItemLoadsByItsRange)
{
    TempDir dir;
    // The junk before the message has a complete header block of its own with CR LF ends, while
    // the junk after it has bare LF ends. A load that read on past the range would meet those and
    // report INVALID_LINEBREAKS instead of SUCCESS.
    const std::string before = "From x@example.org Mon Jan  1 10:00:00 2024\r\nX-Junk: 1\r\n\r\njunk\r\n";
    const std::string after = "From y@example.org\nX-Junk: 2\n\nbare LF\n";
    writeText(dir / "box", before + kSignedMessage + after);
    writeText(dir / "alone.eml", kSignedMessage);

    const auto start = static_cast<long>(before.size());
    Load item = load(dir / "box", start, start + static_cast<long>(kSignedMessage.size()));
    Load alone = load(dir / "alone.eml");
    ASSERT_EQ(item.result, kOk) << "the LF lines after the range count";
    ASSERT_EQ(alone.result, kOk);
    // The same message alone in a file is the reference: its place in a mailbox must change
    // neither the headers nor the bytes that go into the hashes.
    EXPECT_EQ(item.mail->getHeaderMap(), alone.mail->getHeaderMap());
    EXPECT_EQ(item.mail->getHeaderDataToHash(), alone.mail->getHeaderDataToHash());
    EXPECT_EQ(bodyInput(*item.mail), bodyInput(*alone.mail));
    EXPECT_EQ(bodyInput(*item.mail), "body line\r\n");

    // The whole mailbox: the junk before is its header block, not a De-Mail.
    EXPECT_EQ(load(dir / "box").result, kNotDeMail);
}

// The file holds the message 5 GiB in, after a hole: cheap on any file
// system that keeps holes, and skipped where the data would be written.
TEST(LoadDeMail, AMessagePastFourGiBInASparseFile)
{
    TempDir dir;
    const auto path = dir / "sparse-box";
    // 5 * 2^30 is 5368709120 and so above 2^32. An offset cut to 32 bits would become 1 GiB, which
    // lies in the hole, and the load would find no message there.
    constexpr long kAt = 5L << 30;
    {
        const zv::platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        ASSERT_TRUE(fd.valid());
        const std::string item = "From far@example.org\r\n" + kSignedMessage;
        // The separator line with its CR LF is 22 bytes long, so a write at kAt - 22 puts the
        // first byte of the message exactly at kAt. Whoever changes that line must change the 22
        // too. Everything before the write is left as a hole.
        if (::pwrite(fd.get(), item.data(), item.size(), kAt - 22) != static_cast<ssize_t>(item.size())) {
            GTEST_SKIP() << "no file of more than 4 GiB here: " << zv::platform::errnoText(errno);
        }
        struct stat status {};
        ASSERT_EQ(::fstat(fd.get(), &status), 0);
        // st_blocks counts units of 512 bytes. A file that keeps its hole needs only a few of
        // them, so more than 1 GiB allocated means the hole was stored as data.
        if (status.st_blocks * 512 > (1L << 30)) {
            GTEST_SKIP() << "this file system stores holes as data";
        }
    }
    const long end = kAt + static_cast<long>(kSignedMessage.size());
    Load loaded = load(path, kAt, end);
    ASSERT_EQ(loaded.result, kOk);
    EXPECT_EQ(loaded.mail->getHeaderValue("to"), "b@example.org");
    EXPECT_EQ(bodyInput(*loaded.mail), "body line\r\n");
    // The message is the last thing in the file, so an open end and the exact end describe the
    // same bytes and both loads must agree.
    Load open = load(path, kAt, -1);
    ASSERT_EQ(open.result, kOk) << "the end of the file closes the range";
    EXPECT_EQ(open.mail->getHeaderDataToHash(), loaded.mail->getHeaderDataToHash());

    const auto out = dir / "far.eml";
    ASSERT_EQ(DeMailVerifier::SaveDeMailFromBox(path.string(), out.string(), kAt, end), kOk);
    // The message already has CR LF line ends, so the copy has nothing to convert and must match
    // byte for byte.
    EXPECT_EQ(readText(out), kSignedMessage);
}

TEST(GetMailBoxItems, TwoMessagesEndWhereTheNextSeparatorBeginsAndKeysSortAsText)
{
    TempDir dir;
    // The first item starts in the twenties and the second past 100, so
    // that text order differs from position order.
    const std::string first = "From a@b.c Mon Jan 1\n";
    const std::string message = "From: a@b.c\nSubject: first message, long enough\n\nfirst body line\n\n";
    const std::string second = "From d@e.f Tue Jan 2\r\n";
    const std::string box = first + message + second + "\r\n" + kSignedMessage;
    writeText(dir / "box", box);
    // The first separator takes 21 bytes and the message 66, so the first item is 21:87. The empty
    // line before the next separator still belongs to it. The second separator takes 22 bytes and
    // the empty line after it 2, which are skipped, so the second item begins at 87 + 22 + 2 =
    // 111.
    const std::size_t secondAt = first.size() + message.size();
    const std::size_t secondItemAt = secondAt + second.size() + 2;
    // These two guard the premise of the last check: if an edit to the literals changed the
    // leading digits, text order and position order might agree and the check would prove nothing.
    ASSERT_EQ(std::to_string(first.size()).front(), '2');
    ASSERT_EQ(std::to_string(secondItemAt).front(), '1');

    const Items found = items(dir / "box");
    const Items expected = {
        {std::to_string(first.size()) + ":" + std::to_string(secondAt), "From a@b.c Mon Jan 1"},
        {std::to_string(secondItemAt) + ":" + std::to_string(box.size()), "From d@e.f Tue Jan 2"},
    };
    EXPECT_EQ(found, expected);
    // The keys are strings, so "111:" sorts before "21:" because '1' is less than '2'. A caller
    // that wants the items in file order has to compare the numbers before the colon.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found.begin()->second, "From d@e.f Tue Jan 2") << "the key of 1.. comes before that of 2..";
}

TEST(GetMailBoxItems, SeparatorLinesAndWhereItemsBegin)
{
    struct Case {
        const char* name;
        std::string box;
        Items expected;
    };
    // In the first case "From a b" begins at 24 and the next line at 33. That line is empty and
    // skipped, so the item begins at 34 and ends at 64, where "From b c" starts. This separator
    // gets no item, because "From c d" follows at once and takes its place, with the item 82:87.
    // "From " with nothing after it, "Fromage" and "From: x" open no item.
    const std::vector<Case> cases = {
        {"separators, non-separators, empty lines and a separator replaced before its item",
         "junk line\nFrom \nFromage\nFrom a b\n\nFrom: x\r\nSubject: y\r\n\r\nbody\r\n\nFrom b c\nFrom c d\nX: 1\n",
         {{"34:64", "From a b"}, {"82:87", "From c d"}}},
        {"no separator line", "From: x\r\nSubject: y\r\n\r\nbody\r\n", {}},
        {"only a separator", "From a b\r\n\r\n", {}},
        {"one separator after other lines", "junk\r\nmore junk\r\nFrom a b\r\nX: 1\r\n", {{"27:33", "From a b"}}},
        {"a last line without line end", "From a b\rX", {{"9:10", "From a b"}}},
        {"lines ended by a bare CR", "From a b\r\rX: 1\rFrom c d\rY", {{"10:15", "From a b"}, {"24:25", "From c d"}}},
        {"an empty file", "", {}},
    };
    TempDir dir;
    // With bare CRs each CR ends a line: "From a b" and its CR fill bytes 0 to 8, the CR at 9 is
    // an empty line, and the item starts at 10. In "From a b\rX" the item is the single byte 9:10,
    // closed by the end of the file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeText(dir / "box", c.box);
        EXPECT_EQ(items(dir / "box"), c.expected);
    }
}

TEST(GetMailBoxItems, KeepsWhatTheMapHoldsAndTouchesNothingWithoutAFile)
{
    TempDir dir;
    writeText(dir / "box", "From a b\nX: 1\n");
    // The box yields the key 9:14, since the separator line takes 9 bytes and "X: 1" with its LF
    // 5. That key is already present, so "kept" shows that an existing entry is not overwritten,
    // and "0:1" that the map is not cleared.
    Items map = {{"9:14", "kept"}, {"0:1", "other"}};
    DeMailVerifier::GetMailBoxItems((dir / "box").string(), &map);
    EXPECT_EQ(map, (Items{{"9:14", "kept"}, {"0:1", "other"}}));

    DeMailVerifier::GetMailBoxItems((dir / "missing").string(), &map);
    EXPECT_EQ(map.size(), 2u);
    // A null map is accepted; there is nothing to compare, the call just has to return.
    DeMailVerifier::GetMailBoxItems((dir / "box").string(), nullptr);
}

TEST(GetMailBoxItems, ASeparatorTextIsCutAtTheLineLimit)
{
    TempDir dir;
    // The line is 5 + 5000 bytes and an LF, so the item starts at 5006 and ends 5 bytes later at
    // 5011. Only the text in the map is shortened; the positions count the full line.
    const std::string separator = "From " + std::string(5000, 'x');
    writeText(dir / "box", separator + "\nX: 1\n");
    const Items found = items(dir / "box");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.begin()->first, "5006:5011");
    EXPECT_EQ(found.begin()->second, separator.substr(0, DeMailVerifier::MAX_SEPARATOR_LENGTH));
}

TEST(SaveDeMailFromBox, CopiesARangeWithCrLfLineEnds)
{
    TempDir dir;
    // Positions used below: the first LF is at 8, "X: 1" begins at 9 with its LF at 13, "Y: 2"
    // ends with CR LF at 18 and 19, the empty line is at 20 and 21, "end" begins at 27, and the
    // size is 32.
    const std::string box = "From a b\nX: 1\nY: 2\r\n\r\nbody\nend\r\n";
    writeText(dir / "box", box);
    struct Case {
        const char* name;
        long start;
        long end;
        std::string expected;
    };
    // Whether an LF gets a CR depends on the byte before it within the range. The range 19 to 21
    // starts with an LF whose CR at 18 is not copied, so a new CR is added; the CR at 20 follows
    // as the last byte and stays alone.
    const std::vector<Case> cases = {
        {"LF becomes CR LF, CR LF stays single", 9, static_cast<long>(box.size()),
         "X: 1\r\nY: 2\r\n\r\nbody\r\nend\r\n"},
        {"an end past the file copies to its end", 9, 1000, "X: 1\r\nY: 2\r\n\r\nbody\r\nend\r\n"},
        {"a negative end is the end of the file", 27, -1, "end\r\n"},
        {"a negative start is 0", -5, 9, "From a b\r\n"},
        {"an LF as the first byte of the range gets a CR", 8, 13, "\r\nX: 1"},
        {"an LF after a CR outside the range gets one too", 19, 21, "\r\n\r"},
        {"a start past the file copies nothing", 500, 600, ""},
        {"an empty range copies nothing", 9, 9, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases write to the same name, so the later ones also show that an earlier output is
        // replaced: the empty ranges must leave a file of no bytes, not the text of the case
        // before.
        const auto out = dir / "out.eml";
        EXPECT_EQ(DeMailVerifier::SaveDeMailFromBox((dir / "box").string(), out.string(), c.start, c.end), kOk);
        EXPECT_EQ(readText(out), c.expected);
    }
    EXPECT_EQ(zv::test::listFolder(dir.path()), (std::vector<std::string>{"box", "out.eml"}))
        << "no temporary file is left";
}

TEST(SaveDeMailFromBox, RefusesTheMailboxAsItsOwnOutput)
{
    TempDir dir;
    const std::string box = "From a b\nX: 1\n\nbody\nFrom c d\nY: 2\n";
    writeText(dir / "box", box);
    std::filesystem::create_symlink(dir / "box", dir / "link");
    std::filesystem::create_hard_link(dir / "box", dir / "hard");
    // The symbolic link and the hard link are other names for the same file, so comparing the
    // paths as text would catch only the first of the three.
    for (const char* name : {"box", "link", "hard"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(DeMailVerifier::SaveDeMailFromBox((dir / "box").string(), (dir / name).string(), 9, 23), kNotOpened);
        // Read again after each attempt, because opening the mailbox for output could empty it
        // before a byte was copied.
        EXPECT_EQ(readText(dir / "box"), box);
    }
    // Putting a new file in place of the link would leave the mailbox itself intact, so its
    // content alone does not show that the link survived.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link"));
}

TEST(SaveDeMailFromBox, FailuresLeaveNoOutput)
{
    TempDir dir;
    writeText(dir / "box", "From a b\nX: 1\n");
    writeText(dir / "old.eml", "old");
    EXPECT_EQ(DeMailVerifier::SaveDeMailFromBox((dir / "missing").string(), (dir / "out.eml").string(), 0, -1),
              kNotOpened);
    EXPECT_FALSE(std::filesystem::exists(dir / "out.eml"));
    EXPECT_EQ(DeMailVerifier::SaveDeMailFromBox((dir / "box").string(), (dir / "no" / "out.eml").string(), 0, -1),
              kNotOpened);
    {
        // A write that fails half-way keeps the old file.
        zv::test::ScopedFileSizeLimit limit(4);
        // The copy would need 16 bytes, the 14 of the box and two added CRs, and the limit allows
        // 4. The limit covers this block only.
        EXPECT_EQ(DeMailVerifier::SaveDeMailFromBox((dir / "box").string(), (dir / "old.eml").string(), 0, -1),
                  kNotOpened);
    }
    EXPECT_EQ(readText(dir / "old.eml"), "old");
    EXPECT_EQ(zv::test::listFolder(dir.path()), (std::vector<std::string>{"box", "old.eml"}));
}

// Each getter with its value's size needed: at needed-1 nothing is copied
// and the result says so, at needed and needed+1 the value is copied, and
// no byte outside the capacity ever changes.
TEST(Getters, BufferCapacitiesAroundTheSizeNeeded)
{
    TempDir dir;
    writeText(dir / "signed.eml", kSignedMessage);
    Load loaded = load(dir / "signed.eml");
    ASSERT_EQ(loaded.result, kOk);
    DeMail* mail = loaded.mail.get();

    // The length goes both ways: the capacity goes in and the size needed comes back, on SUCCESS
    // as well as on BUFFER_TOO_SMALL.
    struct ByteGetter {
        const char* name;
        int (*call)(DeMail*, unsigned char*, unsigned long&);
        std::string value;
    };
    const std::vector<ByteGetter> byteGetters = {
        {"GetBodyHash",
         [](DeMail* m, unsigned char* b, unsigned long& l) {
             // GetBodyHash takes a char pointer where the other two take unsigned char. The lambda
             // captures nothing, so it converts to the common function pointer type.
             return DeMailVerifier::GetBodyHash(m, reinterpret_cast<char*>(b), l);
         },
         "body"},
        {"GetSignature", &DeMailVerifier::GetSignature, "signature"},
        {"GetSignatureCert", &DeMailVerifier::GetSignatureCert, "MIIBea"},
    };
    for (const auto& g : byteGetters) {
        SCOPED_TRACE(g.name);
        const std::size_t needed = g.value.size();
        // A number that is none of the expected sizes, so a call that leaves the length unset is
        // noticed.
        unsigned long length = 12345;
        EXPECT_EQ(g.call(mail, nullptr, length), kOk);
        EXPECT_EQ(length, needed) << "a null buffer asks for the length";

        // For "MIIBea" the capacities tried are 5, 6 and 7.
        GuardedBuffer small(needed - 1);
        length = needed - 1;
        EXPECT_EQ(g.call(mail, small.bytes(), length), kTooSmall);
        EXPECT_EQ(length, needed);
        EXPECT_TRUE(small.untouched());

        for (const std::size_t capacity : {needed, needed + 1}) {
            GuardedBuffer buffer(capacity);
            length = capacity;
            EXPECT_EQ(g.call(mail, buffer.bytes(), length), kOk);
            EXPECT_EQ(length, needed);
            EXPECT_EQ(buffer.content(needed), g.value);
            // The byte behind the value keeps its fill, also when there is room for it: these
            // getters add no terminating zero, so callers must go by the length.
            EXPECT_EQ(buffer.after(needed), GuardedBuffer::kFill);
            EXPECT_TRUE(buffer.guardsIntact());
        }
    }

    // The capacity is passed by value here, so a caller learns that its buffer is too small but
    // not which size it needs. A null buffer is therefore no question for the length, as it is
    // with the byte getters.
    struct TextGetter {
        const char* name;
        int (*call)(DeMail*, char*, unsigned long);
        std::string value;
    };
    const std::vector<TextGetter> textGetters = {
        {"GetDeMailDate", &DeMailVerifier::GetDeMailDate, "Mon, 1 Jan 2024 10:00:00 +0100"},
        {"GetDeMailHashAlgorithm", &DeMailVerifier::GetDeMailHashAlgorithm, "sha256"},
        {"GetDeMailVersion", &DeMailVerifier::GetDeMailVersion, "1.0"},
    };
    for (const auto& g : textGetters) {
        SCOPED_TRACE(g.name);
        const std::size_t needed = g.value.size();
        GuardedBuffer small(needed - 1);
        EXPECT_EQ(g.call(mail, small.chars(), needed - 1), kTooSmall);
        EXPECT_TRUE(small.untouched());
        EXPECT_EQ(g.call(mail, nullptr, 100), kTooSmall) << "a null buffer has no room";

        // "1.0" fits into 3 bytes without a terminating zero and into 4 with one. A caller that
        // uses the result as a C string has to offer one byte more than the text.
        GuardedBuffer exact(needed);
        EXPECT_EQ(g.call(mail, exact.chars(), needed), kOk);
        EXPECT_EQ(exact.content(needed), g.value);
        EXPECT_TRUE(exact.guardsIntact()) << "no terminating zero without room for it";

        GuardedBuffer roomy(needed + 1);
        EXPECT_EQ(g.call(mail, roomy.chars(), needed + 1), kOk);
        EXPECT_EQ(roomy.content(needed + 1), g.value + '\0');
        EXPECT_TRUE(roomy.guardsIntact());
    }
}

// A missing signature is no error: the result is SUCCESS and the length of 0 is the only sign of
// it, so a caller has to look at both.
TEST(Getters, AnUnsignedMessageHasNoSignatureAndTheBufferStaysUntouched)
{
    TempDir dir;
    writeText(dir / "unsigned.eml", kUnsignedMessage);
    Load loaded = load(dir / "unsigned.eml");
    ASSERT_EQ(loaded.result, kOk);
    for (auto* getter : {&DeMailVerifier::GetSignature, &DeMailVerifier::GetSignatureCert}) {
        GuardedBuffer buffer(64);
        unsigned long length = 64;
        EXPECT_EQ(getter(loaded.mail.get(), buffer.bytes(), length), kOk);
        EXPECT_EQ(length, 0u) << "the capacity would read as a signature of that many bytes";
        EXPECT_TRUE(buffer.untouched());
    }
}

TEST(Getters, EmptyValuesDamagedBase64AndNoMessage)
{
    TempDir dir;
    // The Base64 is folded over two header lines, "c2ln" and "bmF0dXJl", which decode to "sig" and
    // "nature". The texts to replace have to contain the CR LF and the blank of the fold.
    writeText(dir / "empty-b.eml", replaced(kSignedMessage, "b=c2ln\r\n bmF0dXJl;", "b=;"));
    writeText(dir / "no-cert.eml", replaced(kSignedMessage, "X-De-Mail-Signature-Certificate: TUlJQ\r\n mVh\r\n", ""));
    writeText(dir / "damaged.eml", replaced(kSignedMessage, "bh=Ym9keQ==", "bh=Ym9k.eQ=="));
    writeText(dir / "stray.eml", replaced(kSignedMessage, "b=c2ln\r\n bmF0dXJl", "b=c2ln!bmF0dXJl"));
    writeText(dir / "no-bh.eml", replaced(kSignedMessage, " bh=Ym9keQ==;", ""));

    unsigned long length = 99;
    Load emptyB = load(dir / "empty-b.eml");
    ASSERT_EQ(emptyB.result, kOk);
    // Unlike an unsigned message, one with an empty b= gives NOT_A_DEMAIL; the length is set to 0
    // in both cases.
    EXPECT_EQ(DeMailVerifier::GetSignature(emptyB.mail.get(), nullptr, length), kNotDeMail);
    EXPECT_EQ(length, 0u);

    Load noCert = load(dir / "no-cert.eml");
    ASSERT_EQ(noCert.result, kOk);
    length = 99;
    EXPECT_EQ(DeMailVerifier::GetSignatureCert(noCert.mail.get(), nullptr, length), kNotDeMail);

    // Decoding stops at a stray character: the value comes out shorter.
    Load damaged = load(dir / "damaged.eml");
    ASSERT_EQ(damaged.result, kOk);
    char hash[16] = {};
    length = sizeof hash;
    EXPECT_EQ(DeMailVerifier::GetBodyHash(damaged.mail.get(), hash, length), kOk);
    // "Ym9k" decodes to "bod", and the dot stops the decoding before "eQ==", which holds the "y".
    // The result is still SUCCESS, so the short value is the only trace of the damage.
    EXPECT_EQ(std::string(hash, length), "bod");
    Load stray = load(dir / "stray.eml");
    ASSERT_EQ(stray.result, kOk);
    unsigned char signature[16] = {};
    length = sizeof signature;
    EXPECT_EQ(DeMailVerifier::GetSignature(stray.mail.get(), signature, length), kOk);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(signature), length), "sig");

    Load noBh = load(dir / "no-bh.eml");
    ASSERT_EQ(noBh.result, kOk);
    length = sizeof hash;
    // A missing bh= gives SUCCESS with length 0, whereas the missing certificate above gives
    // NOT_A_DEMAIL.
    EXPECT_EQ(DeMailVerifier::GetBodyHash(noBh.mail.get(), hash, length), kOk);
    EXPECT_EQ(length, 0u);

    // One buffer, length and flag serve all the calls without a message. None of them may write,
    // so a single check of each at the end covers them all.
    GuardedBuffer buffer(8);
    length = 8;
    bool flag = true;
    EXPECT_EQ(DeMailVerifier::GetBodyHash(nullptr, buffer.chars(), length), kNotDeMail);
    EXPECT_EQ(DeMailVerifier::GetSignature(nullptr, buffer.bytes(), length), kNotDeMail);
    EXPECT_EQ(DeMailVerifier::GetSignatureCert(nullptr, buffer.bytes(), length), kNotDeMail);
    EXPECT_EQ(DeMailVerifier::GetDeMailDate(nullptr, buffer.chars(), 8), kNotDeMail);
    EXPECT_EQ(DeMailVerifier::GetDeMailHashAlgorithm(nullptr, buffer.chars(), 8), kNotDeMail);
    EXPECT_EQ(DeMailVerifier::GetDeMailVersion(nullptr, buffer.chars(), 8), kNotDeMail);
    EXPECT_EQ(DeMailVerifier::GetMustBeSigned(nullptr, &flag), kNotDeMail);
    EXPECT_EQ(length, 8u);
    EXPECT_TRUE(flag);
    EXPECT_TRUE(buffer.untouched());
}

TEST(Getters, VersionOtherThanOneIsCopiedAndReported)
{
    TempDir dir;
    // The capital A shows that the version is handed out in lower case.
    writeText(dir / "v2.eml", replaced(kSignedMessage, "Version: 1.0", "Version: 2.0A"));
    Load loaded = load(dir / "v2.eml");
    ASSERT_EQ(loaded.result, kOk);
    char text[8] = {};
    EXPECT_EQ(DeMailVerifier::GetDeMailVersion(loaded.mail.get(), text, sizeof text),
              DeMailVerifier::UNSUPPORTED_VERSION);
    EXPECT_STREQ(text, "2.0a");
    // Four characters do not fit into 3 bytes, so both conditions hold and the codes are joined:
    // 0x40000001 | 0x40000200 is 0x40000201. Comparing the result with one code alone would miss
    // this.
    EXPECT_EQ(DeMailVerifier::GetDeMailVersion(loaded.mail.get(), text, 3), DeMailVerifier::UNSUPPORTED_VERSION | kTooSmall);
}

TEST(Getters, MustBeSigned)
{
    struct Case {
        const char* name;
        std::string message;
        bool must;
    };
    // Either of the two inserted header lines is enough to make a signature required on a message
    // that has none.
    const std::vector<Case> cases = {
        {"signed", kSignedMessage, true},
        {"unsigned normal", kUnsignedMessage, false},
        {"unsigned confirmation",
         replaced(kUnsignedMessage, "Date:", "X-De-Mail-Message-Type: confirmation of receipt\r\nDate:"), true},
        {"unsigned authoritative", replaced(kUnsignedMessage, "Date:", "X-De-Mail-Authoritative: yes\r\nDate:"), true},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeText(dir / "m.eml", c.message);
        Load loaded = load(dir / "m.eml");
        ASSERT_EQ(loaded.result, kOk);
        // Starts as the opposite of the expected value, so a call that never writes the flag fails
        // the test.
        bool flag = !c.must;
        EXPECT_EQ(DeMailVerifier::GetMustBeSigned(loaded.mail.get(), &flag), kOk);
        EXPECT_EQ(flag, c.must);
        EXPECT_EQ(DeMailVerifier::GetMustBeSigned(loaded.mail.get(), nullptr), kOk);
    }
}

} // namespace
