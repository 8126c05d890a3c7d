// ZorvalisGUI, and under the start name ZorvalisLite the reduced
// presentation.

#include "CZorvalisApp.h"
#include "EventRowsDump.h"
#include "ViewDialogs.h"

#include "zorvalis/config/ApplicationContext.h"

#include <zvplatform/core_dumps.h>

#include <QApplication>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // A core file would hold the PINs and passwords in use.
    if (std::string error; !zv::platform::disableCoreDumps(&error)) {
        std::fprintf(stderr, "ZorvalisGUI: %s\n", error.c_str());
    }
    CZorvalisApp::PrepareTracing();
    // Fixed before anything reads the command line, and for good.
    const std::string startName = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : std::string();
    CSetup::APPLICATION_MODE = startName == "ZorvalisLite" ? 2 : 1;

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZorvalisGUI"));
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }
    CZorvalisApp app;
    if (!EventRowsDump::InstallFromEnvironment([&app]() -> const CZVBaseView* { return app.GetView(); })) {
        return 1;
    }
    if (!app.InitInstance(arguments)) {
        return 1;
    }
    const int result = QApplication::exec();
    app.ExitInstance();
    return result;
}
