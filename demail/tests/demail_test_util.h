#pragma once
// Helpers of the De-Mail reader's tests: a digest that keeps what it is fed,
// a parse of bytes held in memory, and a capture of one logger's events.

#include "peltodemail/DeMail.h"

#include <gtest/gtest.h>
#include <log4cxx/appenderskeleton.h>
#include <log4cxx/helpers/transcoder.h>
#include <log4cxx/logger.h>
#include <log4cxx/spi/loggingevent.h>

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
class LogCapture {
public:
    explicit LogCapture(const char* loggerName)
        : logger_(log4cxx::Logger::getLogger(loggerName)), appender_(std::make_shared<Appender>()),
          level_(logger_->getLevel())
    {
        logger_->setLevel(log4cxx::Level::getDebug());
        logger_->setAdditivity(false);
        logger_->addAppender(appender_);
    }
    ~LogCapture()
    {
        logger_->removeAppender(appender_);
        logger_->setAdditivity(true);
        logger_->setLevel(level_);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const { return appender_->lines(); }
    bool has(const std::string& line) const
    {
        for (const auto& l : lines()) {
            if (l == line) return true;
        }
        return false;
    }

private:
    class Appender : public log4cxx::AppenderSkeleton {
    public:
        void append(const log4cxx::spi::LoggingEventPtr& event, log4cxx::helpers::Pool&) override
        {
            std::string text;
            log4cxx::helpers::Transcoder::encode(event->getMessage(), text);
            const std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(text);
        }
        void close() override {}
        bool requiresLayout() const override { return false; }
        std::vector<std::string> lines() const
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            return lines_;
        }

    private:
        mutable std::mutex mutex_;
        std::vector<std::string> lines_;
    };

    log4cxx::LoggerPtr logger_;
    std::shared_ptr<Appender> appender_;
    log4cxx::LevelPtr level_;
};

} // namespace demail::test
