// zvtool msg and zvtool cmdline: the message tables and the command-line
// parser of the core library.

#include "Commands.h"
#include "Support.h"

#include <zorvalis/core/CMsg.h>
#include <zorvalis/core/Cmdline.h>

#include <charconv>
#include <cstdio>
#include <string>

namespace zvtool {

namespace {

int msgUsage()
{
    std::fprintf(stderr, "usage: zvtool msg ID [--lang en|de] | zvtool msg --all\n");
    return kUsage;
}

// Every id with its English and German table text (empty when it has none).
int printAll()
{
    // The two tables are walked in step, and only the English one is tested for its end. The
    // German table must therefore hold at least as many entries in the same order: its ids are not
    // compared, so an entry out of place would print its text beside the wrong id.
    const MessageTableEntry* german = GetMessageTable(1);
    for (const MessageTableEntry* e = GetMessageTable(0); e->id != kMessageTableEnd; ++e, ++german) {
        std::printf("%u\t%s\t%s\n", static_cast<unsigned>(e->id), oneLine(e->text != nullptr ? e->text : "").c_str(),
                    oneLine(german->text != nullptr ? german->text : "").c_str());
    }
    return kOk;
}

} // namespace

int cmdMsg(const Args& args)
{
    if (args.size() == 1 && args[0] == "--all") {
        return printAll();
    }
    unsigned int id = 0;
    if (args.size() != 1 && args.size() != 3) {
        return msgUsage();
    }
    const std::string& number = args[0];
    // An unsigned target makes from_chars refuse a sign, and it skips no blanks. Requiring the end
    // of the text as well refuses trailing characters: "12x" parses as 12 but stops before the x.
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), id);
    if (number.empty() || error != std::errc() || end != number.data() + number.size()) {
        return msgUsage();
    }
    if (args.size() == 3) {
        if (args[1] != "--lang" || (args[2] != "en" && args[2] != "de")) {
            return msgUsage();
        }
        // The language is a static of CMsg, so it is set before the message is built below;
        // without --lang it keeps the value it already had.
        CMsg::m_iLanguage = args[2] == "en" ? 0 : 1;
    }
    std::printf("%s\n", CMsg(id).c_str());
    return kOk;
}

int cmdCmdline(const Args& args)
{
    // The words go to the parser unchecked, so there is no usage error here and the command
    // returns kOk for whatever was parsed.
    const Zorvalis::Cmdline::CCmdLine line(args, CMsg(10075));
    std::printf("ConfigFile=%s\n", oneLine(line.getConfigFilename()).c_str());
    std::printf("ReaderList=%s\n", oneLine(line.getReaderList()).c_str());
    std::printf("Profile=%s\n", oneLine(line.GetProfile()).c_str());
    std::printf("AppId=%s\n", oneLine(line.GetAppId()).c_str());
    std::printf("ExtendedLogging=%s\n", line.IsExtendedLogging() ? "true" : "false");
    const auto& elements = line.getElements();
    for (std::size_t i = 0; i < elements.size(); ++i) {
        std::printf("Element[%zu]=%s\t%s\n", i, oneLine(elements[i].getParameter()).c_str(),
                    oneLine(elements[i].getValue()).c_str());
    }
    return kOk;
}

} // namespace zvtool
