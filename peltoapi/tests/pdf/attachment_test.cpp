// Attachments written straight to the output: the embedded bytes, their
// /Length and /Size, the same bytes as the update made in memory, and a file
// that changes before it is copied.

#include "PdfTestKit.h"

#include "pdf/Attachment.h"
#include "pdf/IncrementalUpdate.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfError.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>

namespace {

using namespace pdftest;
using namespace peltoapi::pdf;

// Attaches files to two kinds of base PDF and judges the result by bytes, by qpdf and by reading
// it back. One test writes the same update once straight to disk and once through memory and
// expects identical files. The other alters the source file between addAttachment and write and
// expects a refusal that leaves the folder untouched. The fixture gives each test a fresh folder
// with both bases, and the helpers supply repeatable data, an old time stamp and a folder listing.
std::vector<fs::path> filesIn(const fs::path& dir)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir)) files.push_back(entry.path().filename());
    // Directory iteration has no defined order, so the names are sorted before they are compared
    // with a fixed list.
    std::sort(files.begin(), files.end());
    return files;
}

// Bytes that repeat no block, so that a chunk copied twice or left out shows.
std::string patterned(std::size_t size)
{
    std::string data(size, '\0');
    // The state must not start at zero, since shifts and xors would then yield zeros for ever. A
    // fixed start makes the data the same on each run.
    std::uint32_t state = 2463534242u;
    for (char& c : data) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        c = static_cast<char>(state & 0xFF);
    }
    return data;
}

// Gives `file` a modification time an hour back, so that any later write
// moves it even within the clock's granularity.
void ageFile(const fs::path& file)
{
    // The access time is left alone; only the second entry, the modification time, is set.
    struct timespec times[2] = {{0, UTIME_OMIT}, {0, 0}};
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    times[1].tv_sec = st.st_mtim.tv_sec - 3600;
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// Provides one base with a cross-reference table and one that qpdf rewrote with object streams,
// because an update has to continue either form.
class AttachmentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeFile(dir / "table.pdf", plainPdf(1));
        ASSERT_EQ(run("qpdf --object-streams=generate " + quote(dir / "table.pdf") + " " + quote(dir / "streams.pdf"))
                      .status,
                  0);
    }

    TempDir dir;
};

TEST_F(AttachmentTest, StreamedFileComesBackWithItsSizeAndTheBytesOfTheUpdateMadeInMemory)
{
    const struct {
        const char* name;
        std::size_t size;
    } files[] = {
        {"leer.txt", 0},
        {"klein.bin", 1000},
        // Several chunks of the copy and a part of one.
        {"gross.bin", 3 * 1024 * 1024 + 12345},
    };
    for (const char* base : {"table", "streams"}) {
        for (const auto& f : files) {
            SCOPED_TRACE(std::string(base) + " + " + f.name);
            const std::string data = patterned(f.size);
            writeFile(dir / f.name, data);
            const fs::path in = dir / (std::string(base) + ".pdf");
            const fs::path streamed = dir / "streamed.pdf";
            const fs::path inMemory = dir / "in-memory.pdf";
            {
                // Both outputs come from one update object, so a difference can only stem from the
                // way of writing. The block closes the document before the results are read.
                auto document = PdfDocument::open(in);
                IncrementalUpdate update(*document);
                EXPECT_EQ(addAttachment(update, dir / f.name), f.name);
                update.write(streamed);
                IncrementalUpdate::write(*document, update.serialize(), inMemory);
            }
            const std::string out = readFile(streamed);
            // Compared inside EXPECT_TRUE so that a failure does not print megabytes of binary
            // data.
            EXPECT_TRUE(out == readFile(inMemory)) << "the streamed update differs from the one made in memory";
            const std::string original = readFile(in);
            // An incremental update only appends, so the input must be an exact prefix of the
            // output.
            EXPECT_EQ(out.compare(0, original.size(), original), 0) << "the original bytes changed";

            const CommandResult check = run("qpdf --check " + quote(streamed));
            EXPECT_EQ(check.status, 0) << check.output;
            // The shell reports the status of the last program in the pipe, so this status is the
            // verdict of cmp.
            const CommandResult shown = run("qpdf --show-attachment=" + std::string(f.name) + " " + quote(streamed) +
                                            " | cmp -s - " + quote(dir / f.name));
            EXPECT_EQ(shown.status, 0) << shown.output;

            auto reread = PdfDocument::open(streamed);
            QPDF& q = reread->qpdf();
            QPDFNameTreeObjectHelper tree(q.getRoot().getKey("/Names").getKey("/EmbeddedFiles"), q);
            QPDFObjectHandle spec;
            ASSERT_TRUE(tree.findObject(f.name, spec));
            QPDFObjectHandle stream = spec.getKey("/EF").getKey("/F");
            ASSERT_TRUE(stream.isStream());
            const auto size = static_cast<long long>(f.size);
            // /Length equal to the file's size shows that the bytes are stored without
            // compression.
            EXPECT_EQ(stream.getDict().getKey("/Length").getIntValue(), size);
            EXPECT_EQ(stream.getDict().getKey("/Params").getKey("/Size").getIntValue(), size);
            std::shared_ptr<Buffer> embedded = stream.getStreamData();
            EXPECT_TRUE(std::string(reinterpret_cast<const char*>(embedded->getBuffer()), embedded->getSize()) == data)
                << "the embedded bytes differ";
        }
    }
}

TEST_F(AttachmentTest, FileChangedBeforeItIsCopiedLeavesTheTargetAsItWas)
{
    // The odd size leaves a remainder after the whole mebibytes. The lambdas below capture this
    // string by reference and build their variants from it.
    const std::string data = patterned(2 * 1024 * 1024 + 7);
    const struct {
        const char* name;
        std::function<void(const fs::path&)> change;
    } cases[] = {
        {"grown", [&](const fs::path& f) { writeFile(f, data + "mehr"); }},
        {"shrunk", [&](const fs::path& f) { fs::resize_file(f, data.size() / 2); }},
        {"emptied", [&](const fs::path& f) { fs::resize_file(f, 0); }},
        {"rewritten in place", [&](const fs::path& f) {
             std::string other = data;
             // One flipped bit keeps the size, so comparing sizes cannot reveal this change. The
             // modification time can, which is why the file is aged first.
             other[other.size() / 2] ^= 1;
             writeFile(f, other);
         }},
    };
    for (const char* base : {"table", "streams"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(base) + ": " + c.name);
            const fs::path target = dir / "target.pdf";
            // The target of the previous round is still there and has to be replaced.
            fs::copy_file(dir / (std::string(base) + ".pdf"), target, fs::copy_options::overwrite_existing);
            const std::string before = readFile(target);
            const fs::path file = dir / "anlage.bin";
            writeFile(file, data);
            ageFile(file);
            auto document = PdfDocument::open(target);
            IncrementalUpdate update(*document);
            addAttachment(update, file);
            // The change must fall between addAttachment, which has already seen the file, and
            // write, which copies it.
            c.change(file);
            try {
                // The target is also the document the update was opened from, so a half-finished
                // write would damage the input itself.
                update.write(target);
                ADD_FAILURE() << "the changed file was attached";
            } catch (const PdfError& e) {
                EXPECT_EQ(e.kind(), PdfErrorKind::InputOpen) << e.what();
            }
            EXPECT_TRUE(readFile(target) == before) << "the target changed";
            // An exact listing also catches a temporary file left behind by the refused write.
            EXPECT_EQ(filesIn(dir.path()),
                      (std::vector<fs::path>{"anlage.bin", "streams.pdf", "table.pdf", "target.pdf"}));
        }
    }
}

} // namespace
