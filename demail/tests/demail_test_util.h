#pragma once
// Helpers of the De-Mail reader's tests: a digest that keeps what it is fed,
// a parse of bytes held in memory, and a capture of one logger's events.

#include "peltodemail/DeMail.h"

#include "log_capture.h"

#include <gtest/gtest.h>

#include <log4cxx/logger.h>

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

} // namespace demail::test
