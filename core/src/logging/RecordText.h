#pragma once
// What the log targets share: the fixed names of severities and modules, the
// local time texts, and the escaping that keeps outside text (file names,
// user names, messages made from them) from breaking a record.

#include <ctime>
#include <string>
#include <string_view>

class ZorvalisCore;

namespace Zorvalis::Logging {

// The rolling file's name of a severity ("SUCCESS", "INFO", ... "UNKNOWN").
const char* FileSeverityName(int severity);
// The e-mail's name of a severity (severity 1 is "INFORMATION").
const char* MailSeverityName(int severity);
// The module's message text in the current language; "UNKNOWN" for 7, 9, 12,
// 13, 18, 19 and any value outside 1 to 17 and 20.
std::string ModuleName(int module);

// The time a target writes into its record: the core's clock when there is a
// core, else the system's.
std::time_t Now(const ZorvalisCore* core);
// `when` as local time in the strftime `format`.
std::string LocalTime(std::time_t when, const char* format);

// `text` as one field of a record, valid UTF-8 whatever its source (bytes
// that are not UTF-8 are taken as ISO-8859-1 characters): a backslash becomes "\\", CR "\r", LF
// "\n", every other control character except TAB and every byte of
// `separators` "\xHH" (lower-case hex), so that the field holds no line end
// and no separator, and every escape reads back one way (a file named
// "a\r\n.pdf" with a real backslash is "a\\r\\n.pdf").
std::string EscapeField(std::string_view text, std::string_view separators = {});

} // namespace Zorvalis::Logging
