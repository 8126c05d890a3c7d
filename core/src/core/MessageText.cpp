#include "MessageText.h"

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
        if ((type != 's' && type != 'd') || next == args.end()) {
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
