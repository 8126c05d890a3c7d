#pragma once
// The main window: menu bar, toolbar and status bar around the main view,
// the tray icon and the start-up splash. It keeps its placement in the user
// registry (section "CMainFrame"), is never smaller than 800 x 500, and
// refuses to close while a session runs or is paused.

#include <QMainWindow>
#include <QPointer>

class CZVBaseView;
class QAction;
class QLabel;
class QMenu;
class QSystemTrayIcon;
class ZorvalisCore;

class CMainFrame final : public QMainWindow {
    Q_OBJECT
public:
    static constexpr const char* kSection = "CMainFrame";
    static constexpr int kMinWidth = 800;
    static constexpr int kMinHeight = 500;

    struct Options {
        bool minimizeToTray = false;
        bool reduced = false;
        bool showSplash = true;
        QString instanceId;
    };

    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;
    void SetView(CZVBaseView* view);
    void SetCore(ZorvalisCore* core) { core_ = core; }
    // The creation's second half, once the view's commands exist: toolbar
    // pictures, status panes, the tray icon when asked for and available,
    // and the splash unless the configuration turns it off.
    void OnCreate(const Options& options);

    // The tray icon; null without the tray option or without a tray.
    QSystemTrayIcon* TrayIcon() const { return tray_; }
    QMenu* TrayMenu() const { return trayMenu_; }
    bool IsInTray() const { return inTray_; }
    // The tray menu's commands.
    void OnTrayMinimize();
    void OnTrayRestore();
    void OnTrayExit();
    // Enables "Minimieren" and "Wiederherstellen" by the tray state.
    void UpdateTrayMenu();
    // The tray icon's double click: hides a shown window into the tray.
    void OnTrayDoubleClick();
    // The message pane's text when no prompt is shown.
    const QString& IdleText() const { return idleText_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void HideToTray();
    void ShowFromTray();

    CZVBaseView* view_ = nullptr;
    ZorvalisCore* core_ = nullptr;
    bool trayOption_ = false;
    bool inTray_ = true;
    bool firstShowing_ = true;
    QSystemTrayIcon* tray_ = nullptr;
    QMenu* trayMenu_ = nullptr;
    QAction* minimize_ = nullptr;
    QAction* restore_ = nullptr;
    QString idleText_;
};
