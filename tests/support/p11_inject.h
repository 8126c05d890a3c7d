/*
 * Keeps a small key=value text file that steers the module and carries its counters back.
 * Constructing a P11Inject empties the file and points the environment at it; set and clear then
 * go through rewrite, and count parses what read returns. All state lives in the file, not in the
 * object, so those methods are const and pick up whatever another process last wrote.
 */
#pragma once
// The failure-injecting PKCS#11 module (p11_inject.c, which documents the
// control file's keys) as C++ tests drive it.
//
//   zvtest::P11Inject inject(dir / "inject.ctl");  // sets ZV_P11_INJECT
//   inject.set("pinpad", "1");
//   inject.set("C_Login", "CKR_PIN_INCORRECT");
//   inject.clear("C_Login");
//   inject.count("logins");                        // 0 when never counted
//   zvtest::P11Inject::module();                   // the module's path
//
// The module forwards to SoftHSM2 (softhsm_tokens.h makes its tokens).
// Changes hold the file's flock, as the module's own counting does, so
// they may come while another thread or process uses the module.

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace zvtest {

class P11Inject {
public:
    explicit P11Inject(std::filesystem::path file) : file_(std::move(file))
    {
        // O_TRUNC drops settings and counters left by an earlier run, so each object starts with
        // plain forwarding and zero counts.
        const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
        ::setenv("ZV_P11_INJECT", file_.c_str(), 1);
    }

    static std::filesystem::path module()
    {
        return std::filesystem::path(ZV_BINARY_DIR) / "test-modules/libzv_p11_inject.so";
    }

    const std::filesystem::path& file() const { return file_; }

    void set(const std::string& key, const std::string& value) const { rewrite(key, &value); }
    void clear(const std::string& key) const { rewrite(key, nullptr); }

    // Returns the number of the first line that starts with the key and "=", so "logins=3" gives 3
    // for "logins". A missing file, a missing key or a value without leading digits gives 0.
    long count(const std::string& key) const
    {
        const std::string text = read();
        const std::string prefix = key + "=";
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t end = text.find('\n', at);
            const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (line.rfind(prefix, 0) == 0) return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
            if (end == std::string::npos) break;
            at = end + 1;
        }
        return 0;
    }

private:
    // The shared lock waits for a writer to finish, so the text is never one caught between
    // truncation and writing.
    std::string read() const
    {
        std::string text;
        const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return text;
        ::flock(fd, LOCK_SH);
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(fd);
        return text;
    }

    // Replaces the lines of key with one new line at the end, or only removes them when value is
    // null. The exclusive lock spans both reading and writing; otherwise a counter the module
    // raised in between would be overwritten with its old value.
    void rewrite(const std::string& key, const std::string* value) const
    {
        const int fd = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return;
        ::flock(fd, LOCK_EX);
        std::string text;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
        std::string out;
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t end = text.find('\n', at);
            const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
            // The "=" in the match keeps longer keys apart: clearing "pinpad" leaves
            // "pinpad_pin=1234" in place. Comment lines survive, empty ones are dropped.
            if (!line.empty() && line.rfind(key + "=", 0) != 0) out += line + "\n";
            if (end == std::string::npos) break;
            at = end + 1;
        }
        if (value != nullptr) out += key + "=" + *value + "\n";
        // Reading left the offset at the old end, so without the seek the new text would follow a
        // gap of zero bytes.
        if (::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0) {
            std::size_t done = 0;
            while (done < out.size()) {
                const ssize_t n = ::write(fd, out.data() + done, out.size() - done);
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
        }
        ::close(fd);
    }

    std::filesystem::path file_;
};

} // namespace zvtest
