/*
 * Looks up message texts by id in one of two constant tables. The language switch is read at each
 * lookup, so a change takes effect from the next text on. The callers share one search and differ
 * in what they return for an unknown id or an entry without text.
 */
#include <zorvalis/core/CMsg.h>

#include "MessageTables.h"

#include <cstring>

namespace {

constexpr const char* kNotInTable = "----Error in Stringtable----";
constexpr const char* kNoText = "???";

// The entry of the id in the table the switch selects now, or null. A linear
// walk: the tables are small and looked up anew for every event.
const MessageTableEntry* lookup(unsigned int id)
{
    // The walk has no length to go by: it ends at the entry whose id is kMessageTableEnd, so each
    // table must close with one.
    for (const MessageTableEntry* e = GetMessageTable(CMsg::m_iLanguage.load()); e->id != kMessageTableEnd; ++e) {
        if (e->id == id) {
            return e;
        }
    }
    return nullptr;
}

// The text CMsg and CFMsg start from.
const char* textOf(unsigned int id)
{
    const MessageTableEntry* e = lookup(id);
    if (e == nullptr) {
        return kNotInTable;
    }
    return e->text != nullptr ? e->text : kNoText;
}

} // namespace

std::atomic<int> CMsg::m_iLanguage{1};

const MessageTableEntry* GetMessageTable(int language)
{
    return language == 0 ? Zorvalis::Messages::kEnglish : Zorvalis::Messages::kGerman;
}

CMsg::CMsg(unsigned int id)
{
    LoadStringA(id);
}

CMsg::~CMsg() = default;

const char* CMsg::LoadStringA(unsigned int id)
{
    const char* text = textOf(id);
    assign(text);
    return text;
}

const char* CMsg::GetRessString(unsigned int id)
{
    const MessageTableEntry* e = lookup(id);
    if (e == nullptr) {
        return kNotInTable;
    }
    return e->text != nullptr ? e->text : "";
}

std::string CMsg::GetSvnRev(const char* keyword)
{
    std::string buffer(keyword != nullptr ? keyword : "$Rev: 988 $");
    if (buffer.size() > 255) {
        buffer.resize(255);
    }
    std::size_t at = buffer.find("$Revision:");
    std::size_t length = 10;
    if (at == std::string::npos) {
        at = buffer.find("$Rev:");
        length = 5;
    }
    if (at == std::string::npos) {
        return {};
    }
    // The tag is overwritten with as many blanks, then the next dollar sign too: "$Rev: 988 $"
    // leaves only 988 between blanks, and the cut from the first non-blank to the next blank gives
    // "988".
    buffer.replace(at, length, length, ' ');
    if (const std::size_t dollar = buffer.find('$'); dollar != std::string::npos) {
        buffer[dollar] = ' ';
    }
    const std::size_t begin = buffer.find_first_not_of(' ');
    if (begin == std::string::npos) {
        return {};
    }
    return buffer.substr(begin, buffer.find(' ', begin) - begin);
}

std::string CFMsg::format(unsigned int id, std::span<const FormatArgument> args)
{
    const MessageTableEntry* e = lookup(id);
    if (e != nullptr && e->text == nullptr) {
        return kNoText;
    }
    return FormatMessageText(e != nullptr ? e->text : kNotInTable, args);
}
