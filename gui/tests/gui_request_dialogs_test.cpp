// The certificate, PIN, session-limit and review dialogs on a real core:
// what they list and answer, and how requests of other threads reach them
// on the GUI thread and end with a stop.

#include "gui_host.h"

#include "CZVView.h"
#include "GuiRequests.h"
#include "dialogs/AutostartHintDialog.h"
#include "dialogs/CertSelectNewDlg.h"
#include "dialogs/PinEnterDlg.h"
#include "dialogs/ReviewDocDlg.h"
#include "dialogs/SSLPinEnterDlg.h"
#include "dialogs/SSLReaderCertDlg.h"
#include "dialogs/SigSessionConstrainSelectDlg.h"
#include "dialogs/ViewPDFDlg.h"
#include "dialogs/WaitMsg.h"

#include "zorvalis/config/entities/EngineDescriptors.h"
#include "zorvalis/util/tools.h"

#include "log_capture.h"
#include "test_pki.h"

#include <peltoapiext/Certificate.h>
#include <zvplatform/certstore.h>
#include <zvplatform/der.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPdfView>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QTreeWidget>

#include <cstdio>
#include <fstream>
#include <future>
#include <thread>

#include <sys/stat.h>

using namespace zv::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The steps of WhenModal still waiting; a test's scope drops them at its
// end, so that none outlives the test that set it.
std::vector<QPointer<QTimer>>& PendingSteps()
{
    // Shared by WhenModal, which adds to it, and ModalStepsScope, which empties it. QPointer turns
    // null when a timer deletes itself, so a step that has already run leaves only a null entry
    // behind.
    static std::vector<QPointer<QTimer>> steps;
    return steps;
}

// Tests declare this ahead of their GuiHost, so it is destroyed after it. The step timers belong
// to the application object; without this scope a step that never fired would live on into a later
// test and use captured references to locals that are gone.
struct ModalStepsScope {
    ~ModalStepsScope()
    {
        // An entry is null once its timer has been deleted, and deleting null does nothing. A
        // timer that has fired but still waits for its deleteLater is deleted here, and Qt then
        // drops the pending event.
        for (auto& step : PendingSteps()) {
            delete step.data();
        }
        PendingSteps().clear();
    }
};

// Runs `step` once a modal dialog of that name is the active one.
void WhenModal(const char* name, std::function<void(QWidget*)> step)
{
    // The application is the parent because the dialog usually does not exist yet when a step is
    // set up. The timer has to fire inside the nested event loop that the dialog's exec starts
    // later.
    auto* timer = new QTimer(QApplication::instance());
    PendingSteps().emplace_back(timer);
    timer->setInterval(10);
    // `name` is kept as a bare pointer, so callers must pass a string that outlives the timer, as
    // the literals here do. The step itself moves into the connection and lives as long as the
    // timer.
    QObject::connect(timer, &QTimer::timeout, [timer, name, step = std::move(step)] {
        auto* widget = QApplication::activeModalWidget();
        if (widget != nullptr && widget->objectName() == QLatin1String(name)) {
            // Stopped before the step runs: a step may run events itself, for instance behind a
            // message box, and the timer would otherwise call it a second time. The deletion is
            // deferred because this code still runs inside the timer's own signal.
            timer->stop();
            timer->deleteLater();
            step(widget);
        }
    });
    timer->start();
}

// Looks once and does not wait, unlike WhenModal. It suits callbacks that already run inside the
// dialog's event loop.
bool ModalShown(const char* name)
{
    auto* widget = QApplication::activeModalWidget();
    return widget != nullptr && widget->objectName() == QLatin1String(name);
}

// A missing button fails the test but returns only from this helper, so the caller goes on. Qt
// ignores click() on a disabled button, and such a click passes here without notice.
void Click(QWidget* dialog, const char* button)
{
    auto* found = dialog->findChild<QAbstractButton*>(QLatin1String(button));
    ASSERT_NE(found, nullptr) << button;
    found->click();
}

// sendEvent delivers before it returns, which is why the event can live on the stack. It goes
// straight to `widget`, whichever child has the focus.
void PressEscape(QWidget* widget)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

// Gives the raw status of std::system, where 0 means that the command ran and succeeded. Callers
// must quote paths themselves, as they do with shellQuote.
int Shell(const std::string& command) { return std::system(command.c_str()); }

// Takes the digest from the sha1sum tool, so that the review dialog's own value is compared with
// an independent one. The result is empty if the tool gives no output.
std::string Sha1Upper(const fs::path& file)
{
    std::string digest;
    if (FILE* pipe = ::popen(("sha1sum " + shellQuote(file.string())).c_str(), "r")) {
        char buffer[128] = {};
        if (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
            // A SHA-1 digest is 160 bits, written as 40 hex digits at the start of the line; the
            // file name after them is cut off.
            digest = std::string(buffer).substr(0, 40);
        }
        ::pclose(pipe);
    }
    for (auto& c : digest) {
        // The cast to unsigned char is needed because std::toupper is undefined for negative
        // values, which a plain char may hold.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return digest;
}

// Puts the test PKI's certificate NAME into `store` as ENTRY.
void AddPkiCertificate(const fs::path& store, const std::string& name, const std::string& entry)
{
    // Certificate and key container must share the stem `entry`. The tests choose that stem by its
    // first letter to place the certificate in the listing: "a-..." comes before "m-...".
    const auto& pki = ProgramPki::get();
    fs::create_directories(store);
    fs::copy_file(pki.dir / "store" / (name + ".crt"), store / (entry + ".crt"), fs::copy_options::overwrite_existing);
    fs::copy_file(pki.dir / "store" / (name + ".p12"), store / (entry + ".p12"), fs::copy_options::overwrite_existing);
}

// A certificate that is not meant for signatures: key encipherment only.
void AddNonSigningCertificate(const fs::path& store, const std::string& entry)
{
    // Makes a self-signed certificate whose only key usage is keyEncipherment, so the table has
    // something to leave out. The ASSERTs end only this helper, so a missing openssl shows as a
    // failure here and the calling test still goes on.
    fs::create_directories(store);
    const fs::path key = store / (entry + ".key");
    ASSERT_EQ(Shell("openssl req -x509 -newkey rsa:2048 -nodes -days 365 -subj '/CN=Nur Verschluesselung/O=Test' "
                  "-addext keyUsage=critical,keyEncipherment -keyout " +
                  shellQuote(key.string()) + " -out " + shellQuote((store / (entry + ".crt")).string()) +
                  " >/dev/null 2>&1"),
              0);
    ASSERT_EQ(Shell("openssl pkcs12 -export -passout pass: -inkey " + shellQuote(key.string()) + " -in " +
                  shellQuote((store / (entry + ".crt")).string()) + " -out " +
                  shellQuote((store / (entry + ".p12")).string()) + " >/dev/null 2>&1"),
              0);
    // The private key is inside the .p12 by now. Removing the loose file leaves the same pair of
    // .crt and .p12 that AddPkiCertificate puts into the store.
    fs::remove(key);
}

// A store of a qualified, an advanced, an expired and a non-signing
// certificate, in this order.
void MakeFourStore(const fs::path& store)
{
    // The prefixes a- to d- fix the order. Tests rely on the qualified certificate being entry 0,
    // both in the provider's list and as the preselected row.
    AddPkiCertificate(store, "qualified", "a-qualified");
    AddPkiCertificate(store, "digsig", "b-advanced");
    AddPkiCertificate(store, "expired", "c-expired");
    AddNonSigningCertificate(store, "d-nonsigning");
}

// Records what reaches the open hook while it lives.
struct OpenHookRecorder {
    // The hook captures `this`, so the recorder must stay where it was created until its
    // destructor has put the former hook back. Nested recorders therefore have to end in the
    // reverse order of their creation.
    OpenHookRecorder()
    {
        previous = tools::SetOpenFileHook([this](const std::string& path) {
            std::lock_guard lock(mutex);
            opened.push_back(path);
            return true;
        });
    }
    ~OpenHookRecorder() { tools::SetOpenFileHook(previous); }
    std::vector<std::string> Opened()
    {
        // Returns a copy made under the lock, so a caller can look through it while the hook may
        // still add paths from another thread.
        std::lock_guard lock(mutex);
        return opened;
    }
    tools::OpenFileHook previous;
    std::mutex mutex;
    std::vector<std::string> opened;
};

// What the tests compare of one table row: the texts of columns 0 and 3, and the number stored
// under kIconRole in column 0.
struct Row {
    std::string owner;
    std::string type;
    int icon;
};

// Works on a dialog that has already closed as well, since the list keeps its items as long as the
// dialog object lives. An item without the icon role would read as icon 0, the number expected for
// an advanced certificate.
std::vector<Row> Rows(const QTreeWidget& list)
{
    std::vector<Row> rows;
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        const auto* item = list.topLevelItem(i);
        rows.push_back({item->text(0).toStdString(), item->text(3).toStdString(),
                        item->data(0, CCertSelectNewDlg::kIconRole).toInt()});
    }
    return rows;
}

// Notes whether a widget was ever shown.
struct ShowSpy : QObject {
    // Stays true from the first Show event on, so it still tells after the dialog has closed
    // whether it had been visible. Returning false lets the event reach the dialog as usual.
    bool shown = false;
    bool eventFilter(QObject*, QEvent* event) override
    {
        shown = shown || event->type() == QEvent::Show;
        return false;
    }
};

} // namespace

// Runs four settings against the same store of four certificates. The expired and the non-signing
// one appear in no expected table, and the choice must end with the qualified one each time
// because it is row 0.
TEST(GuiCertificates, TheTableOffersOnlySigningCertificatesAndFollowsTheConfiguration)
{
    struct Case {
        const char* name;
        bool qualifiedOnly;
        bool autoSelect;
        bool timestamp;
        std::vector<std::pair<std::string, int>> rows; // owner CN part, icon
        // False when the choice is made without the dialog becoming visible; exec must then still
        // return Accepted.
        bool shown;
    };
    const std::string qualifiedType = Msg(10212);
    const std::string advancedType = Msg(10211);
    // With qualifiedOnly the four certificates shrink to one row, and autoSelect then takes it
    // unseen. In the last case autoSelect is on too, but two rows remain, so the user has to
    // choose.
    const Case cases[] = {
        {"all that may sign", false, false, false, {{"qualified", 2}, {"digsig", 0}}, true},
        {"qualified only", true, false, true, {{"qualified", 2}}, true},
        {"qualified only, a single row taken at once", true, true, false, {{"qualified", 2}}, false},
        {"two rows are never taken at once", false, true, true, {{"qualified", 2}, {"digsig", 0}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The settings go into the configuration file before the program starts. A new host for
        // each case keeps one case's settings and store away from the next.
        GuiHost host([&](CConfiguration& configuration) {
            configuration.SetDisplayQualifiedCertsOnly(c.qualifiedOnly);
            configuration.SetAutoSelectSingleCert(c.autoSelect);
            configuration.SetEnableTimestampFunction(c.timestamp);
        });
        // This is the folder that GuiHost has put into PELTOAPI_STORE, so the provider reads its
        // certificates from here.
        MakeFourStore(host.dir.path() / "store");
        host.Start();
        CCertSelectNewDlg dialog(&host.View(), host.Core(), 0, nullptr);
        ShowSpy spy;
        // Installed before exec, because the Show event comes during that call.
        dialog.installEventFilter(&spy);
        std::vector<Row> rows;
        bool timestampEnabled = false;
        QTimer::singleShot(0, [&] {
            if (!ModalShown("certificateDialog")) {
                return;
            }
            rows = Rows(*dialog.List());
            timestampEnabled = dialog.findChild<QPushButton*>("timestampButton")->isEnabled();
            ASSERT_NE(dialog.GetSelectedCertificate(), nullptr) << "row 0 is selected";
            EXPECT_TRUE(dialog.List()->topLevelItem(0)->isSelected());
            Click(&dialog, "selectButton");
        });
        ASSERT_EQ(dialog.exec(), QDialog::Accepted);
        EXPECT_EQ(spy.shown, c.shown);
        ASSERT_NE(dialog.GetSelectedCertificate(), nullptr);
        EXPECT_TRUE(dialog.GetSelectedCertificate()->isQualified());
        EXPECT_FALSE(dialog.IsTimestampOnly());
        // Without a visible dialog the callback collects no rows, so they are read from the list
        // afterwards. The state of the timestamp button was not collected either and is checked
        // only for a dialog that was shown.
        if (!c.shown) {
            rows = Rows(*dialog.List());
        } else {
            EXPECT_EQ(timestampEnabled, c.timestamp);
        }
        ASSERT_EQ(rows.size(), c.rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // Icon 2 stands for a qualified certificate and decides the expected type text:
            // message 10212 for it, message 10211 for the advanced one.
            const bool qualified = c.rows[i].second == 2;
            EXPECT_EQ(rows[i].icon, c.rows[i].second) << i;
            EXPECT_EQ(rows[i].type, qualified ? qualifiedType : advancedType) << i;
            EXPECT_NE(rows[i].owner.find(qualified ? "Erika" : ""), std::string::npos) << rows[i].owner;
        }
        for (const auto& row : rows) {
            EXPECT_EQ(row.owner.find("Nur Verschluesselung"), std::string::npos) << "a non-signing certificate listed";
        }
    }
}

TEST(GuiCertificates, TheTimestampButtonEndsWithATimestampOnlyChoice)
{
    ModalStepsScope steps;
    GuiHost host([](CConfiguration& configuration) { configuration.SetEnableTimestampFunction(true); });
    MakeFourStore(host.dir.path() / "store");
    host.Start();
    // Must be set up before SelectCertificate, which blocks in the dialog's event loop until a
    // button ends it.
    WhenModal("certificateDialog", [](QWidget* dialog) { Click(dialog, "timestampButton"); });
    InterimDialogs dialogs;
    const auto choice = dialogs.SelectCertificate(&host.View(), host.Core());
    EXPECT_TRUE(choice.accepted);
    EXPECT_TRUE(choice.timestampOnly);

    // Cancel chooses nothing; a single row with auto-select comes back
    // without any dialog.
    WhenModal("certificateDialog", [](QWidget* dialog) { Click(dialog, "cancelButton"); });
    EXPECT_FALSE(dialogs.SelectCertificate(&host.View(), host.Core()).accepted);
    // Changes the configuration of the running core, not the file, and the next selection already
    // goes by it.
    auto configuration = host.Core().GetConfigShared();
    configuration->SetAutoSelectSingleCert(true);
    configuration->SetDisplayQualifiedCertsOnly(true);
    // No step waits for this call. The qualified certificate is the only row left of the four and
    // is taken at once; a dialog appearing here would wait with nobody to answer it.
    const auto single = dialogs.SelectCertificate(&host.View(), host.Core());
    ASSERT_TRUE(single.accepted);
    ASSERT_TRUE(single.certificate);
    EXPECT_TRUE(single.certificate->isQualified());
}

// Builds the expected tip from the certificate's own fields and a pattern written out for each
// language, then compares it with TipText and with the tool tip in the dialog's list.
TEST(GuiCertificates, TheInfoTipIsMessage10092InBothLanguages)
{
    GuiHost host;
    MakeFourStore(host.dir.path() / "store");
    host.Start();
    peltoapi::core::CSignatureProvider provider;
    const auto certificates = provider.GetCertificates();
    // The provider lists all four entries, the expired and the non-signing one included. Leaving
    // those out is the work of the selection dialog.
    ASSERT_EQ(certificates.size(), 4u);
    const auto& qualified = *certificates[0];
    ASSERT_TRUE(qualified.isQualified());
    // Writes a moment as local time, for example 17.12.2026: ten characters and the terminator,
    // well within the buffer. The pointer is read without a check, so it must not be null.
    const auto date = [](const std::time_t* moment) {
        char buffer[32];
        std::tm local{};
        localtime_r(moment, &local);
        std::strftime(buffer, sizeof buffer, "%d.%m.%Y", &local);
        return std::string(buffer);
    };
    const peltoapi::core::CCertificate empty(nullptr);
    struct Case {
        int language;
        const char* qualifiedText;
        const char* pattern;
    };
    const Case cases[] = {
        {1, "Qualifiziertes Zertifikat nach §2 Nr. 3 SigG (deutsches Signaturgesetz).",
         "Zertifikat %1\n%2\n\nSeriennummer: %3\nFingerprint: %4\nGültigkeit: von %5 bis %6\nAussteller: "
         "%7\n\nVerwendung:\n%8"},
        {0, "Qualified certificate after  §2 Nr. 3 SigG (a german law concerning digital signatures).",
         "Certificate %1\n%2\n\nSerial number: %3\nFingerprint: %4\nValidity: from %5 to %6\nIssuer: "
         "%7\n\nUsage:\n%8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // In this variable 1 is German and 0 is English. The configuration's SetLanguage counts
        // the other way round, as the session-limit and screenshot tests show, so the two numbers
        // must not be exchanged.
        CMsg::m_iLanguage = c.language;
        std::string usages;
        // Puts one usage on each line with a dash before it: two usages A and B give "- A", a line
        // break and "- B", with no break at the end.
        for (const auto& usage : *qualified.getKeyusage()) {
            usages += (usages.empty() ? "- " : "\n- ") + usage;
        }
        // The arg call with several strings fills all markers in one pass. Chained calls could
        // replace a "%1" that happens to occur inside a certificate field.
        const QString expected = QString::fromUtf8(c.pattern)
                                     .arg(QString::fromStdString(qualified.getDisplayname()),
                                          QString::fromUtf8(c.qualifiedText),
                                          QString::fromStdString(qualified.getSerialNumber()),
                                          QString::fromStdString(qualified.getFingerprint()),
                                          QString::fromStdString(date(qualified.getValidFrom())),
                                          QString::fromStdString(date(qualified.getValidTo())),
                                          QString::fromStdString(qualified.getIssuer()->getOrganization()),
                                          QString::fromStdString(usages));
        EXPECT_EQ(CCertSelectNewDlg::TipText(qualified).toStdString(), expected.toStdString());
        // Keeps the comparison above from passing with an empty list of usages. The same German
        // usage name is expected in both languages, so these names are not translated.
        EXPECT_NE(usages.find("- Rechtsverbindliche Willenserklärung"), std::string::npos) << usages;

        // The dialog's rows carry it.
        CCertSelectNewDlg dialog(&host.View(), host.Core(), 0, nullptr);
        // Ends the dialog as soon as its event loop runs. Its list can still be read after exec
        // has returned.
        QTimer::singleShot(0, [&] { dialog.reject(); });
        dialog.exec();
        ASSERT_GT(dialog.List()->topLevelItemCount(), 0);
        EXPECT_EQ(dialog.List()->topLevelItem(0)->toolTip(4), expected);

        // A certificate without dates shows "--" in its tip.
        const QString tip = CCertSelectNewDlg::TipText(empty);
        EXPECT_TRUE(tip.contains(QString::fromUtf8(c.language == 1 ? "von -- bis --" : "from -- to --")))
            << tip.toStdString();
    }
    // The language is a static shared by every test in the process, so it goes back to German for
    // those that follow.
    CMsg::m_iLanguage = 1;
}

// Opens the selected certificate once, then changes the store behind the open dialog and asks
// again. The second request must open nothing rather than a different certificate.
TEST(GuiCertificates, ShowingACertificateOpensOnlyTheSelectedOne)
{
    GuiHost host;
    const fs::path store = host.dir.path() / "store";
    // The prefixes m- and n- leave room for an entry that sorts ahead of both.
    AddPkiCertificate(store, "qualified", "m-qualified");
    AddPkiCertificate(store, "digsig", "n-advanced");
    host.Start();
    const fs::path runtime = host.dir.path() / "run";
    fs::create_directories(runtime);
    // The XDG rules require the runtime folder to be accessible to its owner alone, so the mode is
    // set explicitly and does not depend on the umask.
    fs::permissions(runtime, fs::perms::owner_all);
    ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime.string());
    OpenHookRecorder hook;

    CCertSelectNewDlg dialog(&host.View(), host.Core(), 0, nullptr);
    QTimer::singleShot(0, [&] {
        // Whatever fails below, the dialog ends.
        const std::unique_ptr<QDialog, void (*)(QDialog*)> end(&dialog, [](QDialog* d) { d->reject(); });
        ASSERT_TRUE(dialog.GetSelectedCertificate() != nullptr);
        dialog.OnBnClickedShow();
        ASSERT_EQ(hook.Opened().size(), 1u);
        const std::string shown = readText(hook.Opened()[0]);
        // The opened file must match the DER form of the store's own m-qualified.crt byte for
        // byte.
        const auto expected = zv::platform::readCertificateDer(store / "m-qualified.crt");
        ASSERT_TRUE(expected);
        const auto certificate = zv::platform::der::read(*expected).whole;
        EXPECT_EQ(shown, std::string(certificate.begin(), certificate.end()));

        // Another certificate comes ahead of the selected one.
        AddPkiCertificate(store, "umlaut", "a-umlaut");
        // The store now lists a-umlaut, m-qualified, n-advanced, so the selected certificate has
        // moved from index 0 to index 1. Going by the old index would open a-umlaut; the count
        // staying at 1 shows that nothing was opened.
        dialog.OnBnClickedShow();
        EXPECT_EQ(hook.Opened().size(), 1u) << "another certificate than the selected one was shown";
    });
    dialog.exec();
}

// A worker thread asks for the confirmation while this thread, the GUI thread, runs events and
// answers. Yes must give true; No, Escape and a cancelled request must all give false.
TEST(GuiCertificates, TheAutostartConfirmationAsksOnTheGuiThreadAndOnlyJaStarts)
{
    ModalStepsScope steps;
    GuiHost host;
    MakeFourStore(host.dir.path() / "store");
    host.Start();
    CZVView adapter(&host.View(), host.View().Requests());
    adapter.Initialize(&host.Core());
    peltoapi::core::CSignatureProvider provider;
    const auto certificates = provider.GetCertificates();
    ASSERT_FALSE(certificates.empty());
    struct Case {
        const char* name;
        std::function<void(QWidget*)> answer;
        bool started;
    };
    const Case cases[] = {
        {"Ja", [](QWidget* dialog) { Click(dialog, "yesButton"); }, true},
        {"Nein", [](QWidget* dialog) { Click(dialog, "noButton"); }, false},
        {"Escape", [](QWidget* dialog) { PressEscape(dialog); }, false},
        {"a stop", [&](QWidget*) { adapter.CancelRequests(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the adapter into its accepting state before each case, so that a case does not
        // depend on how the one before it ended.
        adapter.AcceptRequests();
        std::map<std::string, std::string> fields;
        // Stays null if the dialog never appears, and the thread comparison at the end then fails
        // too.
        QThread* dialogThread = nullptr;
        WhenModal("autostartHint", [&](QWidget* dialog) {
            dialogThread = dialog->thread();
            for (const char* name : {"holder", "serial", "fingerprint"}) {
                fields[name] = dialog->findChild<QLabel*>(name)->text().toStdString();
            }
            c.answer(dialog);
        });
        // The call returns only when the dialog has been answered, and the dialog needs the GUI
        // thread. Called from here directly it would not test the hand-over between the threads.
        auto worker = std::async(std::launch::async, [&] { return adapter.DisplayAutostartInfo(certificates[0].get()); });
        // Looks at the future without blocking. Waiting on it here would lock both sides, since
        // the worker waits for a dialog that can run only while this thread handles events.
        if (!PumpUntil([&] { return worker.wait_for(0s) == std::future_status::ready; })) {
            ADD_FAILURE() << "the worker still waits";
            // Closes a dialog left open so that the worker can come back. Otherwise the get()
            // below would block the whole test run after the time-out.
            if (auto* open = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                open->reject();
            }
        }
        EXPECT_EQ(worker.get(), c.started);
        EXPECT_EQ(dialogThread, QApplication::instance()->thread());
        EXPECT_EQ(fields["holder"], certificates[0]->getDisplayname());
        EXPECT_EQ(fields["serial"], certificates[0]->getSerialNumber());
        EXPECT_EQ(fields["fingerprint"], certificates[0]->getFingerprint());
    }
}

// --- PIN -------------------------------------------------------------------------------------

TEST(GuiPin, AKeyboardPinAskedOffTheGuiThreadIsAnsweredThereAndEndedByAStop)
{
    ModalStepsScope steps;
    struct Case {
        const char* name;
        std::function<void(GuiHost&, PinEnterDlg&)> answer;
        // What StartPINInput hands back to the worker. It is empty whenever no accepted PIN came,
        // be it by Escape or by either kind of stop.
        std::string expected;
        std::vector<std::string> boxes;
        // Starts a session first, for the cases in which a stop command has to end the open
        // dialog.
        bool session = false;
    };
    const Case cases[] = {
        {"digits and OK",
         [](GuiHost&, PinEnterDlg& dialog) {
             dialog.Edit()->setText("1234");
             Click(&dialog, "okButton");
         },
         "1234",
         {}},
        {"a letter is refused, then Escape",
         [](GuiHost&, PinEnterDlg& dialog) {
             dialog.Edit()->setText("12a");
             // The refusal brings up a message box that BoxWatcher closes and records. The entry
             // must then be cleared while the dialog stays open for another try.
             Click(&dialog, "okButton");
             EXPECT_TRUE(dialog.isVisible()) << "the dialog stays after a refused entry";
             EXPECT_TRUE(dialog.Edit()->text().isEmpty());
             PressEscape(&dialog);
         },
         "",
         {"pinNotNumeric: " + Msg(10228)}},
        {"the stop command",
         [](GuiHost& host, PinEnterDlg& dialog) {
             dialog.Edit()->setText("99");
             // Triggered from inside the dialog's own event loop, so the stop has to close a
             // dialog that is still on the call stack.
             host.Trigger("actionStop");
         },
         "",
         {},
         true},
        {"the console's stop from its own thread",
         [](GuiHost& host, PinEnterDlg& dialog) {
             dialog.Edit()->setText("99");
             // The join holds up the GUI thread until Stop has returned. Stop must therefore not
             // wait for that thread, or both would hang; the dialog ends once events run again.
             std::thread console([&] { host.Core().Stop(); });
             console.join();
         },
         "",
         {},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GuiHost host;
        host.Start();
        if (c.session) {
            host.Trigger("actionStart");
            ASSERT_EQ(host.Core().GetStatus(), kCoreRunning);
        }
        // Both captures record at debug depth and start before the PIN is asked for, so that the
        // check at the end covers everything logged while it is entered.
        LogCapture zorvalisTrace("Zorvalis", LogCapture::Depth::Debug);
        LogCapture layerTrace("peltoapi", LogCapture::Depth::Debug);
        // Must exist before the dialog opens, because its timer is what closes the refusal box;
        // with nobody at the screen that box would stay up.
        BoxWatcher boxes;
        QThread* dialogThread = nullptr;
        WhenModal("pinDialog", [&](QWidget* widget) {
            dialogThread = widget->thread();
            EXPECT_TRUE(static_cast<QLineEdit*>(widget->findChild<QLineEdit*>("pinEdit"))->echoMode() ==
                        QLineEdit::Password);
            EXPECT_EQ(widget->findChild<QLineEdit*>("pinEdit")->maxLength(), 8);
            // The cast relies on the object name "pinDialog" belonging to a PinEnterDlg, so the
            // name and the class have to change together.
            c.answer(host, *static_cast<PinEnterDlg*>(widget));
        });
        // Asks from a worker thread, as in the autostart test; this thread has to keep running
        // events for the dialog to appear and be answered.
        auto worker = std::async(std::launch::async, [&] { return host.Core().StartPINInput(); });
        if (!PumpUntil([&] { return worker.wait_for(0s) == std::future_status::ready; })) {
            ADD_FAILURE() << "the worker still waits";
            if (auto* open = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                open->reject();
            }
        }
        EXPECT_EQ(worker.get(), c.expected);
        EXPECT_EQ(dialogThread, QApplication::instance()->thread());
        EXPECT_EQ(boxes.seen, c.boxes);
        EXPECT_FALSE(ModalShown("pinDialog"));
        // Neither an accepted PIN nor a refused entry may appear in the event list shown to the
        // user, whose message text is in column 4.
        for (int row = 0; row < host.View().Model()->rowCount(); ++row) {
            const auto texts = host.View().Model()->RowTexts(row);
            EXPECT_FALSE(texts[4].contains("1234") || texts[4].contains("12a")) << texts[4].toStdString();
        }
        // The accepted PIN must not reach the logs either, not even at debug depth.
        for (auto* capture : {&zorvalisTrace, &layerTrace}) {
            for (const auto& line : capture->messages()) {
                EXPECT_EQ(line.find("1234"), std::string::npos) << line;
            }
        }
    }
}

// Unlike the PIN dialog, this notice asks nothing: the opening call returns while the notice stays
// up, and a separate call takes it away. Both calls come from other threads.
TEST(GuiPin, ThePinPadNoticeIsOpenedAndClosedFromAnotherThread)
{
    // The reader's name decides the picture: the first name must give kind 2, the second kind 1.
    // The umlaut also checks that the name comes through as UTF-8.
    for (const auto& [reader, kind] : {std::pair{"Cardreader Advanced 1", 2}, std::pair{"Lesegerät 2", 1}}) {
        SCOPED_TRACE(reader);
        GuiHost host;
        host.Start();
        CZVView adapter(&host.View(), host.View().Requests());
        adapter.Initialize(&host.Core());
        auto open = std::async(std::launch::async, [&] { adapter.OpenPINDialog(reader); });
        ASSERT_TRUE(PumpUntil([&] { return open.wait_for(0s) == std::future_status::ready; }));
        auto* notice = host.View().findChild<CSSLPinEnterDlg*>("pinNotice");
        ASSERT_NE(notice, nullptr);
        EXPECT_TRUE(notice->isVisible());
        EXPECT_EQ(notice->thread(), QApplication::instance()->thread());
        EXPECT_EQ(notice->ReaderKind(), kind);
        EXPECT_TRUE(notice->findChild<QLabel*>(QStringLiteral("readerPicture%1").arg(kind))->isVisible());
        // There are two pictures, numbered 1 and 2, so 3 - kind names the other one: kind 2 checks
        // picture 1, kind 1 checks picture 2.
        EXPECT_FALSE(notice->findChild<QLabel*>(QStringLiteral("readerPicture%1").arg(3 - kind))->isVisible());
        QString expected = QString::fromStdString(Msg(10133));
        // Message 10133 carries a %s for the reader's name. The notice shows the text trimmed, so
        // the expectation is trimmed as well.
        expected.replace("%s", QString::fromUtf8(reader));
        EXPECT_EQ(notice->Message(), expected.trimmed());
        // The same text must also arrive as a row in the event list. It may come later than the
        // notice, so events are run until it is there.
        ASSERT_TRUE(PumpUntil([&] {
            const auto* model = host.View().Model();
            for (int row = 0; row < model->rowCount(); ++row) {
                if (model->RowTexts(row)[4] == expected.trimmed()) {
                    return true;
                }
            }
            return false;
        }));
        // Joined at once, so closing must not wait for the GUI thread, which is blocked at this
        // point. The notice disappears only when events run again, hence the wait that follows.
        std::thread closer([&] { adapter.ClosePINDialog(); });
        closer.join();
        ASSERT_TRUE(PumpUntil([&] { return host.View().findChild<CSSLPinEnterDlg*>("pinNotice") == nullptr; }));
    }
}

// --- session limit -----------------------------------------------------------------------------

TEST(GuiSessionLimit, ResultsAfterTheChoiceAndTheCountCheck)
{
    struct Case {
        const char* name;
        int radio; // 0 count, 1 date, 2 none, -1 the close box
        QString count;
        // Days added to the date the dialog starts with, which is today.
        int days;
        // The mode the dialog reports: 2 for a count, 3 for an end date, 1 for no limit. A refused
        // entry and the close box leave mode 1 with limit 0.
        int mode;
        // The values accepted for the limit. Tomorrow is 24 * 60 = 1440 minutes away, or 1439 if a
        // minute has begun in between; today and yesterday both give 0.
        std::vector<long> limits;
        bool refused;
    };
    // Counts from 1 to 1,000,000 are valid, so the cases take both ends and the first value beyond
    // each, together with a text that is no number.
    const Case cases[] = {
        {"count 0", 0, "0", 0, 1, {0}, true},
        {"count 1", 0, "1", 0, 2, {1}, false},
        {"count 1,000,000", 0, "1000000", 0, 2, {1000000}, false},
        {"count 1,000,001", 0, "1000001", 0, 1, {0}, true},
        {"count not a number", 0, "zehn", 0, 1, {0}, true},
        {"tomorrow", 1, "1", 1, 3, {1440, 1439}, false},
        {"today", 1, "1", 0, 3, {0}, false},
        {"yesterday", 1, "1", -1, 3, {0}, false},
        {"no limit", 2, "1", 0, 1, {0}, false},
        {"the close box", -1, "1", 0, 1, {0}, false},
    };
    GuiHost host;
    host.Start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BoxWatcher boxes;
        CSigSessionConstrainSelectDlg dialog(&host.View());
        bool stayed = false;
        QTimer::singleShot(0, [&] {
            ASSERT_TRUE(ModalShown("sessionLimitDialog"));
            if (c.radio < 0) {
                dialog.reject();
                return;
            }
            const char* radios[] = {"limitCount", "limitDate", "limitNone"};
            // Filled in before the radio button is clicked, since that click already checks the
            // count. A later entry would be judged by whatever stood in the field before.
            dialog.findChild<QLineEdit*>("countEdit")->setText(c.count);
            auto* date = dialog.findChild<QDateEdit*>("endDate");
            date->setDate(date->date().addDays(c.days));
            Click(&dialog, radios[c.radio]);
            Click(&dialog, "okButton");
            // A refused entry leaves the dialog open after OK. It has to be rejected by hand then,
            // or exec would not return.
            stayed = dialog.isVisible();
            if (stayed) {
                dialog.reject();
            }
        });
        dialog.exec();
        EXPECT_EQ(dialog.GetConstraintMode(), c.mode);
        EXPECT_NE(std::find(c.limits.begin(), c.limits.end(), dialog.GetConstraintLimit()), c.limits.end())
            << dialog.GetConstraintLimit();
        EXPECT_EQ(stayed, c.refused);
        // The range message comes on the radio click and again on OK.
        const std::size_t expectedBoxes = c.refused ? 2 : 0;
        EXPECT_EQ(boxes.seen.size(), expectedBoxes);
        for (const auto& box : boxes.seen) {
            // rfind with position 0 tests whether the text begins with the box's object name,
            // which BoxWatcher puts before the message.
            EXPECT_EQ(box.rfind("countRange: ", 0), 0u) << box;
        }
    }
}

// --- review -----------------------------------------------------------------------------------

namespace {

// A document of exactly one page; the page count in the PDF view test depends on that.
fs::path SamplePdf() { return fs::path(ZV_SOURCE_DIR) / "fuzz/seeds/pdf/one-page.pdf"; }

} // namespace

// Runs a real session: a document waits in the input folder, the core asks for a review, and the
// answer decides between a signed file in the output folder and a refusal in the event list.
TEST(GuiReview, AScannedDocumentIsReviewedEndToEnd)
{
    ModalStepsScope steps;
    struct Case {
        const char* answer;
        bool signedOutput;
    };
    for (const auto& c : {Case{"noButton", false}, Case{"yesButton", true}}) {
        SCOPED_TRACE(c.answer);
        GuiHost host([](CConfiguration& configuration) { configuration.SetOperationMode(0); });
        const fs::path in = host.dir.path() / "in", out = host.dir.path() / "out", error = host.dir.path() / "error",
                       backup = host.dir.path() / "backup";
        for (const auto& folder : {in, out, error, backup}) {
            fs::create_directories(folder);
        }
        {
            // The folders lie below the host's temporary folder, whose path is known only once the
            // host exists. So the stored file is read again, extended and written back before the
            // program starts.
            ApplicationContext context("Zorvalis", "test", host.appHome.string(), host.settingsHome.string());
            CConfiguration configuration(&context);
            auto* files = configuration.GetFilestoreProperties();
            files->SetInputdir(in.string());
            files->SetOutputdir(out.string());
            files->SetErrordir(error.string());
            files->SetBackupdir(backup.string());
            files->SetReviewEnabled(true);
            files->SetProbability(100);
            files->SetPriority(1);
            configuration.GetSignatureMode()->SetPDFMode(20);
            configuration.GetSignatureMode()->SetCheckSignature(false);
            configuration.Store();
        }
        AddPkiCertificate(host.dir.path() / "store", "digsig", "signer");
        // Builds the program here instead of through Start and sets no engine factory, so that the
        // program's own engine signs the document. Only the remote factory is replaced, by one
        // that gives null.
        host.app = std::make_unique<CZorvalisApp>(std::make_unique<TestDialogs>(host.script));
        host.app->SetCorePreparation(
            [](ZorvalisCore& core) { CoreTestAccess::SetRemoteFactory(core, [] { return nullptr; }); });
        ASSERT_TRUE(host.app->InitInstance({}));
        auto certificates = host.Core().GetCertificates();
        ASSERT_EQ(certificates.size(), 1u);
        // Selects the certificate directly on the core, so no selection dialog comes up when the
        // session starts.
        host.Core().SelectCertificate(certificates[0].get());

        const fs::path document = in / "sample.pdf";
        fs::copy_file(SamplePdf(), document);
        std::map<std::string, std::string> fields;
        bool openEnabled = false;
        // Set up before the core starts, because the review request may come as soon as the
        // waiting document is found.
        WhenModal("reviewDialog", [&](QWidget* widget) {
            auto* dialog = static_cast<CReviewDocDlg*>(widget);
            for (const char* name : {"file", "document", "digest", "size", "modified"}) {
                fields[name] = dialog->Field(name).toStdString();
            }
            openEnabled = dialog->findChild<QPushButton*>("openDocument")->isEnabled();
            Click(dialog, c.answer);
        });
        host.Core().Start();
        const fs::path signedFile = out / "sample.pdf";
        const std::string refused = Msg(10117);
        ASSERT_TRUE(PumpUntil(
            [&] {
                // The end shows differently for each answer: after a yes the output file appears,
                // after a no the event list gets a row with message 10117.
                if (c.signedOutput) {
                    return fs::exists(signedFile);
                }
                const auto* model = host.View().Model();
                for (int row = 0; row < model->rowCount(); ++row) {
                    if (model->RowTexts(row)[4].toStdString() == refused) {
                        return true;
                    }
                }
                return false;
            },
            60s))
            << [&] {
                   // gtest evaluates this only on failure; it then prints the event list, which
                   // tells how far the document got.
                   std::string rows;
                   for (int row = 0; row < host.View().Model()->rowCount(); ++row) {
                       rows += host.View().Model()->RowTexts(row)[4].toStdString() + "\n";
                   }
                   return rows;
               }();
        EXPECT_EQ(fields["file"], document.string());
        EXPECT_EQ(fields["document"], "Dokument 1 von 1.");
        EXPECT_EQ(fields["digest"], Sha1Upper(SamplePdf()));
        EXPECT_EQ(fields["size"], std::to_string(fs::file_size(SamplePdf())) + " bytes");
        // The time depends on the file and the time zone, so only the length is compared: ten
        // characters of date, two of separator and eight of time make 20.
        EXPECT_EQ(fields["modified"].size(), std::string("17.12.2026, 18:00:00").size()) << fields["modified"];
        EXPECT_TRUE(openEnabled);
        if (c.signedOutput) {
            const std::string text = readText(signedFile);
            EXPECT_NE(text.find("/ByteRange"), std::string::npos);
            // pdfsig must be able to read the signature as well; finding /ByteRange alone would
            // only show that a signature dictionary is there.
            EXPECT_EQ(Shell("pdfsig " + shellQuote(signedFile.string()) + " >/dev/null 2>&1"), 0);
        } else {
            EXPECT_FALSE(fs::exists(signedFile));
        }
        host.Trigger("actionStop");
        // The stop takes effect while events run, so the test waits for the stopped state before
        // the host is torn down.
        ASSERT_TRUE(PumpUntil([&] { return host.Core().GetStatus() == kCoreStopped; }));
    }
}

// Each case compares the button's state and the number of paths that reached the opener. A refused
// document must reach it neither when the dialog opens nor by the click.
TEST(GuiReview, DocumentsThatMustNotGoToTheOpenerNeverDo)
{
    GuiHost host;
    host.Start();
    const fs::path folder = host.dir.path() / "docs";
    fs::create_directories(folder);
    const auto make = [&](const char* name, fs::perms perms) {
        const fs::path file = folder / name;
        std::ofstream(file) << "content";
        // Replaces the whole mode, so the umask has no say in whether an execute bit is set.
        fs::permissions(file, perms);
        return file;
    };
    const auto plain = fs::perms::owner_read | fs::perms::owner_write;
    struct Case {
        const char* name;
        fs::path file;
        bool mayOpen;
        bool removeFirst;
        bool opens;
    };
    const Case cases[] = {
        {"a plain document", make("a.pdf", plain), true, false, true},
        {"an execute bit", make("b.pdf", plain | fs::perms::owner_exec), true, false, false},
        {"a .desktop file", make("c.Desktop", plain), true, false, false},
        {"removed before the dialog opens", make("d.pdf", plain), true, true, false},
        {"the engine forbids it", make("e.pdf", plain), false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.removeFirst) {
            fs::remove(c.file);
        }
        OpenHookRecorder hook;
        // With the last argument true the dialog hands the document to the opener by itself when
        // it opens; c.mayOpen can forbid any opening.
        CReviewDocDlg dialog(&host.View(), c.file.string(), "batch", "", 1, 0, c.mayOpen, true);
        QTimer::singleShot(0, [&] {
            auto* button = dialog.findChild<QPushButton*>("openDocument");
            EXPECT_EQ(button->isEnabled(), c.opens);
            // Clicked in the refused cases as well: the button is disabled there, so the click
            // must have no effect.
            button->click();
            if (c.opens) {
                // Made executable meanwhile: checked again at the click.
                fs::permissions(c.file, plain | fs::perms::owner_exec);
                // Called directly, so the check inside OpenDocument itself has to refuse the file
                // that has become executable.
                dialog.OpenDocument();
            }
            PressEscape(&dialog);
        });
        dialog.exec();
        EXPECT_EQ(dialog.GetAnswer(), CReviewDocDlg::kNone);
        // At once and by the click, nothing more.
        EXPECT_EQ(hook.Opened().size(), c.opens ? 2u : 0u);
        // A file that is gone leaves digest and size blank, and the dialog still opens and can be
        // answered.
        if (c.removeFirst) {
            EXPECT_TRUE(dialog.Field("digest").isEmpty());
            EXPECT_TRUE(dialog.Field("size").isEmpty());
        }
    }
}

TEST(GuiReview, ThePdfViewOpensMaximisedAndEscapeRefuses)
{
    ModalStepsScope steps;
    GuiHost host;
    host.Start();
    OpenHookRecorder hook;
    bool maximised = false;
    bool viewerFocused = false;
    int pages = 0;
    WhenModal("pdfViewDialog", [&](QWidget* widget) {
        auto* dialog = static_cast<CViewPDFDlg*>(widget);
        maximised = dialog->isMaximized();
        viewerFocused = dialog->focusWidget() == dialog->Viewer();
        pages = dialog->Document()->pageCount();
        EXPECT_EQ(dialog->Viewer()->zoomMode(), QPdfView::ZoomMode::FitToWidth);
        EXPECT_EQ(dialog->Viewer()->pageMode(), QPdfView::PageMode::MultiPage);
        // The position is counted from zero: index 2 of 5 is shown as document 3 of 5.
        EXPECT_EQ(dialog->Field("document").toStdString(), "Dokument 3 von 5.");
        PressEscape(dialog);
    });
    // Called on the GUI thread, it returns only after the step has pressed Escape, which counts as
    // a refusal. The dialog's state is noted inside the step because the dialog has ended by the
    // time this returns.
    EXPECT_FALSE(host.View().ReviewDocument(SamplePdf().string(), "batch 7", "", 5, 2, true, true, true));
    EXPECT_TRUE(maximised);
    EXPECT_TRUE(viewerFocused);
    EXPECT_EQ(pages, 1);
    EXPECT_TRUE(hook.Opened().empty()) << "the internal viewer hands nothing to the opener";

    // Without "open at once" the review dialog is used instead.
    WhenModal("reviewDialog", [](QWidget* dialog) { Click(dialog, "yesButton"); });
    EXPECT_TRUE(host.View().ReviewDocument(SamplePdf().string(), "batch 7", "", 5, 2, true, false, true));
}

// --- screenshots -------------------------------------------------------------------------------

namespace {

// Saves a picture of `dialog` once it shows and its contents had time to
// draw, then ends it.
void ShootModal(QDialog& dialog, const fs::path& file)
{
    QTimer::singleShot(300, [&dialog, file] {
        // The condition never holds, so this simply runs events for 600 ms. A plain sleep would
        // keep the dialog from drawing.
        PumpUntil([] { return false; }, 600ms);
        SavePicture(dialog, file);
        // Reached even if the picture fails, since an ASSERT inside SavePicture leaves only that
        // function. Without it exec would not return.
        dialog.reject();
    });
    dialog.exec();
}

// For windows that are shown without exec: nothing else runs events here, so the wait does that,
// giving the window time to appear and draw before the picture is taken.
void ShootModeless(QWidget& widget, const fs::path& file)
{
    widget.show();
    PumpUntil([] { return false; }, 300ms);
    SavePicture(widget, file);
    widget.hide();
}

} // namespace

// The end date follows the program's language, not the system's locale.
TEST(GuiSessionLimit, TheEndDateFollowsTheProgramsLanguage)
{
    // In the configuration 0 is German and 1 is English. For 17 December 2026 the field must read
    // 17.12.26 in the first case and 17/12/2026 in the second.
    for (const auto& [language, format] : {std::pair{0, "dd.MM.yy"}, std::pair{1, "dd/MM/yyyy"}}) {
        SCOPED_TRACE(language);
        CMsg::m_iLanguage = 1;
        GuiHost host([language = language](CConfiguration& c) { c.SetLanguage(language); });
        host.Start();
        {
            // The inner block destroys the dialog before Stop takes down the view that is its
            // parent.
            CSigSessionConstrainSelectDlg dialog(&host.View());
            auto* date = dialog.findChild<QDateEdit*>("endDate");
            ASSERT_NE(date, nullptr);
            EXPECT_EQ(date->text().toStdString(), QDate::currentDate().toString(QLatin1String(format)).toStdString());
            EXPECT_EQ(date->locale().language(), language == 1 ? QLocale::English : QLocale::German);
            // A default-constructed QLocale carries the program-wide default, so this shows that
            // the language reached number formats in general and not just the date field.
            EXPECT_EQ(QLocale().toString(1234.5, 'f', 1).toStdString(), language == 1 ? "1,234.5" : "1.234,5");
        }
        host.Stop();
    }
    CMsg::m_iLanguage = 1;
}

// Takes each dialog once per language. SavePicture also fails on cut texts, so this test checks
// the layouts in both languages besides producing the pictures.
TEST(GuiScreenshots, EveryDialogInGermanAndEnglish)
{
    const fs::path folder = ScreenshotFolder();
    for (const auto& [language, suffix] : {std::pair{0, "DEU"}, std::pair{1, "ENU"}}) {
        SCOPED_TRACE(suffix);
        CMsg::m_iLanguage = 1;
        GuiHost host([language = language](CConfiguration& c) {
            c.SetLanguage(language);
            c.SetEnableTimestampFunction(true);
        });
        MakeFourStore(host.dir.path() / "store");
        host.Start();
        // The language is part of the name, as in certificate-select-DEU.png, so the second round
        // does not overwrite the first.
        const auto shot = [&](const char* name) { return folder / (std::string(name) + "-" + suffix + ".png"); };
        auto* view = &host.View();

        // The dialogs are children of the view and declared after the host, so they are destroyed
        // first, while their parent still exists.
        CCertSelectNewDlg certificates(view, host.Core(), 0, nullptr);
        ShootModal(certificates, shot("certificate-select"));
        peltoapi::core::CSignatureProvider provider;
        const auto listed = provider.GetCertificates();
        ASSERT_FALSE(listed.empty());
        CAutostartHintDialog autostart(*listed[0], view);
        ShootModal(autostart, shot("autostart-hint"));
        CSSLReaderCertDlg reader(0, QStringLiteral("Cardreader Advanced 1"), view);
        ShootModal(reader, shot("reader-certificates"));
        PinEnterDlg pin(view);
        pin.Edit()->setText("1234");
        ShootModal(pin, shot("pin-enter"));
        CSSLPinEnterDlg notice(QStringLiteral("Cardreader Advanced 1"), view);
        QString text = QString::fromStdString(Msg(10133));
        notice.SetMessage(text.replace("%s", "Cardreader Advanced 1").trimmed());
        ShootModeless(notice, shot("pin-pad-notice"));
        CWaitMsg wait(QString::fromStdString(Msg(10242)).replace("%s", "Cardreader Advanced 1"), view);
        // One step of three is done, so that the picture shows a bar that is partly filled.
        wait.InitProgress(3);
        wait.StepProgress();
        wait.SetDetailText(QString::fromStdString(Msg(10240)));
        ShootModeless(wait, shot("wait"));
        CSigSessionConstrainSelectDlg limit(view);
        ShootModal(limit, shot("session-limit"));
        // The last argument is false here, so the sample document is not handed to an opener while
        // the pictures are taken.
        CReviewDocDlg review(view, SamplePdf().string(), "Stapel 4711", "operator", 5, 0, true, false);
        ShootModal(review, shot("review"));
        CViewPDFDlg pdf(view, SamplePdf().string(), "Stapel 4711", 5, 0);
        // The dialog is built directly here and not through ReviewDocument, so its maximised state
        // is set by hand.
        pdf.setWindowState(Qt::WindowMaximized);
        ShootModal(pdf, shot("pdf-view"));
    }
    CMsg::m_iLanguage = 1;
}
