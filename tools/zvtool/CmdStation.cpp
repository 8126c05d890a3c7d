// zvtool station: a signing instance as the desktop program runs it, with a
// view whose operator answers from a script. Commands come on standard
// input, one a line; what the instance shows comes on standard output, one
// line each:
//   event <TAB> SEVERITY <TAB> MODULE <TAB> FILE <TAB> TEXT
//   view <TAB> CALL            what the core asked of the view
//   engine <TAB> LINE          what the test engine did
//   result <TAB> COMMAND <TAB> N, status <TAB> N, error <TAB> TEXT
// Texts have backslash, carriage return, line feed and tab escaped.
//
// The remote console runs only with --console-port PORT, and only when the
// configuration activates it: on that port rather than the configured one,
// with the configured accounts, address and time-outs. --console-timing
// IDLE,DELAY,CAP (milliseconds) gives it the idle time-out of every client
// and the first and the longest wait after a wrong password.
//
// As the desktop program, the station turns core dumps off first
// ($ZV_KEEP_CORE_DUMPS keeps them).
//
// The commands run in order on one thread, as on the desktop's. "stop" runs
// on the reading thread, as a remote console's STOP would, once the commands
// before it have ended or one of them waits for the operator, so that a stop
// can meet a start or review that waits; "status" once they have ended.

#include "Commands.h"
#include "Support.h"

#include "CoreTestAccess.h"
#include "ScriptedView.h"
#include "TestEngine.h"
#include "util/RandomState.h"

#include <zorvalis/config/ApplicationContext.h>
#include <zorvalis/config/CConfiguration.h>
#include <zorvalis/core/CMsg.h>
#include <zorvalis/core/ZorvalisCore.h>
#include <zorvalis/remoteconn/TCPSocketServer.h>
#include <zvplatform/core_dumps.h>
#include <zvplatform/layout.h>
#include <zvplatform/line_escape.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <cstdio>
#include <deque>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <future>
#include <sstream>
#include <string>
#include <thread>

namespace zvtool {

namespace {

int stationUsage()
{
    std::fprintf(stderr, "usage: zvtool station [--config FILE] [--readers FILE] [--id ID] [--answers FILE] "
                         "[--test-engine] [--random-seed N] [--console-port PORT [--console-timing IDLE,DELAY,CAP]]\n"
                         "(zvtool station --help lists the commands it takes on standard input)\n");
    return kUsage;
}

class Output {
public:
    void Line(const std::string& line)
    {
        std::lock_guard lock(mutex_);
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }

private:
    std::mutex mutex_;
};

// The desk: the commands that run one after another on its own thread.
class Desk {
public:
    explicit Desk(std::function<void(const std::string&)> run) : run_(std::move(run)), thread_([this] { Loop(); }) {}
    ~Desk() { Close(); }
    Desk(const Desk&) = delete;
    Desk& operator=(const Desk&) = delete;

    void Submit(const std::string& command)
    {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(command);
            ++submitted_;
        }
        changed_.notify_all();
    }
    // Blocks until every command submitted so far has ended, or has begun
    // and `held` says that it waits for the operator.
    void AwaitEndedOrHeld(const std::function<bool()>& held)
    {
        std::unique_lock lock(mutex_);
        while (!changed_.wait_for(lock, std::chrono::milliseconds(5), [&] {
            return done_ == submitted_ || (begun_ == submitted_ && held());
        })) {
        }
    }
    // Blocks until every command submitted so far has ended.
    void AwaitDone()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return done_ == submitted_; });
    }
    // Runs what is queued to its end, then ends the thread.
    void Close()
    {
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

private:
    void Loop()
    {
        for (;;) {
            std::string command;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return !queue_.empty() || closing_; });
                if (queue_.empty()) return;
                command = queue_.front();
                queue_.pop_front();
                ++begun_;
            }
            changed_.notify_all();
            run_(command);
            {
                std::lock_guard lock(mutex_);
                ++done_;
            }
            changed_.notify_all();
        }
    }

    std::function<void(const std::string&)> run_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> queue_;
    long submitted_ = 0;
    long begun_ = 0;
    long done_ = 0;
    bool closing_ = false;
    std::thread thread_;
};

// "event SEVERITY MODULE FILE<TAB>TEXT": raises the event through the core,
// as an engine would; FILE and TEXT escaped as escapeLine() does.
void raiseEvent(ZorvalisCore& core, const std::string& argument, Output& out)
{
    const auto tab = argument.find('\t');
    const std::string head = argument.substr(0, tab);
    const auto first = head.find(' ');
    const auto second = first == std::string::npos ? std::string::npos : head.find(' ', first + 1);
    int severity = 0, module = 0;
    if (tab == std::string::npos || first == std::string::npos || !parseInt(head.substr(0, first), severity) ||
        !parseInt(head.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1),
                  module)) {
        out.Line("error\tnot an event: " + oneLine(argument));
        return;
    }
    const std::string file = second == std::string::npos ? std::string() : head.substr(second + 1);
    core.LogEvent(severity, module, zv::platform::unescapeLine(file),
                  zv::platform::unescapeLine(argument.substr(tab + 1)));
}

} // namespace

int cmdStation(const Args& args)
{
    if (std::string error; !zv::platform::disableCoreDumps(&error)) {
        std::fprintf(stderr, "zvtool station: %s\n", error.c_str());
    }
    std::string config, readers, id, answers;
    bool testEngine = false;
    ConsoleOptions console;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--test-engine") {
            testEngine = true;
            continue;
        }
        if (i + 1 >= args.size()) return stationUsage();
        if (a == "--config") config = args[++i];
        else if (a == "--readers") readers = args[++i];
        else if (a == "--id") id = args[++i];
        else if (a == "--answers") answers = args[++i];
        else if (a == "--random-seed") {
            // Keys the review sampling, so that a script knows its draws.
            long seed = 0;
            if (!parseLong(args[++i], seed) || seed <= 0) return stationUsage();
            Zorvalis::Util::keyRandomGenerator(static_cast<std::uint64_t>(seed));
        }
        else if (a == "--console-port") {
            if (!parseInt(args[++i], console.port) || console.port <= 0) return stationUsage();
        } else if (a == "--console-timing") {
            int idle = 0, delay = 0, cap = 0;
            const std::string& value = args[++i];
            const auto comma = value.find(',');
            const auto second = comma == std::string::npos ? comma : value.find(',', comma + 1);
            if (second == std::string::npos || !parseInt(value.substr(0, comma), idle) ||
                !parseInt(value.substr(comma + 1, second - comma - 1), delay) ||
                !parseInt(value.substr(second + 1), cap)) {
                return stationUsage();
            }
            console.idleTimeout = std::chrono::milliseconds(idle);
            console.failedLogonDelay = std::chrono::milliseconds(delay);
            console.failedLogonDelayCap = std::chrono::milliseconds(cap);
        }
        else return stationUsage();
    }

    Output out;
    const auto sink = [&out](const std::string& line) { out.Line(line); };
    auto view = std::make_unique<zv::test::ScriptedView>(sink);
    if (!answers.empty()) {
        std::ifstream in(answers);
        std::string error;
        if (!in) {
            std::fprintf(stderr, "zvtool station: cannot read %s\n", answers.c_str());
            return kFailed;
        }
        if (!view->ReadAnswers(in, error)) {
            std::fprintf(stderr, "zvtool station: not an answer: %s\n", oneLine(error).c_str());
            return kUsage;
        }
    }

    const auto home = zv::platform::applicationHome(reinterpret_cast<const void*>(&cmdStation));
    ApplicationContext context("Zorvalis", "station", home.string(), zv::platform::settingsHome().string());
    if (!config.empty()) context.SetConfigfile(config);
    if (!readers.empty()) context.SetReaderConfigLocation(readers);
    if (!id.empty()) context.SetInstanceId(id);

    {
        // Texts follow the configured language from the first event on, as
        // on the desktop; German unless it says ENGLISH. Read without
        // writing: the core creates a missing file itself and says so.
        const Zorvalis::Configuration::CConfiguration configured(
            &context, Zorvalis::Configuration::CConfiguration::Opening::ReadOnly);
        CMsg::m_iLanguage = configured.GetLanguage() == 1 ? 0 : 1;
    }

    auto journal = std::make_shared<zv::test::EngineJournal>(sink);
    ZorvalisCore core(&context);
    if (testEngine) {
        CoreTestAccess::SetEngineFactory(core, [journal](int) { return std::make_unique<zv::test::TestEngine>(journal); });
    }
    CoreTestAccess::SetRemoteFactory(core, [console]() -> std::unique_ptr<IRemoteConnector> {
        if (console.port <= 0) return nullptr;
        return std::make_unique<TCPSocketServer>(console);
    });
    view->Initialize(&core);
    // The core owns the view from here on and outlives every use below.
    zv::test::ScriptedView* const scripted = view.get();
    core.SetView(std::move(view));
    core.SetViewLog(std::make_unique<zv::test::RecordingTarget>(sink));
    core.StartApp();

    const auto result = [&](const std::string& name, int value) {
        out.Line("result\t" + name + "\t" + std::to_string(value));
    };
    Desk desk([&](const std::string& line) {
        const auto blank = line.find(' ');
        const std::string command = line.substr(0, blank);
        const std::string argument = blank == std::string::npos ? std::string() : line.substr(blank + 1);
        if (command == "start") {
            result(command, core.Start());
        } else if (command == "pause") {
            result(command, core.Pause());
        } else if (command == "resume") {
            result(command, core.Resume());
        } else if (command == "select") {
            auto* provider = core.GetSignatureProvider();
            auto certificate = provider != nullptr ? provider->GetCertificate(argument) : nullptr;
            if (!certificate) {
                out.Line("error\tno certificate " + oneLine(argument));
                return;
            }
            core.SelectCertificate(certificate.get());
            result(command, 0);
        } else if (command == "review") {
            if (!journal->WithNewest([&](zv::test::TestEngine& engine) { engine.Review(argument); })) {
                out.Line("error\tno test engine");
            }
        } else if (command == "sign") {
            // sign SOURCEDIR DESTDIR ERRORDIR FILE (paths without blanks)
            std::istringstream words(argument);
            std::string sourceDir, destDir, errorDir, file;
            if (!(words >> sourceDir >> destDir >> errorDir >> file)) {
                out.Line("error\tsign needs SOURCEDIR DESTDIR ERRORDIR FILE");
                return;
            }
            std::future<std::string> outcome;
            if (!journal->WithNewest([&](zv::test::TestEngine& engine) {
                    outcome = engine.SignFile(sourceDir, destDir, errorDir, file);
                })) {
                out.Line("error\tno test engine");
                return;
            }
            // The procedure may end the session: waited for outside the
            // journal, which the ending engine needs.
            std::string answer = "unsigned";
            try {
                answer = outcome.get();
            } catch (const std::future_error&) {
                // An engine deleted without its worker never signed it.
            }
            out.Line("result\tsign\t" + answer);
        } else if (command == "event") {
            raiseEvent(core, argument, out);
        } else {
            out.Line("error\tunknown command " + oneLine(line));
        }
    });

    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (line == "quit") break;
        if (line == "stop" || line == "status") {
            if (line == "stop") {
                desk.AwaitEndedOrHeld([scripted] { return scripted->Waiting() > 0; });
                result("stop", core.Stop());
            } else {
                desk.AwaitDone();
                out.Line("status\t" + std::to_string(core.GetStatus()));
            }
            continue;
        }
        desk.Submit(line);
    }
    desk.Close();
    return kOk;
}

} // namespace zvtool
