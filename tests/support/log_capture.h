#pragma once
// Collects the events of one log4cxx logger while it lives: level and
// message of each, in order. With Level::Debug the logger is set to DEBUG
// and kept from passing its events on for that time, so that a test can
// read debug lines without flooding the test's own trace.

#include <log4cxx/appenderskeleton.h>
#include <log4cxx/helpers/transcoder.h>
#include <log4cxx/logger.h>
#include <log4cxx/spi/loggingevent.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace zv::test {

class LogCapture {
public:
    enum class Depth { AsConfigured, Debug };

    explicit LogCapture(const char* loggerName, Depth depth = Depth::AsConfigured)
        : logger_(log4cxx::Logger::getLogger(loggerName)), appender_(std::make_shared<Appender>()),
          level_(logger_->getLevel()), depth_(depth)
    {
        if (depth_ == Depth::Debug) {
            logger_->setLevel(log4cxx::Level::getDebug());
            logger_->setAdditivity(false);
        }
        logger_->addAppender(appender_);
    }
    ~LogCapture()
    {
        logger_->removeAppender(appender_);
        if (depth_ == Depth::Debug) {
            logger_->setAdditivity(true);
            logger_->setLevel(level_);
        }
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Level (log4cxx::Level::*_INT) and message of every event, in order.
    std::vector<std::pair<int, std::string>> lines() const { return appender_->lines(); }

    std::vector<std::string> messages() const
    {
        std::vector<std::string> out;
        for (auto& [level, line] : lines()) out.push_back(std::move(line));
        return out;
    }

    bool has(const std::string& message) const
    {
        const auto all = messages();
        return std::find(all.begin(), all.end(), message) != all.end();
    }

    std::string all() const
    {
        std::string text;
        for (const auto& [level, line] : lines()) text += line + "\n";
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
    log4cxx::LevelPtr level_;
    Depth depth_;
};

} // namespace zv::test
