// The remote console as the core starts it from its configuration, and the
// server's own life cycle with a client that stays connected.

#include "core_host.h"
#include "loopback.h"

#include "core/MessageText.h"

#include "zorvalis/remoteconn/TCPSocketServer.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace zv::test {
namespace {

using namespace Zorvalis::Configuration;

// A loopback port that was free a moment ago.
int FreePort() { return bindLoopbackPort().port; }

zv::platform::UniqueFd Connect(int port)
{
    zv::platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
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

TEST(RemoteConsoleStartUp, ListensOnTheConfiguredPortOnlyWhenActivated)
{
    for (const bool activated : {true, false}) {
        SCOPED_TRACE(activated ? "activated" : "not activated");
        const int port = FreePort();
        ASSERT_NE(port, 0);
        CoreHost host([&](CConfiguration& configuration) {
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
    CoreHost host;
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
    CoreHost host;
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

} // namespace
} // namespace zv::test
