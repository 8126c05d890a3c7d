/*
 * Appends timestamped lines to one process-wide file and decides whether diagnostics also go to
 * standard error. Both ways of setting the trace end in one sink, where an override outranks the
 * configured file until it is withdrawn. Writers test an atomic level without locking, build their
 * line, then take the sink's mutex to append it; the same mutex covers a change of file. The
 * standard error switch is a separate atomic that the environment can outvote. Exceptions while
 * writing are swallowed, so the traced call carries on.
 */
#include "trace/Trace.h"

#include <zvplatform/files.h>
#include <zvplatform/syslog.h>
#include <zvplatform/unique_fd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace peltoapi::detail {

namespace {

class TraceSink {
public:
    // Shared by both sources of settings; `override` tells which one is calling. The result is
    // false only when tracing was asked for and no file is open: level 4 with a file that cannot
    // be opened stores level 0 and returns false, while an empty file returns true.
    bool configure(const std::filesystem::path& file, int level, bool override) noexcept
    {
        const int effective = file.empty() ? 0 : level;
        std::lock_guard lock(mutex_);
        if (override) {
            // An empty override only gives up precedence: file and level stay as they are until
            // the next configureTrace call.
            overridden_ = !file.empty();
            if (!overridden_) return true;
        } else if (overridden_) {
            return true;
        }
        try {
            // Reopens when the path changes, and retries a path that could not be opened before.
            // Dropping to level 0 on the same path keeps the descriptor for a later raise.
            if (file != file_ || (!fd_.valid() && effective > 0)) {
                fd_.reset();
                file_ = file;
                if (effective > 0) {
                    // A regular file of this user only, never through a
                    // link planted at its name; a refusal is said where it
                    // can be read without the file.
                    std::string why;
                    fd_ = zv::platform::openAppendFile(file, 0600, &why);
                    if (!fd_.valid()) {
                        zv::platform::SyslogSender("peltoapi").send(
                            zv::platform::SyslogSeverity::Error,
                            "The trace file " + file.string() + " is not used: " + why + ".");
                    }
                }
            }
        } catch (...) {
            fd_.reset();
        }
        level_.store(fd_.valid() ? effective : 0, std::memory_order_relaxed);
        return fd_.valid() || effective <= 0;
    }

    // A stored 4 lets levels 1, 2 and 4 through and stops 7.
    bool enabled(int level) const noexcept { return level <= level_.load(std::memory_order_relaxed); }

    void write(int level, std::string_view entry, std::string_view message) noexcept
    {
        if (!enabled(level)) return;
        try {
            const auto now = std::chrono::system_clock::now();
            const time_t seconds = std::chrono::system_clock::to_time_t(now);
            const auto sinceEpoch = now.time_since_epoch();
            const auto millis =
                std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() % 1000;
            struct tm local {};
            localtime_r(&seconds, &local);
            char stamp[64];
            std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d [%ld/%ld] %d ",
                          local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                          local.tm_min, local.tm_sec, static_cast<int>(millis),
                          static_cast<long>(::getpid()), static_cast<long>(::syscall(SYS_gettid)),
                          level);
            std::string line(stamp);
            line.append(entry);
            line += ": ";
            line.append(message);
            line += '\n';
            // Held until the line is out, so lines of different threads do not mix and configure
            // cannot close the descriptor midway.
            std::lock_guard lock(mutex_);
            // The level was tested without the lock, so the file may have been closed since.
            if (!fd_.valid()) return;
            std::size_t done = 0;
            while (done < line.size()) {
                // A write may take part of the line: after 30 of 80 bytes the next one starts at
                // byte 30. An interrupted call is repeated; another error drops the rest.
                const ssize_t n = ::write(fd_.get(), line.data() + done, line.size() - done);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
        } catch (...) {
            // Tracing never breaks a call.
        }
    }

private:
    std::mutex mutex_;
    std::filesystem::path file_;
    zv::platform::UniqueFd fd_;
    std::atomic<int> level_{0};
    bool overridden_ = false;
};

TraceSink& sink()
{
    static TraceSink instance;
    return instance;
}

} // namespace

void configureTrace(const std::filesystem::path& file, int level) noexcept { sink().configure(file, level, false); }

bool overrideTrace(const std::filesystem::path& file, int level) noexcept
{
    return sink().configure(file, level, true);
}

bool traceEnabled(int level) noexcept { return sink().enabled(level); }

namespace {
std::atomic<bool> configuredStderr{false};
} // namespace

void configureStderr(bool on) noexcept { configuredStderr.store(on, std::memory_order_relaxed); }

bool stderrWanted() noexcept
{
    if (const char* value = std::getenv("PELTOAPI_STDERR"); value != nullptr) {
        // The words of [Trace] Stderr, in any case; any other leaves it to
        // the settings.
        std::string v(value);
        for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (v == "1" || v == "true" || v == "yes" || v == "on") return true;
        // A variable that is set but empty counts as off, not as unset.
        if (v.empty() || v == "0" || v == "false" || v == "no" || v == "off") return false;
    }
    return configuredStderr.load(std::memory_order_relaxed);
}

void trace(int level, std::string_view entry, std::string_view message) noexcept
{
    sink().write(level, entry, message);
}

void traceResult(std::string_view entry, std::string_view subject, int code) noexcept
{
    if (!traceEnabled(kTraceInfo)) return;
    try {
        std::string message(subject);
        // An empty subject leaves the bare code, "0" instead of "name: 0".
        if (!message.empty()) message += ": ";
        message += std::to_string(code);
        trace(kTraceInfo, entry, message);
    } catch (...) {
        // Tracing never breaks a call.
    }
}

} // namespace peltoapi::detail
