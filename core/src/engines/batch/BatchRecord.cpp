/*
 * Turns the batch engine's record of a running batch into lines of text and back, and keeps that
 * text in a file. Write stores what Serialize builds; Read hands the file's content to Parse,
 * which accepts it whole or returns nothing. Serialize and Parse must change together, since the
 * words, field counts and line order written by one are checked by the other. IdentityOf supplies
 * the value that tells an index file from a later one of the same name.
 */
#include "engines/batch/BatchRecord.h"

#include "zvplatform/files.h"
#include "zvplatform/handoff.h"
#include "zvplatform/line_escape.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace zv::engines {

namespace {

// Parse compares the whole first line with this text, so changing it makes records already on disk
// unreadable.
constexpr std::string_view kMagic = "zv-batch 1";
// A batch of thousands of documents with a handful of outputs each.
constexpr std::size_t kReadLimit = std::size_t{64} << 20;

// Splits before unescaping, so an escaped tab inside a value does not part it. The result has at
// least one element, even for an empty line, which is why Parse may read f[0] unchecked; "output"
// followed by a tab gives two fields, the second empty.
std::vector<std::string> fields(std::string_view line)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const auto tab = line.find('\t', start);
        // Without a further tab the length is npos minus start, still huge, and substr cuts it at
        // the end of the line.
        out.push_back(zv::platform::unescapeLine(line.substr(start, tab - start)));
        if (tab == std::string_view::npos)
            return out;
        start = tab + 1;
    }
}

const char* dispositionName(BatchRecord::Disposition d)
{
    switch (d) {
    case BatchRecord::Disposition::store:
        return "store";
    case BatchRecord::Disposition::error:
        return "error";
    case BatchRecord::Disposition::pending:
        break;
    }
    return "pending";
}

} // namespace

const char* BatchRecord::PhaseName(Phase phase)
{
    switch (phase) {
    case Phase::storing:
        return "storing";
    case Phase::rejecting:
        return "rejecting";
    case Phase::signing:
        break;
    }
    return "signing";
}

std::string BatchRecord::Serialize() const
{
    using zv::platform::escapeLine;
    std::string out(kMagic);
    out += "\nindex\t" + escapeLine(index) + "\nname\t" + escapeLine(batchName) + "\n";
    if (!indexIdentity.empty())
        out += "file\t" + escapeLine(indexIdentity) + "\n";
    out += std::string("phase\t") + PhaseName(phase) + "\n";
    for (const auto& d : documents) {
        out += std::string("document\t") + dispositionName(d.disposition) + "\t" + (d.detached ? "1" : "0") + "\t" +
               (d.removed ? "1" : "0") + "\t" + escapeLine(d.source) + "\t" + escapeLine(d.destination) + "\n";
        // Outputs carry no document name: they belong to the document line before them, so they
        // must follow it directly.
        for (const auto& o : d.outputs)
            out += "output\t" + escapeLine(o) + "\n";
    }
    out += "end\n";
    return out;
}

std::optional<BatchRecord> BatchRecord::Parse(std::string_view text)
{
    BatchRecord record;
    bool magic = false;
    bool phase = false;
    bool end = false;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto eol = text.find('\n', start);
        // A last line without its newline counts as cut off and voids the record.
        if (eol == std::string_view::npos)
            return std::nullopt;
        const std::string_view line = text.substr(start, eol - start);
        start = eol + 1;
        // Nothing may follow the end line, not even an empty line.
        if (end)
            return std::nullopt;
        if (!magic) {
            if (line != kMagic)
                return std::nullopt;
            magic = true;
            continue;
        }
        const auto f = fields(line);
        const std::string& key = f[0];
        if (key == "end" && f.size() == 1) {
            end = true;
        } else if (key == "index" && f.size() == 2) {
            record.index = f[1];
        } else if (key == "name" && f.size() == 2) {
            record.batchName = f[1];
        } else if (key == "file" && f.size() == 2) {
            record.indexIdentity = f[1];
        } else if (key == "phase" && f.size() == 2) {
            if (f[1] == "signing")
                record.phase = Phase::signing;
            else if (f[1] == "storing")
                record.phase = Phase::storing;
            else if (f[1] == "rejecting")
                record.phase = Phase::rejecting;
            else
                return std::nullopt;
            // The phase defaults to signing, so a missing phase line has to be noticed separately
            // or it would pass for a signing run.
            phase = true;
        } else if (key == "document" && f.size() == 6) {
            Document d;
            if (f[1] == "store")
                d.disposition = Disposition::store;
            else if (f[1] == "error")
                d.disposition = Disposition::error;
            else if (f[1] != "pending")
                return std::nullopt;
            d.detached = f[2] == "1";
            d.removed = f[3] == "1";
            d.source = f[4];
            d.destination = f[5];
            record.documents.push_back(std::move(d));
        } else if (key == "output" && f.size() == 2 && !record.documents.empty()) {
            record.documents.back().outputs.push_back(f[1]);
        } else {
            // Reached by an unknown key, a wrong field count or an output before the first
            // document.
            return std::nullopt;
        }
    }
    if (!magic || !phase || !end || record.index.empty())
        return std::nullopt;
    return record;
}

std::filesystem::path BatchRecord::FileFor(const std::string& folder, const std::string& indexFileName)
{
    // For index "a.idx" the name is ".a.idx.zv-batch"; SettleLeftRecords rebuilds it from the
    // recorded index to check that a record names its own file.
    return std::filesystem::path(folder) / ("." + indexFileName + ".zv-batch");
}

bool BatchRecord::Write(const std::filesystem::path& file, std::string* error) const
{
    return zv::platform::atomicWriteFile(file, Serialize(), 0600, error);
}

std::optional<BatchRecord> BatchRecord::Read(const std::filesystem::path& file)
{
    std::string content;
    if (!zv::platform::readFile(file, kReadLimit, content))
        return std::nullopt;
    return Parse(content);
}

std::string BatchRecord::IdentityOf(const std::filesystem::path& path)
{
    // lstat takes a symbolic link's own identity, not its target's.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return {};
    return std::to_string(st.st_dev) + " " + std::to_string(st.st_ino);
}

bool BatchRecord::Remove(const std::filesystem::path& file)
{
    // A file already gone counts as removed.
    if (::unlink(file.c_str()) != 0)
        return errno == ENOENT;
    // The record must not come back after a power cut: the index file
    // has left already, and a later batch may come under the same name.
    zv::platform::syncFolderEntries(file.parent_path());
    return true;
}

} // namespace zv::engines
