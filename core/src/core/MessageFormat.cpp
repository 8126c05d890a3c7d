// Numbered inserts of message texts (FormatMessageText, CMsg.h).

#include <zorvalis/core/CMsg.h>

#include <cstdio>
#include <string>

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Does not return, which is why typedInsert can end in a call of it without a result.
[[noreturn]] void refuse(const std::string& what)
{
    throw MessageFormatError("message formatting: " + what);
}

// Runs snprintf with a format built from checked parts only, so the format
// can never read an argument that is not there.
template <typename T>
std::string printed(const std::string& format, T value)
{
    // The width and precision are at most four digits, so the result of one
    // conversion stays small; the size is asked for first all the same.
    const int needed = std::snprintf(nullptr, 0, format.c_str(), value);
    if (needed < 0) {
        refuse("the conversion cannot be formatted");
    }
    // One byte more than needed holds the terminating null that snprintf writes; the resize drops
    // it again. The value 7 with "%03llu" needs 3, gets a buffer of 4 and comes out as "007".
    std::string out(static_cast<std::size_t>(needed) + 1, '\0');
    std::snprintf(out.data(), out.size(), format.c_str(), value);
    out.resize(static_cast<std::size_t>(needed));
    return out;
}

// One "%N!fmt!" insert: directive is fmt without the exclamation marks.
std::string typedInsert(const std::string& directive, const FormatArgument& arg, std::size_t number)
{
    const std::string which = "insert %" + std::to_string(number) + "!" + directive + "!";
    // i moves through the directive in a fixed order: flags, width, precision, size letters,
    // conversion. "-8.3I64d" gives the flag "-", width 8 and precision 3, skips I64 and is printed
    // with "%-8.3lld".
    std::size_t i = 0;
    std::string flags;
    // A leading zero is taken as a flag here, so "08X" has the flag "0" and the width 8.
    while (i < directive.size() && std::string_view("-+ #0").find(directive[i]) != std::string_view::npos) {
        flags += directive[i++];
    }
    std::string width;
    while (i < directive.size() && isDigit(directive[i])) {
        width += directive[i++];
    }
    std::string precision;
    bool hasPrecision = false;
    if (i < directive.size() && directive[i] == '.') {
        // The dot is remembered apart from its digits, since a dot without digits is a precision
        // of zero and not a missing one.
        hasPrecision = true;
        ++i;
        while (i < directive.size() && isDigit(directive[i])) {
            precision += directive[i++];
        }
    }
    if (width.size() > 4 || precision.size() > 4) {
        refuse(which + ": width or precision too large");
    }
    // The size letters of the C and Windows formats; the argument already
    // carries its own size, so they only need to be recognised.
    for (const std::string_view size : {"I64", "I32", "ll", "hh", "h", "l", "L", "j", "z", "t", "w", "I"}) {
        // The first match ends the search, so longer names must stand before their own beginnings:
        // with "l" ahead of "ll", "lld" would leave "ld" and be refused.
        if (directive.compare(i, size.size(), size) == 0) {
            i += size.size();
            break;
        }
    }
    // Exactly one character must be left. This refuses a directive without a conversion as well as
    // one with trailing characters, and makes the access to directive[i] below valid.
    if (i + 1 != directive.size()) {
        refuse(which + ": not a supported type");
    }
    const char conversion = directive[i];
    const std::string head = "%" + flags + width + (hasPrecision ? "." + precision : std::string());
    switch (conversion) {
    case 'd':
    case 'i':
        if (arg.kind() == FormatArgument::Kind::Signed) {
            return printed(head + "lld", arg.signedValue());
        }
        if (arg.kind() == FormatArgument::Kind::Unsigned) {
            // An unsigned value is printed as unsigned even for "d", so a large one does not show
            // up as negative.
            return printed(head + "llu", arg.unsignedValue());
        }
        break;
    case 'u':
    case 'o':
    case 'x':
    case 'X':
        if (arg.kind() == FormatArgument::Kind::Signed) {
            // A negative value shows its bits at full length, whatever size letters were given: -1
            // with "x" gives ffffffffffffffff.
            return printed(head + "ll" + conversion, static_cast<unsigned long long>(arg.signedValue()));
        }
        if (arg.kind() == FormatArgument::Kind::Unsigned) {
            return printed(head + "ll" + conversion, arg.unsignedValue());
        }
        break;
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
        if (arg.kind() == FormatArgument::Kind::Real) {
            return printed(head + conversion, arg.realValue());
        }
        break;
    case 's':
        if (arg.kind() == FormatArgument::Kind::Text) {
            return printed(head + "s", arg.text().c_str());
        }
        break;
    default:
        refuse(which + ": not a supported type");
    }
    // Reached by the breaks above, when the conversion is known but the argument is of another
    // kind.
    refuse(which + ": the argument is of another kind");
}

} // namespace

FormatArgument::FormatArgument(const char* text) : kind_(Kind::Text)
{
    // Checked before the assignment, because a std::string must not be given a null pointer.
    if (text == nullptr) {
        throw MessageFormatError("message formatting: a null text argument");
    }
    text_ = text;
}

std::string FormatMessageText(std::string_view pattern, std::span<const FormatArgument> args)
{
    std::string out;
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        // A percent sign that ends the pattern has nothing to introduce and is copied as it is.
        if (c != '%' || i + 1 == pattern.size()) {
            out += c;
            ++i;
            continue;
        }
        const char next = pattern[i + 1];
        // "%0" ends the message at once; whatever follows it in the pattern is dropped.
        if (next == '0') {
            return out;
        }
        if (next >= '1' && next <= '9') {
            std::size_t number = static_cast<std::size_t>(next - '0');
            i += 2;
            // An insert number has at most two digits: "%10" is insert 10, and "%123" is insert 12
            // followed by the character 3.
            if (i < pattern.size() && isDigit(pattern[i])) {
                number = number * 10 + static_cast<std::size_t>(pattern[i] - '0');
                ++i;
            }
            // The first digit is 1 to 9, so number is at least 1, and after this check args[number
            // - 1] is in range.
            if (number > args.size()) {
                refuse("insert %" + std::to_string(number) + " but " + std::to_string(args.size()) +
                       " argument(s) given");
            }
            const FormatArgument& arg = args[number - 1];
            if (i < pattern.size() && pattern[i] == '!') {
                // For "%1!08X!" the text between the two marks, "08X", goes to typedInsert, and i
                // moves on behind the second mark. An exclamation mark meant as text right after
                // an insert must therefore be written "%!".
                const std::size_t end = pattern.find('!', i + 1);
                if (end == std::string_view::npos) {
                    refuse("insert %" + std::to_string(number) + ": the type has no closing \"!\"");
                }
                out += typedInsert(std::string(pattern.substr(i + 1, end - i - 1)), arg, number);
                i = end + 1;
            } else {
                if (arg.kind() != FormatArgument::Kind::Text) {
                    refuse("insert %" + std::to_string(number) + " takes a text, the argument is a number");
                }
                out += arg.text();
            }
            continue;
        }
        switch (next) {
        case '%': out += '%'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'b': out += ' '; break;
        case '.': out += '.'; break;
        case '!': out += '!'; break;
        // An unknown letter keeps its percent sign, so both characters appear in the output.
        default: out += c; out += next; break;
        }
        i += 2;
    }
    return out;
}
