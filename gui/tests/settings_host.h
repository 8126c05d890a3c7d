#pragma once
// Settings sheets in tests: opened through the factory on a real core,
// driven by object name from a single-shot timer, judged by the stored file.

#include "dialog/CSettingsDialogFactory.h"
#include "dialog/SettingsSheet.h"

#include "gui_host.h"
#include "odbc_peers.h"
#include "test_pki.h"

#include <peltoapiext/CertEntry.h>
#include <peltoapiext/Certificate.h>
#include <peltoapiext/SignatureProvider.h>

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace zv::test {

inline std::string Bytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline std::filesystem::path ConfigFile(const GuiHost& host) { return host.Core().GetConfig()->GetConfigFileName(); }

template <typename Widget>
Widget* Child(QWidget& parent, const char* name)
{
    auto* widget = parent.findChild<Widget*>(QLatin1String(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

inline void Click(QWidget& parent, const char* name)
{
    if (auto* button = Child<QAbstractButton>(parent, name)) {
        button->click();
    }
}

inline void ShowTab(CSettingsSheet& sheet, int index) { sheet.Tabs()->setCurrentIndex(index); }

// Runs `drive` on the sheet that opens next, from the event loop of its
// modal run; `drive` ends it with OK or Cancel. Sheets that never open
// leave `opened` false.
inline void OnNextSheet(const std::function<void(CSettingsSheet&)>& drive, bool* opened = nullptr)
{
    QTimer::singleShot(0, [drive, opened] {
        auto* sheet = qobject_cast<CSettingsSheet*>(QApplication::activeModalWidget());
        if (opened != nullptr) {
            *opened = sheet != nullptr;
        }
        if (sheet != nullptr) {
            drive(*sheet);
            if (sheet->isVisible()) {
                ADD_FAILURE() << "the drive left the sheet open";
                sheet->reject();
            }
        }
    });
}

inline void Open(GuiHost& host, int sheetId, const std::function<void(CSettingsSheet&)>& drive, bool* opened = nullptr)
{
    OnNextSheet(drive, opened);
    CSettingsDialogFactory().OpenSettings(&host.View(), host.Core(), sheetId);
}

inline std::vector<std::string> TabCaptions(const CSettingsSheet& sheet)
{
    std::vector<std::string> captions;
    for (int index = 0; index < sheet.Tabs()->count(); ++index) {
        captions.push_back(sheet.Tabs()->tabText(index).toStdString());
    }
    return captions;
}

inline std::vector<std::string> Buttons(CSettingsSheet& sheet)
{
    std::vector<std::string> names;
    for (auto* button : Child<QDialogButtonBox>(sheet, "sheetButtons")->buttons()) {
        names.push_back(button->objectName().toStdString());
    }
    return names;
}

// The first certificate of the test store: puts the test PKI's signer there.
inline std::string StoreSignerSerial(const GuiHost& host)
{
    const auto& pki = ProgramPki::get();
    const std::filesystem::path store = host.dir.path() / "store";
    std::filesystem::create_directories(store);
    for (const char* extension : {".crt", ".p12"}) {
        std::filesystem::copy_file(pki.dir / "store" / (std::string("digsig") + extension),
                      store / (std::string("a-signer") + extension), std::filesystem::copy_options::overwrite_existing);
    }
    peltoapi::core::CSignatureProvider provider;
    const auto certificates = provider.GetCertificates();
    return certificates.empty() ? std::string() : certificates.front()->getSerialNumber();
}

// The picture name of tab `index` of sheet `id` in the language `suffix`.
inline std::string TabPictureName(int id, int index, const std::string& suffix)
{
    return "settings-" + std::to_string(id) + "-" + std::to_string(index) + "-" + suffix + ".png";
}

// The ODBC data sources of every test of this program, for its whole run:
// unixODBC keeps the paths of the files it read for the process, so they
// all live in the process's odbc.ini in this folder (ProcessOdbc).
// "zvsqlite" is its zvsqlite.db; tests add their own sources to the file
// once.
inline const std::filesystem::path& OdbcFolder()
{
    struct Shared {
        TempDir dir;
        OdbcSources sources{dir.path(), dir.path() / "zvsqlite.db"};
    };
    static const Shared* const shared = new Shared;
    (void)shared;
    return ProcessOdbc::get().folder();
}

} // namespace zv::test
