/*
 * Pins down what callers can rely on in the utility library: the token splitter, the file
 * functions, the random numbers and the tools with their hooks. Several tests run a table of
 * inputs against expected results, with empty, null and missing ones among them. Tests that need
 * files make them in a temporary folder of their own. Where a second process matters, a forked
 * child holds the file open while the parent asks. Hooks and environment variables outlast a
 * single test, so scoped objects undo them.
 */
#include "zorvalis/util/CToken.h"
#include "zorvalis/util/FileUtility.h"
#include "zorvalis/util/Random.h"
#include "zorvalis/util/tools.h"

#include "test_util.h"
#include "util/FileLockProbe.h"
#include "util/RandomState.h"

#include <gtest/gtest.h>

#include <zvplatform/unique_fd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using zv::test::modeOf;
using zv::test::readText;
using zv::test::ScopedEnv;
using zv::test::TempDir;
using zv::test::writeText;

// Splits the text by asking MoreTokens before each GetNextToken. A null separator leaves the
// default in place. The limit of 100 makes a splitter that never runs dry fail the comparison
// instead of hanging the test.
std::vector<std::string> tokens(const std::string& text, const char* separator)
{
    CToken token(text);
    if (separator != nullptr) {
        token.SetToken(separator);
    }
    std::vector<std::string> result;
    while (token.MoreTokens() != 0 && result.size() < 100) {
        result.push_back(token.GetNextToken());
    }
    return result;
}

TEST(CToken, SplitsAsCallersLoopOverIt)
{
    struct Case {
        std::string text;
        const char* separator; // null: the default blank
        std::vector<std::string> expected;
    };
    // A text without a separator yields nothing, not itself: "word" gives no token, while " word"
    // gives an empty one and "word". Otherwise each separator parts two tokens and empty ones are
    // kept, so ";" gives two empty tokens and "a;" ends with one. An empty separator matches
    // nowhere, so "a;b" gives none.
    const std::vector<Case> cases = {
        {"one two three", nullptr, {"one", "two", "three"}},
        {"word", nullptr, {}},
        {" word", nullptr, {"", "word"}},
        {"", nullptr, {}},
        {"a;b;c", ";", {"a", "b", "c"}},
        {"a;;b", ";", {"a", "", "b"}},
        {"a;", ";", {"a", ""}},
        {";", ";", {"", ""}},
        {"a b;c", ";", {"a b", "c"}},
        {"/usr/local/share", "/", {"", "usr", "local", "share"}},
        {"a;b", "", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tokens(c.text, c.separator), c.expected)
            << '"' << c.text << "\" at \"" << (c.separator != nullptr ? c.separator : " ") << '"';
    }
}

TEST(CToken, CopiesCarryTheirPosition)
{
    CToken first("a b c");
    EXPECT_EQ(first.GetNextToken(), "a");
    // The copy starts where the original stands, behind "a". From then on each moves by itself, so
    // both still deliver "b".
    CToken second = first;
    EXPECT_EQ(first.GetNextToken(), "b");
    EXPECT_EQ(second.GetNextToken(), "b");
    EXPECT_EQ(second.GetNextToken(), "c");
    EXPECT_EQ(second.MoreTokens(), 0);
    EXPECT_NE(first.MoreTokens(), 0);
}

TEST(FileUtility, AppendBackSlashAndIsDots)
{
    // Despite its name the function adds a slash, after cutting blanks and tabs at both ends. A
    // path that is empty by then stays empty; a slash would turn it into the root folder.
    const std::vector<std::pair<std::string, std::string>> paths = {
        {"  /var/in \t", "/var/in/"}, {"/var/in/", "/var/in/"}, {"   ", ""}, {"", ""}, {"in", "in/"}, {"/", "/"},
    };
    for (const auto& [path, expected] : paths) {
        EXPECT_EQ(FileUtility::AppendBackSlash(path), expected) << '"' << path << '"';
    }
    EXPECT_NE(FileUtility::IsDots("."), 0);
    EXPECT_NE(FileUtility::IsDots(".."), 0);
    EXPECT_EQ(FileUtility::IsDots("..."), 0);
    EXPECT_EQ(FileUtility::IsDots(".a"), 0);
    EXPECT_EQ(FileUtility::IsDots(""), 0);
    EXPECT_EQ(FileUtility::IsDots(nullptr), 0);
}

TEST(FileUtility, ExistsFileMatchesEntriesAndWildcards)
{
    TempDir dir;
    writeText(dir / "a.pdf", "x");
    // The backslash must be taken as part of the name, not as an escape as in wildcard patterns.
    writeText(dir / "back\\slash", "x");
    std::filesystem::create_directory(dir / "folder");
    std::filesystem::create_directory(dir / "hidden");
    writeText(dir / "hidden/.upload", "");
    // The link itself counts as an entry although its target is missing, so a check that follows
    // links would fail here.
    std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");
    const std::string d = dir.path().string();
    const std::vector<std::pair<std::string, bool>> cases = {
        {d + "/a.pdf", true},
        {d + "/folder", true},
        {d + "/folder/", true},
        {d + "/missing", false},
        {d + "/missing/a.pdf", false},
        {d + "/*.pdf", true},
        {d + "/?.pdf", true},
        {d + "/[ab].pdf", true},
        {d + "/*.txt", false},
        {d + "/hidden/*", true},
        {d + "/back\\slash", true},
        {d + "/dangling", true},
        {"", false},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(FileUtility::ExistsFile(path), expected) << path;
    }
    EXPECT_TRUE(FileUtility::HasWildcards("in/*.pdf"));
    EXPECT_TRUE(FileUtility::HasWildcards("a?"));
    EXPECT_TRUE(FileUtility::HasWildcards("[x]"));
    EXPECT_FALSE(FileUtility::HasWildcards("/var/in/a.pdf"));
}

// A tree with read-only files, a sub-folder and links that lead out of it.
void makeTree(const std::filesystem::path& root, const std::filesystem::path& outside)
{
    std::filesystem::create_directories(root / "sub/deeper");
    writeText(root / "top.pdf", "1");
    writeText(root / "sub/readonly.pdf", "2");
    writeText(root / "sub/deeper/readonly.txt", "3");
    ::chmod((root / "sub/readonly.pdf").c_str(), 0444);
    ::chmod((root / "sub/deeper/readonly.txt").c_str(), 0400);
    // A deletion that followed this link would take keep.txt with it; only the link may go.
    std::filesystem::create_directory_symlink(outside, root / "sub/link-to-outside");
    std::filesystem::create_symlink(outside / "keep.txt", root / "link-to-file");
}

TEST(FileUtility, DeleteDirectoryRemovesTheTreeButNothingOutside)
{
    TempDir dir;
    const auto outside = dir / "outside";
    std::filesystem::create_directory(outside);
    writeText(outside / "keep.txt", "keep");
    std::filesystem::create_directory_symlink(outside, dir / "link-to-outside");
    writeText(dir / "plain-file", "x");

    struct Case {
        std::string path;
        int expected;
    };
    makeTree(dir / "tree", outside);
    makeTree(dir / "slashed", outside);
    // Only a real folder gives 1. The link with a slash behind it is the subtle case: the slash
    // makes the system resolve the link to its folder, yet the function must still refuse it.
    const std::vector<Case> cases = {
        {(dir / "tree").string(), 1},
        {(dir / "slashed").string() + "//", 1},
        {(dir / "missing").string(), 0},
        {(dir / "plain-file").string(), 0},
        {(dir / "link-to-outside").string(), 0},
        {(dir / "link-to-outside").string() + "/", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileUtility::DeleteDirectory(c.path.c_str()), c.expected) << c.path;
    }
    EXPECT_EQ(FileUtility::DeleteDirectory(nullptr), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "tree"));
    EXPECT_FALSE(std::filesystem::exists(dir / "slashed"));
    EXPECT_EQ(readText(outside / "keep.txt"), "keep");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link-to-outside"));
    EXPECT_TRUE(std::filesystem::exists(dir / "plain-file"));
}

// Another process that holds a file open with `flags` until the object
// goes.
class HoldingProcess {
public:
    // Forks a child that opens the file and then sleeps. The constructor waits for the child's
    // report through the pipe, so the file is already held when it returns and tests need no
    // delay.
    HoldingProcess(const std::filesystem::path& path, int flags)
    {
        int ends[2];
        if (::pipe(ends) != 0) {
            ADD_FAILURE() << "pipe";
            return;
        }
        zv::platform::UniqueFd readEnd(ends[0]);
        zv::platform::UniqueFd writeEnd(ends[1]);
        pid_t pid = ::fork();
        if (pid == 0) {
            readEnd.reset();
            const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
            const char state = fd >= 0 ? 'y' : 'n';
            (void)!::write(writeEnd.get(), &state, 1);
            // The child must not leave this loop: it would go on running the tests in a second
            // copy of the program.
            for (;;) {
                ::pause();
            }
        }
        // With this copy of the write end still open, the read below would block forever if the
        // child died before writing. Closed, the read returns 0 and the check fails.
        writeEnd.reset();
        char state = 'n';
        EXPECT_EQ(::read(readEnd.get(), &state, 1), 1);
        EXPECT_EQ(state, 'y') << "the child could not open " << path;
        pid_ = pid;
    }
    ~HoldingProcess()
    {
        // pid_ is -1 when the pipe or the fork failed, and kill with -1 would signal every process
        // it may reach. Waiting for the killed child reaps it, so the file is no longer held when
        // the next check runs.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    HoldingProcess(const HoldingProcess&) = delete;
    HoldingProcess& operator=(const HoldingProcess&) = delete;

private:
    pid_t pid_ = -1;
};

TEST(FileUtility, IsFileLockedWhileAnotherProcessWrites)
{
    TempDir dir;
    const auto file = dir / "doc.pdf";
    writeText(file, "content");
    // Kept to show at the end that asking changes neither the content nor the modification time.
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);

    EXPECT_FALSE(FileUtility::IsFileLocked(file.string()));
    EXPECT_FALSE(FileUtility::IsFileLocked((dir / "missing.pdf").string()));
    EXPECT_FALSE(FileUtility::IsFileLocked(dir.path().string()));
    {
        // Readers do not make a file locked; either way of opening it for writing does, though the
        // child writes nothing to it.
        HoldingProcess reader(file, O_RDONLY);
        EXPECT_FALSE(FileUtility::IsFileLocked(file.string()));
    }
    for (const int flags : {O_WRONLY | O_APPEND, O_RDWR}) {
        HoldingProcess writer(file, flags);
        EXPECT_TRUE(FileUtility::IsFileLocked(file.string())) << flags;
    }
    EXPECT_FALSE(FileUtility::IsFileLocked(file.string()));

    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(readText(file), "content");
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

// Each probe on its own: the lease, and the scan that serves where leases
// cannot be had.
TEST(FileUtility, LeaseProbeSeesWriters)
{
    TempDir dir;
    const auto file = dir / "doc.pdf";
    writeText(file, "content");
    const zv::platform::UniqueFd opened(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(opened.valid());
    const int fd = opened.get();
    const auto first = Zorvalis::Util::probeWithLease(fd);
    if (first == Zorvalis::Util::LeaseProbe::Unavailable) {
        GTEST_SKIP() << "no leases on this file system";
    }
    EXPECT_EQ(first, Zorvalis::Util::LeaseProbe::NotOpenForWriting);
    {
        HoldingProcess writer(file, O_WRONLY);
        EXPECT_EQ(Zorvalis::Util::probeWithLease(fd), Zorvalis::Util::LeaseProbe::OpenForWriting);
    }
    // Asked again on the same descriptor, the probe must give the present state and not stick to
    // its last answer.
    EXPECT_EQ(Zorvalis::Util::probeWithLease(fd), Zorvalis::Util::LeaseProbe::NotOpenForWriting);
}


TEST(FileUtility, ProcScanFindsWritersOnly)
{
    TempDir dir;
    const auto file = dir / "doc.pdf";
    writeText(file, "content");
    // The scan gets no path or descriptor, so these data are all it has to recognise the file by.
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_FALSE(Zorvalis::Util::openForWritingInProc(st));
    {
        HoldingProcess reader(file, O_RDONLY);
        EXPECT_FALSE(Zorvalis::Util::openForWritingInProc(st));
    }
    HoldingProcess writer(file, O_WRONLY);
    EXPECT_TRUE(Zorvalis::Util::openForWritingInProc(st));
}

TEST(Random, KeystreamOfAKnownKeyAndSeedSteps)
{
    // RFC 6229, key 0x0102030405060708: keystream 97 ab 8a 1b f0 af b9 61 ...
    Zorvalis::Util::keyRandomGenerator(0x0807060504030201ull);
    // The bytes 97 ab 8a 1b, high byte first, make 0x97ab8a1b; the top bit is cleared to keep the
    // int from being negative, which leaves 0x17ab8a1b. Likewise f0 af b9 61 becomes 0x70afb961.
    // The key's lowest byte, 01, is the first one used.
    EXPECT_EQ(GetRandomNumber(), 0x17ab8a1b);
    EXPECT_EQ(GetRandomNumber(), 0x70afb961);

    SeedRandomGenerator();
    const std::uint64_t first = Zorvalis::Util::randomSeed();
    // Seeding again steps the seed by one, so two seedings within one second still differ. The
    // number drawn next must not be the one that the first seed gives.
    SeedRandomGenerator();
    EXPECT_EQ(Zorvalis::Util::randomSeed(), first + 1);
    const int a = GetRandomNumber();
    Zorvalis::Util::keyRandomGenerator(first);
    EXPECT_NE(GetRandomNumber(), a);

    for (int i = 0; i < 10000; ++i) {
        ASSERT_GE(GetRandomNumber(), 0);
    }
}

TEST(Random, FirstSeedIsTheTime)
{
    Zorvalis::Util::keyRandomGenerator(0);
    // The clock may tick during the seeding, so the seed is held between a time taken before and
    // one taken after.
    const auto before = static_cast<std::uint64_t>(std::time(nullptr));
    SeedRandomGenerator();
    const auto after = static_cast<std::uint64_t>(std::time(nullptr));
    EXPECT_GE(Zorvalis::Util::randomSeed(), before);
    EXPECT_LE(Zorvalis::Util::randomSeed(), after);
}

TEST(Tools, NumberChecks)
{
    // An empty text passes both checks, so a caller that needs a digit must test for it. IsNumeric
    // takes digits and at most one point, even alone; signs, exponents and blanks fail both.
    const std::vector<std::tuple<std::string, int, int>> cases = {
        // text, IsNatural, IsNumeric
        {"", 1, 1},        {"0123456789", 1, 1}, {"12.5", 0, 1}, {".", 0, 1}, {"1.2.3", 0, 0},
        {"-1", 0, 0},      {"1e3", 0, 0},        {" 1", 0, 0},   {"..", 0, 0},
    };
    for (const auto& [text, natural, numeric] : cases) {
        EXPECT_EQ(tools::IsNatural(text), natural) << '"' << text << '"';
        EXPECT_EQ(tools::IsNumeric(text), numeric) << '"' << text << '"';
    }
}

TEST(Tools, Trimming)
{
    struct Case {
        std::string text;
        const char* set;
        std::string left;
        std::string right;
    };
    // The set is a list of single characters, not a word: "xy" empties "xyxyx". Blanks between
    // other characters stay, and an empty set cuts nothing.
    const std::vector<Case> cases = {
        {"xxxxxxab", "x", "ab", "xxxxxxab"},
        {"abyyyyyy", "y", "abyyyyyy", "ab"},
        {" \t a b \t ", " \t", "a b \t ", " \t a b"},
        {"xyxyx", "xy", "", ""},
        {"keep", "", "keep", "keep"},
        {"", "x", "", ""},
    };
    for (const auto& c : cases) {
        // The functions change the text in place and are given no length, so each gets its own
        // writable copy with a terminating zero.
        std::vector<char> left(c.text.begin(), c.text.end());
        left.push_back('\0');
        std::vector<char> right = left;
        EXPECT_EQ(tools::TrimLeft(left.data(), c.set), 0);
        EXPECT_EQ(tools::TrimRight(right.data(), c.set), 0);
        EXPECT_EQ(std::string(left.data()), c.left) << '"' << c.text << '"';
        EXPECT_EQ(std::string(right.data()), c.right) << '"' << c.text << '"';
    }
    EXPECT_EQ(tools::TrimLeft(nullptr, "x"), 0);
    char text[] = "xa";
    EXPECT_EQ(tools::TrimRight(text, nullptr), 0);
    EXPECT_STREQ(text, "xa");
}

TEST(Tools, FileTests)
{
    TempDir dir;
    writeText(dir / "five", "12345");
    writeText(dir / "empty", "");
    // An ordinary open of a fifo for reading blocks until a writer comes, so taking the size that
    // way would hang the test.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // A size of -1 covers folders and the fifo as well as missing entries, while an empty file has
    // size 0. FileExist is true for folders and the fifo too; fileexists only where there is a
    // size.
    const std::vector<std::tuple<std::filesystem::path, long, bool>> cases = {
        // path, filesize, FileExist
        {dir / "five", 5, true},
        {dir / "empty", 0, true},
        {dir / "missing", -1, false},
        {dir.path(), -1, true},
        {dir / "fifo", -1, true},
    };
    for (const auto& [path, size, exists] : cases) {
        EXPECT_EQ(tools::filesize(path.c_str()), size) << path;
        EXPECT_EQ(tools::fileexists(path.c_str()), size != -1) << path;
        EXPECT_EQ(tools::FileExist(path.c_str()), exists) << path;
    }
    EXPECT_EQ(tools::filesize(nullptr), -1);
    EXPECT_FALSE(tools::FileExist(nullptr));

    EXPECT_EQ(tools::GetApplicationDir(), std::filesystem::path(ZV_BINARY_DIR "/bin").string() + "/");
}

// Restores the hooks as they were.
struct ScopedHooks {
    // Empty functions take the hooks out again. The tests' lambdas refer to local variables, so
    // one left installed would reach into dead ones when a later test calls it.
    ~ScopedHooks()
    {
        tools::SetOpenFileHook({});
        tools::SetMessagePumpHook({});
        tools::SetMessageBoxHook({});
    }
};

TEST(Tools, MessageBoxesOfTheLibraryReachTheInstalledHook)
{
    ScopedHooks restore;
    TempDir dir;
    // The default's syslog record goes nowhere.
    ScopedEnv syslog("ZV_SYSLOG_SOCKET", (dir / "no-syslog").string());

    ::testing::internal::CaptureStderr();
    tools::ShowMessageBox("Fehler", "ohne Haken", tools::BoxIcon::Error);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Fehler: ohne Haken\n");

    std::vector<std::string> shown;
    // Setting a hook returns the one it replaces; none was installed, so the result is empty.
    EXPECT_FALSE(tools::SetMessageBoxHook(
        [&](const std::string& caption, const std::string& text, tools::BoxIcon icon) {
            shown.push_back(caption + "|" + text + "|" + std::to_string(static_cast<int>(icon)));
        }));
    ::testing::internal::CaptureStderr();
    // The comparison below also fixes the icons' numbers, from 0 for Information to 3 for
    // Question, so a reordered enum fails. With a hook installed, the default must not write to
    // stderr as well.
    for (const auto icon : {tools::BoxIcon::Information, tools::BoxIcon::Warning, tools::BoxIcon::Error,
                            tools::BoxIcon::Question}) {
        tools::ShowMessageBox("Zorvalis", "Text", icon);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(shown, (std::vector<std::string>{"Zorvalis|Text|0", "Zorvalis|Text|1", "Zorvalis|Text|2",
                                               "Zorvalis|Text|3"}));

    // Removing the hook hands it back and restores the default.
    EXPECT_TRUE(tools::SetMessageBoxHook({}));
    ::testing::internal::CaptureStderr();
    tools::ShowMessageBox("Zorvalis", "wieder ohne", tools::BoxIcon::Information);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Zorvalis: wieder ohne\n");
    EXPECT_EQ(shown.size(), 4u);
}

TEST(Tools, DisplayCertWritesAPrivateFileAndHandsItToTheHook)
{
    TempDir dir;
    ScopedHooks restore;
    ScopedEnv runtime("XDG_RUNTIME_DIR", (dir / "run").string());
    const unsigned char der[] = {0x30, 0x03, 0x02, 0x01, 0x00};

    EXPECT_FALSE(tools::DisplayCert(der, sizeof der)) << "no hook, nothing shown";
    std::vector<std::string> opened;
    bool viewerWorks = true;
    // The path is kept before the result is given, so the test can look for the file after a
    // failed opening too. viewerWorks is captured by reference and switched further down.
    tools::SetOpenFileHook([&](const std::string& path) {
        opened.push_back(path);
        return viewerWorks;
    });
    EXPECT_FALSE(tools::DisplayCert(nullptr, 5));
    EXPECT_FALSE(tools::DisplayCert(der, 0));
    EXPECT_FALSE(tools::DisplayCertSSL(nullptr));
    EXPECT_TRUE(opened.empty());

    ASSERT_TRUE(tools::DisplayCert(der, sizeof der));
    ASSERT_TRUE(tools::DisplayCert(der, sizeof der));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_NE(opened[0], opened[1]);
    const std::filesystem::path folder = tools::GetDefaultPathForCertSavings();
    EXPECT_EQ(folder, dir / "run/halvorn/zorvalis-certs");
    EXPECT_EQ(modeOf(folder), 0700u);
    for (const auto& path : opened) {
        const std::filesystem::path file(path);
        EXPECT_EQ(file.parent_path(), folder);
        EXPECT_EQ(file.filename().string().rfind("vrask", 0), 0u) << path;
        EXPECT_EQ(file.extension(), ".cer");
        EXPECT_EQ(modeOf(file), 0600u);
        EXPECT_EQ(readText(file), std::string(reinterpret_cast<const char*>(der), sizeof der));
    }

    // A viewer that fails leaves no file behind.
    viewerWorks = false;
    EXPECT_FALSE(tools::DisplayCert(der, sizeof der));
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_FALSE(std::filesystem::exists(opened[2]));

    // A folder someone else could enter is made private again.
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    // Merely asking for the path must bring the mode back to 0700.
    EXPECT_EQ(tools::GetDefaultPathForCertSavings(), folder.string());
    EXPECT_EQ(modeOf(folder), 0700u);
}

TEST(Tools, CertFolderRefusesALinkAndFallsBackToTheCache)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "run/halvorn");
    std::filesystem::create_directory(dir / "elsewhere");
    std::filesystem::create_directory_symlink(dir / "elsewhere", dir / "run/halvorn/zorvalis-certs");
    {
        ScopedEnv runtime("XDG_RUNTIME_DIR", (dir / "run").string());
        // A link in the folder's place gives an empty path and no other folder is tried; files
        // written through the link would land wherever it points.
        EXPECT_EQ(tools::GetDefaultPathForCertSavings(), "");
    }
    // The cache serves when XDG_RUNTIME_DIR is not set, not when the folder below it was refused.
    ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
    ScopedEnv cache("XDG_CACHE_HOME", (dir / "cache").string());
    EXPECT_EQ(tools::GetDefaultPathForCertSavings(), (dir / "cache/halvorn/zorvalis-certs").string());
}

TEST(Tools, MessagePumpingGoesThroughTheHook)
{
    ScopedHooks restore;
    tools::DoEvents(); // nothing installed: nothing happens

    int pumped = 0;
    tools::SetMessagePumpHook([&] { ++pumped; });
    tools::DoEvents();
    EXPECT_EQ(pumped, 1);

    pumped = 0;
    const auto start = std::chrono::steady_clock::now();
    // The wait must last the full time asked for and still run the hook along the way, at least
    // twice in 60 ms, so one single long sleep would not pass.
    tools::SleepLocal(60);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(60));
    EXPECT_GE(pumped, 2);

    tools::SetMessagePumpHook({});
    pumped = 0;
    // Without a hook the waits must still return, a negative time included.
    tools::SleepLocal(5);
    tools::SleepLocal(-1);
    EXPECT_EQ(pumped, 0);
}

} // namespace
