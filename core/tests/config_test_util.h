#pragma once
// Helpers of the configuration tests: a log capture, settings by name, and
// a configuration file with its protected values masked.

#include "zorvalis/config/ConfigurationListing.h"

#include <gtest/gtest.h>
#include <log4cxx/appenderskeleton.h>
#include <log4cxx/helpers/transcoder.h>
#include <log4cxx/logger.h>
#include <log4cxx/spi/loggingevent.h>

#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace Zorvalis::Configuration::test {

// Collects the events of one logger while it lives.
class LogCapture {
public:
    explicit LogCapture(const char* loggerName)
        : logger_(log4cxx::Logger::getLogger(loggerName)), appender_(std::make_shared<Appender>())
    {
        logger_->addAppender(appender_);
    }
    ~LogCapture() { logger_->removeAppender(appender_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Level (log4cxx::Level::*_INT) and message of every event, in order.
    std::vector<std::pair<int, std::string>> lines() const { return appender_->lines(); }
    std::string all() const
    {
        std::string text;
        for (const auto& [level, line] : lines()) {
            text += line + "\n";
        }
        return text;
    }

private:
    class Appender : public log4cxx::AppenderSkeleton {
    public:
        void append(const log4cxx::spi::LoggingEventPtr& event, log4cxx::helpers::Pool&) override
        {
            std::string text;
            log4cxx::helpers::Transcoder::encode(event->getMessage(), text);
            const std::lock_guard<std::mutex> lock(mutex_);
            lines_.emplace_back(event->getLevel()->toInt(), text);
        }
        void close() override {}
        bool requiresLayout() const override { return false; }
        std::vector<std::pair<int, std::string>> lines() const
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            return lines_;
        }

    private:
        mutable std::mutex mutex_;
        std::vector<std::pair<int, std::string>> lines_;
    };

    log4cxx::LoggerPtr logger_;
    std::shared_ptr<Appender> appender_;
};

inline std::string setting(const SettingsListing& listing, const std::string& name)
{
    for (const auto& [n, v] : listing) {
        if (n == name) {
            return v;
        }
    }
    ADD_FAILURE() << "no setting " << name;
    return {};
}

// Every protection draws a fresh nonce: files are compared with the
// protected texts replaced by "*".
inline std::string maskProtected(const std::string& file)
{
    static const std::regex kProtected(R"re(protected="([^"]*)">[^<]*<)re");
    return std::regex_replace(file, kProtected, R"(protected="$1">*<)");
}

} // namespace Zorvalis::Configuration::test
