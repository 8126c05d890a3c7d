// The desktop program in card mode as an operator runs it: the certificate
// chosen in the certificate dialog from a SoftHSM2 token, the session limit
// and the PIN answered in their dialogs, the file-system scanner signing a
// PDF dropped into its input folder, checked after signing.

#include "gui_host.h"

#include "softhsm_tokens.h"
#include "test_pki.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QPointer>
#include <QTreeWidget>

#include <cstdio>
#include <filesystem>
#include <optional>

using namespace zv::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The same PIN creates the token, is stored for the autostart case and is typed into the PIN
// dialog, so the three uses have to stay equal.
constexpr const char* kPin = "4711";

// Answers the modal dialog `name` with `step` whenever it is the active one,
// for as long as the returned timer lives.
std::unique_ptr<QTimer> Answer(const char* name, std::function<void(QWidget*)> step)
{
    // The timer is the sender of the connection, so destroying the returned pointer also ends the
    // answering. The lambda keeps `name` as a bare pointer, which therefore has to outlive the
    // timer; the callers pass string literals.
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(10);
    QObject::connect(timer.get(), &QTimer::timeout, [name, step = std::move(step)] {
        // A modal dialog runs its own event loop, in which this timer still fires. Comparing the
        // object name lets several answerers run side by side. A dialog that stays open after the
        // step is answered again at the next tick, which would show as a second entry in `asked`.
        auto* widget = QApplication::activeModalWidget();
        if (widget != nullptr && widget->objectName() == QLatin1String(name)) {
            step(widget);
        }
    });
    timer->start();
    return timer;
}

// A missing button is reported as a fatal failure, but ASSERT_NE only leaves this function; the
// calling step carries on.
void Click(QWidget* dialog, const char* button)
{
    auto* found = dialog->findChild<QAbstractButton*>(QLatin1String(button));
    ASSERT_NE(found, nullptr) << button;
    found->click();
}

std::string Output(const std::string& command)
{
    std::string text;
    // Only the standard output is collected, so a command whose error output matters has to
    // redirect it itself, as the pdfsig call does with 2>&1. If the pipe can't be opened the text
    // stays empty, and the exit status is not passed on.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            text += buffer;
        }
        ::pclose(pipe);
    }
    return text;
}

// Joins the message column of every row, in the order of the list, to explain a failed
// expectation.
std::string EventTexts(GuiHost& host)
{
    std::string rows;
    const auto* model = host.View().Model();
    for (int row = 0; row < model->rowCount(); ++row) {
        rows += model->RowTexts(row)[4].toStdString() + "\n";
    }
    return rows;
}

} // namespace

// Started by the operator (certificate, session limit and PIN through the
// dialogs) or automatically with the stored PIN (no dialog), the session
// signs; with an empty trust folder the document goes to the error folder,
// and the event list shows 10299 followed by the check's reason, which names
// that folder.
TEST(GuiCardStation, ACardSessionSignsADroppedPdfOrGivesTheReasonOfTheFailedCheck)
{
    const auto module = zvtest::SoftHsmTokens::module();
    if (module.empty()) {
        GTEST_SKIP() << "SoftHSM2 is not installed";
    }
    const auto& pki = ProgramPki::get();
    // Declared before the tokens and the hosts, so the folder is destroyed after everything that
    // works in it.
    TempDir scratch;
    ScopedEnv hsmConf("SOFTHSM2_CONF", std::nullopt);
    zvtest::SoftHsmTokens tokens(scratch.path() / "hsm");
    // As a signature card: the signer's key and certificate with its CA's.
    ASSERT_TRUE(tokens.addToken("Karte A", kPin));
    ASSERT_TRUE(tokens.addSigner("Karte A", kPin, pki.dir, "digsig", "02"));
    ASSERT_TRUE(tokens.addCertificate("Karte A", kPin, pki.dir / "inter/ca.crt", "99"));
    ScopedEnv p11("PELTOAPI_PKCS11_MODULE", module.string());
    const fs::path emptyTrust = scratch.path() / "empty-trust";
    fs::create_directories(emptyTrust);

    std::string serial =
        Output("openssl x509 -noout -serial -in " + shellQuote((pki.dir / "signers/digsig.crt").string()));
    // openssl prints a line such as "serial=1A2B": the cut after '=' leaves "1A2B" with its line
    // end, which the next statement removes. Without a '=' the position wraps to 0 and the text
    // stays whole.
    serial = serial.substr(serial.find('=') + 1);
    serial.erase(serial.find_last_not_of("\r\n") + 1);

    struct Case {
        const char* name;
        fs::path trust;
        bool autostart;
        bool signs;
    };
    // The first two cases differ in who starts the session, the third only in the trust folder, so
    // its failure comes from the check and not from the card.
    for (const auto& c : {Case{"operator start", pki.dir / "trust", false, true},
                          Case{"autostart with the stored PIN", pki.dir / "trust", true, true},
                          Case{"untrusted", emptyTrust, false, false}}) {
        SCOPED_TRACE(c.name);
        ScopedEnv trust("PELTOAPI_TRUST", c.trust.string());
        GuiHost host([&](CConfiguration& configuration) {
            configuration.SetCSPMode(Zorvalis::Configuration::kCspCardReader);
            configuration.SetOperationMode(0);
            configuration.SetAutostart(c.autostart);
            configuration.SetAutostartHint(false);
            // The serial number is set in the operator cases too, and there the certificate dialog
            // is still expected to appear.
            configuration.SetAutostartCertificate(serial);
            // The PIN is stored for the autostart case alone; the operator cases have to be asked
            // for it.
            if (c.autostart) {
                configuration.GetCSPModuleDescriptor()->SetAdvancedPin(kPin);
            }
            configuration.GetSignatureSessionConstraint()->SetMode(Zorvalis::Configuration::kSessionAskAtStart);
            configuration.GetSignatureMode()->SetPDFMode(Zorvalis::Configuration::kSignaturePdf);
            // This check after signing is what sends the document of the untrusted case to the
            // error folder.
            configuration.GetSignatureMode()->SetCheckSignature(true);
        });
        const fs::path in = host.dir.path() / "in", out = host.dir.path() / "out",
                       error = host.dir.path() / "error", backup = host.dir.path() / "backup";
        for (const auto& folder : {in, out, error, backup}) {
            fs::create_directories(folder);
        }
        {
            // The folders lie below the host's own directory, which is known only once the host
            // exists. So the configuration is opened a second time over the same homes, completed
            // and stored, and the block closes it before the program starts.
            ApplicationContext context("Zorvalis", "test", host.appHome.string(), host.settingsHome.string());
            CConfiguration configuration(&context);
            auto* files = configuration.GetFilestoreProperties();
            files->SetInputdir(in.string());
            files->SetOutputdir(out.string());
            files->SetErrordir(error.string());
            files->SetBackupdir(backup.string());
            files->SetPriority(1);
            configuration.Store();
        }
        host.testEngine = false;
        host.realDialogs = true;
        host.Start();
        // Shows that the stored card mode reached the core before any dialog is judged.
        ASSERT_EQ(host.Core().GetCSPMode(), 1);

        // Declared ahead of the answerers, which are destroyed first; no late tick can then write
        // into a dead `asked` or `listed`.
        std::vector<std::string> asked;
        std::string listed;
        const auto certificate = Answer("certificateDialog", [&](QWidget* dialog) {
            asked.push_back("certificate");
            // The token holds two certificates, the signer's and the CA's, but the name is taken
            // only if the list has exactly one entry. A list that also offered the CA would leave
            // `listed` empty and fail the comparison below.
            if (auto* list = dialog->findChild<QTreeWidget*>(QStringLiteral("certificateList"));
                list != nullptr && list->topLevelItemCount() == 1) {
                listed = list->topLevelItem(0)->text(0).toStdString();
            }
            Click(dialog, "selectButton");
        });
        const auto limit = Answer("sessionLimitDialog", [&](QWidget* dialog) {
            asked.push_back("limit");
            Click(dialog, "okButton");
        });
        const auto pin = Answer("pinDialog", [&](QWidget* dialog) {
            asked.push_back("pin");
            dialog->findChild<QLineEdit*>(QStringLiteral("pinEdit"))->setText(QString::fromUtf8(kPin));
            Click(dialog, "okButton");
        });
        // The answerers are already running here, so dialogs opened by the action are answered
        // even while it is still being handled.
        if (!c.autostart) {
            host.Trigger("actionStart");
        }
        ASSERT_TRUE(PumpUntil([&] { return host.Core().GetStatus() == kCoreRunning; }, 30s)) << EventTexts(host);
        if (c.autostart) {
            EXPECT_TRUE(asked.empty()) << ::testing::PrintToString(asked);
        } else {
            // Comparing the whole vector checks the order of the dialogs and that each came up
            // once.
            EXPECT_EQ(asked, (std::vector<std::string>{"certificate", "limit", "pin"}));
            EXPECT_EQ(listed, "Max Muster");
        }
        EXPECT_NE(host.Title().find(Msg(10295)), std::string::npos) << host.Title();

        // The copy is made beside the input folder and then renamed into it. A rename within one
        // file system is atomic, so the scanner can't pick up a half-written PDF.
        fs::copy_file(fs::path(ZV_SOURCE_DIR) / "fuzz/seeds/pdf/one-page.pdf", host.dir.path() / "sample.pdf");
        fs::rename(host.dir.path() / "sample.pdf", in / "sample.pdf");
        const fs::path signedFile = out / "sample.pdf";
        // Waiting for either folder ends the wait as soon as the document is settled, so a wrong
        // outcome fails at once below instead of after 60 seconds.
        ASSERT_TRUE(PumpUntil([&] { return fs::exists(signedFile) || fs::exists(error / "sample.pdf"); }, 60s))
            << EventTexts(host);
        if (c.signs) {
            EXPECT_TRUE(fs::exists(signedFile)) << EventTexts(host);
            // A second opinion from a tool outside the program, independent of the check it made
            // itself.
            EXPECT_NE(Output("pdfsig " + shellQuote(signedFile.string()) + " 2>&1").find("Signature is Valid."),
                      std::string::npos);
        } else {
            EXPECT_FALSE(fs::exists(signedFile));
            EXPECT_TRUE(fs::exists(error / "sample.pdf"));
            // The list shows the newest event on top: the reason is the row
            // above 10299.
            ASSERT_TRUE(PumpUntil(
                [&] {
                    const auto* model = host.View().Model();
                    // Starts at 1 because the row above is read: with 10299 in row 3 the reason is
                    // expected in row 2. The first match from the top is the newest one and
                    // decides the result; without a match the pumping goes on, as the events may
                    // arrive after the file has moved.
                    for (int row = 1; row < model->rowCount(); ++row) {
                        if (model->RowTexts(row)[4].toStdString() == Msg(10299)) {
                            return model->RowTexts(row - 1)[4].toStdString().find(c.trust.string()) !=
                                   std::string::npos;
                        }
                    }
                    return false;
                },
                10s))
                << EventTexts(host);
        }
        // The core is brought to a stop before the host, its folders and the trust setting of this
        // round go away.
        host.Trigger("actionStop");
        ASSERT_TRUE(PumpUntil([&] { return host.Core().GetStatus() == kCoreStopped; }));
    }
}
