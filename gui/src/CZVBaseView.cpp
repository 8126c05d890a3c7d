/*
 * Builds the operator's view, a banner over an event list, and carries commands and requests
 * between menus, dialogs and the signing core. Two subclasses share it and differ in settings
 * menu, about box and trace logger. BuildCommands creates the actions, menus and toolbar in the
 * frame; OnInitialUpdate then sets up the list and starts the application. Handlers that change
 * the core or the configuration call UpdateCommands, which settles enabling and ticks from there.
 * Column widths are kept per window state, and operatorWidths_ records that the operator chose
 * them, which stops automatic widening.
 */
#include "CZVBaseView.h"

#include "CZorvalisApp.h"
#include "CZorvalisGuiDoc.h"
#include "ViewDialogs.h"
#include "controls/ColumnFit.h"
#include "dialogs/AutostartHintDialog.h"
#include "dialogs/PinEnterDlg.h"
#include "dialogs/ReviewDocDlg.h"
#include "dialogs/SSLPinEnterDlg.h"
#include "dialogs/ViewPDFDlg.h"

#include "zorvalis/config/ApplicationContext.h"
#include "zorvalis/config/CConfiguration.h"
#include "zorvalis/config/entities/EngineDescriptors.h"
#include "zorvalis/core/CMsg.h"
#include "zorvalis/core/ZorvalisCore.h"
#include "zorvalis/util/tools.h"

#include <peltoapiext/Certificate.h>
#include <zvplatform/registry.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <zvtrace/trace.h>

#include <algorithm>
#include <optional>

namespace {

zv::trace::LoggerPtr Logger()
{
    // Made on the first call and kept, so the logger is looked up once.
    static const zv::trace::LoggerPtr logger = zv::trace::getLogger("Zorvalis.CZVBaseView");
    return logger;
}

// The name is joined to its neighbours as string literals, so it must be a literal itself.
#define ZV_VIEW_ENTRY(name) ZV_TRACE_DEBUG(Logger(), "entering CZVBaseView::" name "()")

QString Msg(unsigned int id) { return QString::fromStdString(CMsg(id)); }

// A banner part: the pictures of the banner are ours to choose.
QLabel* BannerPart(const QString& text, const char* objectName, const QString& style)
{
    auto* label = new QLabel(text);
    label->setObjectName(QLatin1String(objectName));
    label->setFixedHeight(62);
    label->setStyleSheet(style);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

std::string WidthName(const char* prefix, int column)
{
    // For "NORMAL" and column 2 this gives NORMAL.COLUMN.2.WITH. ApplyStoredWidths and
    // StoreColumnWidths both name their values here; with a changed spelling, widths stored
    // earlier would no longer be found.
    return std::string(prefix) + ".COLUMN." + std::to_string(column) + ".WITH";
}

bool IsMaximized(const QWidget* window) { return window != nullptr && window->isMaximized(); }

} // namespace

CZVBaseView::CZVBaseView(CZorvalisGuiDoc* document, IViewDialogs& dialogs, QWidget* parent)
    : QWidget(parent), document_(document), dialogs_(dialogs)
{
    ZV_VIEW_ENTRY("CZVBaseView");
    setObjectName(QStringLiteral("mainView"));
    requests_ = GuiRequests::Create(this);
    if (document_ != nullptr && document_->GetApp() != nullptr) {
        titleText_ = document_->GetApp()->GetInstanceId();
    }

    auto* banner = new QHBoxLayout;
    banner->setContentsMargins(0, 0, 0, 0);
    banner->setSpacing(0);
    // IsReducedMode asks the document, so it can answer here already, while the subclass part of
    // the object does not exist yet.
    const QString logo = IsReducedMode() ? QStringLiteral("Zorvalis Lite") : QStringLiteral("Pelto Zorvalis");
    banner->addWidget(BannerPart(logo, "bannerLogo",
                                 "background:#12325a;color:white;font-weight:bold;font-size:16px;"));
    banner->addWidget(BannerPart(QString(), "bannerMiddle",
                                 "background:qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0 #12325a,stop:1 #3d7ab8);"),
                      1);
    banner->addWidget(BannerPart(QString(), "bannerRight", "background:#3d7ab8;"));

    model_ = new EventListModel(this);
    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("eventList"));
    table_->setModel(model_);
    table_->setShowGrid(true);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setSortingEnabled(false);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(18);
    table_->setWordWrap(false);
    // The message column takes what the other columns leave of the list.
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->horizontalHeader()->setMinimumSectionSize(kMinimumWidth);
    table_->horizontalHeader()->setSectionsClickable(false);
    connect(table_, &QTableView::doubleClicked, this, [this] { OnEventDoubleClick(); });
    // Widths are stored only when the operator set them: a drag of a column
    // divider (seen on the header's viewport) or a double click on one.
    table_->horizontalHeader()->viewport()->installEventFilter(this);
    connect(table_->horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        // sectionResized also fires when code sets a width or the last column stretches; only a
        // change with the button held on the header counts as the operator's.
        if (dividerDragged_) {
            columnsResized_ = true;
        }
    });
    connect(table_->horizontalHeader(), &QHeaderView::sectionHandleDoubleClicked, this,
            &CZVBaseView::StoreColumnWidths);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(banner);
    layout->addWidget(table_, 1);
}

CZVBaseView::~CZVBaseView()
{
    ZV_VIEW_ENTRY("~CZVBaseView");
    Detach();
}

bool CZVBaseView::IsReducedMode() const { return document_ != nullptr && document_->IsReduced(); }

void CZVBaseView::Detach() { requests_->Detach(); }

ZorvalisCore* CZVBaseView::Core() const { return document_ != nullptr ? document_->GetCore() : nullptr; }

// Null as long as the view is not inside a QMainWindow, so callers test it.
QMainWindow* CZVBaseView::Frame() const { return qobject_cast<QMainWindow*>(window()); }

// --- commands ------------------------------------------------------------------------------

QAction* CZVBaseView::MakeAction(const QString& text, const char* objectName, void (CZVBaseView::*slot)())
{
    auto* action = new QAction(text, this);
    action->setObjectName(QLatin1String(objectName));
    if (slot != nullptr) {
        connect(action, &QAction::triggered, this, slot);
    }
    actions_.push_back(action);
    return action;
}

QAction* CZVBaseView::Action(const char* objectName) const
{
    // A linear search over the actions made by MakeAction; the first with the name wins, and an
    // unknown name gives null.
    for (auto* action : actions_) {
        if (action->objectName() == QLatin1String(objectName)) {
            return action;
        }
    }
    return nullptr;
}

QAction* CZVBaseView::AddSettingsAction(QMenu* menu, const QString& label, const char* objectName, int sheet,
                                        const char* handler)
{
    auto* action = MakeAction(label, objectName, nullptr);
    // The lambda keeps the bare handler pointer for as long as the action lives, so callers pass
    // string literals. The core is looked up at the click, and without one only the trace line is
    // written.
    connect(action, &QAction::triggered, this, [this, sheet, handler] {
        TraceEntry(handler);
        if (auto* core = Core()) {
            dialogs_.OpenSettings(this, *core, sheet);
        }
    });
    menu->addAction(action);
    settingsActions_.push_back(action);
    return action;
}

QMenu* CZVBaseView::LanguageMenu(QMenu* parent)
{
    auto* menu = parent->addMenu(tr("S&prache"));
    menu->setObjectName(QStringLiteral("menuLanguage"));
    // Both language actions must exist by now, which is why BuildCommands makes them before it
    // fills the settings menu.
    menu->addAction(Action("actionGerman"));
    menu->addAction(Action("actionEnglish"));
    return menu;
}

void CZVBaseView::BuildCommands(QMainWindow* frame)
{
    auto* start = MakeAction(tr("Signaturvorgang &starten"), "actionStart", &CZVBaseView::OnStartSigning);
    start->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F1));
    auto* pause = MakeAction(tr("Signaturvorgang &unterbrechen"), "actionPause", &CZVBaseView::OnPauseSigning);
    pause->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F2));
    auto* stop = MakeAction(tr("Signaturvorgang &abbrechen"), "actionStop", &CZVBaseView::OnStopSigning);
    stop->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F3));
    auto* quit = MakeAction(tr("&Beenden"), "actionExit", nullptr);
    quit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    // Goes through the frame's close event, so the frame can refuse it.
    connect(quit, &QAction::triggered, frame, &QWidget::close);
    auto* clear = MakeAction(tr("Ereignisanzeige löschen"), "actionClearEvents", &CZVBaseView::ClearEventLog);
    auto* statistics = MakeAction(tr("Statistik"), "actionStatistics", &CZVBaseView::ShowStatistics);
    auto* about = MakeAction(IsReduced() ? tr("&Info über Zorvalis Lite") : tr("&Info über Pelto Zorvalis"),
                             "actionAbout", &CZVBaseView::ShowAbout);
    auto* toolBar = MakeAction(tr("&Symbolleiste"), "actionToolBar", &CZVBaseView::OnToggleToolBar);
    auto* statusBar = MakeAction(tr("Status&leiste"), "actionStatusBar", &CZVBaseView::OnToggleStatusBar);
    auto* tray = MakeAction(tr("Minimierte Anwendung in Systemtray anzeigen"), "actionMinimizeToTray",
                            &CZVBaseView::OnToggleMinimizeToTray);
    auto* splash = MakeAction(tr("Startfenster anzeigen"), "actionSplash", &CZVBaseView::OnToggleSplash);
    // The Lite view puts neither language action into a menu, but both exist there as well, so
    // lookups by name succeed.
    MakeAction(tr("Deutsch"), "actionGerman", &CZVBaseView::OnSelectGerman);
    MakeAction(tr("Englisch"), "actionEnglish", &CZVBaseView::OnSelectEnglish);
    for (auto* action : {toolBar, statusBar, tray, splash, Action("actionGerman"), Action("actionEnglish")}) {
        action->setCheckable(true);
    }

    auto* bar = frame->menuBar();
    auto* control = bar->addMenu(tr("&Steuerung"));
    control->setObjectName(QStringLiteral("menuControl"));
    control->addActions({start, pause, stop});
    control->addSeparator();
    control->addAction(quit);
    auto* settings = bar->addMenu(tr("&Einstellungen"));
    settings->setObjectName(QStringLiteral("menuSettings"));
    AddSettingsCommands(settings);
    auto* view = bar->addMenu(tr("&Ansicht"));
    view->setObjectName(QStringLiteral("menuView"));
    view->addActions({toolBar, statusBar, tray, splash});
    view->addSeparator();
    view->addAction(clear);
    view->addSeparator();
    view->addAction(statistics);
    auto* help = bar->addMenu(tr("&Hilfe"));
    help->setObjectName(QStringLiteral("menuHelp"));
    help->addAction(about);
    // Enabling and ticks are settled whenever a menu opens.
    for (auto* menu : bar->findChildren<QMenu*>()) {
        connect(menu, &QMenu::aboutToShow, this, &CZVBaseView::UpdateCommands);
    }

    auto* toolbar = frame->addToolBar(tr("Symbolleiste"));
    toolbar->setObjectName(QStringLiteral("toolBar"));
    toolbar->setMovable(false);
    toolbar->addActions({start, pause, stop});
    toolbar->addSeparator();
    toolbar->addAction(clear);
    toolbar->addAction(about);
    // Also bound to the frame itself, so that the shortcuts do not hang on the toolbar, which the
    // operator can hide.
    frame->addActions({start, pause, stop});
}

namespace {

zv::trace::LoggerPtr FullViewLogger()
{
    static const zv::trace::LoggerPtr logger = zv::trace::getLogger("Zorvalis.CZorvalisView");
    return logger;
}

zv::trace::LoggerPtr LiteViewLogger()
{
    static const zv::trace::LoggerPtr logger = zv::trace::getLogger("Zorvalis.CZorvalisLiteView");
    return logger;
}

} // namespace

CZorvalisView::CZorvalisView(CZorvalisGuiDoc* document, IViewDialogs& dialogs, QWidget* parent)
    : CZVBaseView(document, dialogs, parent)
{
    ZV_TRACE_DEBUG(FullViewLogger(), "entering CZorvalisView::CZorvalisView()");
}

CZorvalisView::~CZorvalisView() { ZV_TRACE_DEBUG(FullViewLogger(), "entering CZorvalisView::~CZorvalisView()"); }

void CZorvalisView::TraceEntry(const char* handler) const
{
    ZV_TRACE_DEBUG(FullViewLogger(), "entering CZorvalisView::" << handler << "()");
}

void CZorvalisView::ShowAboutBox()
{
    TraceEntry("ShowAboutBox");
    Dialogs().ShowAbout(this, false);
}

void CZorvalisView::AddSettingsCommands(QMenu* settings)
{
    // The number picks the sheet for OpenSettings, and the last name appears only in the trace.
    AddSettingsAction(settings, tr("&Allgemein"), "actionSettingGeneral", 0, "OnMiSettingGeneral");
    AddSettingsAction(settings, tr("&Signatur"), "actionSettingSignature", 1, "OnMiSettingSignature");
    LanguageMenu(settings);
    settings->addSeparator();
    auto* modules = settings->addMenu(tr("Module"));
    modules->setObjectName(QStringLiteral("menuModules"));
    AddSettingsAction(modules, tr("&Verzeichnisüberwachung"), "actionSettingFilestore", 3, "OnMiSettingFilestore");
    AddSettingsAction(modules, tr("&Kofax Textplus Konnektor"), "actionSettingKofax", 4, "OnMiSettingKofax");
    AddSettingsAction(modules, tr("Capture XML Konnektor"), "actionSettingKofaxXml", 10, "OnMiSettingKofaxXml");
    AddSettingsAction(modules, tr("&Webservice Konnektor"), "actionSettingSoap", 6, "OnMiSettingSoap");
    AddSettingsAction(modules, tr("SMTP Konnektor"), "actionSettingSmtp", 6, "OnMiSettingSMTP");
    AddSettingsAction(modules, tr("Zorvalis &Pro Knoten"), "actionSettingZvpro", 7, "OnMiSettingZvpro");
    AddSettingsAction(modules, tr("Netzwerk Konnektor"), "actionSettingNwConn", 8, "OnMiSettingNwConn");
    AddSettingsAction(modules, tr("Kodak Capture Pro Konnektor"), "actionSettingKodak", 9, "OnMiSettingKodak");
    settings->addSeparator();
    AddSettingsAction(settings, tr("&Smartcard-Unterstützung"), "actionSettingSSLReader", 2, "OnMiSettingSSLReader");
}

CZorvalisLiteView::CZorvalisLiteView(CZorvalisGuiDoc* document, IViewDialogs& dialogs, QWidget* parent)
    : CZVBaseView(document, dialogs, parent)
{
    ZV_TRACE_DEBUG(LiteViewLogger(), "entering CZorvalisLiteView::CZorvalisLiteView()");
}

CZorvalisLiteView::~CZorvalisLiteView()
{
    ZV_TRACE_DEBUG(LiteViewLogger(), "entering CZorvalisLiteView::~CZorvalisLiteView()");
}

void CZorvalisLiteView::TraceEntry(const char* handler) const
{
    ZV_TRACE_DEBUG(LiteViewLogger(), "entering CZorvalisLiteView::" << handler << "()");
}

void CZorvalisLiteView::ShowAboutBox()
{
    TraceEntry("ShowAboutBox");
    Dialogs().ShowAbout(this, true);
}

void CZorvalisLiteView::AddSettingsCommands(QMenu* settings)
{
    // The general entry opens sheet 11 here and sheet 0 in the full view, under the same object
    // name.
    AddSettingsAction(settings, tr("&Allgemein"), "actionSettingGeneral", 11, "OnMiSettingGeneral");
    AddSettingsAction(settings, tr("&Smartcard-Unterstützung"), "actionSettingSSLReader", 2, "OnMiSettingSSLReader");
}

void CZVBaseView::UpdateCommandStates(int status)
{
    // Three cases result. Running: Start is off, pause and stop are on, settings and languages are
    // locked. Paused: Start is on to continue, pause is off, stop is on, and the locks remain. Any
    // other status: Start, settings and languages are on, pause and stop are off.
    const bool running = status == kCoreRunning;
    const bool sessionOpen = running || status == kCorePaused;
    const auto set = [this](const char* name, bool enabled) {
        if (auto* action = Action(name)) {
            action->setEnabled(enabled);
        }
    };
    set("actionStart", !running);
    set("actionPause", running);
    set("actionStop", sessionOpen);
    set("actionGerman", !sessionOpen);
    set("actionEnglish", !sessionOpen);
    for (auto* action : settingsActions_) {
        action->setEnabled(!sessionOpen);
    }
    auto* core = Core();
    const auto configuration = core != nullptr ? core->GetConfigShared() : nullptr;
    // The enabled states above need only the status, so they are set even without a configuration;
    // the ticks then stay as they were.
    if (!configuration) {
        return;
    }
    // Clicking a checkable action flips its tick by itself; setting it from the configuration
    // undoes a flip that had no effect. setChecked does not emit triggered, so no handler runs
    // from here.
    const auto tick = [this](const char* name, bool on) {
        if (auto* action = Action(name)) {
            action->setChecked(on);
        }
    };
    tick("actionToolBar", configuration->IsShowToolBar());
    tick("actionStatusBar", configuration->IsShowStatusBar());
    tick("actionMinimizeToTray", configuration->IsMinimizeToTray());
    tick("actionSplash", configuration->IsShowSplash());
    tick("actionGerman", configuration->GetLanguage() == 0);
    tick("actionEnglish", configuration->GetLanguage() == 1);
}

void CZVBaseView::UpdateCommands()
{
    auto* core = Core();
    // Without a core the status counts as created, which leaves starting allowed and turns pausing
    // and stopping off.
    UpdateCommandStates(core != nullptr ? core->GetStatus() : kCoreCreated);
}

void CZVBaseView::OnInitialUpdate()
{
    ZV_VIEW_ENTRY("OnInitialUpdate");
    SetTitle(titleText_);
    InitEvtViewCtrl();
    tools::DoEvents();
    auto* core = Core();
    if (auto* frame = Frame(); frame != nullptr && core != nullptr) {
        if (const auto configuration = core->GetConfigShared()) {
            if (auto* bar = frame->findChild<QToolBar*>(QStringLiteral("toolBar"))) {
                bar->setVisible(configuration->IsShowToolBar());
            }
            frame->statusBar()->setVisible(configuration->IsShowStatusBar());
        }
    }
    UpdateCommands();
    if (document_ != nullptr) {
        // Started last, when the list and the bars are settled. The second UpdateCommands picks up
        // the status that StartApp leaves, since the first one ran before it.
        document_->StartApp();
    }
    UpdateCommands();
}

void CZVBaseView::OnStartSigning()
{
    ZV_VIEW_ENTRY("OnStartSigning");
    auto* core = Core();
    if (core == nullptr) {
        return;
    }
    // A paused session goes on without a new choice of certificate or constraint.
    if (core->GetStatus() == kCorePaused) {
        core->Start();
        UpdateCommands();
        return;
    }
    CertificateChoice choice = dialogs_.SelectCertificate(this, *core);
    // The cancelled choice returns before this method has changed the core, so nothing needs
    // undoing.
    if (!choice.accepted) {
        return;
    }
    // A timestamp-only session gets its modes from the core for its length;
    // the configuration keeps the configured modes, so that no later store
    // writes the session's modes into the file.
    core->SetTimestampInstance(choice.timestampOnly);
    if (!choice.timestampOnly) {
        // choice holds the certificate to the end of this method, so the pointer is good through
        // the call of Start below.
        core->SelectCertificate(choice.certificate.get());
        const auto configuration = core->GetConfigShared();
        const auto* captureXml = configuration ? configuration->GetKofaxXmlEngineDescriptor() : nullptr;
        // The first case wins: with operation mode 7 and stop-after-index the session gets the
        // constraint (1, 0) without a question. Otherwise the operator is asked when the
        // configured constraint has mode 5, but not in the reduced program. In the remaining cases
        // no constraint is set here.
        if (configuration && configuration->GetOperationMode() == 7 && captureXml != nullptr &&
            captureXml->IsStopAfterIndex()) {
            core->SetSessionConstraint(1, 0);
        } else if (!IsReduced() && configuration && configuration->GetSignatureSessionConstraint() != nullptr &&
                   configuration->GetSignatureSessionConstraint()->GetMode() == 5) {
            const auto constraint = dialogs_.SelectSessionConstraint(this);
            core->SetSessionConstraint(constraint.mode, constraint.limit);
        }
    }
    core->Start();
    UpdateCommands();
}

void CZVBaseView::OnPauseSigning()
{
    ZV_VIEW_ENTRY("OnPauseSigning");
    if (auto* core = Core()) {
        if (core->GetStatus() == kCorePaused) {
            core->Resume();
        } else {
            core->Pause();
        }
    }
    UpdateCommands();
}

void CZVBaseView::OnStopSigning()
{
    ZV_VIEW_ENTRY("OnStopSigning");
    if (auto* core = Core()) {
        core->Stop();
    }
    UpdateCommands();
}

void CZVBaseView::OnStopRequest()
{
    ZV_VIEW_ENTRY("OnStopRequest");
    OnStopSigning();
}

namespace {

// Inverts one view flag of the configuration and writes the file at once;
// the new value, or none without configuration.
template <typename Get, typename Set>
std::optional<bool> ToggleConfigFlag(ZorvalisCore* core, Get get, Set set)
{
    const auto configuration = core != nullptr ? core->GetConfigShared() : nullptr;
    if (!configuration) {
        return std::nullopt;
    }
    // get and set are pointers to members, so one template serves all four flags. An off flag
    // becomes on and is stored before the caller touches a widget.
    const bool value = !((*configuration).*get)();
    ((*configuration).*set)(value);
    configuration->Store();
    return value;
}

} // namespace

void CZVBaseView::OnToggleToolBar()
{
    ZV_VIEW_ENTRY("OnToggleToolBar");
    using C = Zorvalis::Configuration::CConfiguration;
    // Tests whether there is a value, not the value itself: hiding the bar yields an optional that
    // holds false, and the body must still run. An empty one means no configuration, and the bar
    // stays as it is.
    if (const auto shown = ToggleConfigFlag(Core(), &C::IsShowToolBar, &C::SetShowToolBar)) {
        if (auto* frame = Frame()) {
            if (auto* bar = frame->findChild<QToolBar*>(QStringLiteral("toolBar"))) {
                bar->setVisible(*shown);
            }
        }
    }
    UpdateCommands();
}

void CZVBaseView::OnToggleStatusBar()
{
    ZV_VIEW_ENTRY("OnToggleStatusBar");
    using C = Zorvalis::Configuration::CConfiguration;
    if (const auto shown = ToggleConfigFlag(Core(), &C::IsShowStatusBar, &C::SetShowStatusBar)) {
        if (auto* frame = Frame()) {
            frame->statusBar()->setVisible(*shown);
        }
    }
    UpdateCommands();
}

void CZVBaseView::OnToggleMinimizeToTray()
{
    ZV_VIEW_ENTRY("OnToggleMinimizeToTray");
    using C = Zorvalis::Configuration::CConfiguration;
    // Changes the configuration only; the frame makes its tray icon in OnCreate, and this neither
    // adds nor removes one.
    ToggleConfigFlag(Core(), &C::IsMinimizeToTray, &C::SetMinimizeToTray);
    UpdateCommands();
}

void CZVBaseView::OnToggleSplash()
{
    ZV_VIEW_ENTRY("OnToggleSplash");
    using C = Zorvalis::Configuration::CConfiguration;
    ToggleConfigFlag(Core(), &C::IsShowSplash, &C::SetShowSplash);
    UpdateCommands();
}

void CZVBaseView::SelectLanguage(int language)
{
    auto* core = Core();
    const auto configuration = core != nullptr ? core->GetConfigShared() : nullptr;
    // Picking the current language again still unticks its entry on the click, so UpdateCommands
    // puts the tick back; nothing is stored and no notice appears.
    if (!configuration || configuration->GetLanguage() == language) {
        UpdateCommands();
        return;
    }
    configuration->SetLanguage(language);
    configuration->Store();
    UpdateCommands();
    // Nothing here retranslates the open windows, hence a notice after storing. The ticks are
    // already right while the box waits.
    QMessageBox box(QMessageBox::Information, QString::fromStdString(configuration->GetAppname()), Msg(10196),
                    QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("restartNotice"));
    box.exec();
}

void CZVBaseView::OnSelectGerman()
{
    ZV_VIEW_ENTRY("OnSelectGerman");
    SelectLanguage(0);
}

void CZVBaseView::OnSelectEnglish()
{
    ZV_VIEW_ENTRY("OnSelectEnglish");
    SelectLanguage(1);
}

void CZVBaseView::ShowStatistics()
{
    ZV_VIEW_ENTRY("ShowStatistics");
    if (auto* core = Core()) {
        dialogs_.ShowStatistics(this, *core);
    }
}

// A fixed target for the signals of menu and tray, while the subclass chooses the box.
void CZVBaseView::ShowAbout() { ShowAboutBox(); }

// --- requests of the core ----------------------------------------------------------------

bool CZVBaseView::DisplayAutostartInfo(const peltoapi::core::CCertificate* certificate)
{
    ZV_VIEW_ENTRY("DisplayAutostartInfo");
    if (certificate == nullptr) {
        return false;
    }
    CAutostartHintDialog dialog(*certificate, this);
    // Escape and a cancelled request decline, as "Nein" does.
    return RunRequestDialog(*requests_, dialog) == QDialog::Accepted && !dialog.IsDeclined();
}

void CZVBaseView::OpenPINDialog(const std::string& readerName)
{
    ZV_VIEW_ENTRY("OpenPINDialog");
    // At most one notice is up at a time. pinNotice_ is a guarded pointer: it turns null when the
    // notice is deleted, here or elsewhere.
    if (pinNotice_) {
        delete pinNotice_.data();
    }
    const QString reader = QString::fromStdString(readerName);
    QString text = Msg(10133);
    // Plain text replacement: the message comes with a %s, but no printf formatting takes place.
    // The same finished text goes into the event log and into the notice.
    text.replace(QStringLiteral("%s"), reader);
    text = text.trimmed();
    if (auto* core = Core()) {
        core->LogEvent(kSeveritySuccess, kModuleSession, "", text.toStdString());
    }
    auto* notice = new CSSLPinEnterDlg(reader, this);
    notice->SetMessage(text);
    // show() does not wait, unlike the request dialogs, so the caller goes on while the notice
    // stands; ClosePINDialog or the next call removes it.
    notice->show();
    pinNotice_ = notice;
    QApplication::beep();
    tools::DoEvents();
}

void CZVBaseView::ClosePINDialog()
{
    ZV_VIEW_ENTRY("ClosePINDialog");
    if (pinNotice_) {
        pinNotice_->hide();
        delete pinNotice_.data();
    }
}

std::string CZVBaseView::RequestPIN(int, const std::string&)
{
    ZV_VIEW_ENTRY("RequestPIN");
    PinEnterDlg dialog(this);
    // The dialog's result is not looked at, so an abandoned entry reaches the caller only through
    // what TakePIN returns.
    RunRequestDialog(*requests_, dialog);
    return dialog.TakePIN();
}

void CZVBaseView::SetTitle(const std::string& text)
{
    ZV_VIEW_ENTRY("SetTitle");
    if (document_ != nullptr) {
        document_->SetAppTitle(text);
    }
    UpdateCommands();
}

bool CZVBaseView::ReviewDocument(const std::string& file, const std::string& batch, const std::string& operatorName,
                                 int count, int position, bool mayOpen, bool openAtOnce, bool internalViewer)
{
    ZV_VIEW_ENTRY("ReviewDocument");
    // All three flags must hold for the built-in viewer, where acceptance alone is the yes. With
    // internalViewer and mayOpen set but openAtOnce off, the question dialog comes instead, and it
    // counts as yes only if it is both accepted and answered with kYes.
    if (internalViewer && mayOpen && openAtOnce) {
        CViewPDFDlg dialog(this, file, batch, count, position);
        return RunRequestDialog(*requests_, dialog) == QDialog::Accepted;
    }
    CReviewDocDlg dialog(this, file, batch, operatorName, count, position, mayOpen, openAtOnce);
    return RunRequestDialog(*requests_, dialog) == QDialog::Accepted && dialog.GetAnswer() == CReviewDocDlg::kYes;
}

// --- event list -----------------------------------------------------------------------------

void CZVBaseView::InitEvtViewCtrl()
{
    ZV_VIEW_ENTRY("InitEvtViewCtrl");
    for (int column = 0; column < EventListModel::kColumns; ++column) {
        // Defaults come first, since ApplyStoredWidths passes over columns without a stored value.
        table_->setColumnWidth(column, DefaultWidth(column));
    }
    ApplyStoredWidths("NORMAL");
}

void CZVBaseView::FitFileColumn(const QString& file)
{
    if (file.isEmpty() || operatorWidths_) {
        return;
    }
    const int needed = columnfit::ContentWidth(*table_, {file}, false);
    if (needed <= table_->columnWidth(kFileColumn)) {
        return;
    }
    // Into the room that the other columns leave; the message column keeps
    // what its usual messages need.
    int room = table_->viewport()->width() - DefaultWidth(EventListModel::kColumns - 1);
    for (int column = 0; column < kFileColumn; ++column) {
        room -= table_->columnWidth(column);
    }
    // With a viewport of 1000, a message column default of 400 and 250 in the columns before, room
    // is 350: a path that needs 500 in a column of 200 gets 350. If room is below the present
    // width, nothing changes, so the column never shrinks here.
    const int wanted = std::min(needed, room);
    if (wanted > table_->columnWidth(kFileColumn)) {
        table_->setColumnWidth(kFileColumn, wanted);
    }
}

int CZVBaseView::PreferredListWidth() const
{
    // Built from default widths, not present ones, so the result does not depend on the operator's
    // dragging. The frame counts on both sides, and space for the vertical scroll bar is included
    // even while none is shown.
    int width = 2 * table_->frameWidth() + table_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, table_);
    for (int column = 0; column < EventListModel::kColumns; ++column) {
        width += DefaultWidth(column);
    }
    return width;
}

int CZVBaseView::DefaultWidth(int column) const
{
    // The one source of default widths for the first layout, the preferred list width and the
    // message column's share in FitFileColumn, so these agree.
    return columnfit::ColumnMinimum(*table_, *table_->horizontalHeader(), column,
                                    EventListModel::InitialWidth(column), EventListModel::UsualTexts(column),
                                    column == 0);
}

void CZVBaseView::LogEvent(int severity, int module, const std::string& file, const std::string& message)
{
    const QString path = QString::fromStdString(file);
    const int beep = model_->AddEvent(severity, module, path, QString::fromStdString(message));
    // An empty path leaves the file column alone. The beep comes after the row is in the model and
    // the column is fitted.
    FitFileColumn(path);
    if (beep != 0) {
        QApplication::beep();
    }
}

void CZVBaseView::ClearEventLog()
{
    ZV_VIEW_ENTRY("ClearEventLog");
    model_->Clear();
    // Logged after the clearing, or it would be wiped along with the rest.
    LogEvent(kSeverityInformation, kModuleApplication, "", CMsg(10161));
}

void CZVBaseView::OnEventDoubleClick()
{
    ZV_VIEW_ENTRY("OnEventDoubleClick");
    const auto rows = table_->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        return;
    }
    // selectedRows makes no promise of order, so the smallest row is sought: with rows 7, 3 and 5
    // selected, the detail shows row 3.
    int first = rows.front().row();
    for (const auto& index : rows) {
        first = std::min(first, index.row());
    }
    dialogs_.ShowEventDetail(this, model_->RowTexts(first));
}

void CZVBaseView::ApplyStoredWidths(const char* prefix)
{
    const auto key = zv::platform::RegistryKey::open(zv::platform::RegistryHive::User, kWidthKey);
    for (int column = 0; column < EventListModel::kColumns; ++column) {
        const auto width = key.getNumber(WidthName(prefix, column));
        // A column with no stored number keeps the width it has, which on a change to maximised is
        // the one from the normal window.
        if (!width) {
            continue;
        }
        // Earlier versions wrote the layout's widths without the operator
        // asking; such a value is no choice of the operator's.
        if (*width == static_cast<std::uint32_t>(EventListModel::InitialWidth(column))) {
            // operatorWidths_ stays untouched here, so file paths may still widen the column.
            table_->setColumnWidth(column, DefaultWidth(column));
            continue;
        }
        // The cap is applied while the number is still unsigned: 4294967295 becomes 65536 instead
        // of turning negative in the cast. The lower bound then lifts a stored 0 to kMinimumWidth.
        table_->setColumnWidth(column,
                               std::max(static_cast<int>(std::min<std::uint32_t>(*width, 1u << 16)), kMinimumWidth));
        // One chosen column is enough to stop FitFileColumn from then on.
        operatorWidths_ = true;
    }
}

bool CZVBaseView::eventFilter(QObject* watched, QEvent* event)
{
    if (table_ != nullptr && watched == table_->horizontalHeader()->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            // The press arms the filter and the release stores. However many sectionResized
            // signals a drag sends, the registry is written once, and a plain click without a
            // resize writes nothing.
            dividerDragged_ = true;
            columnsResized_ = false;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            const bool resized = dividerDragged_ && columnsResized_;
            dividerDragged_ = false;
            columnsResized_ = false;
            if (resized) {
                StoreColumnWidths();
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CZVBaseView::StoreColumnWidths()
{
    ZV_VIEW_ENTRY("StoreColumnWidths");
    // Set before the frame is looked up, so the choice holds for this run even if storing fails.
    operatorWidths_ = true;
    auto* frame = Frame();
    if (frame == nullptr) {
        return;
    }
    const char* prefix = IsMaximized(frame) ? "MAXIMIZED" : "NORMAL";
    auto key = zv::platform::RegistryKey::open(zv::platform::RegistryHive::User, kWidthKey);
    for (int column = 0; column < EventListModel::kColumns; ++column) {
        // Every column is written, not just the dragged one. The lower bound of 0 keeps a negative
        // width from wrapping to a huge unsigned number.
        key.setNumber(WidthName(prefix, column), static_cast<std::uint32_t>(std::max(0, table_->columnWidth(column))));
    }
    std::string error;
    if (!key.commit(&error)) {
        ZV_TRACE_WARN(Logger(), "column widths not stored: " << error);
    }
}

void CZVBaseView::OnWindowStateChanged()
{
    ZV_VIEW_ENTRY("OnSize");
    auto* frame = Frame();
    // Minimising is no state of its own here: normal, minimised, normal leaves lastWindowState_ at
    // 0, so stored widths are not loaded again over the present ones.
    if (frame == nullptr || frame->isMinimized()) {
        return;
    }
    const int state = IsMaximized(frame) ? 1 : 0;
    // The frame's changeEvent and resizeEvent both lead here, so one change can call this several
    // times; only a real switch goes on. From 0 to 1 it loads the MAXIMIZED widths.
    if (state == lastWindowState_) {
        return;
    }
    lastWindowState_ = state;
    // Keeps the table from repainting after each single column.
    table_->setUpdatesEnabled(false);
    ApplyStoredWidths(state == 1 ? "MAXIMIZED" : "NORMAL");
    table_->setUpdatesEnabled(true);
    update();
}

void CZVBaseView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    OnWindowStateChanged();
}
