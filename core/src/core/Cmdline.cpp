/*
 * Turns arguments of the form /KEY=value into a list of elements and takes the instance's settings
 * from it. The constructor does all the work: it parses first, then reads each setting through
 * getValue, which searches the list with find. Keys match without regard to ASCII case, and the
 * first of several equal keys wins.
 */
#include <zorvalis/core/Cmdline.h>

#include "Loggers.h"
#include "util/AsciiCase.h"

#include <string_view>

namespace Zorvalis::Cmdline {

namespace {

// Arguments come from outside: control characters are shown as "?" so that
// a trace line stays one line.
std::string printable(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        // The cast keeps bytes from 0x80 up, as in UTF-8 text: where char is signed they would be
        // negative, count as below 0x20 and turn into "?".
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = '?';
        }
    }
    return out;
}

// Whether an instance id may become part of a log file name.
bool usableAppId(std::string_view id)
{
    if (id.empty() || id.find('/') != std::string_view::npos || id.find("..") != std::string_view::npos) {
        return false;
    }
    for (const char c : id) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return false;
        }
    }
    return true;
}

} // namespace

CCmdLineElement::CCmdLineElement(std::string parameter, std::string value)
    : parameter_(std::move(parameter)), value_(std::move(value))
{
    // The members are traced, not the parameters, which the initialiser list has already moved
    // from.
    ZV_TRACE_DEBUG(Loggers::CmdLineElement(), "creating a new CmdLineElement(param=" << printable(parameter_)
                                                                                     << ", value=" << printable(value_)
                                                                                     << ")");
}

CCmdLineElement::~CCmdLineElement() = default;

CCmdLine::CCmdLine(const std::vector<std::string>& arguments, std::string defaultAppId)
    : appId_(std::move(defaultAppId))
{
    if (Loggers::Cmdline()->isInfoEnabled()) {
        std::string data;
        for (const auto& argument : arguments) {
            data += (data.empty() ? "" : " ") + argument;
        }
        ZV_TRACE_INFO(Loggers::Cmdline(), "creating Cmdline object, data = " << printable(data));
    }
    parse(arguments);
    configFile_ = getValue("CONFIGFILE");
    ZV_TRACE_DEBUG(Loggers::Cmdline(), "config- file = " << printable(configFile_));
    readerList_ = getValue("READERS");
    profile_ = getValue("PROFILES");
    // find tells a missing key from an empty value: without /ID the default id stays and nothing
    // is traced, while "/ID=" is refused as empty, with a warning.
    if (find("ID") != nullptr) {
        std::string id = getValue("ID");
        if (usableAppId(id)) {
            appId_ = std::move(id);
        } else {
            ZV_TRACE_WARN(Loggers::Cmdline(), "instance id |" << printable(id)
                                                              << "| not taken (empty, or it holds \"/\", \"..\" or a "
                                                                 "control character); keeping "
                                                              << printable(appId_));
        }
    }
    extendedLogging_ = Util::equalsIgnoringAsciiCase(getValue("LOGGING"), "true");
}

CCmdLine::~CCmdLine()
{
    ZV_TRACE_INFO(Loggers::Cmdline(), "destroying CCmdline object");
}

void CCmdLine::parse(const std::vector<std::string>& arguments)
{
    ZV_TRACE_INFO(Loggers::Cmdline(), "entering parse");
    for (const auto& argument : arguments) {
        // Arguments without a leading slash are skipped, and so are those without an equals sign
        // further down.
        if (argument.empty() || argument.front() != '/') {
            continue;
        }
        const std::string_view part = std::string_view(argument).substr(1);
        ZV_TRACE_DEBUG(Loggers::Cmdline(), "found token |" << printable(part) << "|");
        const std::size_t equals = part.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        // The first equals sign divides the two, so a value may hold more of them:
        // "/CONFIGFILE=/a/b=c.xml" gives CONFIGFILE and "/a/b=c.xml".
        elements_.emplace_back(std::string(part.substr(0, equals)), std::string(part.substr(equals + 1)));
    }
}

// The result points into elements_ and holds only as long as that list is unchanged. Null means
// that the key was not given.
const CCmdLineElement* CCmdLine::find(const std::string& key) const
{
    for (const auto& element : elements_) {
        if (Util::equalsIgnoringAsciiCase(element.getParameter(), key)) {
            return &element;
        }
    }
    return nullptr;
}

std::string CCmdLine::getValue(const std::string& key) const
{
    ZV_TRACE_INFO(Loggers::Cmdline(), "entering getValue");
    const CCmdLineElement* element = find(key);
    if (element == nullptr) {
        return {};
    }
    const std::string& value = element->getValue();
    if (!value.empty() && value.front() == '"' && value.back() == '"') {
        // One pair of enclosing quotes is taken off: from five characters "abc" with its quotes,
        // three are kept from index 1. A lone quote is first and last character at once and gives
        // an empty value.
        return value.size() == 1 ? std::string() : value.substr(1, value.size() - 2);
    }
    return value;
}

} // namespace Zorvalis::Cmdline
