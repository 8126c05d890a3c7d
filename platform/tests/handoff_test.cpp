/*
 * Checks how documents are copied and moved between folders, how an interrupted move is picked up
 * at the next start, and how paths are confined to a folder. One table of operations drives the
 * shared rules: the same arrangement is run through each copy or move, and flags in the row say
 * whether the source goes and whether an existing target is replaced. Moves between file systems
 * are tested with /dev/shm as the second one, first as a whole, then from states built by hand
 * that a kill would leave behind. The checks compare contents, folder listings and errno, which
 * many tests clear before the call so that an old value cannot pass for the right answer.
 */
#include "zvplatform/handoff.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zv::platform {
namespace {

namespace fs = std::filesystem;

using test::exitCodeWithin;
using test::listFolder;
using test::modeOf;
using test::readText;
using test::TempDir;
using test::writeText;

// Bytes that a text-mode copy or a short read would change: every byte
// value, CR LF and NUL included, over more than one read buffer.
std::string binaryContent(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // The factor 131 is odd, so the first term alone runs through all 256 values and then
        // repeats. Adding i / 7 stretches the repeat to 896 bytes, which is 7 * 128. No power of
        // two is a multiple of that, so a 4096-byte block that is dropped, doubled or swapped with
        // its neighbour changes the content.
        bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
    }
    return bytes;
}

ino_t inodeOf(const fs::path& path)
{
    // lstat does not follow a link, so a source that had been exchanged for a symbolic link would
    // show the link's own inode. A path that cannot be examined yields 0.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

dev_t deviceOf(const fs::path& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_dev : 0;
}

// One row of the table that the tests loop over. The call is a plain function pointer, so a lambda
// in the table may not capture anything. The two flags describe success: whether the source is
// gone afterwards, and whether a file already at the target gives way or makes the call fail with
// EEXIST.
struct Operation {
    const char* name;
    bool (*call)(const fs::path&, const fs::path&, std::string*);
    bool moves;
    bool replaces;
};

// The folders moveDurableFile left unsynced for its caller, in the table's
// gathering row.
std::set<fs::path> gatheredFolders;

// The order matters: the cross-device failure test picks moveFile and moveFileNew by their
// positions 2 and 3, so new rows belong at the end.
const Operation kOperations[] = {
    {"copyFile", copyFile, false, true},
    {"copyFileNew", copyFileNew, false, false},
    {"moveFile", moveFile, true, true},
    {"moveFileNew", moveFileNew, true, false},
    {"moveDurableFile", [](const fs::path& from, const fs::path& to,
                           std::string* error) { return moveDurableFile(from, to, error); },
     true, true},
    {"moveDurableFile gathering folders",
     [](const fs::path& from, const fs::path& to, std::string* error) {
         // The set lives at namespace scope because a lambda that captured a local one would not
         // convert to the function pointer in the table.
         return moveDurableFile(from, to, error, &gatheredFolders);
     },
     true, true},
};

class Handoff : public testing::Test {
protected:
    TempDir dir;
};

// A hand-off onto the source itself, under any name that reaches it, must
// leave it as it was: a naive copy truncates it, a naive move of a file
// onto its own hard link only drops one name.
TEST_F(Handoff, OntoItselfIsRefusedAndLeavesTheFileIntact)
{
    const std::string content = binaryContent(100000);
    // Each entry is a function instead of a path because the links have to be made anew in every
    // round: the folder is emptied after each operation, and a link needs the source to exist
    // first.
    const std::vector<std::pair<const char*, std::function<fs::path(const fs::path&)>>> names = {
        {"the same path", [](const fs::path& source) { return source; }},
        {"the path spelled otherwise",
         [](const fs::path& source) { return source.parent_path() / "." / source.filename(); }},
        {"a symbolic link to it",
         [this](const fs::path& source) {
             fs::create_symlink(source, dir / "link.pdf");
             return dir / "link.pdf";
         }},
        {"a hard link to it",
         [this](const fs::path& source) {
             fs::create_hard_link(source, dir / "hard.pdf");
             return dir / "hard.pdf";
         }},
    };
    for (const Operation& op : kOperations) {
        for (const auto& [how, nameOf] : names) {
            SCOPED_TRACE(std::string(op.name) + " onto " + how);
            const fs::path source = dir / "offer.pdf";
            writeText(source, content);
            const ino_t inode = inodeOf(source);
            const fs::path target = nameOf(source);
            // Taken after the name was made, since that step may itself add a link to the folder.
            // Any difference after the call is then the operation's doing.
            const std::vector<std::string> before = listFolder(dir.path());

            std::string error;
            errno = 0;
            EXPECT_FALSE(op.call(source, target, &error));
            EXPECT_EQ(errno, EEXIST);
            EXPECT_NE(error.find("itself"), std::string::npos) << error;
            EXPECT_EQ(readText(source), content);
            // Equal bytes would not be enough: a copy renamed over the source would hold the same
            // content in a new file. The unchanged inode shows that the file itself was left
            // alone.
            EXPECT_EQ(inodeOf(source), inode);
            EXPECT_EQ(listFolder(dir.path()), before) << "a temporary file was left";
            EXPECT_TRUE(sameFile(source, target));
            // This removes the test folder itself along with the links, so it has to be created
            // again for the next round.
            fs::remove_all(dir.path());
            fs::create_directory(dir.path());
        }
    }
}

TEST_F(Handoff, ReplacingFunctionsReplaceAndTheOthersLeaveBothFiles)
{
    for (const Operation& op : kOperations) {
        SCOPED_TRACE(op.name);
        const fs::path source = dir / "new.pdf";
        const fs::path target = dir / "out" / "new.pdf";
        fs::create_directory(dir / "out");
        writeText(source, "new content");
        writeText(target, "old content");

        std::string error;
        errno = 0;
        const bool done = op.call(source, target, &error);
        // With a file already at the target, success is expected exactly from the operations that
        // replace. On success a copy keeps its source and a move does not; on refusal both files
        // must be unchanged, whichever kind it was.
        EXPECT_EQ(done, op.replaces) << error;
        if (op.replaces) {
            EXPECT_EQ(readText(target), "new content");
            EXPECT_EQ(fs::exists(source), !op.moves);
        } else {
            EXPECT_EQ(errno, EEXIST);
            EXPECT_EQ(readText(target), "old content");
            EXPECT_EQ(readText(source), "new content");
        }
        EXPECT_EQ(listFolder(dir / "out"), std::vector<std::string>{"new.pdf"}) << "a temporary file was left";
        fs::remove_all(dir / "out");
        fs::remove(source);
    }
}

// A caller that gathers the folders must learn every folder whose entries
// the move changed, or it removes a source while the new name may still
// vanish in a crash.
TEST_F(Handoff, GatheringMoveNamesBothFoldersForTheCallersSync)
{
    fs::create_directory(dir / "out");
    writeText(dir / "a.pdf", "signed");
    writeText(dir / "out" / "b.pdf.processing", "signed too");
    std::set<fs::path> unsynced;
    std::string error;
    // This move takes an entry out of one folder and puts it into another, so both must be
    // reported. The next one renames within a single folder and adds nothing new, which leaves two
    // folders in the set after two moves.
    ASSERT_TRUE(moveDurableFile(dir / "a.pdf", dir / "out" / "a.pdf", &error, &unsynced)) << error;
    ASSERT_TRUE(moveDurableFile(dir / "out" / "b.pdf.processing", dir / "out" / "b.pdf", &error, &unsynced))
        << error;
    EXPECT_EQ(unsynced, (std::set<fs::path>{dir.path(), dir / "out"}));
    EXPECT_EQ(listFolder(dir / "out"), (std::vector<std::string>{"a.pdf", "b.pdf"}));

    // The set is passed on with its two entries, so the size check below would notice a folder
    // added by a move that failed.
    EXPECT_FALSE(moveDurableFile(dir / "gone.pdf", dir / "out" / "gone.pdf", &error, &unsynced));
    EXPECT_EQ(unsynced.size(), 2U) << "a failed move changed no folder";

    for (const fs::path& folder : unsynced) {
        EXPECT_TRUE(syncFolderEntries(folder)) << folder;
    }
    EXPECT_FALSE(syncFolderEntries(dir / "missing"));
    EXPECT_FALSE(syncFolderEntries(dir / "out" / "a.pdf")) << "a file is no folder";
}

TEST_F(Handoff, CopyKeepsBytesAndSourceAndGivesANewFileTheSourceBits)
{
    // With this umask a file made with the usual 0666 would come out as 0644. Finding 0640 on the
    // copy therefore shows that the bits came from the source.
    test::ScopedUmask umask(022);
    const std::string content = binaryContent(300000);
    const fs::path source = dir / "scan.tif";
    writeText(source, content);
    fs::permissions(source, fs::perms(0640));
    std::string error;
    ASSERT_TRUE(copyFile(source, dir / "copy.tif", &error)) << error;
    EXPECT_EQ(readText(dir / "copy.tif"), content);
    EXPECT_EQ(readText(source), content);
    EXPECT_EQ(modeOf(dir / "copy.tif"), mode_t{0640});
    ASSERT_TRUE(copyFileNew(source, dir / "backup.tif", &error)) << error;
    EXPECT_EQ(readText(dir / "backup.tif"), content);
}

TEST_F(Handoff, FailuresLeaveSourceAndTargetAsTheyWere)
{
    // The change in arrange is applied after both folders and the source have been made, and it
    // breaks one thing. Rows marked replacingOnly expect an errno that fits only operations that
    // replace a target, so the other operations skip them.
    struct Case {
        const char* name;
        std::function<void(const fs::path& source, const fs::path& target)> arrange;
        int expected;
        bool replacingOnly;
    };
    const std::vector<Case> cases = {
        {"missing source", [](const fs::path& source, const fs::path&) { fs::remove(source); }, ENOENT, false},
        {"target folder missing", [](const fs::path&, const fs::path& target) { fs::remove_all(target.parent_path()); },
         ENOENT, false},
        {"a folder at the target name",
         [](const fs::path&, const fs::path& target) {
             fs::create_directory(target);
             writeText(target / "inside", "kept");
         },
         EISDIR, true},
        {"source is a symbolic link",
         [this](const fs::path& source, const fs::path&) {
             // The real document is kept under another name and the source path becomes a link to
             // it. The operation must refuse the link itself with ELOOP, even though following it
             // would lead to a readable file.
             fs::rename(source, dir / "real.pdf");
             fs::create_symlink(dir / "real.pdf", source);
         },
         ELOOP, false},
        {"source is a folder",
         [](const fs::path& source, const fs::path&) {
             fs::remove(source);
             fs::create_directory(source);
         },
         EINVAL, false},
    };
    for (const Operation& op : kOperations) {
        for (const Case& c : cases) {
            if (c.replacingOnly && !op.replaces) {
                continue;
            }
            SCOPED_TRACE(std::string(op.name) + ": " + c.name);
            const fs::path source = dir / "in" / "doc.pdf";
            const fs::path target = dir / "out" / "doc.pdf";
            fs::create_directories(source.parent_path());
            fs::create_directories(target.parent_path());
            writeText(source, "document");
            c.arrange(source, target);
            const auto inBefore = listFolder(dir / "in");
            const bool outExists = fs::exists(dir / "out");
            // One row removes the target's folder, and listing a folder that is not there makes no
            // sense, so its existence is recorded as part of the state to compare.
            const auto outBefore = outExists ? listFolder(dir / "out") : std::vector<std::string>{};

            std::string error;
            errno = 0;
            EXPECT_FALSE(op.call(source, target, &error));
            EXPECT_EQ(errno, c.expected) << error;
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(listFolder(dir / "in"), inBefore);
            // An operation must not create the missing target folder on its way to failing. This
            // is an ASSERT because the listing that follows depends on it.
            ASSERT_EQ(fs::exists(dir / "out"), outExists);
            if (outExists) {
                EXPECT_EQ(listFolder(dir / "out"), outBefore) << "a temporary file was left";
            }
            // is_regular_file follows links, so the row with the symbolic link is checked here
            // too, through the link. The rows without a source or with a folder in its place have
            // no content to compare.
            if (fs::is_regular_file(source)) {
                EXPECT_EQ(readText(source), "document");
            }
            if (fs::is_directory(target)) {
                EXPECT_EQ(readText(target / "inside"), "kept");
            }
            fs::remove_all(dir / "in");
            fs::remove_all(dir / "out");
            fs::remove(dir / "real.pdf");
        }
    }
}

// A move to another file system is a copy: the source may go only once the
// target is complete under its name, and a failure leaves it in place.
class CrossDevice : public testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::is_directory("/dev/shm")) {
            GTEST_SKIP() << "/dev/shm is missing: no second file system to move from";
        }
        // A writable array, not a pointer to a literal, because mkdtemp puts the generated name in
        // place of the X characters.
        char pattern[] = "/dev/shm/zvhandoff-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            GTEST_SKIP() << "cannot make a folder in /dev/shm: " << errnoText(errno);
        }
        shm_ = pattern;
        // On one file system a plain rename would do, and the tests would pass without ever
        // reaching the copy they are meant for. Skipping makes that visible.
        if (deviceOf(shm_) == deviceOf(build.path())) {
            GTEST_SKIP() << "/dev/shm and " << build.path() << " are one file system";
        }
    }
    void TearDown() override
    {
        // TearDown also runs after a skip in SetUp, when the folder may not have been made yet;
        // the path is then still empty.
        if (!shm_.empty()) {
            fs::remove_all(shm_);
        }
    }

    fs::path shm_;
    TempDir build; // under the build folder (ZV_TEST_TMP)
};

// The names of the inotify events in the two folders, in the order the
// kernel queued them: "target:+name" for a name that appeared in the target
// folder, "source:-name" for one removed from the source folder.
std::vector<std::string> readEvents(int fd, int sourceWatch)
{
    std::vector<std::string> events;
    // Room for 64 events with names of the greatest length. The alignment is needed because the
    // bytes are read through a pointer to inotify_event.
    alignas(inotify_event) char buffer[64 * (sizeof(inotify_event) + NAME_MAX + 1)];
    for (;;) {
        // The descriptor is opened as non-blocking by the caller, so a read on an empty queue
        // returns -1 at once, which ends the loop. A blocking descriptor would hang here after the
        // last event.
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            return events;
        }
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            const std::string name = event->len > 0 ? event->name : "";
            const std::string where = event->wd == sourceWatch ? "source:" : "target:";
            if ((event->mask & (IN_MOVED_TO | IN_CREATE)) != 0) {
                events.push_back(where + "+" + name);
            }
            if ((event->mask & (IN_DELETE | IN_MOVED_FROM)) != 0) {
                events.push_back(where + "-" + name);
            }
            // Events vary in size: the fixed header is followed by len bytes of name, padding
            // included. Stepping by the header alone would land inside a name.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

TEST_F(CrossDevice, MoveKeepsBytesAndModeAndUnlinksTheSourceOnlyAfterwards)
{
    const std::string content = binaryContent(1 << 20);
    for (const Operation& op : kOperations) {
        if (!op.moves) {
            continue;
        }
        SCOPED_TRACE(op.name);
        const fs::path source = shm_ / "signed.pdf";
        const fs::path target = build / "signed.pdf";
        writeText(source, content);
        fs::permissions(source, fs::perms(0640));

        // The watches are set up after the source has been written, so the queue holds just what
        // the move does. A single descriptor serves both folders because the order between them is
        // what counts, and one queue keeps it.
        UniqueFd notify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        ASSERT_TRUE(notify.valid());
        const int sourceWatch = ::inotify_add_watch(notify.get(), shm_.c_str(), IN_DELETE | IN_MOVED_FROM);
        ASSERT_GE(::inotify_add_watch(notify.get(), build.path().c_str(), IN_MOVED_TO | IN_CREATE), 0);

        std::string error;
        ASSERT_TRUE(op.call(source, target, &error)) << error;
        EXPECT_EQ(readText(target), content);
        EXPECT_EQ(modeOf(target), mode_t{0640});
        EXPECT_FALSE(fs::exists(source));
        EXPECT_EQ(listFolder(build.path()), std::vector<std::string>{"signed.pdf"});

        const std::vector<std::string> events = readEvents(notify.get(), sourceWatch);
        // Hidden temporary names can appear in the target folder earlier, so the search is for the
        // exact final name. It may show up by a rename (IN_MOVED_TO) or by a link (IN_CREATE), and
        // both are recorded alike with a plus sign.
        const auto placed = std::find(events.begin(), events.end(), "target:+signed.pdf");
        const auto removed = std::find(events.begin(), events.end(), "source:-signed.pdf");
        ASSERT_NE(placed, events.end()) << testing::PrintToString(events);
        ASSERT_NE(removed, events.end()) << testing::PrintToString(events);
        // If the source went first, a crash between the two steps would leave no file under either
        // name. The positions in the event list prove the order, which the state after the move
        // cannot show.
        EXPECT_LT(placed - events.begin(), removed - events.begin())
            << "the source went before the target had its name: " << testing::PrintToString(events);
        fs::remove(target);
    }
}

TEST_F(CrossDevice, FailedMoveLeavesTheSource)
{
    const std::string content = binaryContent(200000);
    struct Case {
        const char* name;
        const Operation& op;
        std::function<void(const fs::path& target)> arrange;
        int expected;
    };
    // These failures appear at different points of the move: without a folder no copy can be made,
    // while a folder or file at the target name stands in the way of naming it. None of them may
    // cost the source.
    const std::vector<Case> cases = {
        {"target folder missing", kOperations[2], [](const fs::path& target) { fs::remove_all(target.parent_path()); },
         ENOENT},
        {"a folder at the target name", kOperations[2], [](const fs::path& target) { fs::create_directory(target); },
         EISDIR},
        {"a file at the target name, not replaced", kOperations[3],
         [](const fs::path& target) { writeText(target, "earlier reject"); }, EEXIST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.op.name) + ": " + c.name);
        const fs::path source = shm_ / "doc.pdf";
        const fs::path target = build / "error" / "doc.pdf";
        fs::create_directories(target.parent_path());
        writeText(source, content);
        c.arrange(target);
        const bool folderThere = fs::exists(target.parent_path());

        std::string error;
        errno = 0;
        EXPECT_FALSE(c.op.call(source, target, &error));
        EXPECT_EQ(errno, c.expected) << error;
        EXPECT_EQ(readText(source), content);
        if (folderThere) {
            // In both remaining rows the one entry is what the arrangement put there, a folder or
            // an earlier file, so a hidden copy or a record left by the failed move would be a
            // second name.
            EXPECT_EQ(listFolder(target.parent_path()), std::vector<std::string>{"doc.pdf"})
                << "a temporary file was left";
        }
        if (fs::is_regular_file(target)) {
            EXPECT_EQ(readText(target), "earlier reject");
        }
        fs::remove_all(build / "error");
    }
}

// A kill between the steps of a move across file systems, and the start
// after it. Each row builds what the kill leaves (the copy committed under
// its hidden name, the record of the move, the copy under its name, the
// source) and what finishHandOffs must make of it: the move undone (the
// source in place, nothing in the target's folder) before the record, the
// move completed (one file in the target, the source gone) from the record
// on, and never a source removed whose bytes the target does not hold.
struct KillPoint {
    const char* name;
    bool copy;       // the committed copy under its hidden name
    bool record;     // the record of the move
    bool named;      // the copy under the target's name (a link to it when `copy`)
    bool source;     // the source still in place
    bool newOnly;    // the record's kind of move
    bool completed;  // expected: one file in the target, the source gone
};

// The two kinds of move name their copy differently. A move that must not replace links the copy
// to the target, so for a while both names exist; a replacing move renames it, so the hidden name
// vanishes as the target appears. That is why the rows for a named copy differ in their first
// flag.
const KillPoint kKillPoints[] = {
    {"killed while copying", false, false, false, true, true, false},
    {"copy committed, no record", true, false, false, true, true, false},
    {"record written, copy not named yet", true, true, false, true, true, true},
    {"record written, copy not named yet, replacing move", true, true, false, true, false, true},
    {"copy linked to its name, source not removed", true, true, true, true, true, true},
    {"copy renamed to its name, source not removed", false, true, true, true, false, true},
    {"source removed, copy's hidden name left", true, true, true, false, true, true},
    {"source removed, record left", false, true, true, false, false, true},
};

class HandOffAfterKill : public CrossDevice {
protected:
    // The record of a move of `source` to `target`, as the move writes it.
    static void writeRecord(const fs::path& record, const fs::path& source, const fs::path& target, bool newOnly)
    {
        // The fields are separated by NUL, which cannot occur in a path: a fixed word, the full
        // path of the source, the target's file name and the kind of move. The target needs no
        // folder because the record lies beside it. Each piece is added as a char or a string,
        // since a literal holding a NUL would be cut there.
        std::string content = "zv-handoff";
        content += '\0' + source.string() + '\0' + target.filename().string() + '\0';
        content += newOnly ? "new" : "replace";
        content += '\0';
        writeText(record, content);
    }
    static fs::path recordOf(const fs::path& folder, const fs::path& source)
    {
        // The name is built from the source's device and inode: device 25 and inode 1234 give
        // ".zv-handoff-25-1234", and the copy adds ".copy" to that. The source must still exist
        // when this is called.
        struct stat st {};
        EXPECT_EQ(::lstat(source.c_str(), &st), 0) << source;
        return folder / (".zv-handoff-" + std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino));
    }
};

TEST_F(HandOffAfterKill, StartFinishesAMoveFromItsRecordAndUndoesOneWithout)
{
    const std::string content = binaryContent(300000);
    for (const KillPoint& k : kKillPoints) {
        SCOPED_TRACE(k.name);
        const fs::path in = shm_ / "in";
        const fs::path source = in / "sub" / "doc.pdf";
        const fs::path folder = build / "error" / "sub";
        const fs::path target = folder / "doc.pdf";
        fs::create_directories(source.parent_path());
        fs::create_directories(folder);
        writeText(source, content);
        // Asked for now because some rows remove the source further down, and its inode could then
        // no longer be read.
        const fs::path record = recordOf(folder, source);
        const fs::path copy = record.string() + ".copy";
        // A named copy also starts under the hidden name, then is linked or renamed to the target,
        // so that the files are related in the way the move itself would leave them.
        if (k.copy || k.named) {
            writeText(copy, content);
        }
        if (k.named) {
            if (k.copy) {
                fs::create_hard_link(copy, target);
            } else {
                fs::rename(copy, target);
            }
        }
        if (k.record) {
            writeRecord(record, source, target, k.newOnly);
        }
        if (!k.source) {
            fs::remove(source);
        }

        std::string error;
        // The record lies in a subfolder of the folder passed here, and the source in a subfolder
        // of the given source folder, so the search has to go down into folders and the source
        // check has to accept deeper paths.
        EXPECT_TRUE(finishHandOffs(build / "error", {in}, &error)) << error;
        if (k.completed) {
            EXPECT_EQ(listFolder(folder), std::vector<std::string>{"doc.pdf"});
            EXPECT_EQ(readText(target), content);
            EXPECT_FALSE(fs::exists(source));
        } else {
            // An undone move leaves nothing in the target's folder, the hidden copy included,
            // because the source is still complete and can be handed on again.
            EXPECT_EQ(listFolder(folder), std::vector<std::string>{});
            EXPECT_EQ(readText(source), content);
        }
        // Nothing left to do: a second start changes nothing.
        EXPECT_TRUE(finishHandOffs(build / "error", {in}, &error)) << error;
        EXPECT_EQ(fs::exists(target), k.completed);
        fs::remove_all(build / "error");
        fs::remove_all(in);
    }
}

TEST_F(HandOffAfterKill, RecordsNeverRemoveWhatTheTargetDoesNotHold)
{
    const std::string content = binaryContent(100000);
    // Every row starts from the same state, with record, hidden copy, target and source all
    // present, which by itself would allow the source to be removed. The change in arrange, or the
    // folder of sources given, takes away one of the grounds for doing so.
    struct Case {
        const char* name;
        // Changes the state of a move killed with its copy linked to its
        // name and the source in place.
        std::function<void(const fs::path& source, const fs::path& target)> arrange;
        const char* sourceFolder;  // the folder of sources given to the start
        bool settled;              // what finishHandOffs answers
        const char* targetHolds;   // "" for the copy
    };
    // In the first row the target no longer holds the moved bytes, so removing the source would
    // lose the document. In the second the path leads to a new file, which counts as a document of
    // its own even with equal bytes. In the third the record names a path outside the folders the
    // start was given, so it is left unsettled.
    const std::vector<Case> cases = {
        {"the target replaced by other bytes", [](const fs::path&, const fs::path& target) {
             fs::remove(target);
             writeText(target, "another document");
         }, "in", true, "another document"},
        {"the source replaced by another file of the same bytes", [&content](const fs::path& source, const fs::path&) {
             fs::remove(source);
             writeText(source, content);
         }, "in", true, ""},
        {"a source outside the folders of sources", [](const fs::path&, const fs::path&) {}, "elsewhere", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path in = shm_ / "in";
        const fs::path source = in / "doc.pdf";
        const fs::path folder = build / "error";
        const fs::path target = folder / "doc.pdf";
        fs::create_directories(in);
        fs::create_directories(folder);
        writeText(source, content);
        const fs::path record = recordOf(folder, source);
        writeText(record.string() + ".copy", content);
        fs::create_hard_link(record.string() + ".copy", target);
        writeRecord(record, source, target, true);
        c.arrange(source, target);

        std::string error;
        // Settled means that the start has dealt with the record, not that the source was removed:
        // the first two rows answer true and keep the source. The last answers false and names the
        // record in the error.
        EXPECT_EQ(finishHandOffs(folder, {shm_ / c.sourceFolder}, &error), c.settled) << error;
        EXPECT_EQ(readText(source), content) << "the source went";
        EXPECT_EQ(readText(target), *c.targetHolds != '\0' ? std::string(c.targetHolds) : content);
        if (c.settled) {
            EXPECT_EQ(listFolder(folder), std::vector<std::string>{"doc.pdf"});
        } else {
            EXPECT_NE(error.find(record.filename().string()), std::string::npos) << error;
        }
        fs::remove_all(folder);
        fs::remove_all(in);
    }
}

// A start that found the source in place with only its committed copy
// (the move undone) hands the document on again: one file in the target.
TEST_F(HandOffAfterKill, MovingAgainAfterAnUndoneMoveLeavesOneFile)
{
    const std::string content = binaryContent(100000);
    const fs::path source = shm_ / "doc.pdf";
    const fs::path folder = build / "error";
    fs::create_directories(folder);
    writeText(source, content);
    const fs::path record = recordOf(folder, source);
    // The leftover copy has wrong bytes on purpose. The new move has the same source inode and so
    // meets the same hidden name; if it took the leftover for its own finished copy, the target
    // would hold this text.
    writeText(record.string() + ".copy", "a copy cut short by the kill");
    writeRecord(record, source, folder / "doc.pdf", true);
    // Written and then removed, the record is absent when the move starts, and only the hidden
    // copy remains from the earlier attempt.
    fs::remove(record);

    std::string error;
    ASSERT_TRUE(moveFileNew(source, folder / "doc.pdf", &error)) << error;
    EXPECT_EQ(listFolder(folder), std::vector<std::string>{"doc.pdf"});
    EXPECT_EQ(readText(folder / "doc.pdf"), content);
    EXPECT_FALSE(fs::exists(source));
}

// Results made durable by their caller: only regular files reached
// without a link in the last component, each file's outcome its own.
TEST(SyncFileContents, TakesRegularFilesOnlyAndTellsOfEach)
{
    test::TempDir dir;
    const fs::path file = dir.path() / "a.pdf.processing";
    writeText(file, "signed");
    fs::create_symlink(file, dir.path() / "link.pdf");
    fs::create_directory(dir.path() / "folder");

    std::string error;
    EXPECT_TRUE(syncFileContents(file, &error)) << error;
    errno = 0;
    EXPECT_FALSE(syncFileContents(dir.path() / "link.pdf", &error));
    EXPECT_EQ(errno, ELOOP) << error;
    EXPECT_FALSE(syncFileContents(dir.path() / "missing.pdf", &error));
    EXPECT_EQ(errno, ENOENT) << error;

    // The first three entries are a good file, a missing one and a folder; the 20 that follow are
    // good. Results are matched by position, so a failure early in the list must neither stop the
    // rest nor shift their answers.
    std::vector<fs::path> files{file, dir.path() / "missing.pdf", dir.path() / "folder"};
    for (int n = 0; n < 20; ++n) {
        const fs::path more = dir.path() / ("more" + std::to_string(n));
        writeText(more, "x");
        files.push_back(more);
    }
    std::vector<bool> ok;
    syncFilesContents(files, ok);
    ASSERT_EQ(ok.size(), files.size());
    EXPECT_TRUE(ok[0]);
    EXPECT_FALSE(ok[1]);
    EXPECT_FALSE(ok[2]);
    EXPECT_TRUE(std::all_of(ok.begin() + 3, ok.end(), [](bool b) { return b; }));
    EXPECT_EQ(readText(file), "signed");
    // The vector still holds 23 answers from the call before, so an empty list has to clear it
    // instead of leaving old results behind.
    syncFilesContents({}, ok);
    EXPECT_TRUE(ok.empty());
}

TEST(IsWithinFolder, ComparesWholeComponents)
{
    struct Case {
        const char* folder;
        const char* path;
        bool within;
    };
    // The paths are compared as text and need not exist. "/in" must not match "/inbox", so a plain
    // prefix test is not enough. A "." component and a trailing separator make no difference, but
    // ".." is refused, and a relative path is refused even when the folder is relative too.
    const Case cases[] = {
        {"/in", "/in/a.pdf", true},
        {"/in", "/in/sub/a.pdf", true},
        {"/in/", "/in/a.pdf", true},
        {"/in", "/in", true},
        {"/in", "/inbox/a.pdf", false},
        {"/in", "/inbox", false},
        {"/inbox", "/in/a.pdf", false},
        {"/in", "/in/../etc/passwd", false},
        {"/in", "/in/./a.pdf", true},
        {"/in/sub", "/in", false},
        {"/", "/etc/passwd", true},
        {"/in", "in/a.pdf", false},
        {"in", "in/a.pdf", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isWithinFolder(c.folder, c.path), c.within) << c.folder << " holds " << c.path;
    }
}

class Confinement : public testing::Test {
protected:
    void SetUp() override
    {
        // The neighbour "inbox" begins with the same letters as "in", to catch a comparison that
        // ignores component borders. The links cover a file outside, a file inside and a folder
        // outside, since each of them can make a path that looks confined lead elsewhere.
        fs::create_directories(dir / "in" / "sub");
        fs::create_directories(dir / "inbox");
        fs::create_directories(dir / "outside");
        writeText(dir / "in" / "a.pdf", "inside");
        writeText(dir / "in" / "sub" / "b.pdf", "inside too");
        writeText(dir / "inbox" / "c.pdf", "neighbour");
        writeText(dir / "outside" / "secret", "secret");
        fs::create_symlink(dir / "outside" / "secret", dir / "in" / "link-out");
        fs::create_symlink(dir / "in" / "a.pdf", dir / "in" / "link-in");
        fs::create_directory_symlink(dir / "outside", dir / "in" / "folder-out");
        ASSERT_EQ(::mkfifo((dir / "in" / "fifo").c_str(), 0600), 0);
    }
    TempDir dir;
};

TEST_F(Confinement, OpensOnlyRegularFilesThatReallyLieInTheFolder)
{
    struct Case {
        const char* path;
        int expected; // 0: opened
    };
    // Refusal does not depend on where a path ends up: "in/sub/../a.pdf" names a file inside and
    // still gives EPERM, and a link to a file inside gives ELOOP like one that leads out. A linked
    // folder in the middle of the path is refused in the same way.
    const Case cases[] = {
        {"in/a.pdf", 0},
        {"in/sub/b.pdf", 0},
        {"in/sub/../a.pdf", EPERM},
        {"in/../outside/secret", EPERM},
        {"in/link-out", ELOOP},
        {"in/link-in", ELOOP},
        {"in/folder-out/secret", ELOOP},
        {"inbox/c.pdf", EPERM},
        {"in/fifo", EINVAL},
        {"in/sub", EINVAL},
        {"in/missing.pdf", ENOENT},
    };
    const fs::path folder = dir / "in";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const fs::path path = dir / c.path;
        // In a child that an alarm ends: an open that blocks on the FIFO
        // fails the case instead of hanging the suite.
        const auto code = exitCodeWithin(5, [&] {
            ConfinedFile file;
            std::string error;
            if (openConfinedFile(folder, path, file, &error)) {
                // The child can report only an exit status, so the outcomes are coded: 0 for a
                // file opened as promised, 255 for one opened that breaks a promise, 254 for a
                // failure without a message, and otherwise errno, whose expected values are small
                // enough to fit.
                return file.fd.valid() && isWithinFolder(fs::canonical(folder), file.real) &&
                               S_ISREG(file.status.st_mode)
                           ? 0
                           : 255;
            }
            return error.empty() ? 254 : errno;
        });
        ASSERT_TRUE(code.has_value()) << "the call hung or crashed";
        EXPECT_EQ(*code, c.expected) << errnoText(*code);
    }
}

TEST_F(Confinement, ReadsTheFileThatWasChecked)
{
    ConfinedFile file;
    std::string error;
    ASSERT_TRUE(openConfinedFile(dir / "in", dir / "in" / "sub" / "b.pdf", file, &error)) << error;
    EXPECT_EQ(file.real, fs::canonical(dir / "in" / "sub" / "b.pdf"));
    char buffer[32] = {};
    // The descriptor must still stand at the start of the file: "inside too" is ten bytes, and the
    // zeroed buffer ends the string after them.
    EXPECT_EQ(::read(file.fd.get(), buffer, sizeof buffer), 10);
    EXPECT_EQ(std::string(buffer), "inside too");
}

TEST_F(Confinement, FolderGivenThroughALinkIsResolved)
{
    fs::create_directory_symlink(dir / "in", dir / "configured");
    ConfinedFile file;
    std::string error;
    // The folder is given by its link and the file by its real path, so comparing the two
    // spellings would refuse it. The next call uses the link on both sides; each succeeds only if
    // the folder is resolved first.
    EXPECT_TRUE(openConfinedFile(dir / "configured", dir / "in" / "a.pdf", file, &error)) << error;
    EXPECT_TRUE(openConfinedFile(dir / "configured", dir / "configured" / "a.pdf", file, &error)) << error;
}

TEST_F(Confinement, TargetsMustLieInTheFolder)
{
    struct Case {
        const char* path;
        int expected; // 0: accepted
    };
    // A target need not exist, but its folder must, hence ENOENT for "in/missing/new.pdf". A link
    // in the folder part is resolved and its real place judged, so "folder-out" gives EPERM here
    // and not ELOOP. A link as the last component is refused wherever it leads, and "in/." is
    // refused because it names no file.
    const Case cases[] = {
        {"in/new.pdf", 0},
        {"in/sub/new.pdf", 0},
        {"in/a.pdf", 0},
        {"in/../outside/new.pdf", EPERM},
        {"in/folder-out/new.pdf", EPERM},
        {"inbox/new.pdf", EPERM},
        {"in/link-in", ELOOP},
        {"in/link-out", ELOOP},
        {"in/missing/new.pdf", ENOENT},
        {"in/.", EPERM},
    };
    const fs::path folder = dir / "in";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        fs::path real;
        std::string error;
        errno = 0;
        const bool accepted = checkConfinedTarget(folder, dir / c.path, &real, &error);
        EXPECT_EQ(accepted ? 0 : errno, c.expected) << error;
        if (accepted) {
            EXPECT_TRUE(isWithinFolder(fs::canonical(folder), real)) << real;
            // Only the folder part may change when the path is resolved; the caller's file name
            // has to come back as it was given.
            EXPECT_EQ(real.filename(), fs::path(c.path).filename());
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

} // namespace
} // namespace zv::platform
