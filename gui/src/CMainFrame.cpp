/*
 * Runs the main window from its first showing to its closing, with an optional tray icon beside
 * it. OnCreate finds the toolbar by object name and wires the tray menu to the view, so SetView
 * and the building of the commands must come before it. inTray_ is the shared state: it starts
 * true, turns false at the first showing and then follows HideToTray and ShowFromTray, while
 * UpdateTrayMenu derives two menu entries from it. Minimising arrives in changeEvent, which hides
 * the window if there is a tray icon.
 */
#include "CMainFrame.h"

#include "CZVBaseView.h"
#include "controls/CSplashScreenEx.h"
#include "controls/CTrueColorToolBar.h"
#include "controls/WindowPlacement.h"

#include "zorvalis/core/CMsg.h"
#include "zorvalis/core/ZorvalisCore.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>

namespace {

// The program's icon: ours to draw.
QIcon ApplicationIcon()
{
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(QColor(0x12, 0x32, 0x5a));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
    painter.setPen(QPen(Qt::white, 3.5));
    painter.drawLine(QPointF(8, 9), QPointF(24, 9));
    painter.drawLine(QPointF(24, 9), QPointF(8, 23));
    painter.drawLine(QPointF(8, 23), QPointF(24, 23));
    painter.end();
    return QIcon(picture);
}

} // namespace

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("mainFrame"));
    statusBar()->setObjectName(QStringLiteral("statusBar"));
    setMinimumSize(kMinWidth, kMinHeight);
    setWindowIcon(ApplicationIcon());
    // Windows without an icon of their own take the application's; one that was set earlier is
    // kept.
    if (QApplication::windowIcon().isNull()) {
        QApplication::setWindowIcon(windowIcon());
    }
}

CMainFrame::~CMainFrame()
{
    // A window that was never shown has only its default geometry, which would overwrite the
    // stored placement.
    if (!firstShowing_) {
        placement::Store(*this, kSection);
    }
}

void CMainFrame::SetView(CZVBaseView* view)
{
    view_ = view;
    setCentralWidget(view);
}

void CMainFrame::OnCreate(const Options& options)
{
    if (auto* toolbar = findChild<QToolBar*>(QStringLiteral("toolBar"))) {
        toolbar_images::LoadTrueColorImages(*toolbar);
    }
    // The message pane, then caps, num and scroll lock; Qt tells no lock
    // state, so their panes stay blank.
    for (const char* name : {"paneCaps", "paneNum", "paneScroll"}) {
        auto* pane = new QLabel(statusBar());
        pane->setObjectName(QLatin1String(name));
        pane->setMinimumWidth(36);
        pane->setFrameShape(QFrame::Panel);
        pane->setFrameShadow(QFrame::Sunken);
        statusBar()->addPermanentWidget(pane);
    }
    // The message pane shows the idle text whenever no prompt is up: a menu
    // entry or button without a prompt clears the pane when it is hovered,
    // and a closing menu clears it too.
    idleText_ = tr("Bereit");
    connect(statusBar(), &QStatusBar::messageChanged, this, [this](const QString& message) {
        if (message.isEmpty()) {
            // showMessage emits messageChanged again, but with the idle text, which is not empty,
            // so the handler runs once more and stops.
            statusBar()->showMessage(idleText_);
        }
    });
    statusBar()->showMessage(idleText_);

    trayOption_ = options.minimizeToTray;
    // Holds until showEvent: before the first showing the window counts as hidden, so changeEvent
    // cannot send it to the tray.
    inTray_ = true;
    // Without a tray the program starts without the icon and minimises
    // normally.
    if (trayOption_ && QSystemTrayIcon::isSystemTrayAvailable()) {
        trayMenu_ = new QMenu(this);
        trayMenu_->setObjectName(QStringLiteral("trayMenu"));
        minimize_ = trayMenu_->addAction(tr("Minimieren"), this, &CMainFrame::OnTrayMinimize);
        minimize_->setObjectName(QStringLiteral("trayMinimize"));
        restore_ = trayMenu_->addAction(tr("Wiederherstellen"), this, &CMainFrame::OnTrayRestore);
        restore_->setObjectName(QStringLiteral("trayRestore"));
        trayMenu_->setDefaultAction(minimize_);
        trayMenu_->addSeparator();
        auto* statistics = trayMenu_->addAction(tr("Statistik"));
        statistics->setObjectName(QStringLiteral("trayStatistics"));
        trayMenu_->addSeparator();
        auto* about = trayMenu_->addAction(options.reduced ? tr("Über Zorvalis Lite") : tr("Über Pelto Zorvalis"));
        about->setObjectName(QStringLiteral("trayAbout"));
        auto* exit = trayMenu_->addAction(tr("Beenden"), this, &CMainFrame::OnTrayExit);
        exit->setObjectName(QStringLiteral("trayExit"));
        if (view_ != nullptr) {
            connect(statistics, &QAction::triggered, view_, &CZVBaseView::ShowStatistics);
            connect(about, &QAction::triggered, view_, &CZVBaseView::ShowAbout);
        }
        connect(trayMenu_, &QMenu::aboutToShow, this, &CMainFrame::UpdateTrayMenu);
        tray_ = new QSystemTrayIcon(windowIcon(), this);
        tray_->setObjectName(QStringLiteral("trayIcon"));
        tray_->setToolTip(options.instanceId.left(127));
        // The icon does not own its menu; the frame, as parent, deletes both.
        tray_->setContextMenu(trayMenu_);
        connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::DoubleClick) {
                OnTrayDoubleClick();
            }
        });
        tray_->show();
        UpdateTrayMenu();
    }
    if (options.showSplash) {
        CSplashScreenEx::RunStartSequence();
    }
}

void CMainFrame::UpdateTrayMenu()
{
    if (minimize_ != nullptr && restore_ != nullptr) {
        minimize_->setEnabled(!inTray_);
        restore_->setEnabled(inTray_);
    }
}

// Queued, so that the event handling of the tray menu or icon is over before the window changes;
// the new state then reaches changeEvent.
void CMainFrame::OnTrayMinimize() { QTimer::singleShot(0, this, [this] { showMinimized(); }); }

void CMainFrame::OnTrayRestore()
{
    QTimer::singleShot(0, this, [this] {
        // Asked when the timer fires, not at the click: a window shown in between is left alone.
        if (inTray_) {
            ShowFromTray();
        }
    });
}

// Goes through closeEvent, so it is refused during a session too.
void CMainFrame::OnTrayExit() { close(); }

void CMainFrame::OnTrayDoubleClick()
{
    // The enabled state of the minimise action is the test below, so it is refreshed first. With
    // the window already in the tray the action is off and the double click does nothing.
    UpdateTrayMenu();
    if (minimize_ != nullptr && minimize_->isEnabled()) {
        minimize_->trigger();
    }
}

void CMainFrame::HideToTray()
{
    // Set before the hiding is queued, so a second state change finds the window already counted
    // as in the tray. The queued call checks it again in case ShowFromTray came first.
    inTray_ = true;
    UpdateTrayMenu();
    // Hidden, the window has no taskbar button.
    QTimer::singleShot(0, this, [this] {
        if (inTray_) {
            hide();
        }
    });
}

void CMainFrame::ShowFromTray()
{
    inTray_ = false;
    UpdateTrayMenu();
    // Clears only the minimised bit, so a maximised window comes back maximised. inTray_ is
    // already false here, and with the bit gone changeEvent does not hide the window again.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (core_ != nullptr) {
        const int status = core_->GetStatus();
        if (status == kCoreRunning || status == kCorePaused) {
            // A close event starts out accepted; without this the window would close once the box
            // is answered.
            event->ignore();
            QMessageBox box(QMessageBox::Warning, QString::fromStdString(CMsg(10075)),
                            QString::fromStdString(CMsg(11030)), QMessageBox::Ok, this);
            box.setObjectName(QStringLiteral("sessionActiveBox"));
            box.exec();
            return;
        }
    }
    if (tray_ != nullptr) {
        tray_->hide();
    }
    QMainWindow::closeEvent(event);
}

void CMainFrame::showEvent(QShowEvent* event)
{
    if (firstShowing_) {
        firstShowing_ = false;
        inTray_ = false;
        UpdateTrayMenu();
        // An available area of 1920 x 1040 at the origin has its centre at (959, 519) and an 800 x
        // 500 window at (399, 249), so the window moves to (560, 270). Restore runs afterwards so
        // that a stored placement wins over the centring.
        if (const auto* screen = this->screen()) {
            move(screen->availableGeometry().center() - rect().center());
        }
        placement::Restore(*this, kSection);
    }
    QMainWindow::showEvent(event);
}

void CMainFrame::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        if (tray_ != nullptr && isMinimized() && !inTray_) {
            HideToTray();
        }
        if (view_ != nullptr) {
            view_->OnWindowStateChanged();
        }
    }
}
