#pragma once
// Reading the PKCS#12 password: from the terminal without echo, or as one
// line of standard input.

#include <optional>
#include <string>

namespace certstore {

// Asks on the controlling terminal with `prompt`, echo off (restored also
// when a signal ends the program meanwhile). nullopt when there is no
// terminal or reading fails.
std::optional<std::string> askPassword(const std::string& prompt, std::string* error);

// The first line of standard input without its line end; nullopt when
// standard input ends before any byte or fails.
std::optional<std::string> readPasswordLine(std::string* error);

} // namespace certstore
