#pragma once
// The reader of the card-reader list file.
//
// Elements: `readers`, inside it one `reader` per entry, inside each the
// value elements `id` (a decimal number, read as zv::xml::decodeInt reads
// it), `alias` and `name`. A `reader` counts only after a `readers` start
// tag, value elements only inside a `reader`; a `reader` inside a `reader`
// is no entry of its own (its tags are ignored and the entry being read
// goes on). Other elements, attributes and text are ignored; names compare
// exactly. A value is the whole text of its element as UTF-8, not trimmed;
// markup inside a value element adds its text to the value. A missing
// value element leaves the entry's field as constructed (id -1, empty
// texts). Entries keep file order; duplicates are kept.
//
// The file is untrusted input: only a regular file is read, no external
// entity, external DTD or network resource is fetched (an external entity
// fails the parse), and entity expansion is bounded.

#include "zorvalis/config/ReaderConfig.h"

#include <string>

namespace Zorvalis::Configuration {

class ReaderConfigParser {
public:
    // Reads `file` (a local path, taken literally) at once. Never throws.
    explicit ReaderConfigParser(std::string file);
    virtual ~ReaderConfigParser();
    ReaderConfigParser(const ReaderConfigParser&) = delete;
    ReaderConfigParser& operator=(const ReaderConfigParser&) = delete;

    // True when the whole file was read.
    bool WasSuccesful() const { return success_; }
    // True when there is no file (nor link) at the path; nothing is traced
    // then.
    bool FileMissing() const { return missing_; }
    // New entries with id, alias and name of each parsed entry, in file
    // order; empty after a failure (what was read before it is not used).
    ReaderEntryList copyReaderList() const;

private:
    void parseReaderList();

    std::string file_;
    ReaderEntryList entries_;
    bool success_ = false;
    bool missing_ = false;
};

} // namespace Zorvalis::Configuration
