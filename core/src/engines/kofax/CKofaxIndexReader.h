#pragma once
// The text index line format, read and written.
//
// A line holds up to seventeen fields, each the text between a double quote
// and the next one; what lies between fields is ignored, and a field never
// holds a double quote. The capture software sometimes writes the next entry
// right after the closing quote of an entry's last field; such lines are
// split after the seventeenth field, so that an empty field inside an entry
// stays a field. Files are read with CR LF or LF line ends; a line is taken
// as UTF-8 when it is valid UTF-8 and as ISO-8859-1 otherwise, and every
// text handed out is UTF-8. Lines are written in UTF-8, ended by CR LF.

#include "engines/kofax/CKofaxIndexEntry.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CKofaxIndexReader {
public:
    static constexpr int kFieldCount = 17;

    // The entry of one entry line (no line break), or nothing when the line
    // is empty or field 1, 4, 14 or 17 is missing or empty.
    static std::optional<CKofaxIndexEntry> ParseEntry(std::string_view line);

    // Cuts one physical line into entry lines: after the closing quote of
    // every seventeenth field that another quote follows, the next entry
    // starting at that quote. An empty line gives none.
    static std::vector<std::string> TokenizeEntryLines(std::string_view line);

    // The lines of a file's bytes, line ends removed and each decoded to
    // UTF-8. A last line without a line end counts; an empty last piece
    // after the final line end does not.
    static std::vector<std::string> SplitLines(std::string_view content);

    // The leading decimal number of a size field: blanks skipped, an
    // optional sign, then digits; 0 when there is none or it does not fit.
    static std::int32_t ParseDeclaredSize(std::string_view text);

    struct LineHeader {
        std::string batchClassName;
        std::string creationTime;
        std::string creationDate;
        std::string batchName;
        std::string operatorName;
        std::int32_t declaredSize = 0;
    };
    // The written form of one document line of a batch, CR LF included.
    static std::string WriteLine(const LineHeader& batch, std::string_view documentId,
                                 std::string_view documentClassName, std::string_view filePath);
};
