// The common signing procedure on one document, for the outcomes that need
// no signing key: not running, no descriptor, skip, copy and move by
// configuration, and a refusal of the library that wrote nothing.

#include "core_host.h"

#include "core/MessageText.h"

#include "zorvalis/engines/entities/CTaskDescriptor.h"
#include "zorvalis/engines/entities/SignResultDescriptor.h"
#include "zorvalis/engines/entities/TaskDocumentDescriptor.h"

#include <peltoapiext/SignatureDescriptor.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace zv::test {
namespace {

using namespace Zorvalis::Configuration;
namespace fs = std::filesystem;

// With SetState in reach a test puts the engine into a running, paused or stopped state directly,
// with no certificate selected and no Start.
class ProcedureProbe final : public CBaseEngine {
public:
    using CBaseEngine::PdfDescriptor;
    using CBaseEngine::SetState;
    using CBaseEngine::Sign;
    int Sign(const std::string&, SignResultDescriptor*) override { return 6; }
    std::string GetName() override { return "ProcedureProbe"; }
    bool IsRemoteSigningSupported() override { return false; }
};

std::string Read(const fs::path& file)
{
    // A file that cannot be opened yields an empty string rather than an error, so a comparison
    // with non-empty content also proves that the file exists.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void Write(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    // The temporary stream is closed at the end of the statement, so the engine finds the complete
    // file.
    std::ofstream(file, std::ios::binary) << text;
}

// `folder` must exist, since the iterator throws otherwise. The search covers subfolders, so one
// call on the host's folder looks through input and output alike.
bool AnyProcessing(const fs::path& folder)
{
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().extension() == ".processing") {
            return true;
        }
    }
    return false;
}

struct Station {
    explicit Station(int pdfMode, int otherMode)
    {
        host = std::make_unique<CoreHost>([&](CConfiguration& c) {
            c.GetSignatureMode()->SetPDFMode(pdfMode);
            c.GetSignatureMode()->SetImageMode(kSignatureTiff);
            c.GetSignatureMode()->SetXMLMode(kSignaturePkcs7Detached);
            c.GetSignatureMode()->SetBinaryMode(otherMode);
            c.GetSignatureMode()->SetCheckSignature(false);
            // Nothing listens there: a time stamp is refused at once.
            c.GetPDFSignatureAttributes()->SetTimestampURL("http://127.0.0.1:9/tsa");
            c.SetCSPMode(kCspStore);
        });
        EXPECT_TRUE(host->core->StartApp());
        EXPECT_EQ(engine.Initialize(host->core.get()), 1);
        engine.SetState(kEngineRunning);
        in = host->dir.path() / "in";
        // Only named, not created: NotRunningLeavesTheDocumentUnattempted relies on the folder
        // being absent unless the procedure made it.
        out = host->dir.path() / "out";
        error = host->dir.path() / "error";
        fs::create_directories(in);
    }

    // A task for `name` below the input folder; `inPlace` makes the
    // destination folder the input folder.
    std::unique_ptr<CTaskDescriptor> Task(const std::string& name, bool inPlace = false)
    {
        auto task = std::make_unique<CTaskDescriptor>();
        task->GetDocument()->setSourcedir(in.string());
        task->GetDocument()->setDestdir(inPlace ? in.string() : out.string());
        task->GetDocument()->setBackupdir((host->dir.path() / "backup").string());
        task->GetDocument()->setErrordir(error.string());
        task->SetDocument((in / name).string());
        return task;
    }

    // Declared before the engine so that it is destroyed after it; the engine was initialised with
    // this host's core.
    std::unique_ptr<CoreHost> host;
    ProcedureProbe engine;
    fs::path in, out, error;
};

TEST(SignProcedure, NotRunningLeavesTheDocumentUnattempted)
{
    for (const int state : {kEnginePaused, kEngineStopped}) {
        SCOPED_TRACE(state);
        Station station(kSignaturePdf, kSignaturePkcs7Detached);
        Write(station.in / "a.pdf", "%PDF-1.4\n");
        station.engine.SetState(state);
        const auto before = station.host->Messages().size();
        auto task = station.Task("a.pdf");
        SignResultDescriptor result;
        EXPECT_EQ(station.engine.SignTask(task.get(), &result), 5);
        // The return value 5 is shared with a refusal by the library, as a later test shows; the
        // status separates the two, kResultRefused for a document that was not attempted and
        // kResultError for one that failed.
        EXPECT_EQ(result.GetStatus(), kResultRefused);
        EXPECT_TRUE(station.host->MessagesFrom(before).empty());
        EXPECT_EQ(station.engine.GetTotalProcessed(), 0);
        EXPECT_FALSE(fs::exists(station.out));
    }
}

TEST(SignProcedure, WithoutTaskOrDescriptorNothingIsSigned)
{
    Station station(kSignaturePdf, kSignaturePkcs7Detached);
    Write(station.in / "a.pdf", "%PDF-1.4\n");
    const auto before = station.host->Messages().size();
    SignResultDescriptor result;
    EXPECT_EQ(station.engine.SignTask(nullptr, &result), 2);
    auto task = station.Task("a.pdf");
    EXPECT_EQ(station.engine.Sign(task.get(), nullptr, &result), 2);
    EXPECT_EQ(result.GetStatus(), kResultNotSigned);
    const auto raised = station.host->MessagesFrom(before);
    // One event for each of the two calls: the missing task and the missing descriptor are
    // reported alike.
    EXPECT_EQ(std::count(raised.begin(), raised.end(), Msg(10289)), 2);
    EXPECT_EQ(station.engine.GetTotalProcessed(), 0);
}

struct ByConfigurationCase {
    const char* name;
    int pdfMode;
    const char* file;
    bool inPlace;
    std::vector<unsigned int> events;
};

TEST(SignProcedure, SkippedCopiedAndMovedByConfiguration)
{
    // The events are the complete list in order. A skip raises 10294 alone, a copy adds 11017 and
    // a move 11018, and being in place changes none of this.
    const ByConfigurationCase cases[] = {
        {"ignored PDF", kSignatureIgnore, "a.pdf", false, {10294}},
        {"moved PDF", kSignatureMove, "a.pdf", false, {10294, 11018}},
        {"copied PDF", kSignatureCopy, "sub/a.pdf", false, {10294, 11017}},
        {"dot-named file", kSignaturePdf, ".hidden", false, {10294}},
        // A naive copy onto itself would truncate the document.
        {"copied in place", kSignatureCopy, "a.pdf", true, {10294, 11017}},
        {"moved in place", kSignatureMove, "a.pdf", true, {10294, 11018}},
    };
    const std::string content = "%PDF-1.4\nsome bytes that must survive\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Station station(c.pdfMode, kSignaturePkcs7Detached);
        Write(station.in / c.file, content);
        const auto before = station.host->Messages().size();
        auto task = station.Task(c.file, c.inPlace);
        SignResultDescriptor result;
        // A document skipped, copied or moved on purpose counts as success, hence 1; that nothing
        // was signed shows in the status and in the total staying 0.
        EXPECT_EQ(station.engine.SignTask(task.get(), &result), 1);
        EXPECT_EQ(result.GetStatus(), kResultNotSigned);
        std::vector<std::string> expected;
        for (const auto id : c.events) expected.push_back(Msg(id));
        EXPECT_EQ(station.host->MessagesFrom(before), expected);
        // The source is still there even after a move, so removing the original is not done by
        // SignTask. The task's destination file must hold the content in every case, skipped
        // documents included.
        EXPECT_EQ(Read(station.in / c.file), content);
        EXPECT_EQ(Read(task->GetDocument()->getDestfile()), content);
        EXPECT_EQ(station.engine.GetTotalProcessed(), 0);
    }
}

TEST(SignProcedure, RefusalThatWroteNothingLeavesTheFinalFileAlone)
{
    struct Case {
        const char* name;
        int pdfMode, otherMode;
        const char* file;
        bool inPlace;
    };
    // Both cases ask for a time stamp from a port where nothing listens, so the library fails
    // before there is a result. In place, the destination folder is the input folder and the reply
    // would be a.pdf.tsr beside the source.
    const Case cases[] = {
        {"time stamp refused", kSignaturePkcs7Detached, kSignatureTimestamp, "a.bin", false},
        {"in place, time-stamped PDF refused", kSignatureTimestamp, kSignaturePkcs7Detached, "a.pdf", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Station station(c.pdfMode, c.otherMode);
        const std::string content = "%PDF-1.4\nthe source\n";
        Write(station.in / c.file, content);
        const auto before = station.host->Messages().size();
        auto task = station.Task(c.file, c.inPlace);
        SignResultDescriptor result;
        EXPECT_EQ(station.engine.SignTask(task.get(), &result), 5);
        EXPECT_EQ(result.GetStatus(), kResultError);
        EXPECT_NE(result.GetErrorCode(), 0);
        const auto raised = station.host->MessagesFrom(before);
        // Built from the result's own message and code, so the event and the result must agree
        // with each other.
        const std::string refusal =
            Zorvalis::MsgText(10138, {result.GetMessage(), result.GetErrorCode()});
        EXPECT_EQ(std::count(raised.begin(), raised.end(), refusal), 1) << ::testing::PrintToString(raised);
        // 10365 is for a finished result that cannot take its final name; here no result came into
        // being.
        EXPECT_EQ(std::count(raised.begin(), raised.end(), Msg(10365)), 0);
        EXPECT_EQ(Read(station.in / c.file), content);
        EXPECT_FALSE(fs::exists(task->GetDocument()->getDestfile() + ".tsr"));
        EXPECT_FALSE(AnyProcessing(station.host->dir.path()));
        // Unlike a document refused because the engine is not running, which leaves the total at
        // 0, an attempt that fails counts as processed and as failed.
        EXPECT_EQ(station.engine.GetTotalProcessed(), 1);
        EXPECT_EQ(station.engine.GetTotalFailed(), 1);
    }
}

TEST(SignProcedure, EventTextsTakeElapsedTimeAndPageCount)
{
    // Builds the expected text from the message itself, so the test does not repeat its wording.
    // If the insert is absent, find returns npos and replace throws, which fails the test instead
    // of passing unnoticed.
    const auto replaced = [](unsigned int id, const std::string& insert, const std::string& value) {
        std::string text = Msg(id);
        text.replace(text.find(insert), insert.size(), value);
        return text;
    };
    // Two decimals are kept and rounded: 12.345 becomes 12.35, and 0.0 is written out as 0.00.
    EXPECT_EQ(Zorvalis::MsgText(10302, {12.345}), replaced(10302, "%.2lf", "12.35"));
    EXPECT_EQ(Zorvalis::MsgText(10363, {0.0}), replaced(10363, "%.2lf", "0.00"));
    EXPECT_EQ(Zorvalis::MsgText(11019, {3}), replaced(11019, "%i", "3"));
    // A real number never fills a text or whole-number insert.
    EXPECT_EQ(Zorvalis::MsgText(11019, {3.5}), Msg(11019));
}

} // namespace
} // namespace zv::test
