#pragma once
// One pass of the index processor over the index input folder: every text
// index file that no other process has open for writing is claimed by
// renaming it to a private working name ("NAME.STAMP.claim", STAMP the
// claim time as %Y%m%d%H%M%S) before it is read, so that lines the capture
// software writes later land in a new file. Each complete batch of a
// working file becomes a spool file; the lines of incomplete batches and
// the lines that give no entry go back under the index file's name (or
// under a fresh "*.txt" name when that name was taken again meanwhile);
// the working file is removed last.
//
// A working file that a crash left is taken up first. Its batches are
// spooled under the claim time of its name, and a batch whose spool file
// (same class and claim time, same bytes) already lies in the spool, index
// output or index error folder is not spooled again.

#include "engines/kofax/CKofaxBatch.h"

#include <ctime>
#include <functional>
#include <set>
#include <string>
#include <vector>

class CKofaxIndexProcessor {
public:
    struct Folders {
        std::string indexInput;
        std::string spool;
        std::string indexOutput;
        std::string indexError;
        // Empty: no index backup.
        std::string indexBackup;
    };
    struct Reports {
        // A complete batch was split off (batch class, batch name, declared
        // size, index file name).
        std::function<void(const std::string&, const std::string&, int, const std::string&)> separated;
        // A line of the index file gives no entry; raised once per line and
        // index file name for the life of this object.
        std::function<void(const std::string&)> invalidIndex;
    };

    CKofaxIndexProcessor(Folders folders, Reports reports);

    // Working files first, then the "*.txt" files by name.
    void RunPass(std::time_t now);
    // One index file (name without folder) claimed at `now`.
    void ProcessIndex(const std::string& fileName, std::time_t now);

    // The batch class as a plain file-name part: separators, control
    // characters and a leading dot replaced by '_'.
    static std::string PlainNamePart(std::string_view batchClass);
    // Whether `name` ends in ".txt" in any case.
    static bool IsTextName(std::string_view name);
    // Names of the regular "*.txt" files of `folder` (no hidden ones),
    // sorted by name.
    static std::vector<std::string> ListTextFiles(const std::string& folder);

private:
    void ProcessWorkingFile(const std::string& workName, const std::string& indexName, const std::string& stamp,
                            bool recovered);
    bool SpoolBatch(const CKofaxBatch& batch, const std::string& stamp, int& counter, bool recovered);
    bool PutBack(const std::string& indexName, const std::string& content);
    // Whether a put-back file of `indexName` begins with `content`.
    bool PutBackBefore(const std::string& indexName, const std::string& content) const;
    // NAME.txt, then NAME_1.txt, NAME_2.txt ... for n = 0, 1, 2 ...
    static std::string PutBackName(const std::string& indexName, int n);
    static constexpr int kPutBackNames = 1000;
    void BackupIndex(const CKofaxBatch& batch, const std::string& indexName);

    Folders folders_;
    Reports reports_;
    std::set<std::pair<std::string, std::string>> reportedInvalid_;
};
