#pragma once
// Helpers shared by zvtool's subcommands.

#include <filesystem>
#include <string>
#include <string_view>

namespace zvtool {

// A whole decimal number (optionally negative); false for anything else.
bool parseInt(const std::string& text, int& value);
bool parseLong(const std::string& text, long& value);

// `text` on one line: backslashes, line feeds, carriage returns and tabs as
// escapes (zv::platform::escapeLine), so that a value cannot pose as another
// line of the output.
std::string oneLine(const std::string& text);

// Text that comes from outside (a message, a mailbox, a server's answer),
// safe to print to a terminal and on one line: every control byte (C0, DEL
// and the C1 controls written in UTF-8), every byte that is not part of
// well-formed UTF-8, and the backslash are escaped as \\, \t, \n, \r or
// \xNN, so that no escape sequence, bell or line of its own reaches the
// terminal.
std::string outsideText(std::string_view text);

// The German error-code catalogue of the application home; empty when there
// is no application home.
std::filesystem::path catalogueFile();

// Tracing: the property file named by $ZV_LOG4CXX_CONFIG, else warnings and
// worse to stderr.
void configureTracing();

} // namespace zvtool
