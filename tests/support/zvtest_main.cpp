#include <gtest/gtest.h>
#include <log4cxx/propertyconfigurator.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    const char* config = std::getenv("ZV_LOG4CXX_CONFIG");
    log4cxx::PropertyConfigurator::configure(config != nullptr ? config : ZV_TEST_LOG_CONFIG);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
