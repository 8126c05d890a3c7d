/*
 * Turns the bytes of an index file into UTF-8 lines, lines into single entries and an entry into a
 * record, and builds a document line in the same seventeen-field layout for writing. Cutting and
 * parsing share one quote scanner, so both agree on where an entry ends. ParseEntry looks at the
 * first seventeen fields only, so a line that may hold several entries has to pass through
 * TokenizeEntryLines first. No state is kept between calls.
 */
#include "engines/kofax/CKofaxIndexReader.h"

#include "zvplatform/encoding.h"

#include <charconv>
#include <limits>

namespace {

// The quoted fields of `line`, at most `limit`; `end` gets the offset just
// after the closing quote of the last field taken.
std::vector<std::string_view> quotedFields(std::string_view line, std::size_t limit, std::size_t* end = nullptr)
{
    // The views point into the text behind `line` and are valid only as long as it is.
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    while (fields.size() < limit) {
        const std::size_t open = line.find('"', pos);
        if (open == std::string_view::npos)
            break;
        const std::size_t close = line.find('"', open + 1);
        // An opening quote without a partner ends the scan, and `pos` stays after the last
        // complete field.
        if (close == std::string_view::npos)
            break;
        fields.push_back(line.substr(open + 1, close - open - 1));
        pos = close + 1;
    }
    if (end)
        *end = pos;
    return fields;
}

} // namespace

std::int32_t CKofaxIndexReader::ParseDeclaredSize(std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    std::int64_t value = 0;
    bool digits = false;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        digits = true;
        value = value * 10 + (text[pos] - '0');
        // Checked after each digit, so the 64-bit value cannot overflow however long the number
        // is. The sign comes later, so -2147483648 gives 0 too.
        if (value > std::numeric_limits<std::int32_t>::max())
            return 0;
    }
    if (!digits)
        return 0;
    return static_cast<std::int32_t>(negative ? -value : value);
}

std::optional<CKofaxIndexEntry> CKofaxIndexReader::ParseEntry(std::string_view line)
{
    if (line.empty())
        return std::nullopt;
    const auto fields = quotedFields(line, kFieldCount);
    if (fields.size() < kFieldCount)
        return std::nullopt;
    const auto field = [&](int number) { return std::string(fields[static_cast<std::size_t>(number - 1)]); };
    // The size is not required: an entry whose size is unreadable passes with 0.
    if (fields[0].empty() || fields[3].empty() || fields[13].empty() || fields[16].empty())
        return std::nullopt;
    CKofaxIndexEntry entry;
    entry.batchClassName = field(1);
    // The label fields between the values are skipped without being compared.
    entry.documentId = field(4);
    entry.creationTime = field(6);
    entry.creationDate = field(8);
    entry.batchName = field(10);
    entry.operatorName = field(12);
    entry.documentClassName = field(14);
    entry.declaredSize = ParseDeclaredSize(fields[15]);
    entry.filePath = field(17);
    return entry;
}

std::vector<std::string> CKofaxIndexReader::TokenizeEntryLines(std::string_view line)
{
    std::vector<std::string> pieces;
    while (!line.empty()) {
        std::size_t end = 0;
        const auto fields = quotedFields(line, kFieldCount, &end);
        // With fewer than seventeen fields, or no further quote, the whole rest stays one piece.
        // Twenty fields give a piece of seventeen and one of three, which ParseEntry rejects.
        const std::size_t next = fields.size() == kFieldCount ? line.find('"', end) : std::string_view::npos;
        if (next == std::string_view::npos) {
            pieces.emplace_back(line);
            break;
        }
        pieces.emplace_back(line.substr(0, end));
        // Text between the two entries, such as a comma, is dropped here.
        line.remove_prefix(next);
    }
    return pieces;
}

std::vector<std::string> CKofaxIndexReader::SplitLines(std::string_view content)
{
    std::vector<std::string> lines;
    while (!content.empty()) {
        const std::size_t lf = content.find('\n');
        std::string_view line = content.substr(0, lf);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Decided line by line, so one file may mix both encodings.
        lines.push_back(zv::platform::isValidUtf8(line) ? std::string(line) : zv::platform::latin1ToUtf8(line));
        if (lf == std::string_view::npos)
            break;
        content.remove_prefix(lf + 1);
    }
    return lines;
}

std::string CKofaxIndexReader::WriteLine(const LineHeader& batch, std::string_view documentId,
                                         std::string_view documentClassName, std::string_view filePath)
{
    const std::string size = std::to_string(batch.declaredSize);
    // The array holds views, so `size` must be a named string that outlives the loop. Values are
    // written unescaped and must hold no double quote.
    const std::string_view fields[kFieldCount] = {
        batch.batchClassName, batch.batchClassName,        "{Dokument-ID}",
        documentId,           "{Stapelerstellungszeit}",   batch.creationTime,
        "{Stapelerstellungsdatum}", batch.creationDate,    "{Stapelname}",
        batch.batchName,      "{Name der Bedienungsperson}", batch.operatorName,
        "{Dokumentenklassenname}", documentClassName,      "{Stapelgroesse}",
        size,                 filePath};
    std::string out;
    for (int i = 0; i < kFieldCount; ++i) {
        if (i > 0)
            out += ',';
        out += '"';
        out += fields[i];
        out += '"';
    }
    out += "\r\n";
    return out;
}
