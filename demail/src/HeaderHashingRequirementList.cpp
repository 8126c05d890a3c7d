/*
 * Compares the header names that an integrity value covers with the levels a De-Mail version sets
 * for them. The constructor fills a map from name to requirement, markHeader() records the names
 * found, and check() then reports what is unmet or unknown on standard error. The names must be
 * marked before check() runs, and it is check() that fills the list getMissing() returns.
 */
#include "peltodemail/HeaderHashingRequirementList.h"

#include <array>
#include <iostream>
#include <string_view>

namespace {

struct TableEntry {
    std::string_view name;
    int level;
};

// The names an integrity value of De-Mail 1.0 must (2) or may (1) cover.
constexpr std::array<TableEntry, 22> kVersion10 = {{
    {"from", 2},
    {"date", 2},
    {"message-id", 2},
    {"subject", 2},
    {"reply-to", 2},
    {"x-de-mail-authoritative", 2},
    {"x-de-mail-private", 2},
    {"x-de-mail-sender", 2},
    {"x-de-mail-chosen-recipient", 2},
    {"x-de-mail-auth-mechanism", 2},
    {"x-de-mail-auth-level", 2},
    {"x-de-mail-originator-provider", 2},
    {"x-de-mail-message-type", 2},
    {"x-de-mail-version", 2},
    {"x-de-mail-private-id", 2},
    {"x-de-mail-message-id", 2},
    {"x-de-mail-confirmation-of-dispatch", 1},
    {"x-de-mail-confirmation-of-receipt", 1},
    {"x-de-mail-confirmation-of-retrieve", 1},
    {"x-de-mail-return-receipt", 1},
    {"x-de-mail-disposition-notify", 1},
    {"x-de-mail-fetch-notify", 1},
}};

} // namespace

bool Requirement::isSatisfied() const
{
    // Level 0 forbids the name, 1 leaves it open and 2 demands it; a level outside these is not
    // satisfied whether marked or not.
    switch (level) {
    case 0:
        return !marked;
    case 1:
        return true;
    case 2:
        return marked;
    default:
        return false;
    }
}

namespace {

// A message's text on the standard error stream: its control bytes as
// \xNN, so that no escape sequence of a message reaches a terminal.
std::string visible(const std::string& text)
{
    static const char* const kHex = "0123456789abcdef";
    std::string out;
    for (const char c : text) {
        // Without the cast a byte such as 0xE9 would be negative where char is signed, and would
        // pass for a control byte. The backslash is escaped too, as \x5c, so that the four
        // characters \x1b in a text differ from an escaped byte 0x1B.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '\\') {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

HeaderHashingRequirementList::HeaderHashingRequirementList(const std::string& version)
{
    // For another version the map stays empty, and markHeader() then files each name as unknown
    // and returns false.
    if (version == "1.0") {
        for (const auto& entry : kVersion10) {
            m_requirements.emplace(std::string(entry.name), Requirement(entry.level));
        }
        return;
    }
    std::cerr << "'" << visible(version) << "':"
              << " unknown De-Mail version."
              << " Failed to populate HeaderHashingRequirementList."
              << " All header tags will be invalid.";
}

HeaderHashingRequirementList::HeaderHashingRequirementList(const std::map<std::string, Requirement>& requirements)
    : m_requirements(requirements)
{
}

bool HeaderHashingRequirementList::markHeader(const std::string& name, bool marked)
{
    const auto found = m_requirements.find(name);
    if (found == m_requirements.end()) {
        // The lookup is exact and the version table is in lower case, so names must arrive
        // lowered: "From" lands here, "from" does not. A name given twice is listed twice.
        m_unknownTags.push_back(name);
        return false;
    }
    found->second.marked = marked;
    return found->second.isSatisfied();
}

bool HeaderHashingRequirementList::check(bool ignoreUnknown)
{
    bool result = true;
    for (const auto& [name, requirement] : m_requirements) {
        // Goes on after a failure, so that one call reports and collects each unmet name.
        if (!requirement.isSatisfied()) {
            std::cerr << name << ": Requirement " << name << ">>MUST<<" << "' was not met." << std::endl;
            m_unmetRequirements.push_back(name);
            result = false;
        }
    }
    // ignoreUnknown affects the report and the result; the names remain available through
    // getUnknown().
    if (!ignoreUnknown && !m_unknownTags.empty()) {
        std::cerr << "Unknown Header-Tags found in hashing-list:" << std::endl;
        for (const auto& tag : m_unknownTags) {
            std::cerr << "        - '" << visible(tag) << "'" << std::endl;
        }
        result = false;
    }
    return result;
}

std::vector<std::string> HeaderHashingRequirementList::getMissing() const
{
    return m_unmetRequirements;
}

std::vector<std::string> HeaderHashingRequirementList::getUnknown() const
{
    return m_unknownTags;
}
