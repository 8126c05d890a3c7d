// The text index line reader: any bytes split into lines and entry lines,
// every piece is a part of its line, and every entry read back from its
// written form is the same entry.

#include "FuzzSupport.h"

#include "engines/kofax/CKofaxIndexReader.h"

// Each input is cut into lines, each line into pieces, and each piece is offered to ParseEntry. A
// piece that parses is then written with WriteLine and sent through the same three steps again.
// Comparing the two entries tests the writer and the reader against each other, without a second
// parser to say what is right.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    for (const auto& physical : CKofaxIndexReader::SplitLines(content)) {
        ZV_FUZZ_CHECK(physical.find('\n') == std::string::npos, "a line break inside a line");
        for (const auto& piece : CKofaxIndexReader::TokenizeEntryLines(physical)) {
            ZV_FUZZ_CHECK(!piece.empty(), "an empty entry line");
            // This relies on the check for an empty piece above, because an empty text is found in
            // any line.
            ZV_FUZZ_CHECK(physical.find(piece) != std::string::npos, "an entry line that is not part of its line");
            const auto entry = CKofaxIndexReader::ParseEntry(piece);
            // A piece that is no entry is a normal result and ends the checks for that piece
            // alone.
            if (!entry)
                continue;
            ZV_FUZZ_CHECK(!entry->batchClassName.empty() && !entry->documentId.empty() &&
                              !entry->documentClassName.empty() && !entry->filePath.empty(),
                          "an entry without a required field");
            // The values are matched to the header's members by position, with time before date,
            // so their order must follow LineHeader.
            const CKofaxIndexReader::LineHeader header{entry->batchClassName, entry->creationTime,
                                                       entry->creationDate,   entry->batchName,
                                                       entry->operatorName,   entry->declaredSize};
            const std::string written = CKofaxIndexReader::WriteLine(header, entry->documentId,
                                                                     entry->documentClassName, entry->filePath);
            ZV_FUZZ_CHECK(written.ends_with("\r\n"), "a written line without CR LF");
            const auto lines = CKofaxIndexReader::SplitLines(written);
            // A field that carried a line break into the written text would show up here as a
            // second line. The check also comes before lines[0] is used, as the next one does for
            // pieces[0].
            ZV_FUZZ_CHECK(lines.size() == 1, "a written line that reads as " + std::to_string(lines.size()));
            const auto pieces = CKofaxIndexReader::TokenizeEntryLines(lines[0]);
            ZV_FUZZ_CHECK(pieces.size() == 1, "a written line that splits");
            const auto again = CKofaxIndexReader::ParseEntry(pieces[0]);
            ZV_FUZZ_CHECK(again.has_value(), "a written line that gives no entry");
            // The six header fields and the three passed on their own are compared as values, so
            // the written text may differ from the piece it came from.
            ZV_FUZZ_CHECK(again->batchClassName == entry->batchClassName && again->batchName == entry->batchName &&
                              again->creationDate == entry->creationDate &&
                              again->creationTime == entry->creationTime &&
                              again->declaredSize == entry->declaredSize && again->documentId == entry->documentId &&
                              again->documentClassName == entry->documentClassName &&
                              again->filePath == entry->filePath && again->operatorName == entry->operatorName,
                          "a written line that reads back differently");
        }
    }
    return 0;
}
