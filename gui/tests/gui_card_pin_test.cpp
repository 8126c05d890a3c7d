// A card session started on a thread of its own asks for the keyboard PIN
// of a SoftHSM2 token through the PIN dialog on the GUI thread.

#include "gui_host.h"

#include "dialogs/PinEnterDlg.h"

#include "softhsm_tokens.h"
#include "test_pki.h"

#include <peltoapiext/SignatureProvider.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QThread>

#include <future>
#include <optional>
#include <tuple>

using namespace zv::test;
using namespace std::chrono_literals;

namespace {

constexpr const char* kPin = "4711";

// Types `pin` into the next PIN dialog and presses OK; notes its thread.
QTimer* AnswerPinDialog(const QString& pin, QThread** thread)
{
    // Polling is needed because the dialog opens at an unknown later moment. The caller's
    // unique_ptr deletes the timer, which also detaches it from the application.
    auto* timer = new QTimer(QApplication::instance());
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, pin, thread] {
        auto* dialog = qobject_cast<PinEnterDlg*>(QApplication::activeModalWidget());
        if (dialog != nullptr) {
            // Stopped before the click, so one timer answers one dialog.
            timer->stop();
            *thread = dialog->thread();
            dialog->Edit()->setText(pin);
            dialog->findChild<QAbstractButton*>(QStringLiteral("okButton"))->click();
        }
    });
    timer->start();
    return timer;
}

} // namespace

TEST(GuiCardPin, ACardSessionStartedOnAThreadOfItsOwnTakesTheKeyboardPin)
{
    const auto module = zvtest::SoftHsmTokens::module();
    if (module.empty()) {
        GTEST_SKIP() << "SoftHSM2 is not installed";
    }
    const auto& pki = ProgramPki::get();
    TempDir scratch;
    ScopedEnv hsmConf("SOFTHSM2_CONF", std::nullopt);
    zvtest::SoftHsmTokens tokens(scratch.path() / "hsm");
    ASSERT_TRUE(tokens.addToken("Karte A", kPin));
    ASSERT_TRUE(tokens.addSigner("Karte A", kPin, pki.dir, "digsig", "02"));
    // An optional allows this override to be ended before the last reader query, ahead of the end
    // of the scope.
    std::optional<ScopedEnv> p11;
    p11.emplace("PELTOAPI_PKCS11_MODULE", module.string());
    ASSERT_GE(peltoapi::core::CSignatureProvider::getNumReaders(), 1);

    // Both rounds use the same token but a new host, so the journal of the second holds nothing
    // from the first.
    for (const auto& [name, pin, opened] : {std::tuple{"the right PIN", kPin, true},
                                            std::tuple{"the dialog left empty", "", false}}) {
        SCOPED_TRACE(name);
        GuiHost host([](CConfiguration& configuration) {
            configuration.SetCSPMode(Zorvalis::Configuration::kCspCardReader);
        });
        host.Start();
        ASSERT_EQ(host.Core().GetCSPMode(), 1);
        auto certificates = host.Core().GetCertificates();
        ASSERT_EQ(certificates.size(), 1u);
        host.Core().SelectCertificate(certificates[0].get());

        QThread* dialogThread = nullptr;
        // Declared after dialogThread and so destroyed before it; the timer's callback writes
        // through that pointer.
        std::unique_ptr<QTimer> answer(AnswerPinDialog(QString::fromUtf8(pin), &dialogThread));
        auto starter = std::async(std::launch::async, [&] { return host.Core().Start(); });
        // The GUI thread must keep handling events here. Waiting on the future directly would
        // block the dialog that the starting thread is waiting for.
        const bool done = PumpUntil([&] { return starter.wait_for(0s) == std::future_status::ready; }, 30s);
        if (!done) {
            // The future from std::async waits for its thread when destroyed. An open dialog is
            // therefore refused before the assertion leaves the test, as it could hold up that
            // wait.
            if (auto* open = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                open->reject();
            }
        }
        ASSERT_TRUE(done);
        // Rethrows an exception from Start(); the outcome itself is judged by the journal and
        // status below.
        starter.get();
        // Also fails when no PIN dialog appeared, since the pointer is then still null.
        EXPECT_EQ(dialogThread, QApplication::instance()->thread());
        EXPECT_EQ(host.journal->Count("Started#1 1"), opened ? 1 : 0);
        // Compares two truth values, so the core must be running after the right PIN and must not
        // be after the empty one.
        EXPECT_EQ(host.Core().GetStatus() == kCoreRunning, opened);
        host.Core().Stop();
    }
    // The reader side reads its module again without the token.
    p11.reset();
    peltoapi::core::CSignatureProvider::getNumReaders();
}
