#pragma once
// The main window: menu bar, toolbar and status bar around the main view.
// It refuses to close while a session runs or is paused.

#include <QMainWindow>

class CZVBaseView;
class ZorvalisCore;

class CMainFrame final : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(QWidget* parent = nullptr);
    void SetView(CZVBaseView* view);
    void SetCore(ZorvalisCore* core) { core_ = core; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    CZVBaseView* view_ = nullptr;
    ZorvalisCore* core_ = nullptr;
};
