#include "CMainFrame.h"

#include "CZVBaseView.h"

#include "zorvalis/core/ZorvalisCore.h"

#include <QCloseEvent>
#include <QStatusBar>

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("mainFrame"));
    statusBar()->setObjectName(QStringLiteral("statusBar"));
}

void CMainFrame::SetView(CZVBaseView* view)
{
    view_ = view;
    setCentralWidget(view);
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (core_ != nullptr) {
        const int status = core_->GetStatus();
        if (status == kCoreRunning || status == kCorePaused) {
            event->ignore();
            return;
        }
    }
    QMainWindow::closeEvent(event);
}

void CMainFrame::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && view_ != nullptr) {
        view_->OnWindowStateChanged();
    }
}
