/*
 * Exercises the records of a task, its document and its result, the choice of an engine by mode,
 * the performance timer and the waits of the clock interface. The task tests set the folders of
 * the document record first and the path second, because the names derived from them are computed
 * when the path is set. The timer is measured on clocks the test moves by hand, so its results are
 * exact. Where a wait runs on a second thread with the manual clock, the test first makes sure
 * that thread is waiting before it moves the clock or requests the stop.
 */
#include "zorvalis/core/CMsg.h"
#include "zorvalis/engines/CEngineFactory.h"
#include "zorvalis/core/CMsg.h"
#include "zorvalis/engines/CPerfTimer.h"
#include "zorvalis/engines/entities/CTaskDescriptor.h"
#include "zorvalis/engines/entities/SignResultDescriptor.h"

#include "ManualClock.h"

#include <gtest/gtest.h>

#include <future>
#include <utility>
#include <stop_token>
#include <string>
#include <thread>

namespace {

// Must run before SetDocument, which derives the target names from these folders. The pointer
// leads to the record inside the task, not to a copy, so later calls of SetDocument show through
// it; it must not outlive the task.
TaskDocumentDescriptor* Prepared(CTaskDescriptor& task, const std::string& source = "/in")
{
    TaskDocumentDescriptor* document = task.GetDocument();
    document->setSourcedir(source);
    document->setDestdir("/out");
    document->setBackupdir("/backup");
    document->setErrordir("/error");
    return document;
}

// The offset is what is left of the document's folder once the source folder is taken away, with a
// slash at both ends: "/in/sales/2024" less "/in" gives "/sales/2024/". Each target is then its
// folder, the offset and the file name joined: "/out" + "/sales/2024/" + "offer.pdf".
TEST(TaskDocumentDescriptor, DerivesTheMirroredNamesOfTheWorkedExample)
{
    CTaskDescriptor task;
    TaskDocumentDescriptor* document = Prepared(task);
    task.SetDocument("/in/sales/2024/offer.pdf");
    EXPECT_EQ(document->getDocumentdir(), "/in/sales/2024");
    EXPECT_EQ(document->getFilename(), "offer.pdf");
    EXPECT_EQ(document->getExtension(), "pdf");
    EXPECT_EQ(document->getPathoffset(), "/sales/2024/");
    EXPECT_EQ(document->getDestfile(), "/out/sales/2024/offer.pdf");
    EXPECT_EQ(document->getBackupfile(), "/backup/sales/2024/offer.pdf");
    EXPECT_EQ(document->getErrorfile(), "/error/sales/2024/offer.pdf");
    EXPECT_EQ(document->getFiletype(), kFilePdf);

    task.SetDocument("/in/scan.TIF");
    // A file directly in the source folder has a single slash as its offset, which is what
    // separates "/out" from the name.
    EXPECT_EQ(document->getPathoffset(), "/");
    EXPECT_EQ(document->getDestfile(), "/out/scan.TIF");
    EXPECT_EQ(document->getFiletype(), kFileImage);
}

// The type ignores the case of the extension, while the extension itself is kept as written. A
// leading dot in the name decides first: ".hidden.pdf" is kFileDotNamed although its extension is
// "pdf", and ".params" has no extension, since its only dot is the leading one. With several dots
// the last one counts, so "archive.tar.gz" has "gz".
TEST(TaskDocumentDescriptor, NamesExtensionsAndTypes)
{
    struct Case {
        const char* path;
        const char* extension;
        int type;
    };
    const Case cases[] = {
        {"/in/README", "", kFileOther},       {"/in/.params", "", kFileDotNamed},
        {"/in/.hidden.pdf", "pdf", kFileDotNamed}, {"/in/offer.PDF", "PDF", kFilePdf},
        {"/in/offer.Pdf", "Pdf", kFilePdf},   {"/in/scan.jpeg", "jpeg", kFileImage},
        {"/in/scan.JPG", "JPG", kFileImage},  {"/in/scan.tiff", "tiff", kFileImage},
        {"/in/archive.tar.gz", "gz", kFileOther}, {"/in/data.xml", "xml", kFileXml},
        {"noslash.pdf", "pdf", kFilePdf},
    };
    CTaskDescriptor task;
    TaskDocumentDescriptor* document = Prepared(task);
    // The same record for every case: nothing of the one before may stay.
    for (const Case& c : cases) {
        task.SetDocument(c.path);
        EXPECT_EQ(document->getExtension(), c.extension) << c.path;
        EXPECT_EQ(document->getFiletype(), c.type) << c.path;
    }
    task.SetDocument("noslash.pdf");
    EXPECT_EQ(document->getDocumentdir(), "");
}

// Folder texts are joined as they stand, with no slash added or removed. With the source "/in/"
// the offset of "/in/offer.pdf" is empty, and "/out" + "" + "offer.pdf" becomes "/outoffer.pdf".
// Whoever fills the record must therefore pass folders without a trailing slash.
TEST(TaskDocumentDescriptor, JoinsFoldersAsGivenAndOnlyWhenThePathIsSet)
{
    CTaskDescriptor task;
    TaskDocumentDescriptor* document = Prepared(task, "/in/");
    task.SetDocument("/in/offer.pdf");
    EXPECT_EQ(document->getPathoffset(), "");
    EXPECT_EQ(document->getDestfile(), "/outoffer.pdf");

    // Changing a folder does not recompute the names. They follow at the next SetDocument, even
    // when it is given the same path again.
    document->setDestdir("/elsewhere");
    EXPECT_EQ(document->getDestfile(), "/outoffer.pdf");
    task.SetDocument("/in/offer.pdf");
    EXPECT_EQ(document->getDestfile(), "/elsewhereoffer.pdf");

    // A document outside the source folder gets no piece of its own path
    // as an offset.
    task.SetDocument("/other/folder/offer.pdf");
    EXPECT_EQ(document->getPathoffset(), "");
    EXPECT_EQ(document->getDestfile(), "/elsewhereoffer.pdf");
}

TEST(CTaskDescriptor, CopyHasADocumentRecordOfItsOwn)
{
    CTaskDescriptor first;
    Prepared(first);
    first.SetState(kTaskDetached);
    first.SetReason("reason");
    first.SetLocation("here");
    first.SetConverted(true);
    first.GetDocument()->setOriginfile("/in/scan.tif");
    first.SetDocument("/in/a/offer.pdf");

    CTaskDescriptor copy(&first);
    EXPECT_TRUE(copy.IsDetached());
    EXPECT_TRUE(copy.IsConverted());
    EXPECT_EQ(copy.GetReason(), "reason");
    EXPECT_EQ(copy.GetLocation(), "here");
    EXPECT_EQ(copy.GetDocument()->getDestfile(), "/out/a/offer.pdf");
    // With a shared record the SetDocument call below would also rename the target of the first
    // task.
    EXPECT_NE(copy.GetDocument(), first.GetDocument());

    copy.SetDocument("/in/b/other.xml");
    EXPECT_EQ(first.GetDocument()->getDestfile(), "/out/a/offer.pdf");
    // Pointing a task at another document keeps everything else.
    EXPECT_EQ(copy.GetDocument()->getOriginfile(), "/in/scan.tif");
    EXPECT_EQ(copy.GetState(), kTaskDetached);
}

TEST(SignResultDescriptor, StartsAsNotSignedByConfiguration)
{
    const SignResultDescriptor result;
    EXPECT_EQ(result.GetStatus(), kResultNotSigned);
    EXPECT_EQ(result.GetErrorCode(), 0);
    EXPECT_EQ(result.GetMessage(), "");
    const CTaskDescriptor task;
    EXPECT_EQ(task.GetState(), kTaskFresh);
    // A task without a path already has the type kFileDotNamed, not kFileOther.
    EXPECT_EQ(task.GetDocument()->getFiletype(), kFileDotNamed);
    EXPECT_EQ(task.GetDocument()->getTimestampExt(), "tsr");
}

// A mode without an engine gives a null pointer and no exception, so callers have to check the
// result before they use it.
TEST(CEngineFactory, GivesNoEngineForModesWithoutOne)
{
    for (int mode : {-1, 8}) {
        EXPECT_EQ(CEngineFactory::GetEngine(mode), nullptr) << mode;
    }
    const auto scanner = CEngineFactory::GetEngine(0);
    ASSERT_NE(scanner, nullptr);
    // The name is compared with what CMsg gives for an id, so the test does not depend on the
    // wording of the text.
    EXPECT_EQ(scanner->GetName(), CMsg(10175));
    const auto index = CEngineFactory::GetEngine(1);
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->GetName(), CMsg(10194));
    const auto kodak = CEngineFactory::GetEngine(6);
    ASSERT_NE(kodak, nullptr);
    EXPECT_EQ(kodak->GetName(), CMsg(11012));
    EXPECT_FALSE(kodak->IsRemoteSigningSupported());
    const auto release = CEngineFactory::GetEngine(7);
    ASSERT_NE(release, nullptr);
    EXPECT_EQ(release->GetName(), CMsg(11028));
    EXPECT_FALSE(release->IsRemoteSigningSupported());
}

TEST(CEngineFactory, GivesSpoolEnginesThatRefuseSingleFiles)
{
    // Mode 3, the e-mail proxy, runs the web service connector unchanged.
    for (const auto& [mode, name] : {std::pair{4, 10082u}, std::pair{2, 10325u}, std::pair{3, 10325u}}) {
        const auto engine = CEngineFactory::GetEngine(mode);
        ASSERT_NE(engine, nullptr) << mode;
        EXPECT_EQ(engine->GetName(), CMsg(name)) << mode;
        EXPECT_FALSE(engine->IsRemoteSigningSupported()) << mode;
        // A new result starts as kResultNotSigned, so the error status checked below must have
        // been set by Sign.
        SignResultDescriptor result;
        // The refusal is told twice, by the return value 6 and by the status in the result.
        EXPECT_EQ(engine->Sign("/any/file.pdf", &result), 6) << mode;
        EXPECT_EQ(result.GetStatus(), kResultError) << mode;
    }
}

// A clock whose every monotonic reading moves on by a fixed step, as the
// overhead of reading a real counter does.
class SteppingClock final : public IClock {
public:
    explicit SteppingClock(std::chrono::nanoseconds step) : step_(step) {}
    std::time_t Now() const override { return 0; }
    // Moves the time first and then returns it, so each reading costs one step, including those
    // the timer makes to calibrate itself.
    Monotonic::time_point MonotonicNow() const override { return now_ += step_; }
    // Does not block and reports the deadline as reached.
    bool WaitUntil(Monotonic::time_point, std::stop_token) override { return true; }
    void Advance(std::chrono::nanoseconds span) { now_ += span; }

private:
    std::chrono::nanoseconds step_;
    // Mutable because reading the time is const in the interface, yet moves this clock on.
    mutable Monotonic::time_point now_{std::chrono::hours(1)};
};

TEST(CPerfTimer, MeasuresOnTheClockLessItsOwnOverhead)
{
    zv::test::ManualClock manual;
    // The second argument starts the timer at once. Without it, as for "never" below, the timer
    // stands still and reads 0.
    CPerfTimer timer(manual, true);
    manual.Advance(std::chrono::milliseconds(250));
    EXPECT_DOUBLE_EQ(timer.Elapsed(), 250.0);
    EXPECT_TRUE(timer.IsRunning());
    timer.Stop();
    // Time that passes while the timer is stopped must not count: 250 ms, then 500 ms stopped,
    // then 50 ms after a new start give 300 ms.
    manual.Advance(std::chrono::milliseconds(500));
    EXPECT_DOUBLE_EQ(timer.Elapsed(), 250.0);
    // Started again, it goes on from what it had.
    timer.Start();
    manual.Advance(std::chrono::milliseconds(50));
    timer.Stop();
    EXPECT_DOUBLE_EQ(timer.Elapsed(), 300.0);

    CPerfTimer never(manual);
    EXPECT_DOUBLE_EQ(never.Elapsed(), 0.0);

    // Each reading costs 100 ns: the calibration takes that off, and an
    // interval no longer than it counts as 0.
    SteppingClock stepping(std::chrono::nanoseconds(100));
    // Start and stop read the clock one step apart, so the raw 100 ns less the calibrated 100 ns
    // leave 0.
    CPerfTimer quick(stepping, true);
    quick.Stop();
    EXPECT_DOUBLE_EQ(quick.Elapsed(), 0.0);
    CPerfTimer slow(stepping, true);
    // The raw interval is now 2 ms and the 100 ns of the reading at the stop; less the overhead,
    // exactly 2.0 ms remain.
    stepping.Advance(std::chrono::milliseconds(2));
    slow.Stop();
    EXPECT_DOUBLE_EQ(slow.Elapsed(), 2.0);
}

// WaitFor and WaitUntil return true when the deadline was reached and false when a stop ended the
// wait.
TEST(IClock, AStopRequestEndsAWaitAtOnce)
{
    using namespace std::chrono_literals;
    // The null entry stands for the manual clock, which is created anew inside the loop and so
    // cannot be named in this list.
    for (IClock* clock : {static_cast<IClock*>(&IClock::System()), static_cast<IClock*>(nullptr)}) {
        zv::test::ManualClock manual;
        IClock& used = clock != nullptr ? *clock : manual;
        std::stop_source stop;
        // A wait far longer than any test: only the stop can end it.
        auto waited = std::async(std::launch::async, [&] { return used.WaitFor(24h, stop.get_token()); });
        // Without this the stop could come before the other thread waits, and the round would only
        // repeat the case of a stop requested beforehand.
        if (clock == nullptr) manual.AwaitWaiters(1);
        stop.request_stop();
        ASSERT_EQ(waited.wait_for(10s), std::future_status::ready);
        EXPECT_FALSE(waited.get());
        // Asked for before the wait, the stop ends it before it begins.
        EXPECT_FALSE(used.WaitFor(24h, stop.get_token()));
    }
    // A deadline that has passed returns at once, as reached.
    EXPECT_TRUE(IClock::System().WaitUntil(IClock::Monotonic::now() - 1s, std::stop_token()));
}

TEST(IClock, AManualWaitEndsWhenTheTimeIsAdvancedPastItsDeadline)
{
    using namespace std::chrono_literals;
    zv::test::ManualClock manual(1000);
    std::stop_source stop;
    auto waited = std::async(std::launch::async, [&] { return manual.WaitFor(2s, stop.get_token()); });
    // The deadline is set when the wait begins. Advancing the clock earlier would move the
    // deadline along with it, and the two seconds given below would no longer reach it.
    manual.AwaitWaiters(1);
    manual.Advance(1s);
    // One of the two seconds has passed, so the wait must still go on; the 50 ms are real time,
    // given to a wait that would end too early.
    EXPECT_EQ(waited.wait_for(50ms), std::future_status::timeout);
    manual.Advance(1s);
    ASSERT_EQ(waited.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(waited.get());
    // Advance moves the wall time as well: it started at 1000, and twice one second makes 1002.
    EXPECT_EQ(manual.Now(), 1002);
}

} // namespace
