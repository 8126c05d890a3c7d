#include <zvtrace/trace.h>

#include "test_util.h"

#include <zvplatform/unique_fd.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// The standard error of the process into a file while it lives.
class CapturedStderr {
public:
    CapturedStderr() : file_(std::tmpfile())
    {
        std::fflush(stderr);
        saved_.reset(::dup(2));
        ::dup2(::fileno(file_), 2);
    }
    ~CapturedStderr()
    {
        restore();
        std::fclose(file_);
    }
    std::string text()
    {
        restore();
        std::rewind(file_);
        std::string out;
        char buffer[512];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) out.append(buffer, n);
        return out;
    }

private:
    void restore()
    {
        if (!saved_) return;
        std::fflush(stderr);
        ::dup2(saved_.get(), 2);
        saved_.reset();
    }
    std::FILE* file_;
    zv::platform::UniqueFd saved_;
};

// A tool's run: silent loggers cost no log4cxx, nor do events below the
// terminal's threshold; the first event at it loads log4cxx, which writes
// it escaped for the terminal, as it does the ones after.
TEST(LazyTracing, Log4cxxIsLoadedByTheFirstEventThatIsWritten)
{
    const zv::trace::LoggerPtr logger = zv::trace::getLogger("zv.test.Lazy");
    EXPECT_EQ(logger, zv::trace::getLogger("zv.test.Lazy"));
    EXPECT_FALSE(logger->isEnabledFor(zv::trace::Level::Fatal));
    ZV_TRACE_ERROR(logger, "unconfigured");
    EXPECT_FALSE(zv::trace::isLoaded());
    EXPECT_FALSE(zv::trace::rootHasAppenders());

    zv::trace::configureTerminalOnFirstUse(zv::trace::Level::Warn);
    // log4cxx takes a message's bytes in the locale's encoding.
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    CapturedStderr err;
    ZV_TRACE_DEBUG(logger, "below");
    ZV_TRACE_INFO(logger, "below");
    EXPECT_FALSE(logger->isDebugEnabled());
    EXPECT_FALSE(zv::trace::isLoaded());
    EXPECT_FALSE(zv::test::libraryMapped("/liblog4cxx.so"));

    ZV_TRACE_WARN(logger, "bell\a, csi \xC2\x9B, tab\tand \xC3\xA4 " << 42);
    EXPECT_TRUE(zv::trace::isLoaded());
    EXPECT_TRUE(zv::test::libraryMapped("/liblog4cxx.so"));
    ZV_TRACE_INFO(logger, "still below");
    ZV_TRACE_ERROR(zv::trace::getLogger("zv.test.Other"), "second\x1b[2J");
    EXPECT_EQ(err.text(), "WARN  zv.test.Lazy - bell\\x07, csi \\xc2\\x9b, tab\tand \xC3\xA4 42\n"
                          "ERROR zv.test.Other - second\\x1b[2J\n");
}

// A program that configures tracing loads log4cxx at once.
TEST(LazyTracing, ConfiguringLoadsLog4cxx)
{
    EXPECT_FALSE(zv::test::libraryMapped("/liblog4cxx.so"));
    ASSERT_TRUE(zv::trace::configureBasic());
    EXPECT_TRUE(zv::test::libraryMapped("/liblog4cxx.so"));
    EXPECT_TRUE(zv::trace::rootHasAppenders());
    zv::trace::setRootLevel(zv::trace::Level::Off);
    EXPECT_FALSE(zv::trace::getLogger("zv.test.Lazy")->isEnabledFor(zv::trace::Level::Fatal));
    zv::trace::setRootLevel(zv::trace::Level::Info);
    EXPECT_TRUE(zv::trace::getLogger("zv.test.Lazy")->isInfoEnabled());
    EXPECT_FALSE(zv::trace::getLogger("zv.test.Lazy")->isDebugEnabled());
}

} // namespace
