// loopback_peer: the test HTTP server (LoopbackHttp.h) as a program for
// scripts, which start it in the background and stop it with SIGTERM to its
// process id.
//
//   loopback_peer [--tsa PKI] [--openssl-option OPT]... [--tls CERT KEY]
//                 [--status "404 Not Found"] [--body FILE] [--silent]
//                 [--last-request FILE] [--portal DIR] [--raw-requests DIR]
//                 --port-file FILE
//
// Once it listens it writes its port to the port file (whole, by a rename)
// and "ready PORT" to stdout. With --last-request the body of every request
// goes to FILE before it is answered; with --raw-requests every whole
// request to DIR/request-N.http. --portal DIR answers SOAP requests with
// the response files of DIR (portal mode). It ends on SIGTERM or SIGINT.

#include "LoopbackHttp.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

int usage()
{
    std::fputs("usage: loopback_peer [--tsa PKI] [--openssl-option OPT]... [--tls CERT KEY] [--status TEXT] "
               "[--body FILE] [--silent] [--last-request FILE] [--portal DIR] [--raw-requests DIR] "
               "--port-file FILE\n",
               stderr);
    return 2;
}

bool writeFile(const std::filesystem::path& file, const std::string& text)
{
    const std::filesystem::path temp = file.string() + ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) return false;
    }
    std::error_code ec;
    std::filesystem::rename(temp, file, ec);
    return !ec;
}

} // namespace

int main(int argc, char** argv)
{
    zv::test::LoopbackHttpServer::Answer answer;
    std::optional<zv::test::LoopbackHttpServer::Tls> tls;
    std::optional<zv::test::LoopbackHttpServer::Tsa> tsa;
    std::vector<std::string> opensslOptions;
    std::filesystem::path portFile;
    std::filesystem::path lastRequestFile;
    std::optional<zv::test::LoopbackHttpServer::Portal> portal;
    std::filesystem::path rawRequests;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool one = i + 1 < argc;
        if (a == "--tsa" && one) {
            tsa = zv::test::LoopbackHttpServer::Tsa{argv[++i], {}};
        } else if (a == "--openssl-option" && one) {
            opensslOptions.emplace_back(argv[++i]);
        } else if (a == "--tls" && i + 2 < argc) {
            tls = zv::test::LoopbackHttpServer::Tls{argv[i + 1], argv[i + 2]};
            i += 2;
        } else if (a == "--status" && one) {
            answer.status = argv[++i];
        } else if (a == "--body" && one) {
            std::ifstream in(argv[++i], std::ios::binary);
            if (!in) return usage();
            answer.body.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } else if (a == "--silent") {
            answer.silent = true;
        } else if (a == "--last-request" && one) {
            lastRequestFile = argv[++i];
        } else if (a == "--portal" && one) {
            portal = zv::test::LoopbackHttpServer::Portal{argv[++i]};
        } else if (a == "--raw-requests" && one) {
            rawRequests = argv[++i];
        } else if (a == "--port-file" && one) {
            portFile = argv[++i];
        } else {
            return usage();
        }
    }
    if (portFile.empty()) return usage();

    // Blocked before the server's thread starts, so that it inherits the
    // mask and the signals reach sigwait below.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    zv::test::LoopbackHttpServer server(answer, tls);
    if (server.port() == 0) {
        std::fprintf(stderr, "loopback_peer: %s\n", server.error().c_str());
        return 1;
    }
    if (!lastRequestFile.empty()) server.setLastRequestFile(lastRequestFile);
    if (!rawRequests.empty()) server.setRawRequestFolder(rawRequests);
    if (portal) server.setPortal(*portal);
    if (tsa) {
        tsa->opensslOptions = opensslOptions;
        if (!server.setTsa(*tsa)) {
            std::fprintf(stderr, "loopback_peer: %s\n", server.error().c_str());
            return 1;
        }
    }
    if (!writeFile(portFile, std::to_string(server.port()) + "\n")) {
        std::fprintf(stderr, "loopback_peer: cannot write %s\n", portFile.c_str());
        return 1;
    }
    std::printf("ready %d\n", server.port());
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stop, &signal);
    const std::string error = server.error();
    if (!error.empty()) std::fprintf(stderr, "loopback_peer: %s\n", error.c_str());
    return 0;
}
