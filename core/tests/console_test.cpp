// The remote console as the core starts it from its configuration, the
// server's own life cycle with a client that stays connected, the guards
// that keep any one client from holding the only slot, and the lock-out of
// password guessers.

#include "core_host.h"
#include "loopback.h"

#include "core/MessageText.h"
#include "remoteconn/LogonGuard.h"

#include "zorvalis/remoteconn/TCPSocketServer.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>
#include <thread>

namespace zv::test {
namespace {

using namespace Zorvalis::Configuration;

// A loopback port that was free a moment ago.
int FreePort() { return bindLoopbackPort().port; }

constexpr const char* kUser = "operator";
constexpr const char* kPassword = "Op-Secret-7";

// The console's only account: `kUser` with `kPassword`.
void GiveAccount(CConfiguration& configuration)
{
    auto* remote = configuration.GetRemoteConnDescriptor();
    remote->GetUsers().clear();
    auto user = std::make_unique<RemoteConnUser>();
    user->setName(kUser);
    user->setPassword(kPassword);
    remote->AddUser(std::move(user));
}

// A client from `from` (an address of the loopback net); a receive buffer
// of `receiveBuffer` bytes when above 0.
zv::platform::UniqueFd Connect(int port, const char* from = nullptr, int receiveBuffer = 0)
{
    zv::platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (receiveBuffer > 0) {
        ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    if (from != nullptr) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            return {};
        }
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        return {};
    }
    return fd;
}

// What the server sends until `end` has come, the connection closes or
// nothing comes for a minute.
std::string ReadUntil(int fd, const std::string& end)
{
    std::string got;
    char block[512];
    while (end.empty() || got.find(end) == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 60000) <= 0) break;
        const auto n = ::recv(fd, block, sizeof block, 0);
        if (n <= 0) break;
        got.append(block, static_cast<std::size_t>(n));
    }
    return got;
}

bool SendText(int fd, const std::string& text)
{
    return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

// One command and its reply (which ends with an empty line).
std::string Command(int fd, const std::string& line)
{
    if (!SendText(fd, line + "\r\n")) {
        return {};
    }
    return ReadUntil(fd, "\r\n\r\n");
}

// Reads and drops what comes until the connection ends or `limit` passes;
// true when it ended.
bool AwaitClosed(int fd, std::chrono::seconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    char block[4096];
    while (std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) {
            continue;
        }
        const auto n = ::recv(fd, block, sizeof block, 0);
        if (n <= 0) {
            return true;
        }
    }
    return false;
}

std::size_t CountOf(const std::vector<std::string>& messages, const std::string& wanted)
{
    return static_cast<std::size_t>(std::count(messages.begin(), messages.end(), wanted));
}

TEST(RemoteConsoleStartUp, ListensOnTheConfiguredPortOnlyWhenActivated)
{
    for (const bool activated : {true, false}) {
        SCOPED_TRACE(activated ? "activated" : "not activated");
        const int port = FreePort();
        ASSERT_NE(port, 0);
        CoreHost host([&](CConfiguration& configuration) {
            GiveAccount(configuration);
            configuration.GetRemoteConnDescriptor()->SetActivated(activated);
            configuration.GetRemoteConnDescriptor()->SetPort(port);
        });
        CoreTestAccess::SetRemoteFactory(*host.core, [] { return std::make_unique<TCPSocketServer>(); });
        host.core->StartApp();
        const auto client = Connect(port);
        ASSERT_EQ(client.valid(), activated);
        if (activated) {
            const std::string welcome = ReadUntil(client.get(), "\r\n\r\n");
            EXPECT_NE(welcome.find("\r\nYou are connected to Zorvalis test.\r\nSystem ready.\r\n\r\n"),
                      std::string::npos)
                << welcome;
            const auto messages = host.Messages();
            EXPECT_NE(std::find(messages.begin(), messages.end(), Zorvalis::MsgText(10248, {"127.0.0.1"})),
                      messages.end());
        }
    }
}

TEST(TCPSocketServer, StopEndsTheSessionOfAConnectedClientAndTheThread)
{
    CoreHost host(GiveAccount);
    host.core->StartApp();
    ConsoleOptions options;
    options.port = FreePort();
    TCPSocketServer server(options);
    EXPECT_EQ(server.GetStatus(), 0);
    server.Initialize(host.core.get());
    EXPECT_EQ(server.GetPort(), options.port);
    ASSERT_TRUE(server.Start());
    EXPECT_EQ(server.GetStatus(), 1);
    const auto client = Connect(options.port);
    ASSERT_TRUE(client.valid());
    ASSERT_NE(ReadUntil(client.get(), "\r\n\r\n").find("System ready."), std::string::npos);

    EXPECT_TRUE(server.Stop());
    EXPECT_EQ(server.GetStatus(), 2);
    // The client sees its connection end and nothing else.
    EXPECT_EQ(ReadUntil(client.get(), ""), "");
    const auto messages = host.Messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(), Zorvalis::MsgText(10249)), messages.end());
    // No second start after a stop.
    EXPECT_FALSE(server.Start());
}

TEST(TCPSocketServer, APortInUseFailsTheStartWithAnErrorEvent)
{
    CoreHost host(GiveAccount);
    host.core->StartApp();
    auto taken = bindLoopbackPort();
    ASSERT_EQ(::listen(taken.socket.get(), 1), 0);
    ConsoleOptions options;
    options.port = taken.port;
    TCPSocketServer server(options);
    server.Initialize(host.core.get());
    const std::size_t before = host.Messages().size();
    EXPECT_FALSE(server.Start());
    EXPECT_EQ(server.GetStatus(), 0);
    const auto raised = host.MessagesFrom(before);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0], Zorvalis::MsgText(10254, {"0.0.0.0", taken.port, std::strerror(EADDRINUSE)}));
    EXPECT_TRUE(server.Stop());
}

// Without an account that can log on, nothing listens: the event names the
// installation setting that gives the default account its password.
TEST(RemoteConsoleStartUp, NoAccountWithAUsablePasswordMeansNoListener)
{
    TempDir settings;
    const auto installation = settings.path() / "zorvalis.conf";
    writeText(installation, "");
    ScopedEnv file("ZV_INSTALLATION_CONF", installation.string());
    ScopedEnv password("ZORVALIS_CONSOLE_PASSWORD", std::nullopt);
    const int port = FreePort();
    CoreHost host([&](CConfiguration& configuration) {
        configuration.GetRemoteConnDescriptor()->SetActivated(true);
        configuration.GetRemoteConnDescriptor()->SetPort(port);
    });
    CoreTestAccess::SetRemoteFactory(*host.core, [] { return std::make_unique<TCPSocketServer>(); });
    host.core->StartApp();
    EXPECT_FALSE(Connect(port).valid());
    const auto messages = host.Messages();
    const std::string wanted = Zorvalis::MsgText(10600, {"ConsolePassword", installation.string()});
    EXPECT_EQ(CountOf(messages, wanted), 1u);
    std::cout << "event: " << wanted << "\n";
}

// The listen address decides who reaches the console; an address that is
// none fails the start with an event naming it.
TEST(RemoteConsoleStartUp, ListensOnTheConfiguredAddressOnly)
{
    struct Case {
        const char* address;
        bool starts;
        bool reachedFromOtherLoopback; // 127.0.0.2 -> 127.0.0.2
    };
    const Case cases[] = {
        {"0.0.0.0", true, true},
        {"127.0.0.1", true, false},
        {"localhost", false, false},
        {"127.0.0.300", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const int port = FreePort();
        CoreHost host([&](CConfiguration& configuration) {
            GiveAccount(configuration);
            configuration.GetRemoteConnDescriptor()->SetListenAddress(c.address);
            configuration.GetRemoteConnDescriptor()->SetPort(port);
        });
        host.core->StartApp();
        TCPSocketServer server;
        server.Initialize(host.core.get());
        EXPECT_EQ(server.GetListenAddress(), c.address);
        const std::size_t before = host.Messages().size();
        ASSERT_EQ(server.Start(), c.starts);
        if (!c.starts) {
            const auto raised = host.MessagesFrom(before);
            ASSERT_EQ(raised.size(), 1u);
            EXPECT_TRUE(IsMessageText(raised[0], 10254)) << raised[0];
            EXPECT_NE(raised[0].find(c.address), std::string::npos) << raised[0];
            continue;
        }
        EXPECT_TRUE(Connect(port).valid());
        // Another loopback address of this machine: only with every address.
        zv::platform::UniqueFd other(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in target{};
        target.sin_family = AF_INET;
        ::inet_pton(AF_INET, "127.0.0.2", &target.sin_addr);
        target.sin_port = htons(static_cast<uint16_t>(port));
        const bool reached = ::connect(other.get(), reinterpret_cast<sockaddr*>(&target), sizeof target) == 0;
        EXPECT_EQ(reached, c.reachedFromOtherLoopback);
        server.Stop();
    }
}

// The three ways one client could keep the only slot: each is dropped at
// its deadline, the disconnect event is raised, and a client waiting
// behind it is served right after.
TEST(TCPSocketServer, NoClientHoldsTheSlot)
{
    using namespace std::chrono;
    using Clock = steady_clock;
    struct Case {
        const char* name;
        milliseconds logonDeadline;
        milliseconds idleTimeout;
        milliseconds sendTimeout;
        milliseconds deadline; // the one that drops this client
        int receiveBuffer;
        // What the client does until its connection ends.
        std::function<void(int)> hold;
    };
    const auto helpEvery200ms = [](int fd) {
        const auto until = Clock::now() + seconds(60);
        while (Clock::now() < until && SendText(fd, "HELP\r\n")) {
            pollfd p{fd, POLLIN, 0};
            char block[4096];
            if (::poll(&p, 1, 200) > 0 && ::recv(fd, block, sizeof block, 0) <= 0) {
                return;
            }
        }
    };
    const auto neverReads = [](int fd) {
        std::string burst;
        for (int i = 0; i < 100; ++i) {
            burst += "HELP\r\n";
        }
        const auto until = Clock::now() + seconds(60);
        while (Clock::now() < until) {
            const auto n = ::send(fd, burst.data(), burst.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                return; // reset by the server
            }
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 100) > 0 && (p.revents & (POLLERR | POLLHUP)) != 0) {
                return;
            }
        }
    };
    const auto logsOnAndFallsSilent = [](int fd) {
        Command(fd, std::string("LOGON ") + kUser);
        if (Command(fd, std::string("PASSWD ") + kPassword).find("SUCCESSFULLY AUTHENTICATED") == std::string::npos) {
            ADD_FAILURE() << "no logon";
        }
        AwaitClosed(fd, seconds(60));
    };
    const Case cases[] = {
        {"HELP every 200 ms, never logs on", milliseconds(1500), seconds(60), seconds(60), milliseconds(1500), 0,
         helpEvery200ms},
        {"sends commands, never reads", seconds(60), seconds(60), milliseconds(800), milliseconds(800), 4096,
         neverReads},
        {"logs on, then silent", seconds(60), milliseconds(1200), seconds(60), milliseconds(1200), 0,
         logsOnAndFallsSilent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoreHost host(GiveAccount);
        host.core->StartApp();
        ConsoleOptions options;
        options.port = FreePort();
        options.logonDeadline = c.logonDeadline;
        options.idleTimeout = c.idleTimeout;
        options.sendTimeout = c.sendTimeout;
        TCPSocketServer server(options);
        server.Initialize(host.core.get());
        ASSERT_TRUE(server.Start());

        const auto holder = Connect(options.port, nullptr, c.receiveBuffer);
        ASSERT_TRUE(holder.valid());
        ASSERT_NE(ReadUntil(holder.get(), "\r\n\r\n").find("System ready."), std::string::npos);
        const auto connected = Clock::now();
        // The next client waits in the backlog behind the holder.
        const auto next = Connect(options.port);
        ASSERT_TRUE(next.valid());
        std::atomic<Clock::time_point> ended{};
        std::thread holding([&] {
            c.hold(holder.get());
            ended = Clock::now();
        });
        const std::string welcome = ReadUntil(next.get(), "\r\n\r\n");
        const auto served = Clock::now();
        holding.join();
        ASSERT_NE(welcome.find("System ready."), std::string::npos) << "the next client was not served";
        const auto held = duration_cast<milliseconds>(served - connected);
        EXPECT_GE(held, c.deadline) << "dropped before its deadline";
        EXPECT_EQ(CountOf(host.Messages(), Zorvalis::MsgText(10249)), 1u);
        EXPECT_EQ(CountOf(host.Messages(), Zorvalis::MsgText(10248, {"127.0.0.1"})), 2u);
        // The next client is served in full.
        EXPECT_NE(Command(next.get(), "VERSION").find("100 \t SUCCESS"), std::string::npos);
        std::cout << c.name << ": slot held " << held.count() << " ms (deadline " << c.deadline.count()
                  << " ms); the holder saw its end "
                  << duration_cast<milliseconds>(ended.load() - connected).count()
                  << " ms after connecting; the next client welcomed at " << held.count() << " ms\n";
        server.Stop();
    }
}

// 50 wrong passwords from one address: after the threshold the pair is
// refused unchecked, with one event naming address and account; the right
// password from another address logs on at once. The clock of the back-off
// is the core's manual clock, so only the test moves it.
TEST(TCPSocketServer, GuessingLocksOutOnlyTheGuessersAddressAndAccount)
{
    CoreHost host(GiveAccount);
    host.core->StartApp();
    ConsoleOptions options;
    options.port = FreePort();
    TCPSocketServer server(options);
    server.Initialize(host.core.get());
    ASSERT_TRUE(server.Start());
    const std::string wrong = "202 \t PERMISSION-DENIED\r\nUSERNAME OR PASSWORD WRONG\r\n\r\n";
    const std::string refused = "202 \t PERMISSION-DENIED\r\nTOO MANY FAILED LOGONS, TRY AGAIN LATER\r\n\r\n";
    const std::string welcome = std::string("100 \t SUCCESS\r\nUSER ") + kUser + " SUCCESSFULLY AUTHENTICATED.\r\n\r\n";
    const std::string lockEvent = Zorvalis::MsgText(10601, {"127.0.0.1", kUser, 10, 900, 900});
    const auto logon = [](int fd, const std::string& password) {
        Command(fd, std::string("LOGON ") + kUser);
        return Command(fd, "PASSWD " + password);
    };
    {
        const auto guesser = Connect(options.port, "127.0.0.1");
        ASSERT_TRUE(guesser.valid());
        ReadUntil(guesser.get(), "\r\n\r\n");
        std::vector<std::string> replies;
        for (int i = 0; i < 50; ++i) {
            replies.push_back(logon(guesser.get(), "guess-" + std::to_string(i)));
        }
        // Checked once; every later try comes before its wait is over, and
        // the tenth failure locks the pair out.
        EXPECT_EQ(replies[0], wrong);
        for (std::size_t i = 1; i < replies.size(); ++i) {
            EXPECT_EQ(replies[i], refused) << i;
        }
        EXPECT_EQ(CountOf(host.Messages(), lockEvent), 1u);
        EXPECT_EQ(CountOf(host.Messages(), Zorvalis::MsgText(10252, {kUser})), 10u);
        // Locked out: the right password is refused unchecked too.
        EXPECT_EQ(logon(guesser.get(), kPassword), refused);
        Command(guesser.get(), "QUIT");
    }
    {
        const auto operatorClient = Connect(options.port, "127.0.0.2");
        ASSERT_TRUE(operatorClient.valid());
        ReadUntil(operatorClient.get(), "\r\n\r\n");
        EXPECT_EQ(logon(operatorClient.get(), kPassword), welcome);
        Command(operatorClient.get(), "QUIT");
    }
    // The lock-out ends with its time; a logon then clears the record.
    host.clock.Advance(std::chrono::minutes(15));
    {
        const auto again = Connect(options.port, "127.0.0.1");
        ReadUntil(again.get(), "\r\n\r\n");
        EXPECT_EQ(logon(again.get(), kPassword), welcome);
        Command(again.get(), "QUIT");
    }
    EXPECT_EQ(CountOf(host.Messages(), lockEvent), 1u);
    server.Stop();
}

// The back-off and lock-out rules on a clock that only the test moves.
TEST(LogonGuard, BacksOffDoublingAndLocksOutAfterTheThreshold)
{
    using std::chrono::milliseconds;
    using std::chrono::seconds;
    ManualClock clock;
    LogonGuard::Policy policy;
    policy.firstDelay = seconds(1);
    policy.delayCap = seconds(8);
    policy.lockoutFailures = 6;
    policy.window = seconds(60);
    policy.lockout = seconds(300);
    LogonGuard guard(policy, clock);
    using V = LogonGuard::Verdict;
    const std::string peer = "192.0.2.7";

    // Each failure after its wait: the waits double up to the cap.
    const int waits[] = {1, 2, 4, 8, 8};
    for (const int wait : waits) {
        ASSERT_EQ(guard.Admit(peer, "admin"), V::Check);
        EXPECT_FALSE(guard.Failed(peer, "admin"));
        clock.Advance(seconds(wait) - milliseconds(1));
        EXPECT_EQ(guard.Admit(peer, "admin"), V::TooEarly) << wait;
        clock.Advance(milliseconds(1));
    }
    // Other pairs are untouched.
    EXPECT_EQ(guard.Admit(peer, "other"), V::Check);
    EXPECT_EQ(guard.Admit("192.0.2.8", "admin"), V::Check);
    // Failures older than the window do not count: five within 23 s so far,
    // all still inside; the sixth locks out, reported once.
    ASSERT_EQ(guard.Admit(peer, "admin"), V::Check);
    EXPECT_TRUE(guard.Failed(peer, "admin"));
    EXPECT_EQ(guard.Admit(peer, "admin"), V::LockedOut);
    EXPECT_FALSE(guard.Failed(peer, "admin"));
    clock.Advance(seconds(299));
    EXPECT_EQ(guard.Admit(peer, "admin"), V::LockedOut);
    clock.Advance(seconds(1));
    EXPECT_EQ(guard.Admit(peer, "admin"), V::Check);
    // A fresh start after the lock-out: the first wait again.
    EXPECT_FALSE(guard.Failed(peer, "admin"));
    clock.Advance(seconds(1));
    EXPECT_EQ(guard.Admit(peer, "admin"), V::Check);

    // Spread out beyond the window, failures never lock out.
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(guard.Admit(peer, "slow"), V::Check) << i;
        EXPECT_FALSE(guard.Failed(peer, "slow")) << i;
        clock.Advance(seconds(15));
    }
    // A logon ends the record: the next failure waits the first delay only.
    guard.Succeeded(peer, "slow");
    EXPECT_FALSE(guard.Failed(peer, "slow"));
    clock.Advance(seconds(1));
    EXPECT_EQ(guard.Admit(peer, "slow"), V::Check);
}

TEST(LogonGuard, KeepsABoundedNumberOfPairsAndLockedOnesLongest)
{
    ManualClock clock;
    LogonGuard::Policy policy;
    policy.lockoutFailures = 2;
    policy.maxPairs = 3;
    LogonGuard guard(policy, clock);
    EXPECT_FALSE(guard.Failed("192.0.2.1", "admin"));
    EXPECT_TRUE(guard.Failed("192.0.2.1", "admin")); // locked
    for (int i = 0; i < 50; ++i) {
        clock.Advance(std::chrono::milliseconds(1));
        guard.Failed("192.0.2.2", "name-" + std::to_string(i));
    }
    EXPECT_EQ(guard.Admit("192.0.2.1", "admin"), LogonGuard::Verdict::LockedOut);
    // The newest unlocked pairs are kept, the older ones made room.
    EXPECT_EQ(guard.Admit("192.0.2.2", "name-49"), LogonGuard::Verdict::TooEarly);
    EXPECT_EQ(guard.Admit("192.0.2.2", "name-48"), LogonGuard::Verdict::TooEarly);
    EXPECT_EQ(guard.Admit("192.0.2.2", "name-0"), LogonGuard::Verdict::Check);
}

} // namespace
} // namespace zv::test
