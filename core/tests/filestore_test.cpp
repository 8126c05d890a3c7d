// The file-system scanner: its folder search and metafile reader on their
// own, and the engine in a session that only copies (no certificate
// needed), driven by the core on a manual clock: batches, folder blocks,
// held files, metafiles, review and the folder checks of its start.

#include "core_host.h"

#include "engines/TemporaryNames.h"
#include "engines/filestore/FileSearch.h"
#include "engines/filestore/FilestoreEngine.h"
#include "engines/filestore/MetaFile.h"

#include "core/MessageText.h"

#include "zorvalis/config/entities/CDocTypeDscr.h"
#include "zorvalis/config/entities/EngineDescriptors.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace zv::test {
namespace {

using namespace Zorvalis::Configuration;
namespace fs = std::filesystem;

// Creates the missing parent folders first, so a test can name a file deep in a tree without
// building the tree.
void Touch(const fs::path& file, const std::string& text = "content\n")
{
    fs::create_directories(file.parent_path());
    writeText(file, text);
}

// Makes the paths relative to `base`, so expectations do not contain the name of the temporary
// folder; `base` itself becomes ".". The order is kept, because the tests compare it too.
std::vector<std::string> Names(const std::vector<std::string>& paths, const fs::path& base)
{
    std::vector<std::string> names;
    for (const auto& p : paths) names.push_back(fs::path(p).lexically_relative(base).string());
    return names;
}

// --- folder search ------------------------------------------------------------

TEST(FileSearch, TakesRegularFilesByNameUpToOneMoreThanTheLimit)
{
    TempDir dir;
    const fs::path in = dir.path() / "in";
    for (const char* name : {"c.pdf", "a.pdf", ".hidden", "b.pdf", "B.pdf"}) Touch(in / name);
    fs::create_directories(in / "sub");
    // The target lies outside the searched folder, so it could only appear in a listing if the
    // link were followed.
    Touch(dir.path() / "outside.pdf");
    fs::create_symlink(dir.path() / "outside.pdf", in / "link.pdf");
    // A pipe with the name of a document: what counts is the kind of the entry, not its extension.
    ASSERT_EQ(::mkfifo((in / "pipe.pdf").c_str(), 0600), 0);

    // The order is by byte value, so "." comes before "B" and "B" before "a". A limit of 2 gives
    // three files, and 0 as well as a negative limit still gives one, so a search never comes back
    // empty while there is a regular file.
    const struct {
        int limit;
        std::vector<std::string> files;
    } cases[] = {
        {0, {".hidden"}},
        {-3, {".hidden"}},
        {2, {".hidden", "B.pdf", "a.pdf"}},
        {500, {".hidden", "B.pdf", "a.pdf", "b.pdf", "c.pdf"}},
    };
    for (const auto& c : cases) {
        const auto listing = FileSearch::GetFiles(in.string(), c.limit);
        EXPECT_EQ(Names(listing.files, in), c.files) << "limit " << c.limit;
        // Entries that are neither regular files nor folders are listed apart, whatever the limit
        // is. The folder "sub" appears in neither list.
        EXPECT_EQ(Names(listing.others, in), (std::vector<std::string>{"link.pdf", "pipe.pdf"})) << c.limit;
    }
    // A folder that does not exist gives an empty listing and no error.
    EXPECT_TRUE(FileSearch::GetFiles((dir.path() / "missing").string(), 5).files.empty());
}

TEST(FileSearch, FoldersDepthFirstByNameNeverThroughALink)
{
    TempDir dir;
    const fs::path in = dir.path() / "in";
    // Created out of name order, so the sorted result cannot simply come from the order of
    // creation.
    for (const char* sub : {"B", "A/X", "A/W/deep", "C"}) fs::create_directories(in / sub);
    fs::create_directories(dir.path() / "elsewhere/inner");
    fs::create_directory_symlink(dir.path() / "elsewhere", in / "L");
    // A link back up the tree would make the search endless.
    fs::create_directory_symlink(in, in / "A/up");

    // The start folder comes first, as ".", then each folder before its own subfolders and
    // neighbours by name. Neither the link "L" nor "A/up" is listed, let alone entered.
    EXPECT_EQ(Names(FileSearch::GetSubdirs(in.string(), true), in),
              (std::vector<std::string>{".", "A", "A/W", "A/W/deep", "A/X", "B", "C"}));
    // Without recursion the result is the start folder alone, so a caller can loop over the result
    // in both cases.
    EXPECT_EQ(Names(FileSearch::GetSubdirs(in.string(), false), in), (std::vector<std::string>{"."}));
}

// --- metafiles -------------------------------------------------------------------

TEST(MetaFile, LinesSetTheFieldsTheyHaveTokensFor)
{
    // A line counts only if it contains "|" and does not begin with ";". It sets the fields its
    // tokens reach and leaves the others alone: after "one|two|three" the line "four|" sets the
    // first to "four" and the second to empty, and "three" stays. Blanks are cut at the ends of
    // the line but not around the separator, so "  x | y  " gives "x " and " y". A sixth token is
    // ignored.
    const struct {
        const char* text;
        std::vector<std::string> fields;
    } cases[] = {
        {"Contract|Berlin\n", {"Contract", "Berlin", "", "", ""}},
        {";parameters for offer.pdf\nContract|Berlin\nApproval|\n", {"Approval", "", "", "", ""}},
        {"Approval\n", {"configured reason", "configured place", "", "", ""}},
        {";Contract|Berlin\n", {"configured reason", "configured place", "", "", ""}},
        {"|Berlin\n", {"", "Berlin", "", "", ""}},
        {"a|b|c|d|e|f\n", {"a", "b", "c", "d", "e"}},
        {"  x | y  \r\n", {"x ", " y", "", "", ""}},
        {"one|two|three\nfour|\n", {"four", "", "three", "", ""}},
        {"", {"configured reason", "configured place", "", "", ""}},
    };
    // The configured reason and location are the starting values a metafile may replace; the other
    // three fields start empty.
    CConfiguration configuration(static_cast<ApplicationContext*>(nullptr));
    configuration.GetPDFSignatureAttributes()->SetReason("configured reason");
    configuration.GetPDFSignatureAttributes()->SetLocation("configured place");
    for (const auto& c : cases) {
        // Needs a new object for each case, since Parse changes only fields that have a token and
        // values of the case before would remain.
        CSVMetaFile meta;
        ASSERT_TRUE(meta.Initialize(&configuration));
        meta.Parse(c.text);
        EXPECT_EQ((std::vector<std::string>{meta.GetReason(), meta.GetLocation(), meta.GetField3(), meta.GetField4(),
                                            meta.GetField5()}),
                  c.fields)
            << c.text;
    }
    CSVMetaFile meta;
    EXPECT_FALSE(meta.Initialize(nullptr));
}

TEST(MetaFile, ReadsOnlyARegularFile)
{
    TempDir dir;
    CConfiguration configuration(static_cast<ApplicationContext*>(nullptr));
    Touch(dir.path() / "offer.pdf.task", "Contract|Berlin\n");
    // The link leads to a metafile that can be read, so it is refused for being a link and not for
    // its target.
    fs::create_symlink(dir.path() / "offer.pdf.task", dir.path() / "link.task");
    CSVMetaFile meta;
    meta.Initialize(&configuration);
    EXPECT_FALSE(meta.Read((dir.path() / "link.task").string()));
    EXPECT_FALSE(meta.Read((dir.path() / "missing.task").string()));
    // The two refused reads before this one do not keep the object from reading a proper file.
    EXPECT_TRUE(meta.Read((dir.path() / "offer.pdf.task").string()));
    EXPECT_EQ(meta.GetReason(), "Contract");
    EXPECT_EQ(meta.GetLocation(), "Berlin");
}

// --- the engine in a copy-only session ---------------------------------------------

// A core whose engine is the scanner, over dir/in, out, error and backup,
// copying every kind of document (a session without certificate).
struct Scanner {
    // The order matters. `settings` runs while the configuration is built, when the four folders
    // do not exist yet; `prepare` runs once they do and before the application starts, so files
    // put there are present from the first pass. No session runs after construction: each test
    // calls Start itself.
    explicit Scanner(const std::function<void(CFilestoreProperties&)>& settings = {},
                     const std::function<void(const fs::path&)>& prepare = {})
    {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        // The time zone is fixed before the core is built, so times in message texts are the same
        // on every machine.
        host = std::make_unique<CoreHost>([&](CConfiguration& c) {
            TimestampOnly(c);
            c.GetSignatureMode()->SetPDFMode(kSignatureCopy);
            c.GetSignatureMode()->SetImageMode(kSignatureCopy);
            c.GetSignatureMode()->SetXMLMode(kSignatureCopy);
            c.GetSignatureMode()->SetBinaryMode(kSignatureCopy);
            c.SetOperationMode(0);
            auto* f = c.GetFilestoreProperties();
            f->SetInputdir((root() / "in").string());
            f->SetOutputdir((root() / "out").string());
            f->SetErrordir((root() / "error").string());
            f->SetBackupdir((root() / "backup").string());
            f->SetRecursiveSearch(true);
            f->SetPriority(1);
            // Runs after the defaults above, so a test can override any of them.
            if (settings) settings(*f);
        });
        for (const char* d : {"in", "out", "error", "backup"}) fs::create_directories(root() / d);
        if (prepare) prepare(root());
        // Answers only mode 0, the operation mode set above; for another mode the core gets no
        // engine.
        CoreTestAccess::SetEngineFactory(*host->core, [](int mode) -> std::unique_ptr<ISignatureEngine> {
            return mode == 0 ? std::make_unique<FilestoreEngine>() : nullptr;
        });
        // ASSERT cannot be used in a constructor, because it returns from the function with a
        // value expression; a failed start is recorded and the test goes on.
        EXPECT_TRUE(host->core->StartApp());
    }
    ~Scanner()
    {
        // Stops the core before the members are destroyed, as a running worker still uses the
        // folders and the clock.
        if (host) host->core->Stop();
    }
    fs::path root() const { return folders.path(); }
    fs::path in() const { return root() / "in"; }
    fs::path out() const { return root() / "out"; }

    // Messages raised with id `id` so far (texts with their arguments).
    int Count(unsigned id) const { return static_cast<int>(EventsOf(id).size()); }
    // Whether `message` is the text of message `id` with some arguments.
    static bool IsMessage(const std::string& message, unsigned id) { return IsMessageText(message, id); }
    // Blocks (in real time) until `done` holds, at most 60 s.
    static bool Until(const std::function<bool()>& done)
    {
        // 3000 tries with a pause of 20 ms make the 60 s. The condition is asked once more after
        // the last pause, so a change during that pause is not missed.
        for (int i = 0; i < 3000; ++i) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return done();
    }
    // Lets the worker run its next pass once the current one has ended
    // (it waits on the clock then): moves the clock past its interval.
    void NextPass()
    {
        // Waits until the worker sleeps on the clock. If the clock moved earlier, the worker would
        // take its deadline from the later time and sleep on.
        host->clock.AwaitWaiters(1);
        host->clock.Advance(std::chrono::seconds(1));
    }
    // Every message `id` raised, with its file.
    std::vector<RecordedEvent> EventsOf(unsigned id) const
    {
        std::vector<RecordedEvent> found;
        for (const auto& e : host->events->Events()) {
            if (IsMessage(e.message, id)) found.push_back(e);
        }
        return found;
    }

    // Declared before `host` and therefore destroyed after it, so the folders are still there
    // while the core is taken down.
    TempDir folders;
    std::unique_ptr<CoreHost> host;
};

// The files below `dir`, but the lock file of the station that holds it.
std::vector<std::string> Files(const fs::path& dir)
{
    std::vector<std::string> files;
    // A missing folder counts as empty; the iterator below would throw on it.
    if (!fs::exists(dir)) return files;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (e.is_regular_file() && e.path().filename() != ".zv-owner") {
            files.push_back(e.path().lexically_relative(dir).string());
        }
    }
    // Directory iteration has no fixed order, so the names are sorted to be compared with a list.
    std::sort(files.begin(), files.end());
    return files;
}

TEST(FilestoreEngine, BatchesTakeOneMoreThanTheBatchSizePerFolderAndPass)
{
    Scanner scanner([](CFilestoreProperties& f) { f.SetBatchsize(500); }, [](const fs::path& root) {
        // The numbers run from 10000 to 11199 and have the same length, so the order of the names
        // is the order of the numbers.
        for (int n = 0; n < 1200; ++n) Touch(root / "in" / ("f" + std::to_string(10000 + n) + ".bin"));
    });
    ASSERT_EQ(scanner.host->core->Start(), 0);
    for (int pass = 1; pass <= 3; ++pass) {
        // Message 10128 comes once per pass and serves as the pass counter in these tests.
        ASSERT_TRUE(Scanner::Until([&] { return scanner.Count(10128) == pass; })) << "pass " << pass;
        // After the third pass the clock stays still, so no fourth pass can add messages while the
        // results are checked.
        if (pass < 3) scanner.NextPass();
    }
    std::vector<std::string> announced;
    for (const auto& e : scanner.EventsOf(10340)) announced.push_back(e.message);
    // A batch size of 500 takes 501 files per pass, so 1200 files need three passes: 501 + 501 +
    // 198.
    ASSERT_EQ(announced.size(), 3u);
    EXPECT_NE(announced[0].find("501 "), std::string::npos) << announced[0];
    EXPECT_NE(announced[1].find("501 "), std::string::npos) << announced[1];
    EXPECT_NE(announced[2].find("198 "), std::string::npos) << announced[2];
    EXPECT_EQ(Files(scanner.out()).size(), 1200u);
    EXPECT_TRUE(Files(scanner.in()).empty());
    // The files go in name order: the first batch ends with the 501st name.
    EXPECT_TRUE(fs::exists(scanner.out() / "f10500.bin"));
}

TEST(FilestoreEngine, BatchSizeZeroTakesOneFilePerPass)
{
    // Zero does not switch the batches off: one more than 0 is one file per pass.
    Scanner scanner([](CFilestoreProperties& f) { f.SetBatchsize(0); }, [](const fs::path& root) {
        for (const char* name : {"a.bin", "b.bin", "c.bin"}) Touch(root / "in" / name);
    });
    ASSERT_EQ(scanner.host->core->Start(), 0);
    for (int pass = 1; pass <= 3; ++pass) {
        ASSERT_TRUE(Scanner::Until([&] { return scanner.Count(10128) == pass; }));
        // After pass n there are 3 - n files left, so the files go one by one and none is skipped.
        EXPECT_EQ(Files(scanner.in()).size(), static_cast<std::size_t>(3 - pass));
        if (pass < 3) scanner.NextPass();
    }
    for (const auto& e : scanner.EventsOf(10340)) EXPECT_NE(e.message.find(" 1 "), std::string::npos) << e.message;
}

TEST(FilestoreEngine, UploadAndDownloadMarkersBlockTheirTrees)
{
    Scanner scanner({}, [](const fs::path& root) {
        for (const char* sub : {"in/A/X", "in/B", "in/C", "out/C"}) fs::create_directories(root / sub);
    });
    ASSERT_EQ(scanner.host->core->Start(), 0);
    auto* engine = dynamic_cast<FilestoreEngine*>(CoreTestAccess::Engine(*scanner.host->core));
    ASSERT_NE(engine, nullptr);
    // The session has to be started so that the engine knows its folders, and paused so that the
    // worker does not report blocks between the calls made here.
    ASSERT_EQ(scanner.host->core->Pause(), 0);
    // The worker's block checks are its own: this test makes them once the
    // worker waits, paused.
    scanner.host->clock.AwaitWaiters(1);
    const fs::path in = scanner.in();
    const fs::path out = scanner.out();
    const auto blocked = [&](const fs::path& folder) { return engine->CheckBlockStatus(folder.string()); };

    Touch(in / "A/.upload");
    Touch(out / "C/.download");
    fs::create_directories(out / "B");
    // In the output folder the name that counts is the one spelled here: it blocks "in/B", while
    // ".download" in "out/C" leaves "in/C" free. The marker is looked for in the output folder
    // that mirrors the input folder.
    Touch(out / "B/.downlad");
    const struct {
        fs::path folder;
        bool blocked;
    } cases[] = {
        {in, false}, {in / "A", true}, {in / "A/X", true}, {in / "B", true}, {in / "C", false},
    };
    // A marker acts on its folder and on those below it: ".upload" in "in/A" blocks "in/A/X" too,
    // but neither "in" above it nor its neighbours.
    for (const auto& c : cases) EXPECT_EQ(blocked(c.folder), c.blocked) << c.folder;
    // A block is reported when it begins, once, and when it ends, with the
    // time it began.
    EXPECT_TRUE(blocked(in / "A"));
    // One message each for "in/A", "in/A/X" and "in/B"; asking for "in/A" a second time adds none.
    EXPECT_EQ(scanner.EventsOf(10169).size(), 3u);
    // Puts the end of the block 65 s after its beginning, so the time in the release message can
    // be told to be that of the beginning.
    scanner.host->clock.Advance(std::chrono::seconds(65));
    fs::remove(in / "A/.upload");
    EXPECT_FALSE(blocked(in / "A"));
    const auto released = scanner.EventsOf(10170);
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].message, Zorvalis::MsgText(10170, {(in / "A").string(), std::string("14.11.23 22:13:20")}));
    EXPECT_EQ(released[0].file, (in / "A").string());
    // The folder is free and the release was already reported, so asking again must not raise the
    // message a second time.
    EXPECT_FALSE(blocked(in / "A"));
    EXPECT_EQ(scanner.EventsOf(10170).size(), 1u);
    // An upload marker in the input folder blocks everything.
    Touch(in / ".upload");
    for (const auto& c : cases) EXPECT_TRUE(blocked(c.folder)) << c.folder;
}

TEST(FilestoreEngine, HeldFileIsReportedOnceAndTakenWhenFree)
{
    Scanner scanner({}, [](const fs::path& root) { Touch(root / "in/held.bin"); });
    // An open descriptor for writing is enough for the engine to see the file as held. Opening
    // with O_APPEND leaves the content as it is.
    const int fd = ::open((scanner.in() / "held.bin").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(scanner.host->core->Start(), 0);
    ASSERT_TRUE(Scanner::Until([&] { return scanner.Count(10128) == 1; }));
    // A second pass over the file while it is still held; the count of 10166 below must stay at
    // one.
    scanner.NextPass();
    ASSERT_TRUE(Scanner::Until([&] { return scanner.Count(10128) == 2; }));
    EXPECT_EQ(scanner.EventsOf(10166).size(), 1u);
    EXPECT_TRUE(fs::exists(scanner.in() / "held.bin"));
    ::close(fd);
    scanner.NextPass();
    ASSERT_TRUE(Scanner::Until([&] { return fs::exists(scanner.out() / "held.bin"); }));
    // The result can be visible before the original is gone, so the two are awaited one after the
    // other.
    ASSERT_TRUE(Scanner::Until([&] { return !fs::exists(scanner.in() / "held.bin"); }));
    EXPECT_EQ(scanner.EventsOf(10166).size(), 1u);
}

// A scanner on a file system where no writer can be seen (no leases).
class BlindScanner final : public FilestoreEngine {
protected:
    // Answering false makes the engine judge a file by whether it changed between passes instead
    // of by its open writers.
    bool WritersVisible(const OpenedDocument&) override { return false; }
};

TEST(FilestoreEngine, WithoutVisibleWritersAFileIsTakenOnceItStayedTheSameForTwoPasses)
{
    Scanner scanner([](CFilestoreProperties& f) { f.SetRecursiveSearch(false); },
                    [](const fs::path& root) { Touch(root / "in/growing.bin", "part one\n"); });
    // Replaces the factory set by Scanner. It has to happen before Start, so that the session runs
    // with this engine.
    CoreTestAccess::SetEngineFactory(*scanner.host->core, [](int) { return std::make_unique<BlindScanner>(); });
    ASSERT_EQ(scanner.host->core->Start(), 0);
    ASSERT_TRUE(Scanner::Until([&] { return scanner.Count(10128) == 1; }));
    // Seen once: not yet taken, and not reported as held.
    EXPECT_TRUE(fs::exists(scanner.in() / "growing.bin"));
    {
        // Changes the file between the passes: the first sees "part one", the second a longer
        // file, and only the third sees the same as the one before it. The inner block closes the
        // stream, so the text is on disk before the next pass.
        std::ofstream more(scanner.in() / "growing.bin", std::ios::app);
        more << "part two\n";
    }
    scanner.NextPass();
    ASSERT_TRUE(Scanner::Until([&] { return scanner.Count(10128) == 2; }));
    EXPECT_TRUE(fs::exists(scanner.in() / "growing.bin")) << "taken while it still grew";
    scanner.NextPass();
    ASSERT_TRUE(Scanner::Until([&] { return fs::exists(scanner.out() / "growing.bin"); }));
    EXPECT_EQ(readText(scanner.out() / "growing.bin"), "part one\npart two\n");
    // Waiting for a file to settle is no hold, so the message for held files must not appear at
    // all.
    EXPECT_TRUE(scanner.EventsOf(10166).empty());
}

TEST(FilestoreEngine, MetafilesTravelWithTheirDocumentWhateverTheCaseOfTheirExtension)
{
    Scanner scanner([](CFilestoreProperties& f) { f.SetUseMetafile(true); }, [](const fs::path& root) {
        Touch(root / "in/sales/offer.pdf");
        // Written in capitals, while the configured extension is the default "task"; the metafile
        // must be found all the same.
        Touch(root / "in/sales/offer.pdf.TASK", "Contract|Berlin\n");
        Touch(root / "in/sales/orphan.pdf.task", "Nobody|Home\n");
        Touch(root / "in/hr/memo.pdf");
        Touch(root / "in/hr/.params", "Memo|Bonn\n");
    });
    ASSERT_EQ(scanner.host->core->Start(), 0);
    ASSERT_TRUE(Scanner::Until([&] { return fs::exists(scanner.out() / "hr/memo.pdf"); }));
    // The metafile goes to the top of the output folder and gets the extension as configured:
    // "in/sales/offer.pdf.TASK" becomes "out/offer.pdf.task", while the document keeps its "sales"
    // folder.
    ASSERT_TRUE(Scanner::Until([&] { return fs::exists(scanner.out() / "offer.pdf.task"); }));
    // The pass is over once the worker waits for the next.
    scanner.host->clock.AwaitWaiters(1);
    EXPECT_EQ(readText(scanner.out() / "offer.pdf.task"), "Contract|Berlin\n");
    EXPECT_TRUE(fs::exists(scanner.out() / "sales/offer.pdf"));
    // A metafile whose document never comes, and a folder's parameters,
    // stay.
    EXPECT_EQ(Files(scanner.in()), (std::vector<std::string>{"hr/.params", "sales/orphan.pdf.task"}));
    EXPECT_EQ(scanner.EventsOf(10373).size(), 1u);
    EXPECT_EQ(scanner.EventsOf(10373)[0].file, (scanner.in() / "hr/.params").string());
    EXPECT_EQ(scanner.EventsOf(10231).size(), 2u);
}

TEST(FilestoreEngine, AMetafileThatCannotBeReadLeavesItsDocumentForALaterPass)
{
    Scanner scanner([](CFilestoreProperties& f) { f.SetUseMetafile(true); }, [](const fs::path& root) {
        Touch(root / "in/offer.pdf");
        // With 70000 characters this metafile cannot be read. Its document must then wait, as it
        // would otherwise go out without the values meant for it.
        Touch(root / "in/offer.pdf.task", std::string(70000, 'x'));
        Touch(root / "in/other.pdf");
    });
    ASSERT_EQ(scanner.host->core->Start(), 0);
    ASSERT_TRUE(Scanner::Until([&] { return scanner.Count(10128) == 1; }));
    // One unreadable metafile holds back its own document only; the rest of the folder is handled
    // in the same pass.
    EXPECT_TRUE(fs::exists(scanner.out() / "other.pdf"));
    EXPECT_EQ(Files(scanner.in()), (std::vector<std::string>{"offer.pdf", "offer.pdf.task"}));
    // Nothing is moved to the error folder: the document counts as not ready, not as failed.
    EXPECT_TRUE(Files(scanner.root() / "error").empty());
    // With a short metafile in place the next pass takes the document, with no restart of the
    // session.
    Touch(scanner.in() / "offer.pdf.task", "Contract|Berlin\n");
    scanner.NextPass();
    ASSERT_TRUE(Scanner::Until([&] { return fs::exists(scanner.out() / "offer.pdf.task"); }));
    EXPECT_TRUE(fs::exists(scanner.out() / "offer.pdf"));
}

TEST(FilestoreEngine, RefusedReviewEndsTheSessionAndLeavesTheDocument)
{
    Scanner scanner(
        [](CFilestoreProperties& f) {
            f.SetReviewEnabled(true);
            // With 100 every document is put up for review, so the sequence of questions does not
            // depend on chance.
            f.SetProbability(100);
            f.SetOpenDocuments(true);
            auto type = std::make_unique<CDocTypeDscr>();
            type->SetExtension("txt");
            type->SetOpenMode(kDocTypeDisabled);
            f.AddDoctype(std::move(type));
            auto pdf = std::make_unique<CDocTypeDscr>();
            pdf->SetExtension("pdf");
            pdf->SetOpenMode(kDocTypeOpen);
            f.AddDoctype(std::move(pdf));
        },
        [](const fs::path& root) {
            for (const char* name : {"a.pdf", "b.EXE", "c.txt", "d.xml"}) Touch(root / "in" / name);
        });
    // One answer for each file in name order: a.pdf, b.EXE and c.txt are confirmed, d.xml is
    // refused.
    for (const char* answer : {"yes", "yes", "yes", "no"}) scanner.host->view->AddAnswer("review", answer);
    ASSERT_EQ(scanner.host->core->Start(), 0);
    // The refusal ends the session by itself; the test does not call Stop before this.
    ASSERT_TRUE(Scanner::Until([&] { return scanner.host->core->GetStatus() == kCoreStopped; }));
    std::vector<std::string> asked;
    for (const auto& call : scanner.host->view->Calls()) {
        // The three flags at the end of the call text are kept, one digit each. For a.pdf "110"
        // means it may be opened and its type asks for that; d.xml has no configured type and
        // gives "100".
        if (call.rfind("ReviewDocument /", 0) == 0) asked.push_back(call.substr(call.size() - 3));
    }
    // May open, open by type, internal viewer: a viewable type opens, a
    // program never, a type the settings disable never.
    EXPECT_EQ(asked, (std::vector<std::string>{"110", "000", "000", "100"}));
    EXPECT_EQ(scanner.EventsOf(10117).size(), 1u);
    EXPECT_EQ(scanner.EventsOf(10117)[0].file, (scanner.in() / "d.xml").string());
    // The three confirmed documents have left the input folder, and the refused one stays where it
    // was.
    EXPECT_EQ(Files(scanner.in()), (std::vector<std::string>{"d.xml"}));
}

TEST(FilestoreEngine, ReducedPresentationEndsTheSessionAfterABatchWithoutReview)
{
    Scanner scanner(
        [](CFilestoreProperties& f) {
            f.SetReviewEnabled(true);
            f.SetProbability(100);
        },
        [](const fs::path& root) {
            Touch(root / "in/a.bin");
            Touch(root / "in/b.bin");
        });
    // The mode is shared by the whole process. The destructor puts it back to 1 even when an
    // ASSERT leaves the test early, so tests that run later are not affected.
    struct Restore {
        ~Restore() { CSetup::APPLICATION_MODE = 1; }
    } restore;
    CSetup::APPLICATION_MODE = 2;
    ASSERT_EQ(scanner.host->core->Start(), 0);
    // The session ends without a call of Stop once the batch is done.
    ASSERT_TRUE(Scanner::Until([&] { return scanner.host->core->GetStatus() == kCoreStopped; }));
    EXPECT_EQ(scanner.EventsOf(10077).size(), 1u);
    EXPECT_EQ(Files(scanner.out()), (std::vector<std::string>{"a.bin", "b.bin"}));
    // No document was shown, although review is enabled with a probability of 100: the reduced
    // mode wins over both settings.
    for (const auto& call : scanner.host->view->Calls()) EXPECT_EQ(call.rfind("ReviewDocument", 0), std::string::npos);
}

TEST(FilestoreEngine, StartIsRefusedWhenResultFoldersNestWithTheInput)
{
    const struct {
        const char* name;
        // Gets the root as an argument, because the temporary folder exists only once the Scanner
        // of the case has been built.
        std::function<void(CFilestoreProperties&, const fs::path&)> set;
        const char* named;
    } cases[] = {
        {"output inside input", [](CFilestoreProperties& f, const fs::path& r) { f.SetOutputdir((r / "in/out").string()); },
         "in/out"},
        {"error is input", [](CFilestoreProperties& f, const fs::path& r) { f.SetErrordir((r / "in/").string()); },
         "in"},
        {"input inside output", [](CFilestoreProperties& f, const fs::path& r) { f.SetOutputdir(r.string()); }, "."},
        {"backup inside input", [](CFilestoreProperties& f, const fs::path& r) {
             // Backups are off by default, so this case switches them on before it nests their
             // folder.
             f.SetBackupDocuments(true);
             f.SetBackupdir((r / "in/backup").string());
         },
         "in/backup"},
    };
    for (const auto& c : cases) {
        fs::path root;
        Scanner scanner({}, [&](const fs::path& r) {
            root = r;
            fs::create_directories(r / "in/out");
            fs::create_directories(r / "in/backup");
        });
        // The settings are changed once the folders exist.
        auto configuration = std::make_unique<CConfiguration>(scanner.host->core->GetConfig());
        c.set(*configuration->GetFilestoreProperties(), root);
        scanner.host->core->UpdateConfig(std::move(configuration), false);
        // Start returns 3 when the session is refused, and 0 when it runs.
        EXPECT_EQ(scanner.host->core->Start(), 3) << c.name;
        const auto refused = scanner.EventsOf(10094);
        ASSERT_FALSE(refused.empty()) << c.name;
        bool named = false;
        // The folder as it is used: without a trailing separator.
        const std::string folder = (root / c.named).lexically_normal().string();
        // Normalizing the root joined with "." leaves a slash at the end, and the cut at the last
        // other character removes it. A refusal may name several folders, so it is enough that one
        // message has the expected one.
        for (const auto& e : refused) named = named || e.file == folder.substr(0, folder.find_last_not_of('/') + 1);
        EXPECT_TRUE(named) << c.name;
    }
}

TEST(FilestoreEngine, TrailingSlashesAreDropped)
{
    fs::path root;
    Scanner scanner({}, [&](const fs::path& r) {
        root = r;
        Touch(r / "in/sub/a.bin");
    });
    auto configuration = std::make_unique<CConfiguration>(scanner.host->core->GetConfig());
    configuration->GetFilestoreProperties()->SetInputdir((root / "in").string() + "/");
    // Two slashes, to show that all of them are dropped and not just the last.
    configuration->GetFilestoreProperties()->SetOutputdir((root / "out").string() + "//");
    scanner.host->core->UpdateConfig(std::move(configuration), false);
    ASSERT_EQ(scanner.host->core->Start(), 0);
    ASSERT_TRUE(Scanner::Until([&] { return fs::exists(root / "out/sub/a.bin"); }));
    // With the slash kept on the input folder, the offset of "in/sub" would begin without one, and
    // joining it to the output folder would give "outsub".
    EXPECT_FALSE(fs::exists(root / "outsub"));
}

// A temporary tells its writer only to its own instance, and only in the
// one form a station writes: a name that merely looks alike is no
// temporary of it and is never removed as one.
TEST(TemporaryNames, TellTheirWriterOnlyToTheirOwnInstance)
{
    // The tag becomes part of a file name. An empty id gives "default", and the blank and the dot
    // in "Scan 1.a" turn into underscores.
    EXPECT_EQ(zv::engines::InstanceTag(""), "default");
    EXPECT_EQ(zv::engines::InstanceTag("Scan 1.a"), "Scan_1_a");
    // The station tag is the instance tag, a hyphen and the process id. The temporary lies beside
    // its target, with the full target name in front.
    EXPECT_EQ(zv::engines::TemporaryOf("/out/a.pdf", zv::engines::StationTag("Scan 1.a", 42)),
              "/out/a.pdf.Scan_1_a-42.processing");
    // A writer of 0 means that the name is no temporary of this instance. The tag must match in
    // full, so "Scan" finds nothing in "Scan-x-42" or "Scan2-42". The number must be written as a
    // station writes it, without a leading zero; ".processing" must come last; and a document name
    // must stand before the tag.
    const struct {
        const char* name;
        const char* instance;
        pid_t writer;
    } cases[] = {
        {"a.pdf.Scan-42.processing", "Scan", 42},
        {"a.pdf.Scan-x-42.processing", "Scan-x", 42},
        {"a.pdf.Scan-x-42.processing", "Scan", 0},
        {"a.pdf.Scan2-42.processing", "Scan", 0},
        {"a.pdf.Scan-042.processing", "Scan", 0},
        {"a.pdf.Scan-.processing", "Scan", 0},
        {"a.pdf.processing", "Scan", 0},
        {"a.pdf.Scan-42.processing.pdf", "Scan", 0},
        {".Scan-42.processing", "Scan", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(zv::engines::WriterOf(c.name, c.instance), c.writer) << c.name;
}

// One input folder, one owner: a second station over the same folders does
// not start its session and says which station holds the folder; once that
// one stopped, the folder is free again.
TEST(FilestoreEngine, ASecondStationOnTheSameInputFolderIsRefusedAndTold)
{
    Scanner first({}, [](const fs::path& root) { Touch(root / "in/a.bin"); });
    // Uses the folders of the first scanner for input, output and errors; what refuses the start
    // is that the input folder is already held.
    Scanner second([&](CFilestoreProperties& f) {
        f.SetInputdir(first.in().string());
        f.SetOutputdir(first.out().string());
        f.SetErrordir((first.root() / "error").string());
    });
    ASSERT_EQ(first.host->core->Start(), 0);
    EXPECT_EQ(second.host->core->Start(), 3);
    const auto refused = second.EventsOf(11055);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].file, first.in().string());
    EXPECT_NE(refused[0].message.find(first.in().string()), std::string::npos) << refused[0].message;
    // Both stations run in this test process, so the holder named in the message has the test's
    // own process id.
    EXPECT_NE(refused[0].message.find("pid " + std::to_string(::getpid())), std::string::npos) << refused[0].message;
    ASSERT_TRUE(Scanner::Until([&] { return fs::exists(first.out() / "a.bin"); }));
    // The lock file is no document: it is never taken from the folder.
    EXPECT_TRUE(fs::exists(first.in() / ".zv-owner"));
    // Just one batch was announced, the one with a.bin; the lock file did not make up another.
    EXPECT_EQ(first.Count(10340), 1);

    // Stop removes the lock file, which is what lets the second station start without any other
    // step.
    first.host->core->Stop();
    EXPECT_FALSE(fs::exists(first.in() / ".zv-owner"));
    EXPECT_EQ(second.host->core->Start(), 0);
    // Still the one refusal from before: the successful start raised no further message.
    EXPECT_EQ(second.Count(11055), 1);
    second.host->core->Stop();
    EXPECT_EQ(Files(first.in()), std::vector<std::string>{});
}

// A lock file that is not one (here a link, never followed) keeps the
// session from starting, with the reason.
TEST(FilestoreEngine, AnInputFolderThatCannotBeLockedRefusesTheSession)
{
    // The link points to a file that does not exist. Opening it by following the link could create
    // that file, and the last check of the test shows that this did not happen.
    Scanner scanner({}, [](const fs::path& root) { fs::create_symlink(root / "elsewhere", root / "in/.zv-owner"); });
    EXPECT_EQ(scanner.host->core->Start(), 3);
    const auto refused = scanner.EventsOf(11057);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].file, scanner.in().string());
    EXPECT_FALSE(fs::exists(scanner.root() / "elsewhere"));
}

// What killed processes of this station's instance left under their
// temporary names goes at the start; temporaries of other instances, and
// of processes that still run, stay.
TEST(FilestoreEngine, AStartRemovesOnlyLeftoversOfDeadProcessesOfItsOwnInstance)
{
    // Yields a process id that belonged to a real process and is free again: the child ends at
    // once, and waiting for it removes its entry. The child leaves through _exit, so it runs none
    // of the exit handlers it inherited from the test program.
    const pid_t dead = ::fork();
    if (dead == 0) ::_exit(0);
    ASSERT_GT(dead, 0);
    ::waitpid(dead, nullptr, 0);
    std::string tag;
    Scanner scanner({}, [&](const fs::path&) {});
    // The tag depends on the instance id of the core, so it can be read only after the Scanner
    // exists. The files are therefore created here and not in `prepare`.
    tag = zv::engines::InstanceTag(scanner.host->core->GetAppContext()->GetInstanceId());
    const auto name = [&](const std::string& file, const std::string& instance, pid_t pid) {
        return scanner.out() / zv::engines::TemporaryOf(file, instance + "-" + std::to_string(pid));
    };
    const fs::path gone[] = {name("a.pdf", tag, dead), name("sub/b.pdf", tag, dead)};
    // Three reasons to stay: a tag that merely begins like ours, a writer that still runs (the
    // parent of the test process), and a name that does not tell its writer.
    const fs::path kept[] = {name("c.pdf", tag + "x", dead), name("d.pdf", tag, ::getppid()),
                             scanner.out() / "e.pdf.processing"};
    for (const auto& file : gone) Touch(file);
    for (const auto& file : kept) Touch(file);
    ASSERT_EQ(scanner.host->core->Start(), 0);
    // Waits until both leftovers are gone, including the one in a subfolder, and only then looks
    // at the files that must stay; an earlier look could come before the cleaning.
    ASSERT_TRUE(Scanner::Until([&] { return !fs::exists(gone[0]) && !fs::exists(gone[1]); }));
    for (const auto& file : kept) EXPECT_TRUE(fs::exists(file)) << file;
}

}  // namespace
}  // namespace zv::test
