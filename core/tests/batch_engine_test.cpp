// The batch pipeline of the capture connectors on its own, and the polling
// worker of their threads on the manual clock. The pipeline: a connector of
// nothing but the pipeline, in a copy-only session of a core on the manual
// clock, handed batches on a thread of its own as a connector's signer
// thread hands them. Pause and resume between documents and racing a
// document's start, the session limit reached in the middle of a batch,
// the review sample (declared size 0, check every batch) and refused
// reviews under error strategy 1.

#include "core_host.h"

#include "core/MessageText.h"
#include "engines/batch/BatchRecord.h"
#include "engines/batch/CBatchEngine.h"
#include "engines/batch/CBatchPollingThread.h"

#include "zorvalis/config/entities/CoreDescriptors.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <future>
#include <thread>

namespace zv::test {
namespace {

using namespace Zorvalis::Configuration;
using Zorvalis::MsgText;
namespace fs = std::filesystem;

// The pipeline with settings the test gives; `hook` hears of every signing
// call on the signing thread, before (false) and after (true) it.
class PipelineEngine final : public CBatchEngine {
public:
    using Hook = std::function<void(int call, bool after)>;
    PipelineEngine(BatchSettings settings, Hook hook) : settings_(std::move(settings)), hook_(std::move(hook)) {}

    int Start(bool pinGiven, const std::string& pin) override
    {
        const int result = CBaseEngine::Start(pinGiven, pin);
        if (result == 1)
            SetBatchSettings(settings_);
        return result;
    }
    int Start(bool pinGiven) override { return Start(pinGiven, std::string()); }
    int Start() override { return Start(false, std::string()); }
    int Stop() override
    {
        SetState(kEngineStopped);
        InterruptWaits();
        return CBaseEngine::Stop();
    }
    int Sign(const std::string&, SignResultDescriptor*) override { return 6; }
    int SignTask(CTaskDescriptor* task, SignResultDescriptor* result) override
    {
        const int call = calls_++;
        if (hook_)
            hook_(call, false);
        const int r = CBaseEngine::SignTask(task, result);
        if (hook_)
            hook_(call, true);
        return r;
    }
    std::string GetName() override { return "pipeline"; }
    bool IsRemoteSigningSupported() override { return false; }
    // Between batches only.
    void Configure(const std::function<void(BatchSettings&)>& change)
    {
        change(settings_);
        SetBatchSettings(settings_);
    }
    int Calls() const { return calls_.load(); }
    // What a connector's start does before its threads take a batch.
    void Settle() { SettleLeftRecords(); }

private:
    BatchSettings settings_;
    Hook hook_;
    std::atomic<int> calls_{0};
};

struct Pipeline {
    explicit Pipeline(const std::function<void(CBatchEngine::BatchSettings&)>& settings = {},
                      const std::function<void(CConfiguration&)>& configure = {})
    {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        for (const char* d : {"in", "out", "error", "backup", "spool"}) fs::create_directories(root() / d);
        CBatchEngine::BatchSettings s;
        s.documentInput = (root() / "in").string();
        s.documentOutput = (root() / "out").string();
        s.documentError = (root() / "error").string();
        s.documentBackup = (root() / "backup").string();
        s.recordFolder = (root() / "spool").string();
        s.backup = true;
        s.module = kModuleKofax;
        if (settings) settings(s);
        host = std::make_unique<CoreHost>([&](CConfiguration& c) {
            TimestampOnly(c);
            c.GetSignatureMode()->SetPDFMode(kSignatureCopy);
            c.GetSignatureMode()->SetImageMode(kSignatureCopy);
            c.GetSignatureMode()->SetXMLMode(kSignatureCopy);
            c.GetSignatureMode()->SetBinaryMode(kSignatureCopy);
            c.SetOperationMode(0);
            if (configure) configure(c);
        });
        CoreTestAccess::SetEngineFactory(*host->core, [this, s](int) -> std::unique_ptr<ISignatureEngine> {
            auto made = std::make_unique<PipelineEngine>(s, [this](int call, bool after) {
                if (hook) hook(call, after);
            });
            engine = made.get();
            return made;
        });
        EXPECT_TRUE(host->core->StartApp());
        EXPECT_EQ(host->core->Start(), 0);
        EXPECT_NE(engine, nullptr);
    }
    ~Pipeline()
    {
        if (host) host->core->Stop();
    }

    fs::path root() const { return folders.path(); }
    std::vector<std::string> Files(const char* folder) const
    {
        std::vector<std::string> files;
        for (const auto& e : fs::directory_iterator(root() / folder)) files.push_back(e.path().filename().string());
        std::sort(files.begin(), files.end());
        return files;
    }
    // A batch "B" of the named documents (made in the input folder).
    std::unique_ptr<CBatch> Batch(const std::vector<std::string>& names, int declared)
    {
        auto batch = std::make_unique<CBatch>();
        batch->indexFileName = "spool.txt";
        batch->batchName = "B";
        batch->operatorName = "op";
        batch->declaredSize = declared;
        for (const auto& name : names) {
            writeText(root() / "in" / name, "document " + name + "\n");
            auto document = std::make_unique<CBatchDocument>();
            document->filePath = (root() / "in" / name).string();
            batch->AddDocument(std::move(document));
        }
        return batch;
    }
    // The batch on a thread of its own, as a connector's signing thread.
    std::future<int> Run(CBatch& batch)
    {
        return std::async(std::launch::async, [this, &batch] { return engine->ProcessBatch(batch); });
    }
    std::vector<std::string> Messages() const { return host->Messages(); }
    bool Has(const std::string& message) const
    {
        const auto all = Messages();
        return std::find(all.begin(), all.end(), message) != all.end();
    }
    // How many messages are message `id` with any arguments.
    int Count(unsigned id) const
    {
        int n = 0;
        for (const auto& m : Messages()) n += IsMessageText(m, id) ? 1 : 0;
        return n;
    }

    TempDir folders;
    std::unique_ptr<CoreHost> host;
    PipelineEngine* engine = nullptr;
    PipelineEngine::Hook hook;
};

using Names = std::vector<std::string>;

// A document of a batch as a kill left it, and its line in the batch's
// record: the source in the input folder, the signed output in the output
// folder, the original in the error folder (with the source as well: one
// file under both names, a move that did not get to remove the source's
// name).
struct KilledDocument {
    const char* name;
    zv::engines::BatchRecord::Disposition disposition;
    bool source, output, inError;
};

zv::engines::BatchRecord::Document leaveKilledDocument(const fs::path& root, const KilledDocument& d)
{
    const auto source = root / "in" / d.name;
    const auto output = root / "out" / d.name;
    if (d.output) writeText(output, "signed " + std::string(d.name) + "\n");
    if (d.inError && d.source)
        fs::create_hard_link(source, root / "error" / d.name);
    else if (d.inError)
        writeText(root / "error" / d.name, "document " + std::string(d.name) + "\n");
    if (!d.source) fs::remove(source);
    zv::engines::BatchRecord::Document entry;
    entry.source = source.string();
    entry.disposition = d.disposition;
    entry.removed = !d.source && d.disposition == zv::engines::BatchRecord::Disposition::store;
    entry.destination = output.string();
    entry.outputs = {output.string(), output.string() + ".p7s"};
    return entry;
}

TEST(BatchPipeline, PauseHoldsTheBatchAtADocumentBoundaryAndResumeGoesOn)
{
    // The pause comes after the first document was signed, or just before
    // the second one's signing call (after the loop looked at the state).
    const struct {
        const char* when;
        int call;
        bool after;
    } cases[] = {
        {"between documents", 0, true},
        {"at a document's start", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        Pipeline p;
        std::promise<void> reached, paused;
        auto pausedFuture = paused.get_future().share();
        p.hook = [&, pausedFuture](int call, bool after) {
            if (call == c.call && after == c.after) {
                reached.set_value();
                pausedFuture.wait();
            }
        };
        auto batch = p.Batch({"a.bin", "b.bin", "c.bin"}, 3);
        auto done = p.Run(*batch);
        reached.get_future().wait();
        ASSERT_EQ(p.host->core->Pause(), 0);
        paused.set_value();
        // A pipeline that ignores the pause signs on within this time.
        EXPECT_EQ(done.wait_for(std::chrono::milliseconds(600)), std::future_status::timeout);
        EXPECT_EQ(p.Files("out"), Names{"a.bin"});
        EXPECT_EQ(p.Files("in"), (Names{"a.bin", "b.bin", "c.bin"}));
        ASSERT_EQ(p.host->core->Resume(), 0);
        ASSERT_EQ(done.get(), CBatchEngine::kStored);
        EXPECT_EQ(p.Files("out"), (Names{"a.bin", "b.bin", "c.bin"}));
        EXPECT_TRUE(p.Files("in").empty());
        EXPECT_EQ(p.Count(10296), 0);
        EXPECT_EQ(p.Count(10298), 3) << "each document is announced once";
        EXPECT_TRUE(p.Has(MsgText(10227, {"B", 3})));
    }
}

TEST(BatchPipeline, SessionTimeRunningOutInTheBatchRollsItBackAsAStop)
{
    // The time span runs out between two documents: the second is refused
    // unattempted (status 21) and the batch waits for the next session
    // instead of being rejected.
    Pipeline p({}, [](CConfiguration& configuration) {
        auto constraint = std::make_unique<CSignatureSessionConstraint>();
        constraint->SetMode(kSessionTimeSpan);
        constraint->SetLimit(1);
        configuration.SetSignatureSessionConstraint(std::move(constraint));
    });
    p.hook = [&](int call, bool after) {
        if (call == 0 && after) p.host->clock.Advance(std::chrono::minutes(2));
    };
    auto batch = p.Batch({"a.bin", "b.bin", "c.bin"}, 3);
    ASSERT_EQ(p.Run(*batch).get(), CBatchEngine::kRolledBack);
    EXPECT_EQ(p.Count(10105), 1) << "the limit is reported";
    EXPECT_EQ(p.host->core->GetStatus(), kCoreStopped);
    EXPECT_TRUE(p.Has(MsgText(10296, {"B", 1, 3})));
    EXPECT_TRUE(p.Has(MsgText(10224, {"B"})));
    EXPECT_TRUE(p.Has(MsgText(10225, {"B", 3, 1})));
    EXPECT_EQ(p.Count(10247), 0);
    EXPECT_EQ(p.Count(10222), 0);
    EXPECT_EQ(p.Files("in"), (Names{"a.bin", "b.bin", "c.bin"}));
    EXPECT_TRUE(p.Files("out").empty());
    EXPECT_TRUE(p.Files("backup").empty());
    EXPECT_TRUE(p.Files("error").empty());
}

TEST(BatchPipeline, ReviewSampleByProbabilityCheckEveryBatchAndDeclaredSize)
{
    std::deque<int> draws;
    Pipeline p([&](CBatchEngine::BatchSettings& s) {
        s.review = true;
        s.errorStrategy = 1;
        s.draw = [&draws] {
            const int r = draws.empty() ? 1 : draws.front();
            if (!draws.empty()) draws.pop_front();
            return r;
        };
    });
    // Draws are taken modulo 10000 against probability x 100 (inclusive),
    // the fallback pick modulo the declared size.
    const struct {
        const char* what;
        int probability;
        bool checkEveryBatch;
        int declared;
        int documents;
        std::vector<int> draws;
        std::vector<bool> picked;
        double percent;
    } cases[] = {
        {"probability 0 still takes a draw of 0", 0, false, 2, 2, {10000, 1}, {true, false}, 50.0},
        {"the limit itself is taken", 50, false, 2, 2, {5000, 15001}, {true, false}, 50.0},
        {"every document at 100", 100, false, 2, 2, {9999, 19999}, {true, true}, 100.0},
        {"check every batch picks one", 0, true, 3, 3, {1, 1, 1, 7}, {false, true, false}, 100.0 / 3},
        // The fallback can land beyond the documents there are.
        {"declared beyond the documents", 0, true, 5, 2, {1, 1, 4}, {false, false}, 0.0},
        // Nothing to pick from a declared size of 0, and no division by it.
        {"declared 0", 0, true, 0, 2, {1, 1}, {false, false}, 0.0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        p.engine->Configure([&](CBatchEngine::BatchSettings& s) {
            s.probability = c.probability;
            s.checkEveryBatch = c.checkEveryBatch;
        });
        draws.assign(c.draws.begin(), c.draws.end());
        const auto calls = p.host->view->Calls().size();
        const auto from = p.Messages().size();
        Names names;
        for (int i = 0; i < c.documents; ++i) names.push_back("d" + std::to_string(n++) + ".bin");
        auto batch = p.Batch(names, c.declared);
        ASSERT_EQ(p.Run(*batch).get(), CBatchEngine::kStored);
        EXPECT_TRUE(draws.empty()) << "draws left: " << draws.size();
        int selected = 0;
        std::vector<bool> picked;
        for (std::size_t i = 0; i < batch->DocumentCount(); ++i) {
            picked.push_back(batch->Document(i).selectedForReview);
            selected += picked.back() ? 1 : 0;
        }
        EXPECT_EQ(picked, c.picked);
        const auto said = p.host->MessagesFrom(from);
        EXPECT_NE(std::find(said.begin(), said.end(), MsgText(10119, {selected, c.declared, "B"})), said.end());
        EXPECT_NE(std::find(said.begin(), said.end(), MsgText(10120, {"B", c.percent})), said.end()) << c.percent;
        int reviewed = 0;
        const auto all = p.host->view->Calls();
        for (std::size_t i = calls; i < all.size(); ++i) reviewed += all[i].rfind("ReviewDocument /", 0) == 0 ? 1 : 0;
        EXPECT_EQ(reviewed, selected);
    }
    EXPECT_TRUE(p.Files("in").empty());
}

TEST(BatchPipeline, RefusedReviewUnderStrategyOneRollsBackUnlessItWasTheLastDocument)
{
    const struct {
        const char* what;
        Names answers;
        int outcome;
        Names in, out, error;
    } cases[] = {
        // The next document meets the session ended by the refusal.
        {"second of three", {"yes", "no"}, CBatchEngine::kRolledBack, {"a.bin", "b.bin", "c.bin"}, {}, {}},
        // No document follows: the batch is stored, the refused one fails.
        {"last of three", {"yes", "yes", "no"}, CBatchEngine::kStored, {}, {"a.bin", "b.bin"}, {"c.bin"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Pipeline p([](CBatchEngine::BatchSettings& s) {
            s.review = true;
            s.probability = 100;
            s.errorStrategy = 1;
        });
        for (const auto& answer : c.answers) p.host->view->AddAnswer("review", answer);
        auto batch = p.Batch({"a.bin", "b.bin", "c.bin"}, 3);
        EXPECT_EQ(p.Run(*batch).get(), c.outcome);
        EXPECT_EQ(p.Count(10117), 1);
        EXPECT_EQ(p.host->core->GetStatus(), kCoreStopped) << "a refusal ends the session";
        EXPECT_EQ(p.Files("in"), c.in);
        EXPECT_EQ(p.Files("out"), c.out);
        EXPECT_EQ(p.Files("error"), c.error);
        EXPECT_EQ(p.engine->Calls(), static_cast<int>(c.answers.size()) - 1) << "the refused document is not signed";
    }
}

TEST(BatchPipeline, AStopDuringAReviewRollsTheBatchBackUnderEitherStrategy)
{
    // The stop closes the open review with its cancel answer: nobody
    // refused the document, so the batch waits for the next session
    // instead of being rejected into the error folder.
    for (const int strategy : {0, 1}) {
        SCOPED_TRACE(strategy);
        Pipeline p([strategy](CBatchEngine::BatchSettings& s) {
            s.review = true;
            s.probability = 100;
            s.errorStrategy = strategy;
        });
        p.host->view->AddAnswer("review", "yes");
        p.host->view->AddAnswer("review", "wait");
        auto batch = p.Batch({"a.bin", "b.bin", "c.bin"}, 3);
        auto outcome = p.Run(*batch);
        p.host->view->AwaitWaiting(1);
        p.host->core->Stop();
        EXPECT_EQ(outcome.get(), CBatchEngine::kRolledBack);
        EXPECT_EQ(p.Count(10117), 0) << "reported as refused";
        EXPECT_TRUE(p.Has(MsgText(10296, {"B", 1, 3})));
        EXPECT_EQ(p.Files("in"), (Names{"a.bin", "b.bin", "c.bin"}));
        EXPECT_TRUE(p.Files("out").empty());
        EXPECT_TRUE(p.Files("error").empty());
    }
}

// Blocks (in real time) until `done` holds, at most 60 s.
bool Until(const std::function<bool()>& done)
{
    for (int i = 0; i < 3000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return done();
}

// What a start does with the record a killed run left of batch "B" (a.bin,
// b.bin, c.bin), by the phase recorded and the state the kill left: a run
// killed while signing loses its outputs and the batch runs again (and
// when that run rejects it, nothing of either run stays in the output
// folder); a run killed while storing or rejecting is finished as decided,
// without signing anything again and whatever sources it removed already.
TEST(BatchPipeline, ARecordedBatchIsFinishedAfterAKillByThePhaseItRecorded)
{
    using Phase = zv::engines::BatchRecord::Phase;
    using Disposition = zv::engines::BatchRecord::Disposition;
    constexpr auto pending = Disposition::pending;
    constexpr auto store = Disposition::store;
    constexpr auto error = Disposition::error;
    using Doc = KilledDocument;
    const struct {
        const char* what;
        int errorStrategy;
        // The record's batch name; another one makes it another batch's.
        const char* recordedBatch;
        Phase phase;
        std::vector<Doc> docs;
        int outcome;
        int signingCalls;
        Names in, out, error;
        // The index file is the one recorded, not a later one of its name.
        bool sameIndexFile;
    } cases[] = {
        {"signing: a and b signed, the batch runs again and is stored", 0, "B", Phase::signing,
         {{"a.bin", pending, true, true, false}, {"b.bin", pending, true, true, false},
          {"c.bin", pending, true, false, false}},
         CBatchEngine::kStored, 3, {}, {"a.bin", "b.bin", "c.bin"}, {}, true},
        {"signing: a and b signed, c gone by now: the rerun rejects, no output of either run stays", 0, "B",
         Phase::signing,
         {{"a.bin", pending, true, true, false}, {"b.bin", pending, true, true, false},
          {"c.bin", pending, false, false, false}},
         CBatchEngine::kRejected, 2, {}, {}, {"a.bin", "b.bin"}, true},
        {"storing: a removed already, b and c still in the input folder", 0, "B", Phase::storing,
         {{"a.bin", store, false, true, false}, {"b.bin", store, true, true, false},
          {"c.bin", store, true, true, false}},
         CBatchEngine::kStored, 0, {}, {"a.bin", "b.bin", "c.bin"}, {}, true},
        {"storing: every source removed, only the index file was left", 0, "B", Phase::storing,
         {{"a.bin", store, false, true, false}, {"b.bin", store, false, true, false},
          {"c.bin", store, false, true, false}},
         CBatchEngine::kStored, 0, {}, {"a.bin", "b.bin", "c.bin"}, {}, true},
        {"storing under strategy 1: b failed, its output and source go, a and c are stored", 1, "B",
         Phase::storing,
         {{"a.bin", store, false, true, false}, {"b.bin", error, true, true, false},
          {"c.bin", store, true, true, false}},
         CBatchEngine::kStored, 0, {}, {"a.bin", "c.bin"}, {"b.bin"}, true},
        {"rejecting: a in the error folder already, b's output still there", 0, "B", Phase::rejecting,
         {{"a.bin", error, false, false, true}, {"b.bin", error, true, true, false},
          {"c.bin", error, true, false, false}},
         CBatchEngine::kRejected, 0, {}, {}, {"a.bin", "b.bin", "c.bin"}, true},
        {"rejecting: b's move stopped between its new name and the removal of the old one", 0, "B",
         Phase::rejecting,
         {{"a.bin", error, false, false, true}, {"b.bin", error, true, false, true},
          {"c.bin", error, true, false, false}},
         CBatchEngine::kRejected, 0, {}, {}, {"a.bin", "b.bin", "c.bin"}, true},
        {"the record of another batch under the same index name is no record of this one", 0, "Other",
         Phase::storing,
         {{"a.bin", store, true, false, false}, {"b.bin", store, true, false, false},
          {"c.bin", store, true, false, false}},
         CBatchEngine::kStored, 3, {}, {"a.bin", "b.bin", "c.bin"}, {}, true},
        {"a later index file under the recorded name is another batch", 0, "B", Phase::storing,
         {{"a.bin", store, true, false, false}, {"b.bin", store, true, false, false},
          {"c.bin", store, true, false, false}},
         CBatchEngine::kStored, 3, {}, {"a.bin", "b.bin", "c.bin"}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Pipeline p([&](CBatchEngine::BatchSettings& s) {
            s.errorStrategy = c.errorStrategy;
            s.backup = false;
            s.indexFolder = s.recordFolder;
        });
        auto batch = p.Batch({"a.bin", "b.bin", "c.bin"}, 3);
        zv::engines::BatchRecord record;
        record.index = batch->indexFileName;
        record.batchName = c.recordedBatch;
        record.phase = c.phase;
        writeText(p.root() / "spool" / batch->indexFileName, "index\n");
        record.indexIdentity = c.sameIndexFile
                                   ? zv::engines::BatchRecord::IdentityOf(p.root() / "spool" / batch->indexFileName)
                                   : "1 1";
        for (const auto& d : c.docs) record.documents.push_back(leaveKilledDocument(p.root(), d));
        const auto file = zv::engines::BatchRecord::FileFor((p.root() / "spool").string(), batch->indexFileName);
        ASSERT_TRUE(record.Write(file, nullptr));

        EXPECT_EQ(p.Run(*batch).get(), c.outcome);
        EXPECT_EQ(p.engine->Calls(), c.signingCalls);
        EXPECT_EQ(p.Files("in"), c.in);
        EXPECT_EQ(p.Files("out"), c.out);
        EXPECT_EQ(p.Files("error"), c.error);
        for (const auto& name : p.Files("out")) {
            if (c.signingCalls == 0) {
                EXPECT_EQ(readText(p.root() / "out" / name), "signed " + name + "\n") << "stored as it was signed";
            }
        }
        for (const auto& name : p.Files("error"))
            EXPECT_EQ(readText(p.root() / "error" / name), "document " + name + "\n") << "the original";
        // The record stays while the index file is where it was; it goes
        // once the connector moved that file away.
        ASSERT_TRUE(fs::exists(file));
        p.engine->CloseBatchRecord((p.root() / "spool" / batch->indexFileName).string());
        EXPECT_TRUE(fs::exists(file));
        fs::remove(p.root() / "spool" / batch->indexFileName);
        p.engine->CloseBatchRecord((p.root() / "spool" / batch->indexFileName).string());
        EXPECT_FALSE(fs::exists(file));
    }
}

// A kill after the connector moved the index file away but before the
// record went: the next start finds no index to take the record up with.
// It settles the record as its phase says, without raising the batch's
// events again, and drops it; one whose index file is still there waits
// for the batch's run, and one it cannot read stays as it is.
TEST(BatchPipeline, ARecordWhoseIndexFileLeftIsSettledAtTheStart)
{
    using Phase = zv::engines::BatchRecord::Phase;
    using Disposition = zv::engines::BatchRecord::Disposition;
    constexpr auto pending = Disposition::pending;
    constexpr auto store = Disposition::store;
    constexpr auto error = Disposition::error;
    using Doc = KilledDocument;
    const struct {
        const char* what;
        Phase phase;
        std::vector<Doc> docs;
        bool indexThere;
        Names in, out, error;
    } cases[] = {
        {"storing: every source gone, the outputs in place", Phase::storing,
         {{"a.bin", store, false, true, false}, {"b.bin", store, false, true, false}}, false, {}, {"a.bin", "b.bin"},
         {}},
        {"storing: b's source still there, c's failed and still there", Phase::storing,
         {{"a.bin", store, false, true, false}, {"b.bin", store, true, true, false},
          {"c.bin", error, true, true, false}},
         false, {}, {"a.bin", "b.bin"}, {"c.bin"}},
        {"storing: b's signed output gone meanwhile", Phase::storing,
         {{"a.bin", store, false, true, false}, {"b.bin", store, true, false, false}}, false, {}, {"a.bin"},
         {"b.bin"}},
        {"rejecting: a in the error folder already, b's output and source still there", Phase::rejecting,
         {{"a.bin", error, false, false, true}, {"b.bin", error, true, true, false}}, false, {}, {},
         {"a.bin", "b.bin"}},
        {"signing: the outputs go, the sources stay", Phase::signing,
         {{"a.bin", pending, true, true, false}, {"b.bin", pending, true, true, false}}, false,
         {"a.bin", "b.bin"}, {}, {}},
        {"storing, the index file still there: untouched until the batch runs", Phase::storing,
         {{"a.bin", store, false, true, false}, {"b.bin", store, true, true, false}}, true, {"b.bin"},
         {"a.bin", "b.bin"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Pipeline p([](CBatchEngine::BatchSettings& s) {
            s.backup = false;
            s.indexFolder = s.recordFolder;
        });
        Names names;
        for (const auto& d : c.docs) names.push_back(d.name);
        auto batch = p.Batch(names, static_cast<int>(names.size()));
        const auto index = p.root() / "spool" / batch->indexFileName;
        writeText(index, "index\n");
        zv::engines::BatchRecord record;
        record.index = batch->indexFileName;
        record.batchName = "B";
        record.indexIdentity = zv::engines::BatchRecord::IdentityOf(index);
        record.phase = c.phase;
        for (const auto& d : c.docs) record.documents.push_back(leaveKilledDocument(p.root(), d));
        const auto file = zv::engines::BatchRecord::FileFor((p.root() / "spool").string(), batch->indexFileName);
        ASSERT_TRUE(record.Write(file, nullptr));
        if (!c.indexThere) fs::remove(index);
        const auto torn = zv::engines::BatchRecord::FileFor((p.root() / "spool").string(), "torn.txt");
        writeText(torn, "zv-batch 1\nindex\ttorn.txt\nphase\tstoring\n");

        p.engine->Settle();
        EXPECT_EQ(p.Files("in"), c.in);
        EXPECT_EQ(p.Files("out"), c.out);
        EXPECT_EQ(p.Files("error"), c.error);
        for (const auto& name : p.Files("out"))
            EXPECT_EQ(readText(p.root() / "out" / name), "signed " + name + "\n");
        for (const auto& name : p.Files("error"))
            EXPECT_EQ(readText(p.root() / "error" / name), "document " + name + "\n");
        EXPECT_EQ(fs::exists(file), c.indexThere);
        EXPECT_TRUE(fs::exists(torn)) << "what cannot be judged stays";
        for (const unsigned id : {10226u, 10227u, 10222u, 10223u, 10134u, 10139u}) EXPECT_EQ(p.Count(id), 0) << id;
        if (!c.indexThere) continue;
        // The batch's run takes the record up as after any kill.
        EXPECT_EQ(p.Run(*batch).get(), CBatchEngine::kStored);
        EXPECT_EQ(p.engine->Calls(), 0);
        EXPECT_TRUE(p.Files("in").empty());
        EXPECT_EQ(p.Files("out"), c.out);
        fs::remove(index);
        p.engine->CloseBatchRecord(index.string());
        EXPECT_FALSE(fs::exists(file));
    }
}

// The record folder may be one the capture software writes to as well: a
// left record that names a file outside the connector's input and output
// folders (or reaches one through a link) is not acted on.
TEST(BatchPipeline, ALeftRecordNamingOtherFilesIsLeftAsItIs)
{
    using Phase = zv::engines::BatchRecord::Phase;
    const struct {
        const char* what;
        Phase phase;
        bool outsideSource; // else an output outside
        bool throughLink;
    } cases[] = {
        {"signing, an output outside", Phase::signing, false, false},
        {"rejecting, a source outside", Phase::rejecting, true, false},
        {"storing, an output through a link out of the output folder", Phase::storing, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Pipeline p([](CBatchEngine::BatchSettings& s) {
            s.backup = false;
            s.indexFolder = s.recordFolder;
        });
        auto batch = p.Batch({"a.bin"}, 1);
        fs::create_directories(p.root() / "outside");
        const auto secret = p.root() / "outside" / "secret.bin";
        writeText(secret, "secret\n");
        fs::path named = secret;
        if (c.throughLink) {
            fs::create_directory_symlink(p.root() / "outside", p.root() / "out" / "link");
            named = p.root() / "out" / "link" / "secret.bin";
        }
        zv::engines::BatchRecord record;
        record.index = batch->indexFileName;
        record.batchName = "B";
        record.phase = c.phase;
        zv::engines::BatchRecord::Document entry;
        entry.source = c.outsideSource ? named.string() : (p.root() / "in" / "a.bin").string();
        entry.disposition = zv::engines::BatchRecord::Disposition::error;
        entry.destination = (p.root() / "out" / "a.bin").string();
        entry.outputs = {c.outsideSource ? entry.destination : named.string()};
        record.documents = {entry};
        const auto file = zv::engines::BatchRecord::FileFor((p.root() / "spool").string(), batch->indexFileName);
        ASSERT_TRUE(record.Write(file, nullptr));

        p.engine->Settle();
        EXPECT_EQ(readText(secret), "secret\n");
        EXPECT_TRUE(p.Files("error").empty());
        EXPECT_TRUE(fs::exists(file));
    }
}

TEST(BatchPipeline, APdfMadeOfAnImageByAKilledRunIsNoDocumentOfTheBatch)
{
    // A batch whose folder is its list: the killed run had made a.bin.pdf
    // of a.bin beside it, and the batch read after the kill holds both.
    // What the run made goes, and the batch waits to be read anew.
    Pipeline p;
    auto batch = p.Batch({"a.bin", "a.bin.pdf"}, 2);
    writeText(p.root() / "out" / "a.bin", "signed a.bin\n");
    zv::engines::BatchRecord record;
    record.index = batch->indexFileName;
    record.batchName = "B";
    zv::engines::BatchRecord::Document entry;
    entry.source = (p.root() / "in" / "a.bin").string();
    entry.outputs = {(p.root() / "out" / "a.bin").string(), entry.source + ".pdf"};
    record.documents = {entry};
    const auto file = zv::engines::BatchRecord::FileFor((p.root() / "spool").string(), batch->indexFileName);
    ASSERT_TRUE(record.Write(file, nullptr));

    EXPECT_EQ(p.Run(*batch).get(), CBatchEngine::kRolledBack);
    EXPECT_EQ(p.engine->Calls(), 0);
    EXPECT_EQ(p.Files("in"), (Names{"a.bin"}));
    EXPECT_TRUE(p.Files("out").empty());
    EXPECT_TRUE(p.Files("error").empty());
    EXPECT_FALSE(fs::exists(file));
}

TEST(BatchPipeline, ABatchWhoseRecordCannotBeWrittenWaitsAndTheSessionEnds)
{
    // Without its record a kill could leave the batch half stored: nothing
    // is signed, the batch stays as it is and the operator hears why.
    Pipeline p([](CBatchEngine::BatchSettings& s) { s.recordFolder += "/missing"; });
    auto batch = p.Batch({"a.bin", "b.bin"}, 2);
    EXPECT_EQ(p.Run(*batch).get(), CBatchEngine::kRolledBack);
    EXPECT_EQ(p.engine->Calls(), 0);
    EXPECT_EQ(p.Count(11060), 1);
    EXPECT_EQ(p.host->core->GetStatus(), kCoreStopped);
    EXPECT_EQ(p.Files("in"), (Names{"a.bin", "b.bin"}));
    EXPECT_TRUE(p.Files("out").empty());
    EXPECT_TRUE(p.Files("error").empty());
}

TEST(BatchRecord, ReadsBackWhatItWroteAndRefusesATornOrForeignText)
{
    zv::engines::BatchRecord record;
    record.index = "index 1.txt";
    record.batchName = "tab\there";
    record.phase = zv::engines::BatchRecord::Phase::storing;
    zv::engines::BatchRecord::Document d;
    d.source = "/in/line\nfeed.pdf";
    d.disposition = zv::engines::BatchRecord::Disposition::store;
    d.detached = true;
    d.removed = true;
    d.destination = "/out/x.pdf";
    d.outputs = {"/out/x.pdf", "/out/x.pdf.p7s"};
    record.indexIdentity = "2049 77";
    record.documents = {d, {}};
    const std::string text = record.Serialize();
    const auto back = zv::engines::BatchRecord::Parse(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Serialize(), text);
    EXPECT_EQ(back->documents.at(0).source, d.source);
    EXPECT_EQ(back->documents.at(0).outputs, d.outputs);
    EXPECT_EQ(back->batchName, record.batchName);
    for (const std::string& bad : {text.substr(0, text.size() - 4), text.substr(0, text.size() / 2), std::string(),
                                   "zv-batch 2\n" + text.substr(text.find('\n') + 1), text + "end\n"}) {
        EXPECT_FALSE(zv::engines::BatchRecord::Parse(bad)) << bad;
    }
}

TEST(BatchPollingThread, PassesFollowTheIntervalOnTheClockAndStateChangesWakeAtOnce)
{
    ManualClock clock;
    std::atomic<int> passes{0};
    CBatchPollingThread worker(clock, 5, [&](const CBatchPollingThread&) { ++passes; });
    // Made paused: it only waits.
    clock.AwaitWaiters(1);
    EXPECT_EQ(passes.load(), 0);
    worker.Start();
    ASSERT_TRUE(Until([&] { return passes.load() == 1; })) << "a start wakes the wait at once";
    clock.AwaitWaiters(1);
    clock.Advance(std::chrono::seconds(4));
    clock.AwaitWaiters(1);
    EXPECT_EQ(passes.load(), 1) << "a pass before the interval ended";
    clock.Advance(std::chrono::seconds(1));
    ASSERT_TRUE(Until([&] { return passes.load() == 2; }));
    worker.Pause();
    clock.AwaitWaiters(1);
    clock.Advance(std::chrono::seconds(10));
    clock.AwaitWaiters(1);
    EXPECT_EQ(passes.load(), 2) << "a pass while paused";
    worker.Resume();
    ASSERT_TRUE(Until([&] { return passes.load() == 3; })) << "a resume wakes the wait at once";
    clock.AwaitWaiters(1);
    // Returns once the thread ended, without the clock moving on.
    worker.Stop();
    EXPECT_TRUE(worker.IsStopped());
    EXPECT_EQ(passes.load(), 3);
}

TEST(BatchPollingThread, StopFromItsOwnPassDoesNotWaitForItself)
{
    ManualClock clock;
    std::atomic<int> passes{0};
    CBatchPollingThread* self = nullptr;
    auto worker = std::make_unique<CBatchPollingThread>(clock, 1, [&](const CBatchPollingThread&) {
        ++passes;
        self->Stop();
    });
    self = worker.get();
    worker->Start();
    ASSERT_TRUE(Until([&] { return worker->IsStopped(); }));
    worker.reset();
    EXPECT_EQ(passes.load(), 1);
}

} // namespace
} // namespace zv::test
