/*
 * Loads the trace configuration before GoogleTest starts, so a configuration that fails ends the
 * program with 1 and runs no test.
 */
#include <gtest/gtest.h>
#include <zvtrace/trace.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    const char* config = std::getenv("ZV_LOG4CXX_CONFIG");
    std::string error;
    if (!zv::trace::configure(config != nullptr ? config : ZV_TEST_LOG_CONFIG, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
