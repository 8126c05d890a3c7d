#pragma once
// Every event of the portal client's loggers, at TRACE level, for the life
// of the test program; at its end the password that the tests send must
// appear in none of them.

#include "log_capture.h"

#include <gtest/gtest.h>

#include <log4cxx/logger.h>

#include <memory>
#include <string>

namespace peltotsa::soap::test {

inline const std::string kPassword = "Pw-Sentinel-9c41e7";

class TraceCheck : public ::testing::Environment {
public:
    void SetUp() override
    {
        capture_ = std::make_unique<zv::test::LogCapture>("peltotsa", zv::test::LogCapture::Depth::Debug);
        log4cxx::Logger::getLogger("peltotsa")->setLevel(log4cxx::Level::getTrace());
    }
    void TearDown() override
    {
        const std::string trace = capture_->all();
        EXPECT_EQ(trace.find(kPassword), std::string::npos) << "the password reached the trace:\n" << trace;
        capture_.reset();
    }

private:
    std::unique_ptr<zv::test::LogCapture> capture_;
};

} // namespace peltotsa::soap::test
