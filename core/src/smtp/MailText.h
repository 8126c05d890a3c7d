#pragma once
// Private to the SMTP client: the forms in which outside text may appear in
// a mail's header, parameters and body.

#include <string>
#include <string_view>

// Not part of the library's interface, although the library exports its
// own classes by default.
#pragma GCC visibility push(hidden)

namespace zv::smtp {

// Blanks and tabs cut from both ends.
std::string trim(std::string_view text);

// One header line's worth of text: CR LF, CR, LF and the other control
// characters (but tab) each become a blank, so that no text can start a
// header line or a command of its own.
std::string headerSafe(std::string_view text);

// Valid UTF-8 as it is; anything else read as ISO-8859-1, so that the
// declared charset is always true.
std::string asUtf8(std::string_view text);

// Every line end (CR LF, a lone CR, a lone LF) as CR LF.
std::string crlfLines(std::string_view text);

// An unstructured header value (the subject): ASCII as it is, non-ASCII or
// overlong text as RFC 2047 encoded words (UTF-8, Base64) on folded lines.
std::string unstructured(std::string_view text);

// A display name: an atom phrase as it is, a phrase with special characters
// as a quoted string, non-ASCII as encoded words.
std::string displayName(std::string_view text);

// `name="value"` of a MIME parameter; non-ASCII values in the RFC 2231 form
// name*=UTF-8''%XX...
std::string parameter(std::string_view name, std::string_view value);

// True when a CRLF body cannot travel as 7bit: a byte outside ASCII, a NUL
// or a line longer than 998 bytes.
bool needsQuotedPrintable(std::string_view body);

// Quoted-printable (RFC 2045) of a CRLF body; line ends stay hard breaks.
std::string quotedPrintable(std::string_view body);

// A MIME boundary that occurs nowhere in `body`.
std::string freshBoundary(std::string_view body);

} // namespace zv::smtp

#pragma GCC visibility pop
