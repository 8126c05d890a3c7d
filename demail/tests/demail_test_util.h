#pragma once
// Helpers of the De-Mail reader's tests: a digest that keeps what it is fed,
// a parse of bytes held in memory, a capture of one logger's events, the
// messages the loading tests write to files, and caller buffers with guard
// bytes on both sides.

#include "peltodemail/DeMail.h"

#include "log_capture.h"

#include <gtest/gtest.h>

#include <log4cxx/logger.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace demail::test {

// Keeps the bytes since the last Reset: the exact digest input.
class RecordingDigest : public IMessageDigest {
public:
    void AddData(const unsigned char* data, int length) override
    {
        if (length < 0) {
            throw std::runtime_error("RecordingDigest::AddData: negative length");
        }
        input.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
        ++calls;
    }
    void FinalDigest(unsigned char*) override { ADD_FAILURE() << "the reader finalised the caller's digest"; }
    void Reset() override
    {
        input.clear();
        ++resets;
    }
    void Transform() override {}

    std::string input;
    int calls = 0;
    int resets = 0;
};

inline std::unique_ptr<DeMail> parse(const std::string& bytes, long start = -1, long end = -1)
{
    return std::make_unique<DeMail>(new std::istringstream(bytes, std::ios::in | std::ios::binary), start, end);
}

inline std::string bodyInput(DeMail& mail)
{
    RecordingDigest digest;
    digest.input = "left over";
    mail.populateBodyHash(&digest);
    return digest.input;
}

inline std::string headerInput(const DeMail& mail)
{
    RecordingDigest digest;
    digest.input = "left over";
    mail.populateHeaderHash(&digest);
    return digest.input;
}

// Collects the events of one logger at DEBUG level while it lives.
class LogCapture : public zv::test::LogCapture {
public:
    explicit LogCapture(const char* loggerName) : zv::test::LogCapture(loggerName, Depth::Debug) {}
};

// A signed De-Mail with CR LF line ends. Its values: bh= "body", b=
// "signature", the certificate "MIIBea", the algorithm written in capitals.
inline const std::string kSignedMessage = "Received: from one\r\n"
                                          "From: a@example.org\r\n"
                                          "To: b@example.org\r\n"
                                          "Subject: a folded\r\n"
                                          " subject\r\n"
                                          "Date: Mon, 1 Jan 2024 10:00:00 +0100\r\n"
                                          "X-De-Mail-Version: 1.0\r\n"
                                          "X-De-Mail-Message-Type: normal\r\n"
                                          "X-De-Mail-Signature-Certificate: TUlJQ\r\n"
                                          " mVh\r\n"
                                          "X-De-Mail-Integrity: a=SHA256/rsa; bh=Ym9keQ==;\r\n"
                                          " h=from:to:subject; b=c2ln\r\n"
                                          " bmF0dXJl; q=x-header/x-de-mail-signature-certificate\r\n"
                                          "\r\n"
                                          "body line\r\n"
                                          "\r\n";

// The same without signature: b= is the header digest "hash".
inline const std::string kUnsignedMessage = "From: a@example.org\r\n"
                                            "To: b@example.org\r\n"
                                            "Date: Tue, 2 Jan 2024 11:00:00 +0100\r\n"
                                            "X-De-Mail-Version: 1.0\r\n"
                                            "X-De-Mail-Integrity: a=sha256; bh=Ym9keQ==; h=from:to; b=aGFzaA==;\r\n"
                                            " q=dns/txt\r\n"
                                            "\r\n"
                                            "body\r\n";

// Every CR LF of `text` as a bare LF.
inline std::string lfOnly(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out.push_back(text[i]);
    }
    return out;
}

// `text` with its first `from` replaced by `to`.
inline std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    if (at == std::string::npos) {
        throw std::logic_error("replaced: no '" + from + "' in the text");
    }
    return text.replace(at, from.size(), to);
}

// A caller buffer of `capacity` bytes with guard bytes before and after it,
// all filled with one pattern byte: whether a call wrote outside the
// capacity, or anywhere at all.
class GuardedBuffer {
public:
    static constexpr std::size_t kGuard = 32;
    static constexpr unsigned char kFill = 0xA5;

    explicit GuardedBuffer(std::size_t capacity) : capacity_(capacity), bytes_(kGuard + capacity + kGuard, kFill) {}

    unsigned char* bytes() { return bytes_.data() + kGuard; }
    char* chars() { return reinterpret_cast<char*>(bytes()); }
    std::size_t capacity() const { return capacity_; }

    bool guardsIntact() const
    {
        const auto intact = [](auto first, auto last) {
            return std::all_of(first, last, [](unsigned char c) { return c == kFill; });
        };
        return intact(bytes_.begin(), bytes_.begin() + kGuard) && intact(bytes_.end() - kGuard, bytes_.end());
    }
    bool untouched() const
    {
        return std::all_of(bytes_.begin(), bytes_.end(), [](unsigned char c) { return c == kFill; });
    }
    // The first `count` bytes of the capacity.
    std::string content(std::size_t count) const
    {
        return std::string(reinterpret_cast<const char*>(bytes_.data() + kGuard), count);
    }
    // The byte right after the first `count` bytes (inside the capacity or
    // the first guard byte).
    unsigned char after(std::size_t count) const { return bytes_[kGuard + count]; }

private:
    std::size_t capacity_;
    std::vector<unsigned char> bytes_;
};

} // namespace demail::test
