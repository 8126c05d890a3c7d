#pragma once
// Where zvtool's certificate commands take their certificates from: the
// store, or with --reader N a card reader, whose card certificates need a
// PIN from standard input.

#include <string>
#include <vector>

namespace peltoapi::core {
class CSignatureProvider;
}

namespace zvtool {

// "--reader N" at the front of args: the reader's index into *reader (and
// the two arguments removed); -1 without. False for a malformed one.
bool takeReader(std::vector<std::string>& args, int* reader);

// A provider on the store (reader -1), or in card-reader mode on `reader`;
// false (said on stderr) when the reader-side library cannot serve
// card-reader mode.
bool useSource(peltoapi::core::CSignatureProvider& provider, int reader, const char* command);

// "CODE: text" of the error-code catalogue; the code alone without one.
std::string codeMeaning(int code);

// Why card reader `reader` offers no certificates, as far as can be told:
// the library's settings unreadable, no PKCS#11 module named, a module
// that fails, no such reader. Empty when none of these is the case.
std::string cardSourceCause(int reader);

// "zvtool COMMAND: no certificate with serial SERIAL", with the cause for a
// card reader (reader -1: the store).
std::string notFoundText(const char* command, const std::string& serial, int reader);

// A PIN: the first line of standard input without its line end (an empty
// one: the reader's PIN pad). Never an argument, where every process could
// read it; the caller wipes it.
std::string readPinLine();

} // namespace zvtool
