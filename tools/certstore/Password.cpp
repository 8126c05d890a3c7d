/*
 * Reads one password line, from /dev/tty with echo off or from standard input, both through
 * readLine. While echo is off, askPassword keeps the terminal's state in file-wide variables and
 * points four signals at a handler that puts the terminal back before the signal takes effect.
 * Those variables describe a single terminal, so two calls of askPassword must not overlap. When
 * reading fails, what was read so far is wiped.
 */
#include "Password.h"

#include <zvplatform/protection.h>
#include <zvplatform/unique_fd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace certstore {

namespace {

// The terminal state to restore from a signal handler: set before echo goes
// off, cleared after it is back.
volatile sig_atomic_t gRestorePending = 0;
int gTerminal = -1;
struct termios gSaved {};

void restoreAndReraise(int signal)
{
    if (gRestorePending != 0) {
        ::tcsetattr(gTerminal, TCSAFLUSH, &gSaved);
        static const char newline = '\n';
        (void)!::write(gTerminal, &newline, 1);
    }
    // The signal stays blocked while its handler runs, so raise() leaves it pending, and the
    // default action ends the process once the handler returns.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Reads up to a line end; the line is kept in `line`, without it.
bool readLine(int fd, std::string& line)
{
    line.clear();
    // Room for any sensible password, so that growing never leaves copies
    // of its beginning in freed memory.
    line.reserve(4096);
    // Tells an empty line from no line: a lone line feed gives true and "", end of input before
    // any byte gives false, and "abc" without a line feed still counts.
    bool any = false;
    for (;;) {
        // One byte at a time, so that nothing behind the line feed is taken from the descriptor.
        char c = 0;
        const ssize_t got = ::read(fd, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return any;
        any = true;
        if (c == '\n') break;
        line.push_back(c);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

} // namespace

std::optional<std::string> askPassword(const std::string& prompt, std::string* error)
{
    const zv::platform::UniqueFd terminal(::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY));
    const int tty = terminal.get();
    if (!terminal.valid()) {
        if (error != nullptr) *error = "no terminal to ask for the password on; use --password-stdin";
        return std::nullopt;
    }
    struct termios saved {};
    if (::tcgetattr(tty, &saved) != 0) {
        if (error != nullptr) *error = "the terminal cannot be set up; use --password-stdin";
        return std::nullopt;
    }
    (void)!::write(tty, prompt.data(), prompt.size());

    // The handler reads these, so they are filled before sigaction() installs it.
    gTerminal = tty;
    gSaved = saved;
    gRestorePending = 1;
    struct sigaction action {};
    action.sa_handler = restoreAndReraise;
    sigemptyset(&action.sa_mask);
    struct sigaction oldInt {}, oldTerm {}, oldHup {}, oldQuit {};
    ::sigaction(SIGINT, &action, &oldInt);
    ::sigaction(SIGTERM, &action, &oldTerm);
    ::sigaction(SIGHUP, &action, &oldHup);
    ::sigaction(SIGQUIT, &action, &oldQuit);

    struct termios quiet = saved;
    // ECHONL goes too, so the user's Enter does not show; the line feed written after reading
    // moves the cursor on instead.
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
    std::string line;
    // If echo cannot be switched off, && skips the reading and no password is taken.
    bool ok = ::tcsetattr(tty, TCSAFLUSH, &quiet) == 0 && readLine(tty, line);

    ::tcsetattr(tty, TCSAFLUSH, &saved);
    gRestorePending = 0;
    ::sigaction(SIGINT, &oldInt, nullptr);
    ::sigaction(SIGTERM, &oldTerm, nullptr);
    ::sigaction(SIGHUP, &oldHup, nullptr);
    ::sigaction(SIGQUIT, &oldQuit, nullptr);
    (void)!::write(tty, "\n", 1);
    if (!ok) {
        zv::platform::wipe(line);
        if (error != nullptr) *error = "the password cannot be read from the terminal";
        return std::nullopt;
    }
    std::optional<std::string> password(std::move(line));
    zv::platform::wipe(line); // a short string leaves its bytes behind a move
    return password;
}

std::optional<std::string> readPasswordLine(std::string* error)
{
    std::string line;
    if (!readLine(STDIN_FILENO, line)) {
        zv::platform::wipe(line);
        if (error != nullptr) *error = "no password on standard input";
        return std::nullopt;
    }
    std::optional<std::string> password(std::move(line));
    zv::platform::wipe(line);
    return password;
}

} // namespace certstore
