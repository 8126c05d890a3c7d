/*
 * Turns release files into batches and passes them to the engine. Pass calls ProcessIndex for each
 * listed name; that skips a file that is locked or settled, loads it, and lets ReadRelease build a
 * batch with one ParseEntry per document node. Running the batch and moving the files is left to
 * the engine. The listing and parsing functions are static and depend on their arguments alone,
 * while ProcessIndex uses the folders and paths copied at construction.
 */
#include "engines/capturexml/CCaptureXmlIndexSignerThread.h"

#include "engines/batch/KofaxBatchFolders.h"
#include "engines/capturexml/CCaptureXmlEngine.h"
#include "engines/capturexml/CXmlHelper.h"
#include "util/AsciiCase.h"

#include "zorvalis/config/entities/CXpathDescriptor.h"
#include "zorvalis/config/entities/EngineDescriptors.h"
#include "zorvalis/core/ZorvalisCore.h"
#include "zorvalis/util/FileUtility.h"

#include <zvtrace/trace.h>

#include <algorithm>
#include <filesystem>

using Zorvalis::Configuration::CXpathDescriptor;

namespace {

zv::trace::LoggerPtr logger() { return zv::trace::getLogger("CCaptureXmlIndexSignerThread"); }

} // namespace

// The document priority setting serves as the interval between passes.
CCaptureXmlIndexSignerThread::CCaptureXmlIndexSignerThread(
    CCaptureXmlEngine& engine, IClock& clock, const Zorvalis::Configuration::CKofaxXmlEngineDescriptor& settings)
    : engine_(engine),
      indexInput_(zv::engines::TrimFolder(settings.GetIdxSrcDir())),
      documentInput_(zv::engines::TrimFolder(settings.GetDocSrcDir())),
      batchXpath_(settings.GetXpathBatch()),
      documentXpath_(settings.GetXpathDoc()),
      thread_(std::make_unique<CBatchPollingThread>(clock, settings.GetDocPriority(),
                                                    [this](const CBatchPollingThread& thread) { Pass(thread); }))
{
}

CCaptureXmlIndexSignerThread::~CCaptureXmlIndexSignerThread() { thread_.reset(); }

void CCaptureXmlIndexSignerThread::Pass(const CBatchPollingThread& thread)
{
    // The list is taken once, so a file that arrives during the pass waits for the next one.
    for (const auto& name : ListReleaseFiles(indexInput_)) {
        if (!thread.IsRunning())
            break;
        ProcessIndex(name);
    }
}

std::vector<std::string> CCaptureXmlIndexSignerThread::ListReleaseFiles(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code forms keep a missing folder, or a file that vanishes meanwhile, from
    // throwing: the first gives an empty list, the second is skipped.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with(".") || name.size() < 5 ||
            !Zorvalis::Util::equalsIgnoringAsciiCase(std::string_view(name).substr(name.size() - 4), ".xml") ||
            it->is_symlink(ec) || !it->is_regular_file(ec))
            continue;
        names.push_back(name);
    }
    // Directory order is unspecified. This is byte order, so "10.xml" comes before "9.xml".
    std::sort(names.begin(), names.end());
    return names;
}

bool CCaptureXmlIndexSignerThread::IsPlainFileName(const std::string& id)
{
    if (id.empty() || id == "." || id == "..")
        return false;
    return std::none_of(id.begin(), id.end(), [](char c) {
        // char may be signed: without the cast the UTF-8 bytes of "ü" (0xC3 0xBC) could be
        // negative, count as below 0x20 and be refused.
        const auto byte = static_cast<unsigned char>(c);
        return c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f;
    });
}

std::unique_ptr<CCaptureXmlIndexEntry> CCaptureXmlIndexSignerThread::ParseEntry(const std::string& node)
{
    if (node.empty())
        return nullptr;
    CXmlHelper helper(node);
    const std::string name = helper.GetElementName();
    if (name.empty())
        return nullptr;
    // Built from the node's own element name, so the document element may have whatever name the
    // configured path selects. For an element DOC with DOCID "4711" the path is /DOC/@DOCID and
    // the file becomes "4711.pdf".
    const CXpathDescriptor idPath("/" + name + "/@DOCID");
    const CXpathDescriptor classPath("/" + name + "/@DOCUMENTCLASSNAME");
    const std::string id = helper.GetNodeValue(&idPath, 0, false);
    std::string documentClass = helper.GetNodeValue(&classPath, 0, false);
    if (!IsPlainFileName(id))
        return nullptr;
    if (documentClass.empty())
        documentClass = "unknown";
    auto entry = std::make_unique<CCaptureXmlIndexEntry>();
    entry->documentId = id;
    entry->documentClassName = documentClass;
    entry->file = id + ".pdf";
    return entry;
}

CCaptureXmlIndexSignerThread::Release CCaptureXmlIndexSignerThread::ReadRelease(CXmlHelper& helper,
                                                                                const std::string& name,
                                                                                const std::string& batchXpath,
                                                                                const std::string& documentXpath,
                                                                                const std::string& documentInput)
{
    Release release;
    release.batch = std::make_unique<CCaptureXmlBatch>();
    auto& batch = *release.batch;
    batch.indexFileName = name;
    const CXpathDescriptor batchPath(batchXpath);
    const CXpathDescriptor documentPath(documentXpath);
    if (helper.Evaluate(&batchPath) == CXmlHelper::kFound)
        batch.batchName = helper.GetNodeValue(&batchPath, 0, false);
    const int count = helper.CountNodes(&documentPath);
    // The full node count, set before the loop, so it holds even when a bad node ends the reading
    // early.
    batch.declaredSize = count;
    for (int i = 0; i < count; ++i) {
        // Asks for the whole element, since ParseEntry needs the opening tag with its attributes.
        const auto entry = ParseEntry(helper.GetNodeValue(&documentPath, i, true));
        if (!entry) {
            release.readable = false;
            break;
        }
        entry->file = documentInput + "/" + entry->file;
        batch.AddEntry(*entry);
    }
    return release;
}

void CCaptureXmlIndexSignerThread::ProcessIndex(const std::string& name)
{
    const std::string path = indexInput_ + "/" + name;
    // Either case leaves the file where it is; a locked one gets its turn in a later pass.
    if (FileUtility::IsFileLocked(path) || engine_.IsSettled(path))
        return;
    CXmlHelper helper;
    if (helper.Load(path) != CXmlHelper::kFound) {
        ZV_TRACE_DEBUG(logger(), "release file " << name << " not read");
        return;
    }
    const auto release = ReadRelease(helper, name, batchXpath_, documentXpath_, documentInput_);
    if (!release.readable) {
        engine_.LogEvent(kSeverityError, kModuleCaptureXml, name, "Ungültige Indexdatei!");
        // A file that cannot leave the folder is settled, or each pass would raise the event
        // again.
        if (!engine_.MoveUnreadable(name))
            engine_.Settle(path);
        return;
    }
    // Not settled, so the file is read again in the next pass.
    if (release.batch->DocumentCount() == 0)
        return;
    const int outcome = engine_.ProcessBatch(*release.batch);
    engine_.CloseBatchRecord(path);
    // Comes last because it may end the session.
    engine_.BatchDone(outcome);
}
