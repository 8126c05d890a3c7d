#pragma once
// Private to the PDF component: what an object of a PDF holds, as far as
// its references go, read from its bytes without qpdf parsing it.
//
// The scan takes only objects that qpdf reads to the same values: plain
// syntax, no vertical tab (white space to qpdf's tokenizer, not to the
// format) in a name, number or keyword, names without # escapes, no key
// twice in a dictionary, references "N G R" with 0 < N and
// 0 <= G <= 65535, no keyword but true, false, null and R. Strings
// (literal ones with nested parentheses and escapes, and hexadecimal ones)
// and comments are passed over, so that "5 0 R" written in them is no
// reference; a stream's data is not read at all (its dictionary is all
// that holds references). Anything else is refused, and the caller has
// qpdf read the object.

#include <qpdf/QPDFObjGen.hh>

#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

namespace peltoapi::pdf::detail {

struct ScannedEntry;

// Values hold their parts in the memory they were made with (a walk that
// scans thousands of objects gives an arena).
struct ScannedValue {
    explicit ScannedValue(std::pmr::memory_resource* memory = std::pmr::get_default_resource());

    enum class Kind { Null, Reference, Name, Dictionary, Array, Other };
    Kind kind = Kind::Other;
    QPDFObjGen reference;
    // A name as written, with its slash.
    std::pmr::string name;
    // A dictionary's entries in the order of their keys (as qpdf lists
    // them), each key once; null values are kept.
    std::pmr::vector<ScannedEntry> entries;
    std::pmr::vector<ScannedValue> items;
    // Where the value stands in the scanned text: [begin, end), from its
    // first character to past its last (a string with its delimiters).
    std::size_t begin = 0;
    std::size_t end = 0;

    // The value of `key`; nullptr when the dictionary has no such entry.
    const ScannedValue* find(std::string_view key) const;
};

struct ScannedEntry {
    std::pmr::string key;
    ScannedValue value;
};

struct ScannedObject {
    explicit ScannedObject(std::pmr::memory_resource* memory = std::pmr::get_default_resource()) : value(memory) {}

    // A stream's dictionary for a stream.
    ScannedValue value;
    bool stream = false;
};

enum class ScanResult {
    Done,
    // The text ends before the object does: give more.
    Short,
    // Not an object this scan takes.
    Refused,
};

// Scans object `id` ("N G obj ... endobj", or up to "stream") at the start
// of `text` into `object`, in the memory `object` was made with.
ScanResult scanObject(std::string_view text, QPDFObjGen id, ScannedObject& object);

// The bytes of a hexadecimal string whose digits (and white space) between
// the angle brackets the scan took, as qpdf reads them: white space passed
// over, an odd last digit followed by 0.
std::string hexStringBytes(std::string_view digits);

} // namespace peltoapi::pdf::detail
