#include <zvtrace/trace.h>

#include "log_capture.h"

#include <gtest/gtest.h>

namespace {

// The program has log4cxx (the test main configured it): a logger of ours
// is log4cxx's logger of that name, its level and appenders included,
// however the program set them.
TEST(Tracing, LoggersFollowTheProgramsLog4cxx)
{
    const zv::trace::LoggerPtr logger = zv::trace::getLogger("zv.test.Own");
    ASSERT_TRUE(zv::trace::isLoaded());
    log4cxx::Logger::getLogger("zv.test.Own")->setLevel(log4cxx::Level::getInfo());
    EXPECT_FALSE(logger->isDebugEnabled());
    EXPECT_TRUE(logger->isInfoEnabled());
    {
        zv::test::LogCapture capture("zv.test.Own", zv::test::LogCapture::Depth::Debug);
        EXPECT_TRUE(logger->isDebugEnabled());
        ZV_TRACE_DEBUG(logger, "read " << 7 << " bytes");
        ZV_TRACE_FATAL(logger, "gone");
        const auto lines = capture.lines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], std::make_pair(int{log4cxx::Level::DEBUG_INT}, std::string("read 7 bytes")));
        EXPECT_EQ(lines[1], std::make_pair(int{log4cxx::Level::FATAL_INT}, std::string("gone")));
    }
    EXPECT_FALSE(logger->isDebugEnabled());
    log4cxx::Logger::getLogger("zv.test.Own")->setLevel(nullptr);
}

} // namespace
