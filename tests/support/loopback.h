#pragma once
// A port of 127.0.0.1 for the peers of tests and fuzz harnesses. Needs
// nothing but zvplatform's descriptor owner, so that harnesses built without
// the test framework can include it too.

#include <zvplatform/unique_fd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <utility>

namespace zv::test {

struct BoundPort {
    zv::platform::UniqueFd socket;
    int port = 0;
};

// A TCP socket bound, not listening, to a port of 127.0.0.1 the system
// chose: while the socket is open nobody else takes the port, and every
// connection to it is refused. An invalid socket and port 0 on failure
// (errno tells why).
inline BoundPort bindLoopbackPort()
{
    zv::platform::UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (!socket.valid() || ::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return {};
    }
    return {std::move(socket), ntohs(address.sin_port)};
}

} // namespace zv::test
