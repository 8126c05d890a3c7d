// Attaching a file to a PDF in place: on success the document keeps its
// signatures with the results they had; on failure it is left as it was.

#include "PeltoChecks.h"

#include <vector>

using namespace zv::fuzz;

namespace {

// Signature count and check results are taken from the document, the attachment is made, and both
// are taken again from the same path. The first readings must come before AttachFileToPDF, which
// writes to that path. This bound limits how many signatures are checked on each side, not how
// many are counted.
constexpr int kMostSignatures = 2;

// Gives the statuses in signature order, so two results can be compared as a whole. With a count
// of 5 it checks signatures 0 and 1; a negative count, which is an error code, gives an empty
// list.
std::vector<int> checkAll(const std::filesystem::path& file, int count)
{
    std::vector<int> statuses;
    for (int n = 0; n < count && n < kMostSignatures; ++n) {
        statuses.push_back(guardedCheck("CheckSignatureExt", [&](char* desc) {
                               return CheckSignatureExt(file.c_str(), n, 0, PELTO_CHECK_METHOD_PLAIN, nullptr, desc,
                                                        PELTO_MODEL_SHELL);
                           }).status);
    }
    return statuses;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto pdf = home() / "document.pdf";
    const auto attachment = home() / "Anlage 1.txt";
    writeFile(pdf, data, size);
    writeFile(attachment, std::string_view("attached text\n"));
    const int before = GetNumSignature(pdf.c_str());
    checkCode("GetNumSignature", before);
    const std::vector<int> checked = checkAll(pdf, before);

    const int rc = AttachFileToPDF(pdf.c_str(), attachment.c_str(), nullptr);
    checkCode("AttachFileToPDF", rc);
    if (rc != PELTO_OK) {
        ZV_FUZZ_CHECK(readFile(pdf) == std::string_view(reinterpret_cast<const char*>(data), size),
                      "a failed attachment changed the document");
        return 0;
    }
    const int after = GetNumSignature(pdf.c_str());
    ZV_FUZZ_CHECK(after == before || before < 0,
                  std::to_string(before) + " signatures became " + std::to_string(after));
    // A document whose signatures could not be counted before has no earlier results to compare
    // with, so it is let through.
    ZV_FUZZ_CHECK(checkAll(pdf, after) == checked || before < 0, "a signature's check changed by attaching");
    return 0;
}
