#pragma once
// Helpers shared by zvtool's subcommands.

#include <filesystem>
#include <string>

namespace zvtool {

// A whole decimal number (optionally negative); false for anything else.
bool parseInt(const std::string& text, int& value);
bool parseLong(const std::string& text, long& value);

// The German error-code catalogue of the application home; empty when there
// is no application home.
std::filesystem::path catalogueFile();

} // namespace zvtool
