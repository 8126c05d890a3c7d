// The release-file connector's reading: any bytes as a release file (the
// first line, when short, also as an XPath). Comments are gone after
// loading; every match an XPath counts can be read, and one past the count
// cannot; whole elements are pieces of the text; a readable release file
// gives one document per node, each a plain file name in the document
// folder, and an unreadable one fewer.

#include "FuzzSupport.h"

#include "engines/capturexml/CCaptureXmlIndexSignerThread.h"
#include "engines/capturexml/CXmlHelper.h"

#include <algorithm>

using Zorvalis::Configuration::CXpathDescriptor;

namespace {

const char* const kBatchXpath = "/kfx:XMLRELEASE/kfx:KOFAXXML/kfx:BATCHCLASS/@ID";
const char* const kDocumentXpath = "/kfx:XMLRELEASE/kfx:KOFAXXML/kfx:BATCHCLASS/kfx:DOCUMENTS/kfx:DOCUMENT";

void checkXpath(CXmlHelper& helper, const std::string& text)
{
    const CXpathDescriptor xpath(text);
    const int count = helper.CountNodes(&xpath);
    ZV_FUZZ_CHECK(count >= 0, "a negative count");
    ZV_FUZZ_CHECK(helper.Evaluate(&xpath) == (count > 0 ? 0 : 3), "Evaluate disagrees with CountNodes");
    for (int i = 0; i < std::min(count, 8); ++i) {
        for (const bool whole : {false, true}) {
            const std::string value = helper.GetNodeValue(&xpath, i, whole);
            ZV_FUZZ_CHECK(helper.GetStatus() == 0, "a counted match that cannot be read");
            if (whole && !xpath.isLastOption()) {
                ZV_FUZZ_CHECK(value.starts_with("<") && value.ends_with(">"), "a whole element without its tags");
                ZV_FUZZ_CHECK(helper.GetXmlText().find(value) != std::string::npos,
                              "a whole element that is not part of the text");
            }
        }
    }
    ZV_FUZZ_CHECK(helper.GetNodeValue(&xpath, count, true).empty() && helper.GetStatus() == 3,
                  "a match past the count");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Every query starts again from the beginning of the text: the reader
    // is meant for small files.
    if (size > 16384)
        return 0;
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    CXmlHelper helper(CXmlHelper::FromFileContent(content));
    ZV_FUZZ_CHECK(helper.GetXmlText().find("<!--") == std::string::npos, "a comment opener after stripping");

    checkXpath(helper, kBatchXpath);
    checkXpath(helper, kDocumentXpath);
    if (const auto end = content.find('\n'); end != std::string_view::npos && end < 120)
        checkXpath(helper, std::string(content.substr(0, end)));

    const auto release = CCaptureXmlIndexSignerThread::ReadRelease(helper, "r.xml", kBatchXpath, kDocumentXpath, "/in");
    ZV_FUZZ_CHECK(release.batch != nullptr, "no batch");
    const auto& batch = *release.batch;
    ZV_FUZZ_CHECK(release.readable ? batch.DocumentCount() == static_cast<std::size_t>(batch.declaredSize)
                                   : batch.DocumentCount() < static_cast<std::size_t>(batch.declaredSize),
                  "documents and declared size disagree");
    for (std::size_t i = 0; i < batch.DocumentCount(); ++i) {
        const auto& document = batch.Document(i);
        ZV_FUZZ_CHECK(CCaptureXmlIndexSignerThread::IsPlainFileName(document.documentId), "a DOCID that is a path");
        ZV_FUZZ_CHECK(document.filePath == "/in/" + document.documentId + ".pdf", "a document outside its folder");
        ZV_FUZZ_CHECK(!document.documentClassName.empty(), "a document without class");
    }
    if (const auto entry = CCaptureXmlIndexSignerThread::ParseEntry(std::string(content)))
        ZV_FUZZ_CHECK(CCaptureXmlIndexSignerThread::IsPlainFileName(entry->documentId), "an entry that is a path");
    return 0;
}
