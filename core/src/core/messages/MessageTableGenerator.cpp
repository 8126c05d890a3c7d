// Build-time generator of the constant message tables.
//
//   MessageTableGenerator EN.txt DE.txt OUT.cpp
//
// Each input holds one message per line: the decimal id, a tab and the text
// in UTF-8, with "\n", "\r", "\t" and "\\" standing for a line feed, a
// carriage return, a tab and a backslash. An empty text means the message has
// none. Both files must list the same ids in the same order, each id once;
// anything else stops the build, so that a mistake in a text file is found
// when it is made and not when an operator reads the message.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Message {
    std::uint32_t id = 0;
    std::string text;
};

[[noreturn]] void fail(const std::string& where, const std::string& what)
{
    throw std::runtime_error(where + ": " + what);
}

// True when text is well-formed UTF-8 without overlong forms or surrogates.
bool isUtf8(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t more = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            cp = c & 0x1Fu;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            cp = c & 0x0Fu;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            cp = c & 0x07u;
        } else {
            return false;
        }
        if (i + more >= text.size()) {
            return false;
        }
        for (std::size_t k = 1; k <= more; ++k) {
            const auto d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0u) != 0x80u) {
                return false;
            }
            cp = (cp << 6) | (d & 0x3Fu);
        }
        if ((more == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (more == 3 && (cp < 0x10000 || cp > 0x10FFFF))) {
            return false;
        }
        i += more + 1;
    }
    return true;
}

std::string unescape(const std::string& raw, const std::string& where)
{
    std::string text;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            fail(where, "raw control character in the text; write it as an escape");
        }
        if (c != '\\') {
            text += c;
            continue;
        }
        if (++i == raw.size()) {
            fail(where, "backslash at the end of the text");
        }
        switch (raw[i]) {
        case 'n': text += '\n'; break;
        case 'r': text += '\r'; break;
        case 't': text += '\t'; break;
        case '\\': text += '\\'; break;
        default: fail(where, std::string("unknown escape \\") + raw[i]);
        }
    }
    return text;
}

std::vector<Message> readTable(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fail(path, "cannot be read");
    }
    std::vector<Message> messages;
    std::set<std::uint32_t> seen;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        const std::string where = path + ":" + std::to_string(++number);
        const auto tab = line.find('\t');
        if (tab == std::string::npos || tab == 0 || tab > 10) {
            fail(where, "expected ID, a tab and the text");
        }
        std::uint64_t id = 0;
        for (std::size_t i = 0; i < tab; ++i) {
            if (line[i] < '0' || line[i] > '9') {
                fail(where, "the id is not a decimal number");
            }
            id = id * 10 + static_cast<std::uint64_t>(line[i] - '0');
        }
        if (id >= 0xFFFFFFFFu) {
            fail(where, "the id is out of range (0xFFFFFFFF ends a table)");
        }
        Message message{static_cast<std::uint32_t>(id), unescape(line.substr(tab + 1), where)};
        if (!isUtf8(message.text)) {
            fail(where, "the text is not UTF-8");
        }
        if (!seen.insert(message.id).second) {
            fail(where, "id " + std::to_string(id) + " appears twice");
        }
        messages.push_back(std::move(message));
    }
    return messages;
}

// Every byte outside printable ASCII as an octal escape: an octal escape
// takes at most three digits, so the next character can never extend it.
std::string literal(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '?') {
            out += "\\?"; // no trigraphs
        } else if (b >= 0x20 && b < 0x7F) {
            out += c;
        } else {
            char buffer[5];
            std::snprintf(buffer, sizeof buffer, "\\%03o", static_cast<unsigned>(b));
            out += buffer;
        }
    }
    return out + "\"";
}

void writeTable(std::ostream& out, const char* name, const std::vector<Message>& messages)
{
    out << "const MessageTableEntry " << name << "[] = {\n";
    for (const auto& m : messages) {
        out << "    {" << m.id << "u, " << (m.text.empty() ? std::string("nullptr") : literal(m.text)) << "},\n";
    }
    out << "    {0xFFFFFFFFu, nullptr},\n};\n\n";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: MessageTableGenerator EN.txt DE.txt OUT.cpp\n";
        return 2;
    }
    try {
        const auto english = readTable(argv[1]);
        const auto german = readTable(argv[2]);
        if (english.size() != german.size()) {
            fail(argv[2], "lists " + std::to_string(german.size()) + " ids, the English table " +
                              std::to_string(english.size()));
        }
        for (std::size_t i = 0; i < english.size(); ++i) {
            if (english[i].id != german[i].id) {
                fail(std::string(argv[2]) + ":" + std::to_string(i + 1),
                     "id " + std::to_string(german[i].id) + " where the English table has " +
                         std::to_string(english[i].id));
            }
        }
        std::ostringstream out;
        out << "// Generated from the message text files by MessageTableGenerator; edit those.\n\n"
            << "#include \"core/MessageTables.h\"\n\n"
            << "namespace Zorvalis::Messages {\n\n";
        writeTable(out, "kEnglish", english);
        writeTable(out, "kGerman", german);
        out << "} // namespace Zorvalis::Messages\n";
        std::ofstream file(argv[3], std::ios::binary | std::ios::trunc);
        file << out.str();
        file.close();
        if (!file) {
            fail(argv[3], "cannot be written");
        }
    } catch (const std::exception& e) {
        std::cerr << "MessageTableGenerator: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
