#pragma once
// The two adapters by which the core reaches the desktop: the view
// interface and the view's log target. Both take calls from any thread and
// carry them to the main view on the GUI thread (GuiRequests): requests that
// answer wait for the answer, events and titles are queued one call each.
// Until Initialize, and once the view's requests are detached, they forward
// nothing and answer at once: the autostart is declined, the PIN empty, and
// a review refused, so that nothing is signed unreviewed.

#include "zorvalis/core/IBaseView.h"
#include "zorvalis/core/ILogTarget.h"

#include <atomic>
#include <memory>

class CZVBaseView;
class GuiRequests;

class CZVView final : public IBaseView {
public:
    // `view` is not owned; it is touched on the GUI thread only.
    CZVView(CZVBaseView* view, std::shared_ptr<GuiRequests> requests);
    ~CZVView() override;

    void Initialize(ZorvalisCore* core) override;
    bool DisplayAutostartInfo(const peltoapi::core::CCertificate* certificate) override;
    void OpenPINDialog(const std::string& readerName) override;
    std::string RequestPIN(int readerId, const std::string& readerName) override;
    void ClosePINDialog() override;
    void SetTitle(const std::string& title) override;
    void SetAppTitle(const std::string& title) override;
    bool ReviewDocument(const std::string& file, const std::string& batch, const std::string& operatorName, int count,
                        int position, bool mayOpen, bool openAtOnce, bool internalViewer) override;
    void CancelRequests() override;
    void AcceptRequests() override;

private:
    bool Ready() const;

    CZVBaseView* view_;
    std::shared_ptr<GuiRequests> requests_;
    std::atomic<bool> initialised_{false};
};

class CBaseViewLogger final : public ILogTarget {
public:
    CBaseViewLogger(CZVBaseView* view, std::shared_ptr<GuiRequests> requests);
    ~CBaseViewLogger() override;
    void Initialize(ZorvalisCore* core) override;
    void LogEvent(int severity, int module, const std::string& file, const std::string& message) override;

private:
    CZVBaseView* view_;
    std::shared_ptr<GuiRequests> requests_;
    std::atomic<bool> initialised_{false};
};
