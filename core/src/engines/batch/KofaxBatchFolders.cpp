/*
 * Turns the configured capture fields into what the batch pipeline needs, in two separate steps: a
 * check that the folders exist, and a BatchSettings value filled from the same fields. Both work
 * on the caller's settings object and keep no state of their own. The check tests the folder names
 * as configured, while the filled settings carry them trimmed.
 */
#include "engines/batch/KofaxBatchFolders.h"

#include <sys/stat.h>

namespace zv::engines {

std::string TrimFolder(std::string folder)
{
    // "/in//" becomes "/in"; the size test keeps "/" and never asks an empty name for its last
    // character.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

bool IsFolder(const std::string& path)
{
    struct stat st {};
    // stat follows links, so a link to a folder counts as one.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CheckKofaxFolders(const Zorvalis::Configuration::KofaxBatchFields& s, const std::function<void(unsigned)>& missing)
{
    const struct {
        std::string folder;
        bool tested;
        unsigned id;
    } rows[] = {
        {s.GetIdxSrcDir(), true, 10189},           {s.GetIdxSpoolDir(), true, 10193},
        {s.GetIdxErrDir(), true, 10186},           {s.GetIdxOutDir(), true, 10192},
        {s.GetIdxBkupDir(), s.IsBackupIndex(), 10188}, {s.GetDocSrcDir(), true, 10185},
        {s.GetDocErrDir(), true, 10183},           {s.GetDocOutDir(), true, 10184},
        {s.GetDocBkupDir(), s.IsBackupEnabled(), 10182},
    };
    bool good = true;
    // Goes on after a missing folder, so one run reports each of them.
    for (const auto& row : rows) {
        if (row.tested && !IsFolder(row.folder)) {
            missing(row.id);
            good = false;
        }
    }
    return good;
}

CBatchEngine::BatchSettings BatchSettingsFrom(const Zorvalis::Configuration::KofaxBatchFields& s, int module)
{
    CBatchEngine::BatchSettings batch;
    batch.documentInput = TrimFolder(s.GetDocSrcDir());
    batch.documentOutput = TrimFolder(s.GetDocOutDir());
    batch.documentError = TrimFolder(s.GetDocErrDir());
    batch.documentBackup = TrimFolder(s.GetDocBkupDir());
    batch.backup = s.IsBackupEnabled();
    batch.errorStrategy = s.GetErrorStrategy();
    batch.review = s.IsReviewEnabled();
    batch.probability = s.GetProbability();
    batch.checkEveryBatch = s.IsCheckEveryBatch();
    batch.openDocuments = s.IsOpenDocuments();
    batch.doctype = [&s](const std::string& extension) { return s.GetDoctype(extension); };
    batch.module = module;
    // The station's own folder of batches in hand.
    batch.recordFolder = TrimFolder(s.GetIdxSpoolDir());
    // A default that the caller may replace: CCaptureXmlEngine::StartWorkers puts the index input
    // folder here.
    batch.indexFolder = batch.recordFolder;
    return batch;
}

} // namespace zv::engines
