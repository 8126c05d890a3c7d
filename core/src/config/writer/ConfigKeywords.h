#pragma once
// The keyword tables of the configuration file: the words that stand in the
// file for the codes of the enumeration fields. The writer spells a code
// with its word (a code outside a table with the table's fallback word); the
// reader takes a word back to its code without regard to letter case, and
// any other word to the reader's default of the table.

#include <span>
#include <string_view>

namespace Zorvalis::Configuration::keywords {

struct Keyword {
    int code;
    std::string_view word;
};

struct Table {
    std::span<const Keyword> entries;
    // Written for a code outside the table.
    std::string_view writtenOtherwise;
    // Read for a word outside the table.
    int readOtherwise;
};

inline constexpr Keyword kOperationModes[] = {
    {0, "FILESTORE"}, {1, "KOFAX"}, {2, "SOAP"}, {3, "SMTP"},
    {4, "ZVPRO"},     {5, "NETWORK"}, {6, "KODAK"}, {7, "KOFAX_XML"},
};
// Only the card reader is told apart when reading; every other word is the
// certificate store.
inline constexpr Keyword kCspModes[] = {{0, "WINDOWS_CERTSTORE"}, {1, "HALVORN_CSP"}};
inline constexpr Keyword kDigestAlgos[] = {
    {0, "SHA-1"}, {1, "SHA-256"}, {2, "SHA-384"}, {3, "SHA-512"}, {4, "RIPEMD-160"},
};
inline constexpr Keyword kLanguages[] = {{0, "GERMAN"}, {1, "ENGLISH"}, {2, "POLISH"}};
inline constexpr Keyword kThresholds[] = {
    {0, "ALL"}, {1, "INFORMATION"}, {2, "CRITICAL"}, {3, "FAILURE"}, {4, "FATAL"},
};
inline constexpr Keyword kLoggerTypes[] = {{1, "ROLLINGFILE"}, {2, "EMAIL"}, {3, "DATABASE"}, {4, "EVENTLOG"}};
inline constexpr Keyword kConstraintModes[] = {
    {1, "NONE"}, {2, "DOCUMENT_COUNT"}, {3, "TIMESPAN"}, {4, "ENDDATE"}, {5, "ASK_AT_STARTUP"},
};
inline constexpr Keyword kSignatureModes[] = {
    {0, "IGNORED"},
    {10, "SMIME_DETACHED"},
    {11, "SMIME_EMBEDDED"},
    {20, "PDF_SIG"},
    {21, "PDF_TIMESTAMP_SIG"},
    {22, "PDF_VISIBLE_SIG"},
    {23, "PDF_VISIBLE_TIMESTAMP_SIG"},
    {30, "XML_DETACHED"},
    {31, "XML_ENVELOPED"},
    {32, "XML_ENVELOPING"},
    {40, "CONVERT_IMAGE"},
    {41, "CONVERT_XML"},
    {50, "SMIME_TIMESTAMP"},
    {60, "MOVE"},
    {61, "COPY"},
    {70, "TIFF_EMBEDDED"},
    {71, "TIFF_EMBEDDED_TIMESTAMP"},
};
inline constexpr Keyword kAnchors[] = {
    {0, "REL_BOTTOM_LEFT"}, {1, "ABS_BOTTOM_LEFT"}, {2, "ABS_TOP_LEFT"}, {3, "ABS_BOTTOM_RIGHT"}, {4, "ABS_TOP_RIGHT"},
};
inline constexpr Keyword kPagePositions[] = {{0, "FIRST_PAGE"}, {1, "LAST_PAGE"}, {2, "N_PAGE"}};
inline constexpr Keyword kErrorStrategies[] = {{0, "REJECT_BATCH"}, {1, "REJECT_DOCUMENT"}};
inline constexpr Keyword kOpenModes[] = {{1, "OPEN"}, {2, "DISABLED"}};

inline constexpr Table kOperationMode{kOperationModes, "UNKNOWN", 0};
// Reading knows "HALVORN_CSP" alone: "WINDOWS_CERTSTORE" and any other word
// give 0 all the same.
inline constexpr Table kCspMode{kCspModes, "UNKNOWN", 0};
inline constexpr Table kDigestAlgo{kDigestAlgos, "SHA-1", 0};
inline constexpr Table kLanguage{kLanguages, "GERMAN", 0};
inline constexpr Table kThreshold{kThresholds, "ALL", 0};
inline constexpr Table kLoggerType{kLoggerTypes, "UNKNOWN", 1};
inline constexpr Table kConstraintMode{kConstraintModes, "NONE", 1};
inline constexpr Table kSignatureMode{kSignatureModes, "UNKNOWN", 0};
inline constexpr Table kAnchor{kAnchors, "UNKNOWN", 4};
inline constexpr Table kPagePosition{kPagePositions, "UNKNOWN", 0};
inline constexpr Table kErrorStrategy{kErrorStrategies, "REJECT_BATCH", 0};
inline constexpr Table kOpenMode{kOpenModes, "DISABLED", 2};

// The word the file holds for `code`.
std::string_view wordOf(const Table& table, int code);
// The code of `word`, compared without regard to ASCII letter case.
int codeOf(const Table& table, std::string_view word);

} // namespace Zorvalis::Configuration::keywords
