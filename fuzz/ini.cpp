// The INI reader and writer: whatever the reader accepts, the writer writes
// back so that it reads the same, and the setters accept every name and
// value the reader can produce.

#include "FuzzSupport.h"

#include <zvplatform/ini.h>

using zv::platform::IniFile;

namespace {

// Sections and entries are compared by position, so the same settings in another order count as
// different. Each size is compared before its loop, which keeps the index valid for both files.
bool sameContent(const IniFile& a, const IniFile& b)
{
    const auto& x = a.sections();
    const auto& y = b.sections();
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (x[i].name != y[i].name || x[i].entries.size() != y[i].entries.size()) return false;
        for (std::size_t j = 0; j < x[i].entries.size(); ++j) {
            if (x[i].entries[j].name != y[i].entries[j].name || x[i].entries[j].value != y[i].entries[j].value) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto ini = IniFile::parse(text);
    // A refused text is no failure; there is just nothing to write back.
    if (!ini) return 0;

    const std::string written = ini->serialize();
    std::string error;
    const auto again = IniFile::parse(written, &error);
    ZV_FUZZ_CHECK(again, "the writer's text does not read: " + error);
    ZV_FUZZ_CHECK(sameContent(*ini, *again), "the text read back differs:\n" + written);
    // The comparison is with the writer's own first text, not with the input, whose layout the
    // writer need not keep.
    ZV_FUZZ_CHECK(again->serialize() == written, "a second round trip writes another text");

    IniFile rebuilt;
    for (const auto& section : ini->sections()) {
        // The section is made before its entries, so that one without entries is also rebuilt;
        // otherwise the section counts would differ in the last check.
        ZV_FUZZ_CHECK(rebuilt.ensureSection(section.name), "a section the reader made is refused: " + section.name);
        for (const auto& entry : section.entries) {
            ZV_FUZZ_CHECK(rebuilt.setString(section.name, entry.name, entry.value),
                          "a value the reader made is refused: " +
                              IniFile::refusal(section.name, entry.name, entry.value));
        }
    }
    ZV_FUZZ_CHECK(sameContent(*ini, rebuilt), "the setters build another file");
    return 0;
}
