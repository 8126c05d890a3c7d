// The core's calls from other threads: events queued one row each, requests
// answered on the GUI thread, and every waiting request ended by a stop or
// the detach.

#include "gui_host.h"

#include "CZVView.h"
#include "GuiRequests.h"
#include "loopback.h"

#include "zorvalis/config/entities/CoreDescriptors.h"
#include "zorvalis/remoteconn/RemoteConnUser.h"
#include "zorvalis/remoteconn/TCPSocketServer.h"
#include "dialogs/PinEnterDlg.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>

#include <poll.h>
#include <sys/socket.h>

#include <future>
#include <thread>

using namespace zv::test;
using namespace std::chrono_literals;

namespace {

// Clicks the named button of the next modal dialog of the given name once
// it shows.
void AnswerDialog(const char* name, const char* button)
{
    // The call returns at once, before any dialog exists. The timer then polls every 10 ms from
    // whichever event loop runs, the dialog's own modal loop included. It belongs to the
    // application because it must outlive this function, and the lambda keeps only the two char
    // pointers, so pass string literals.
    auto* timer = new QTimer(QApplication::instance());
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, name, button] {
        auto* dialog = QApplication::activeModalWidget();
        if (dialog != nullptr && dialog->objectName() == QLatin1String(name)) {
            // Stopped before the click, so that one call answers one dialog even if the click runs
            // events. deleteLater is used because the timer is still emitting its own signal here.
            timer->stop();
            timer->deleteLater();
            dialog->findChild<QAbstractButton*>(QLatin1String(button))->click();
        }
    });
    timer->start();
}

// A console client on loopback: what the console sent up to and including
// the first `end` after what was read before, or all until it went quiet.
class ConsoleClient {
public:
    explicit ConsoleClient(int port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        connected_ = ::connect(fd_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    bool Connected() const { return connected_; }
    // Searches all the text collected so far, not just the last block, so an `end` split over two
    // reads is still found. A block is appended whole, so the result can run past `end`. A
    // timeout, an error or a closed connection returns what has arrived until then.
    std::string ReadUntil(const std::string& end)
    {
        std::string got;
        char block[512];
        while (got.find(end) == std::string::npos) {
            pollfd p{fd_.get(), POLLIN, 0};
            // The 20 s limit applies to each wait, not to the whole call, and keeps a silent
            // console from hanging the client's thread for good.
            if (::poll(&p, 1, 20000) <= 0) {
                break;
            }
            const auto n = ::recv(fd_.get(), block, sizeof block, 0);
            if (n <= 0) {
                break;
            }
            got.append(block, static_cast<std::size_t>(n));
        }
        return got;
    }
    // Sends one command line and returns the reply line.
    std::string Command(const std::string& line)
    {
        const std::string text = line + "\r\n";
        // MSG_NOSIGNAL turns a connection closed by the peer into an error return; without it
        // SIGPIPE would end the whole test process. A short or failed send gives an empty reply.
        if (::send(fd_.get(), text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size())) {
            return {};
        }
        return ReadUntil("\r\n");
    }

private:
    zv::platform::UniqueFd fd_;
    bool connected_ = false;
};

bool ModalShown(const char* name)
{
    auto* widget = QApplication::activeModalWidget();
    return widget != nullptr && widget->objectName() == QLatin1String(name);
}

} // namespace

TEST(GuiEvents, FourThreadsOfEventsBesideTheGuiThreadNeverMixTheirRows)
{
    GuiHost host;
    host.Start();
    auto& model = *host.View().Model();
    int inserted = 0;
    // Counts insert signals rather than rows, since the model ends with fewer rows than were
    // inserted: 4 * 1000 + 200 = 4200 events against 2002 rows.
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&] { ++inserted; });

    constexpr int kThreads = 4;
    constexpr int kEvents = 1000;
    constexpr int kGuiEvents = 200;
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // The threads spin until all have been created, so that their events really overlap
            // instead of the first thread finishing before the last one starts.
            while (!go.load()) {
                std::this_thread::yield();
            }
            for (int i = 0; i < kEvents; ++i) {
                const std::string id = std::to_string(t) + "/" + std::to_string(i);
                // Each column can be traced back to the id. Event 17 of thread 2 has severity 2,
                // module 3, "file 2/17" and "message 2/17", so a row built from two events shows
                // up in the checks below.
                host.Core().LogEvent(t, t + 1, "file " + id, "message " + id);
            }
        });
    }
    go = true;
    for (int i = 0; i < kGuiEvents; ++i) {
        const std::string id = "g/" + std::to_string(i);
        host.Core().LogEvent(1, 8, "file " + id, "message " + id);
        // Pumping between the GUI thread's own events lets rows queued by the workers go in among
        // them.
        QApplication::processEvents();
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Joining the threads only means that the events were handed over. The rows still queued need
    // the event loop, so the model is read only after the last insertion.
    ASSERT_TRUE(PumpUntil([&] { return inserted == kThreads * kEvents + kGuiEvents; }));
    ASSERT_EQ(model.rowCount(), 2002);
    for (int row = 0; row < model.rowCount(); ++row) {
        const auto texts = model.RowTexts(row);
        const QString id = texts[4].mid(QStringLiteral("message ").size());
        ASSERT_EQ(texts[3], "file " + id) << "row " << row;
        // Rows of the GUI thread carry "g/" instead of a thread number, so severity and module
        // cannot be derived from their id.
        if (!id.startsWith('g')) {
            const int thread = id.section('/', 0, 0).toInt();
            ASSERT_EQ(texts[0], EventListModel::SeverityText(thread)) << "row " << row;
            ASSERT_EQ(texts[1], EventListModel::ModuleText(thread + 1)) << "row " << row;
        }
    }
}

TEST(GuiRequests, AWorkersReviewIsAnsweredOnTheGuiThreadAndEndedByAStop)
{
    struct Case {
        const char* name;
        bool console;
        std::function<void(GuiHost&, int port)> stop;
    };
    const Case cases[] = {
        {"stop command", false, [](GuiHost& host, int) { host.Trigger("actionStop"); }},
        {"stop from another thread", false,
         [](GuiHost& host, int) {
             // The stop runs on its own thread while this one pumps, and the join comes last.
             // Joining first would block the GUI thread while the core is still stopping.
             std::thread console([&] { host.Core().Stop(); });
             ASSERT_TRUE(PumpUntil([&] { return host.Core().GetStatus() == kCoreStopped; }));
             console.join();
         }},
        {"the console's STOP", true,
         [](GuiHost& host, int port) {
             std::string reply;
             std::thread user([&] {
                 ConsoleClient client(port);
                 if (!client.Connected()) {
                     return;
                 }
                 // Reads the greeting up to its blank line first. After that each Command consumes
                 // its own reply line, so that `reply` holds the answer to STOP and not to an
                 // earlier command.
                 client.ReadUntil("\r\n\r\n");
                 client.Command("LOGON operator");
                 client.Command("PASSWD geheim");
                 reply = client.Command("STOP");
             });
             EXPECT_TRUE(PumpUntil([&] { return host.Core().GetStatus() == kCoreStopped; }));
             user.join();
             EXPECT_EQ(reply.rfind("100", 0), 0u) << reply;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int port = c.console ? bindLoopbackPort().port : 0;
        GuiHost host([&](CConfiguration& configuration) {
            if (c.console) {
                auto* remote = configuration.GetRemoteConnDescriptor();
                remote->SetActivated(true);
                remote->SetPort(port);
                auto account = std::make_unique<Zorvalis::Configuration::RemoteConnUser>();
                account->setName("operator");
                account->setPassword("geheim");
                remote->GetUsers().push_back(std::move(account));
            }
        });
        if (c.console) {
            // The console case builds the app by hand, because the real socket server has to be
            // set as the remote factory before InitInstance. The lambda copies the journal handle
            // and so does not refer to `host`.
            host.app = std::make_unique<CZorvalisApp>(std::make_unique<TestDialogs>(host.script));
            host.app->SetCorePreparation([journal = host.journal](ZorvalisCore& core) {
                CoreTestAccess::SetRemoteFactory(core, [] { return std::make_unique<TCPSocketServer>(); });
                CoreTestAccess::SetEngineFactory(core,
                                                 [journal](int) { return std::make_unique<TestEngine>(journal); });
            });
            ASSERT_TRUE(host.app->InitInstance({}));
        } else {
            host.Start();
        }
        host.Trigger("actionStart");
        ASSERT_EQ(host.Core().GetStatus(), kCoreRunning);

        // The first review is answered with yes, which proves that the dialog path works before
        // the second one is cut short.
        AnswerDialog("reviewDialog", "yesButton");
        ASSERT_TRUE(host.journal->WithNewest([](TestEngine& engine) { engine.Review("/in/a.pdf"); }));
        ASSERT_TRUE(PumpUntil([&] { return host.journal->Count("review#1 /in/a.pdf yes") == 1; }));

        // The stop comes while the dialog's own loop runs.
        std::chrono::steady_clock::time_point began{};
        QTimer watch;
        watch.setInterval(10);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (ModalShown("reviewDialog")) {
                // Stopped first, because two of the stops pump events themselves. A timer still
                // running would fire again inside them and stop the core a second time.
                watch.stop();
                began = std::chrono::steady_clock::now();
                c.stop(host, port);
            }
        });
        watch.start();
        ASSERT_TRUE(host.journal->WithNewest([](TestEngine& engine) { engine.Review("/in/b.pdf"); }));
        // The review was never clicked, so the "no" can only come from the stop. The 5 s bound the
        // wait; the next line demands the answer within 1 s of the stop's beginning.
        ASSERT_TRUE(PumpUntil([&] { return host.journal->Count("review#1 /in/b.pdf no") == 1; }, 5s));
        EXPECT_LT(std::chrono::steady_clock::now() - began, 1s);
        ASSERT_TRUE(PumpUntil([&] { return host.Core().GetStatus() == kCoreStopped && !ModalShown("reviewDialog"); }));
        EXPECT_EQ(host.journal->Count("Stop#1"), 1);
    }
}

TEST(GuiRequests, DetachedOrUninitialisedAdaptersAnswerAtOnceAndRefuseReviews)
{
    GuiHost host;
    host.Start();
    // Fetched while the view is still attached; the adapter built after the detach shares this
    // same object.
    auto requests = host.View().Requests();

    CZVView uninitialised(&host.View(), requests);
    EXPECT_FALSE(uninitialised.ReviewDocument("/in/a.pdf", "", "", 1, 0, true, false, false))
        << "nothing is signed unreviewed";

    host.View().Detach();
    CZVView adapter(&host.View(), requests);
    adapter.Initialize(&host.Core());
    // launch::async forces a real thread. A deferred call would run only in get(), and wait_for
    // would never report it ready.
    auto answers = std::async(std::launch::async, [&] {
        const auto began = std::chrono::steady_clock::now();
        const bool review = adapter.ReviewDocument("/in/a.pdf", "", "", 1, 0, true, false, false);
        const bool autostart = adapter.DisplayAutostartInfo(nullptr);
        const std::string pin = adapter.RequestPIN(0, "reader");
        adapter.OpenPINDialog("reader");
        adapter.SetTitle("x");
        return std::make_tuple(review, autostart, pin, std::chrono::steady_clock::now() - began);
    });
    // The GUI thread does not serve the calls: they must not need it.
    ASSERT_EQ(answers.wait_for(2s), std::future_status::ready);
    const auto [review, autostart, pin, took] = answers.get();
    EXPECT_FALSE(review);
    EXPECT_FALSE(autostart);
    EXPECT_TRUE(pin.empty());
    EXPECT_LT(took, 500ms);
    EXPECT_NE(host.Title(), "Zorvalis - STANDARD - x");
}

TEST(GuiRequests, APinRequestWaitingOnTheGuiThreadEndsEmptyOnCancel)
{
    GuiHost host;
    host.Start();
    CZVView adapter(&host.View(), host.View().Requests());
    adapter.Initialize(&host.Core());
    // RequestPIN blocks this thread in the dialog's loop, so the cancel has to be queued
    // beforehand. It fires inside that loop and pumps until the dialog is really up.
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(PumpUntil([] { return ModalShown("pinDialog"); }));
        adapter.CancelRequests();
    });
    EXPECT_EQ(adapter.RequestPIN(0, "reader"), "");
    // Refused until accepted again: no dialog shows meanwhile.
    EXPECT_EQ(adapter.RequestPIN(0, "reader"), "");
    adapter.AcceptRequests();
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(PumpUntil([] { return ModalShown("pinDialog"); }));
        auto* dialog = qobject_cast<PinEnterDlg*>(QApplication::activeModalWidget());
        dialog->Edit()->setText("123456");
        dialog->accept();
    });
    EXPECT_EQ(adapter.RequestPIN(0, "reader"), "123456");
}

TEST(GuiRequests, CallsFromAnotherThreadDuringShutdownReachNoWidget)
{
    GuiHost host;
    host.Start();
    auto requests = host.View().Requests();
    CZVView adapter(&host.View(), requests);
    adapter.Initialize(&host.Core());
    CBaseViewLogger logger(&host.View(), requests);
    logger.Initialize(&host.Core());

    std::atomic<bool> done{false};
    std::atomic<int> calls{0};
    std::thread console([&] {
        while (!done.load()) {
            logger.LogEvent(1, 14, "", "from the console");
            adapter.SetTitle("console");
            // Asked only after the detach: before it, a review would open a dialog that nobody in
            // this test answers.
            if (requests->Detached()) {
                // Once detached, a review is refused at once.
                EXPECT_FALSE(adapter.ReviewDocument("/in/a.pdf", "", "", 1, 0, true, false, false));
            }
            ++calls;
        }
    });
    ASSERT_TRUE(PumpUntil([&] { return calls.load() > 100; }));
    // Detach, core, widgets; the thread goes on calling meanwhile.
    host.Stop();
    const int before = calls.load();
    // More than 100 further rounds must finish after the shutdown, so a call that waits for the
    // departed GUI side makes the test fail here.
    ASSERT_TRUE(PumpUntil([&] { return calls.load() > before + 100; }));
    // The thread uses the adapter, the logger and the counters on this stack, so it has to be
    // joined before they go out of scope.
    done = true;
    console.join();
}
