// The revision check read both ways: for each earlier revision of the input
// (each %%EOF before its end), the comparison with the whole file that
// reads unchanged objects from their bytes gives what the one that has
// qpdf parse every object gives: the same change, none, or the same kind
// of failure.

#include "FuzzSupport.h"

#include "pdf/PdfDocument.h"
#include "pdf/PdfError.h"
#include "pdf/RevisionCompare.h"

#include <exception>
#include <optional>
#include <string>
#include <string_view>

using namespace zv::fuzz;
namespace pdf = peltoapi::pdf;

namespace {

constexpr int kMostRevisions = 4;

std::string answer(const std::filesystem::path& file, std::uint64_t end, std::optional<int> certification,
                   pdf::detail::Reading reading)
{
    try {
        auto current = pdf::PdfDocument::open(file);
        auto revision = current->revision(end);
        const auto change = pdf::detail::findForbiddenChange(*revision, *current, certification, reading, nullptr);
        return change ? "change: " + *change : "no change";
    } catch (const pdf::PdfError& e) {
        return "error of kind " + std::to_string(static_cast<int>(e.kind()));
    } catch (const std::exception&) {
        return "exception";
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto file = home() / "input.pdf";
    writeFile(file, data, size);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    int revisions = 0;
    for (std::size_t at = text.find("%%EOF"); at != std::string_view::npos && revisions < kMostRevisions;
         at = text.find("%%EOF", at + 5)) {
        std::size_t end = at + 5;
        if (end < size && text[end] == '\r') ++end;
        if (end < size && text[end] == '\n') ++end;
        if (end >= size) break;
        ++revisions;
        for (const std::optional<int> certification : {std::optional<int>(), std::optional<int>(2)}) {
            const std::string quick = answer(file, end, certification, pdf::detail::Reading::Quick);
            const std::string full = answer(file, end, certification, pdf::detail::Reading::Full);
            ZV_FUZZ_CHECK(quick == full, "revision of " + std::to_string(end) + " bytes: read from the bytes " + quick +
                                             ", parsed by qpdf " + full);
        }
    }
    return 0;
}
