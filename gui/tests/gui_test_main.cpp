// The GUI tests' main: one QApplication on Qt's offscreen platform (unless
// the environment chooses another, as the screenshot run does).

#include "controls/CSplashScreenEx.h"

#include <gtest/gtest.h>
#include <log4cxx/propertyconfigurator.h>

#include <QApplication>

#include <cstdlib>

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const char* config = std::getenv("ZV_LOG4CXX_CONFIG");
    log4cxx::PropertyConfigurator::configure(config != nullptr ? config : ZV_TEST_LOG_CONFIG);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZorvalisGUI"));
    // The start-up splash shows its texts without its waits.
    CSplashScreenEx::SetWaitScale(0.0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
