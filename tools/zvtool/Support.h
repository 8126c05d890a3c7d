#pragma once
// Helpers shared by zvtool's subcommands.

#include <filesystem>
#include <string>

namespace zvtool {

// A whole decimal number (optionally negative); false for anything else.
bool parseInt(const std::string& text, int& value);
bool parseLong(const std::string& text, long& value);

// `text` on one line: backslashes, line feeds, carriage returns and tabs as
// escapes (zv::platform::escapeLine), so that a value cannot pose as another
// line of the output.
std::string oneLine(const std::string& text);

// The German error-code catalogue of the application home; empty when there
// is no application home.
std::filesystem::path catalogueFile();

// Tracing: the property file named by $ZV_LOG4CXX_CONFIG, else warnings and
// worse to stderr.
void configureTracing();

} // namespace zvtool
