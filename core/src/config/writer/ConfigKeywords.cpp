/*
 * Looks codes and words up in the keyword tables, in either direction, by a linear scan. The first
 * match wins; a miss gives the table's fallback, so callers cannot tell it from a hit.
 */
#include "config/writer/ConfigKeywords.h"

#include "util/AsciiCase.h"

namespace Zorvalis::Configuration::keywords {

std::string_view wordOf(const Table& table, int code)
{
    for (const Keyword& entry : table.entries) {
        if (entry.code == code) {
            return entry.word;
        }
    }
    return table.writtenOtherwise;
}

int codeOf(const Table& table, std::string_view word)
{
    for (const Keyword& entry : table.entries) {
        if (Util::equalsIgnoringAsciiCase(entry.word, word)) {
            return entry.code;
        }
    }
    return table.readOtherwise;
}

} // namespace Zorvalis::Configuration::keywords
