// The Kodak Capture Pro index line scanner: any bytes give three values
// that are quoted texts of their lines, and each line's attribute values
// keep to the " = " rule.

#include "FuzzSupport.h"

#include "engines/kodak/CKodakIndexReader.h"
#include "engines/kofax/CKofaxIndexReader.h"

// The input is taken as text and read in two ways: whole through ReadEntries, then line by line
// through GetAttributeValue and ReadEntry. The three entries of the whole text are checked for
// shape alone, while a value read from a single line is also compared with that line. SplitLines
// of the Kofax reader cuts the lines here.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    const auto entries = CKodakIndexReader::ReadEntries(content);
    for (const std::string* value : {&entries.batchName, &entries.outputUserId, &entries.batchLocation})
        ZV_FUZZ_CHECK(value->find('"') == std::string::npos && value->find('\n') == std::string::npos,
                      "a value with a quote or a line break");
    for (const auto& line : CKofaxIndexReader::SplitLines(content)) {
        for (const std::string_view attribute : {"name", "value"}) {
            const std::string value = CKodakIndexReader::GetAttributeValue(line, attribute);
            if (line.find(std::string(attribute) + " = ") == std::string::npos)
                ZV_FUZZ_CHECK(value.empty(), "a value without its attribute");
            ZV_FUZZ_CHECK(value.find('"') == std::string::npos, "a value holding a quote");
            // The quotes are put back for the search, so a value A must stand in the line as "A".
            // An empty value passes, since it also stands for an absent attribute.
            ZV_FUZZ_CHECK(value.empty() || line.find("\"" + value + "\"") != std::string::npos,
                          "a value that is no quoted text");
        }
        for (const std::string_view key : {"Batch name", "Output user ID", "Batch Location"}) {
            // The marker tells an entry left alone from one set to an empty value.
            std::string value = "\x01unchanged";
            CKodakIndexReader::ReadEntry(line, value, key);
            if (line.find(key) == std::string::npos)
                ZV_FUZZ_CHECK(value == "\x01unchanged", "an entry set by a line without its key");
            else
                ZV_FUZZ_CHECK(value == "\x01unchanged" || value == CKodakIndexReader::GetAttributeValue(line, "value"),
                              "an entry set to something else than the line's value");
        }
    }
    return 0;
}
