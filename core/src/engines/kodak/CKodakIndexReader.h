#pragma once
// The Kodak Capture Pro index file, read as lines of text, not as XML: an
// entry is a line holding the attribute "name" (the entry's key) and the
// attribute "value", each written as the attribute name, " = " (exactly
// one blank each side) and the value in double quotes. Values are the
// bytes between the quotes; entities are not decoded. Lines end in CR LF
// or LF; a line that is not valid UTF-8 is taken as ISO-8859-1.
//
// Three entries are used: "Batch name", "Output user ID" and "Batch
// Location"; a key found on several lines keeps the last line's value.

#include "engines/kodak/CKodakBatch.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CKodakIndexReader {
public:
    struct Entries {
        std::string batchName;
        std::string outputUserId;
        std::string batchLocation;
    };

    // The value of `attribute` in `line`: the text between the first two
    // double quotes after the first `attribute` + " = " (the search for the
    // quote starting one character into the match); empty when there is no
    // such text or its closing quote is missing.
    static std::string GetAttributeValue(std::string_view line, std::string_view attribute);
    // Sets `value` to the line's "value" attribute when the line holds `key`
    // somewhere in its exact case and its "name" attribute equals `key` in
    // any case; leaves it unchanged otherwise.
    static void ReadEntry(std::string_view line, std::string& value, std::string_view key);
    // The three entries of an index file's bytes.
    static Entries ReadEntries(std::string_view content);

    // Whether `name` ends in ".xml" in any case.
    static bool IsIndexName(std::string_view name);
    // Names of the regular "*.xml" files of `folder` (no links, folders or
    // hidden names), sorted by name.
    static std::vector<std::string> ListIndexFiles(const std::string& folder);

    // The batch of the index file `name` of `inputFolder`, or none: when
    // another process has the file open for writing, it cannot be read, its
    // "Batch Location" is empty or names no folder, or that folder's tree
    // holds no file. A location that does not really lie below the input
    // folder (every link resolved), or that is the input folder itself,
    // gives a batch without documents and `locationInside` false. Otherwise
    // the batch holds every entry of the location tree that is no folder,
    // sorted by path, found without following a link; its document count is
    // their number.
    static std::unique_ptr<CKodakBatch> ReadIndexFile(const std::string& inputFolder, const std::string& name);

    // Largest index file read.
    static constexpr std::size_t kReadLimit = std::size_t{16} << 20;
};
