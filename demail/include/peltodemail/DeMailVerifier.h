#pragma once
// The static entry class of the De-Mail reader: the checks of a loaded
// message against the rules of De-Mail version "1.0". No object is made.

#include <log4cxx/logger.h>

#include <istream>
#include <string>
#include <vector>

class DeMail;

class DeMailVerifier {
public:
    // Whether the message must carry a signature: by its type
    // (confirmations and identification) or because it is authoritative.
    static bool shouldBeSigned(DeMail* mail);
    // Whether the message's header fields fit its x-de-mail-message-type;
    // the reasons of a failure are appended to `errors`.
    static bool validateHeadersForType(DeMail* mail, const std::string& version, std::vector<std::string>& errors);
    // Whether the h= list of the integrity header names every required
    // field of `version` and nothing unknown; only "1.0" can pass.
    static bool validateIntegrityTokens(DeMail* mail, const std::string& version,
                                        std::vector<std::string>& errors);
    // Whether every line break in the byte range (`start` 0 when negative,
    // `end` the end of the data when negative) is CR LF. The stream is left
    // at the range start, ready for a parse.
    static bool validateLinebreaks(std::istream* stream, long start, long end);

    static log4cxx::LoggerPtr m_logger;

private:
    DeMailVerifier() = default;
    ~DeMailVerifier() = default;
};
