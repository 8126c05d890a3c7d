#include "config/writer/ConfigKeywords.h"

#include <cstddef>

namespace Zorvalis::Configuration::keywords {

namespace {

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upper(a[i]) != upper(b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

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
        if (equalsIgnoringCase(entry.word, word)) {
            return entry.code;
        }
    }
    return table.readOtherwise;
}

} // namespace Zorvalis::Configuration::keywords
