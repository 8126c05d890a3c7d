/*
 * Fills the printf-style inserts of a table text in one pass, handing out the arguments in order.
 * An argument is used up only when its insert is written; otherwise the insert stays as it stands
 * and the next one is offered the same argument. Unlike FormatMessageText, a mismatch raises
 * nothing.
 */
#include "MessageText.h"

#include <cstdio>

namespace Zorvalis {

std::string MsgText(unsigned int id, std::initializer_list<FormatArgument> args)
{
    const std::string pattern = CMsg(id);
    std::string out;
    out.reserve(pattern.size());
    auto next = args.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c != '%' || i + 1 >= pattern.size()) {
            out += c;
            continue;
        }
        const char type = pattern[i + 1];
        if (type == '%') {
            out += '%';
            ++i;
            continue;
        }
        // "%.Nf", "%W.Nf" and "%.Nlf": a real number with N decimals, at
        // least W characters wide.
        std::size_t dot = i + 1;
        int width = 0;
        // The loop ends once width reaches 100, so it stays below 1000 and cannot overflow; the
        // precision is read the same way.
        while (dot < pattern.size() && pattern[dot] >= '0' && pattern[dot] <= '9' && width < 100) {
            width = width * 10 + (pattern[dot] - '0');
            ++dot;
        }
        if (dot < pattern.size() && pattern[dot] == '.' && next != args.end() &&
            next->kind() == FormatArgument::Kind::Real) {
            std::size_t j = dot + 1;
            int precision = 0;
            while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9' && precision < 100) {
                precision = precision * 10 + (pattern[j] - '0');
                ++j;
            }
            if (j < pattern.size() && pattern[j] == 'l') {
                ++j;
            }
            // At least one digit is required after the dot. "%6.2lf" with 3.14159 gives width 6,
            // precision 2 and the text "3.14" behind two blanks.
            if (j > dot + 1 && j < pattern.size() && pattern[j] == 'f') {
                char text[400];
                std::snprintf(text, sizeof text, "%*.*f", width, precision, next->realValue());
                out += text;
                ++next;
                // i is left on the "f"; the loop's own step moves past it.
                i = j;
                continue;
            }
        }
        if ((type != 's' && type != 'd' && type != 'i') || next == args.end()) {
            // Only the percent sign is copied here. The rest of the insert follows as plain
            // characters in the next rounds.
            out += c;
            continue;
        }
        const FormatArgument& arg = *next;
        switch (arg.kind()) {
        case FormatArgument::Kind::Text:
            if (type != 's') {
                out += c;
                continue;
            }
            out += arg.text();
            break;
        case FormatArgument::Kind::Signed:
            out += std::to_string(arg.signedValue());
            break;
        case FormatArgument::Kind::Unsigned:
            out += std::to_string(arg.unsignedValue());
            break;
        case FormatArgument::Kind::Real:
            out += c;
            continue;
        }
        ++next;
        ++i;
    }
    return out;
}

} // namespace Zorvalis
