#pragma once
// The main view of both presentation modes: banner, event list, session
// commands, view toggles, language choice, and the operator requests that
// the core makes through the view adapter. Every operation runs on the GUI
// thread; the adapters carry the core's calls here (GuiRequests).

#include "EventListModel.h"
#include "GuiRequests.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class CZorvalisGuiDoc;
class IViewDialogs;
class QAction;
class QDialog;
class QMainWindow;
class QMenu;
class QMenuBar;
class QMessageBox;
class QTableView;
class QTimer;
class QToolBar;
class ZorvalisCore;
namespace peltoapi::core {
class CCertificate;
}

class CZVBaseView : public QWidget {
    Q_OBJECT
public:
    // The registry key of the column widths and the value name form.
    static constexpr const char* kWidthKey = "Software\\Halvorn\\ZorvalisGUI\\CBaseView";
    static constexpr int kMinimumWidth = 20;

    CZVBaseView(CZorvalisGuiDoc* document, IViewDialogs& dialogs, QWidget* parent = nullptr);
    ~CZVBaseView() override;

    // Builds menus and toolbar actions into the main window.
    void BuildCommands(QMainWindow* frame);
    // The first show: title, event list, bars after the configuration, and
    // the document's start of the core.
    void OnInitialUpdate();
    // Ends every request for good and lets nothing of the core reach the
    // view any more; called before the core goes.
    void Detach();
    const std::shared_ptr<GuiRequests>& Requests() const { return requests_; }

    // --- requests of the core (through CZVView, on the GUI thread) ---------------
    bool DisplayAutostartInfo(const peltoapi::core::CCertificate* certificate);
    void OpenPINDialog(const std::string& readerName);
    void ClosePINDialog();
    std::string RequestPIN(int readerId, const std::string& readerName);
    void SetTitle(const std::string& text);
    bool ReviewDocument(const std::string& file, const std::string& batch, const std::string& operatorName,
                        int count, int position, bool mayOpen, bool openAtOnce, bool internalViewer);

    // --- event list ----------------------------------------------------------------
    void InitEvtViewCtrl();
    void LogEvent(int severity, int module, const std::string& file, const std::string& message);
    void ClearEventLog();
    void OnEventDoubleClick();
    // Writes the widths of every column under the main window's state.
    void StoreColumnWidths();
    // Applies the stored widths when the main window's state changed to
    // normal or maximised.
    void OnWindowStateChanged();
    EventListModel* Model() const { return model_; }
    // The width of the list with every column at its default width.
    int PreferredListWidth() const;
    QTableView* EventView() const { return table_; }

    // --- commands --------------------------------------------------------------------
    // Enables and ticks every command after the status (1 running, 2 paused,
    // 3 stopped, 4 initialised, 5 created) and the configuration.
    void UpdateCommandStates(int status);
    // The same with the core's status.
    void UpdateCommands();
    QAction* Action(const char* objectName) const;

public slots:
    void OnStartSigning();
    void OnPauseSigning();
    void OnStopSigning();
    // The stop request of the outside world (the window message of old).
    void OnStopRequest();
    void OnToggleToolBar();
    void OnToggleStatusBar();
    void OnToggleMinimizeToTray();
    void OnToggleSplash();
    void OnSelectGerman();
    void OnSelectEnglish();
    void ShowStatistics();
    void ShowAbout();

protected:
    virtual bool IsReduced() const = 0;
    // The settings entries of the presentation mode.
    virtual void AddSettingsCommands(QMenu* settings) = 0;
    // A settings entry; `handler` names its command handler in the entry
    // trace of the concrete view.
    QAction* AddSettingsAction(QMenu* menu, const QString& label, const char* objectName, int sheet,
                               const char* handler);
    // The about box of the presentation mode.
    virtual void ShowAboutBox() = 0;
    // The entry trace of a command handler of the concrete view, under its
    // own logger.
    virtual void TraceEntry(const char* handler) const = 0;
    QMenu* LanguageMenu(QMenu* parent);
    ZorvalisCore* Core() const;
    IViewDialogs& Dialogs() const { return dialogs_; }
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* MakeAction(const QString& text, const char* objectName, void (CZVBaseView::*slot)());
    void SelectLanguage(int language);
    QMainWindow* Frame() const;
    bool IsReducedMode() const;
    void ApplyStoredWidths(const char* prefix);
    // A column's width when the operator chose none: the layout's width
    // scaled to the font, at least as wide as the title and the usual
    // content.
    int DefaultWidth(int column) const;
    // Widens the file column to show `file` where the window has room,
    // while the operator has chosen no widths.
    void FitFileColumn(const QString& file);
    static constexpr int kFileColumn = 3;

    CZorvalisGuiDoc* document_;
    IViewDialogs& dialogs_;
    std::shared_ptr<GuiRequests> requests_;
    EventListModel* model_ = nullptr;
    QTableView* table_ = nullptr;
    QPointer<QDialog> pinNotice_;
    std::string titleText_;
    int lastWindowState_ = -1;
    // A mouse button is down on the header, and a column changed its width
    // since.
    bool dividerDragged_ = false;
    bool columnsResized_ = false;
    // The widths in use were the operator's: stored ones, or set just now.
    bool operatorWidths_ = false;
    std::vector<QAction*> settingsActions_;
    std::vector<QAction*> actions_;
};

// The view of the full presentation mode: every settings sheet.
class CZorvalisView final : public CZVBaseView {
    Q_OBJECT
public:
    CZorvalisView(CZorvalisGuiDoc* document, IViewDialogs& dialogs, QWidget* parent = nullptr);
    ~CZorvalisView() override;

protected:
    bool IsReduced() const override { return false; }
    void AddSettingsCommands(QMenu* settings) override;
    void ShowAboutBox() override;
    void TraceEntry(const char* handler) const override;
};

// The view of the reduced presentation mode: general and smart-card settings.
class CZorvalisLiteView final : public CZVBaseView {
    Q_OBJECT
public:
    CZorvalisLiteView(CZorvalisGuiDoc* document, IViewDialogs& dialogs, QWidget* parent = nullptr);
    ~CZorvalisLiteView() override;

protected:
    bool IsReduced() const override { return true; }
    void AddSettingsCommands(QMenu* settings) override;
    void ShowAboutBox() override;
    void TraceEntry(const char* handler) const override;
};
