// The GUI tests' main: one QApplication on Qt's offscreen platform (unless
// the environment chooses another, as the screenshot run does).

#include "controls/CSplashScreenEx.h"

#include <gtest/gtest.h>
#include <zvtrace/trace.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const char* config = std::getenv("ZV_LOG4CXX_CONFIG");
    std::string error;
    if (!zv::trace::configure(config != nullptr ? config : ZV_TEST_LOG_CONFIG, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZorvalisGUI"));
    // The start-up splash shows its texts without its waits.
    CSplashScreenEx::SetWaitScale(0.0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
