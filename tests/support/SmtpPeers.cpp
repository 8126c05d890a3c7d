/*
 * Two SMTP servers for tests, both on 127.0.0.1. The first runs aiosmtpd as a child process that
 * stores mails in a folder; the test then polls that folder for numbered files and reads them back
 * as fields. The second answers from a table of replies on a thread of its own, one connection at
 * a time, and records what the client sent. Its table, records and hang-up count are shared with
 * the test's thread under one mutex, and a pipe tells its thread to end.
 */
#include "SmtpPeers.h"

#include "loopback.h"

#include <zvplatform/line_escape.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

namespace zv::test {
namespace {

using Clock = std::chrono::steady_clock;

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty string, the same as an empty file.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string lower(std::string text)
{
    // The unsigned char parameter matters: tolower is undefined for negative values, which a plain
    // char above 127 may become.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Tells by a real connection whether something listens on the port. The connection is closed on
// return without a byte sent, so the server sees a client that comes and goes.
bool acceptsConnections(int port)
{
    zv::platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return fd.valid() && ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

} // namespace

std::vector<std::string> StoredMail::all(const std::string& name) const
{
    std::vector<std::string> values;
    for (const auto& [key, value] : fields) {
        if (key == name) {
            values.push_back(value);
        }
    }
    return values;
}

// An absent field and a field with an empty value both give an empty string; all() tells them
// apart.
std::string StoredMail::first(const std::string& name) const
{
    const auto values = all(name);
    return values.empty() ? std::string() : values.front();
}

// Looks through the "header" fields for lines starting with the name, a colon and one space,
// ignoring case. For "subject" the prefix "subject: " has 9 characters, so "Subject: Hi" gives
// "Hi". A repeated header gives one value per line, in stored order.
std::vector<std::string> StoredMail::header(const std::string& name) const
{
    std::vector<std::string> values;
    const std::string prefix = lower(name) + ": ";
    for (const auto& line : all("header")) {
        if (lower(line.substr(0, prefix.size())) == prefix) {
            values.push_back(line.substr(prefix.size()));
        }
    }
    return values;
}

// ---------------------------------------------------------------- aiosmtpd

AiosmtpdPeer::AiosmtpdPeer(std::filesystem::path folder) : folder_(std::move(folder))
{
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    // The port is free when chosen and taken by the server a moment later;
    // another program may take it in between, so a few tries.
    for (int attempt = 0; attempt < 5 && port_ == 0; ++attempt) {
        BoundPort probe = bindLoopbackPort();
        const int port = probe.port;
        probe.socket.reset();
        // port_ is set only after the server has accepted a connection, so 0 after construction
        // means that no attempt succeeded.
        if (port != 0 && startOn(port)) {
            port_ = port;
        }
    }
}

AiosmtpdPeer::~AiosmtpdPeer()
{
    stop();
}

// Starts the child and waits until it accepts connections on the port. On failure the child has
// been reaped and pid_ is -1 again, or there was none, so the constructor can try another port.
bool AiosmtpdPeer::startOn(int port)
{
    const char* python = std::getenv("ZV_PYTHON");
    const std::string interpreter = python != nullptr && python[0] != '\0' ? python : "/usr/bin/python3";
    const std::string listen = "127.0.0.1:" + std::to_string(port);
    const std::string folder = folder_.string();
    // Everything the child needs is made before fork: between fork and exec
    // a child of a threaded program may only make async-signal-safe calls.
    std::vector<std::string> environment{std::string("PYTHONPATH=") + ZV_TEST_SUPPORT_DIR};
    for (char** entry = environ; *entry != nullptr; ++entry) {
        // An inherited PYTHONPATH is dropped, so that the entry set above is the single one the
        // child gets.
        if (std::string_view(*entry).rfind("PYTHONPATH=", 0) != 0) {
            environment.emplace_back(*entry);
        }
    }
    std::vector<char*> envp;
    // Pointers are taken only once the vector is complete: growing it could move the strings and
    // leave the pointers dangling. The same holds for the arguments below.
    for (auto& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> arguments{interpreter, "-m", "aiosmtpd", "-n", "-l", listen, "-c", "smtp_store.Store",
                                       folder};
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        error_ = "fork failed";
        return false;
    }
    if (pid == 0) {
        // Only standard output is silenced; what the child writes to standard error still shows up
        // with the test's own.
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, STDOUT_FILENO);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    pid_ = pid;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
        int status = 0;
        // Reaping the child here and resetting pid_ keeps stop() from signalling a process id that
        // the system may have given to another process. The status in the message is the raw wait
        // status: an exec that fails exits with 127 and is reported as 32512 (127 * 256).
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            pid_ = -1;
            error_ = interpreter + " -m aiosmtpd ended at start (status " + std::to_string(status) + ")";
            return false;
        }
        if (acceptsConnections(port)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    error_ = "aiosmtpd did not listen within 20 s";
    stop();
    return false;
}

std::string AiosmtpdPeer::server() const
{
    return "127.0.0.1:" + std::to_string(port_);
}

// Counts upwards from 1 to the first missing file, so with 1, 2 and 4 present the result is 2.
int AiosmtpdPeer::count() const
{
    int n = 0;
    while (std::filesystem::exists(folder_ / (std::to_string(n + 1) + ".parsed"))) {
        ++n;
    }
    return n;
}

// Waits for mail n, counted from 1. The appearance of its .parsed file is the signal: both files
// are then read once, without a retry, so they must be complete by that time. A timeout of 0 still
// finds a mail that is already there.
std::optional<StoredMail> AiosmtpdPeer::mail(int n, int timeoutMs) const
{
    const auto parsed = folder_ / (std::to_string(n) + ".parsed");
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!std::filesystem::exists(parsed)) {
        if (Clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    StoredMail mail;
    mail.raw = readFile(folder_ / (std::to_string(n) + ".eml"));
    std::istringstream lines(readFile(parsed));
    for (std::string line; std::getline(lines, line);) {
        // The first tab separates name and value, and a line without one is skipped. Values are
        // unescaped only after the split into lines.
        const auto tab = line.find('\t');
        if (tab != std::string::npos) {
            mail.fields.emplace_back(line.substr(0, tab), zv::platform::unescapeLine(line.substr(tab + 1)));
        }
    }
    return mail;
}

void AiosmtpdPeer::stop()
{
    // Besides making a second call harmless, this guards kill(): a pid of -1 would signal every
    // process the user may signal, and 0 the whole process group.
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    int status = 0;
    // waitpid gives 0 while the child still runs. After 5 seconds SIGKILL follows, and the wait
    // after it may block because that signal cannot be ignored.
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (Clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
}

// ---------------------------------------------------------------- scripted

ScriptedSmtpServer::ScriptedSmtpServer()
{
    replies_["GREETING"] = line("220 fake ready");
    replies_["HELO"] = line("250 hello");
    replies_["EHLO"] = line("250 hello");
    replies_["MAIL"] = line("250 sender ok");
    replies_["RCPT"] = line("250 recipient ok");
    replies_["DATA"] = line("354 go ahead");
    replies_["."] = line("250 queued");
    replies_["RSET"] = line("250 reset");
    replies_["NOOP"] = line("250 ok");
    replies_["QUIT"] = Reply{{"221 bye\r\n"}, 0, false, true};

    BoundPort bound = bindLoopbackPort();
    int pipeFds[2];
    // On failure port_ is not set and no thread starts, which the destructor recognises by
    // joinable().
    if (!bound.socket.valid() || ::listen(bound.socket.get(), 8) != 0 || ::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return;
    }
    listener_ = std::move(bound.socket);
    port_ = bound.port;
    stopRead_.reset(pipeFds[0]);
    stopWrite_.reset(pipeFds[1]);
    // The thread starts last because run() uses the listener and the pipe without a lock.
    thread_ = std::thread([this] { run(); });
}

ScriptedSmtpServer::~ScriptedSmtpServer()
{
    if (thread_.joinable()) {
        const char byte = 1;
        // This byte is never read from the pipe, so the pipe stays readable: it first ends
        // serve(), if a client is connected, and then run() at its next poll.
        [[maybe_unused]] const ssize_t written = ::write(stopWrite_.get(), &byte, 1);
        thread_.join();
    }
}

// Takes effect at the next lookup of this point, even within an open connection. Points are
// commands in upper case, "GREETING" for the start of a connection and "." for the end of a
// message.
void ScriptedSmtpServer::setReply(const std::string& point, Reply reply)
{
    std::lock_guard lock(mutex_);
    replies_[point] = std::move(reply);
}

std::string ScriptedSmtpServer::transcript() const
{
    std::lock_guard lock(mutex_);
    return transcript_;
}

std::vector<std::string> ScriptedSmtpServer::commands() const
{
    std::lock_guard lock(mutex_);
    return commands_;
}

std::string ScriptedSmtpServer::data() const
{
    std::lock_guard lock(mutex_);
    return data_;
}

bool ScriptedSmtpServer::waitForHangUp(int timeoutMs) const
{
    std::unique_lock lock(mutex_);
    // The count is not reset, so a connection that ended before this call satisfies the wait at
    // once.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return hangUps_ > 0; });
}

void ScriptedSmtpServer::run()
{
    for (;;) {
        pollfd entries[2] = {{listener_.get(), POLLIN, 0}, {stopRead_.get(), POLLIN, 0}};
        if (::poll(entries, 2, -1) < 0) {
            continue;
        }
        if (entries[1].revents != 0) {
            return;
        }
        zv::platform::UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (client.valid()) {
            serve(client.get());
        }
        std::lock_guard lock(mutex_);
        // Counted whichever side ended the connection. The client's socket is closed just after,
        // at the end of this loop pass.
        ++hangUps_;
        changed_.notify_all();
    }
}

// Returns whether the conversation goes on: false after a failed or partial send, or for a reply
// with close set. A silent reply sends nothing and keeps the connection open.
bool ScriptedSmtpServer::sendReply(int fd, const Reply& reply)
{
    if (reply.silent) {
        return true;
    }
    for (std::size_t i = 0; i < reply.chunks.size(); ++i) {
        if (i > 0 && reply.pauseMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(reply.pauseMs));
        }
        const std::string& chunk = reply.chunks[i];
        // MSG_NOSIGNAL turns a client that has gone into an error here instead of a SIGPIPE that
        // would end the test program.
        if (::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(chunk.size())) {
            return false;
        }
    }
    return !reply.close;
}

void ScriptedSmtpServer::serve(int fd)
{
    // The reply is copied under the lock and sent without it, so a pause between chunks does not
    // block the test's calls.
    auto replyFor = [this](const std::string& point) {
        std::lock_guard lock(mutex_);
        const auto found = replies_.find(point);
        return found != replies_.end() ? found->second : line("500 unknown command");
    };
    if (!sendReply(fd, replyFor("GREETING"))) {
        return;
    }
    std::string buffer;
    bool inData = false;
    for (;;) {
        pollfd entries[2] = {{fd, POLLIN, 0}, {stopRead_.get(), POLLIN, 0}};
        if (::poll(entries, 2, -1) < 0) {
            continue;
        }
        if (entries[1].revents != 0) {
            return;
        }
        char chunk[4096];
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0) {
            return;
        }
        {
            std::lock_guard lock(mutex_);
            transcript_.append(chunk, static_cast<std::size_t>(got));
        }
        buffer.append(chunk, static_cast<std::size_t>(got));
        // One recv may bring several commands, or a part of one. This loop handles what is
        // complete and leaves the rest in the buffer for the next recv.
        for (;;) {
            if (inData) {
                // The message ends with CRLF "." CRLF; an empty message with
                // its "." line at once.
                std::size_t end = 3;
                if (buffer.rfind(".\r\n", 0) != 0) {
                    const auto found = buffer.find("\r\n.\r\n");
                    if (found == std::string::npos) {
                        break;
                    }
                    // Five characters cover the CRLF, the dot and its CRLF. With "Hi\r\n.\r\n" the
                    // match is at 2 and end is 7, so data_ keeps the closing dot line too; doubled
                    // dots stay as sent.
                    end = found + 5;
                }
                {
                    std::lock_guard lock(mutex_);
                    data_ = buffer.substr(0, end);
                }
                buffer.erase(0, end);
                inData = false;
                if (!sendReply(fd, replyFor("."))) {
                    return;
                }
                continue;
            }
            const auto end = buffer.find("\r\n");
            if (end == std::string::npos) {
                break;
            }
            const std::string command = buffer.substr(0, end);
            buffer.erase(0, end + 2);
            // "mail FROM:<a>" gives "MAIL"; a command without space or colon is taken whole.
            std::string verb = command.substr(0, command.find_first_of(" :"));
            std::transform(verb.begin(), verb.end(), verb.begin(), [](unsigned char c) { return std::toupper(c); });
            {
                std::lock_guard lock(mutex_);
                commands_.push_back(command);
            }
            const Reply reply = replyFor(verb);
            if (!sendReply(fd, reply)) {
                return;
            }
            std::string joined;
            for (const auto& piece : reply.chunks) {
                joined += piece;
            }
            // The message is awaited only if the reply really began with 354. After a refusal such
            // as 500, what follows is read as commands. The chunks are joined first because the
            // code itself may be split, as in "3" and "54 go ahead".
            inData = verb == "DATA" && !reply.silent && joined.rfind("354", 0) == 0;
        }
    }
}

} // namespace zv::test
