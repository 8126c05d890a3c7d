/*
 * Turns calls of the core into closures for the main view and hands them to the shared
 * GuiRequests. Calls whose result or completion matters go through Ask with a fallback answer, the
 * rest through Post. The closures hold copies of the arguments and the plain view pointer, not the
 * adapter, since they may run after the caller has moved on. Both adapters forward nothing until
 * Initialize has set their atomic flag.
 */
#include "CZVView.h"

#include "CZVBaseView.h"
#include "GuiRequests.h"

#include <peltoapiext/Certificate.h>

#include <memory>
#include <utility>

CZVView::CZVView(CZVBaseView* view, std::shared_ptr<GuiRequests> requests)
    : view_(view), requests_(std::move(requests))
{
}

CZVView::~CZVView() = default;

void CZVView::Initialize(ZorvalisCore*) { initialised_ = true; }

// Tests the pointer before it is used, so an adapter built with null requests merely counts as not
// ready.
bool CZVView::Ready() const { return initialised_.load() && requests_ && !requests_->Detached(); }

bool CZVView::DisplayAutostartInfo(const peltoapi::core::CCertificate* certificate)
{
    if (!Ready() || certificate == nullptr) {
        return false;
    }
    // The dialog gets its own copy: a cancel lets the caller return, and
    // delete its certificate, while the dialog may still read it.
    auto copy = std::make_shared<const peltoapi::core::CCertificate>(*certificate);
    CZVBaseView* view = view_;
    return requests_->Ask([view, copy] { return view->DisplayAutostartInfo(copy.get()); }, false);
}

void CZVView::OpenPINDialog(const std::string& readerName)
{
    if (!Ready()) {
        return;
    }
    CZVBaseView* view = view_;
    // Ask rather than Post makes the caller wait until the notice is open. The closure returns
    // true only because Ask needs a result, which is dropped here.
    requests_->Ask(
        [view, readerName] {
            view->OpenPINDialog(readerName);
            return true;
        },
        false);
}

std::string CZVView::RequestPIN(int readerId, const std::string& readerName)
{
    if (!Ready()) {
        return {};
    }
    CZVBaseView* view = view_;
    return requests_->Ask([view, readerId, readerName] { return view->RequestPIN(readerId, readerName); },
                          std::string());
}

void CZVView::ClosePINDialog()
{
    if (!initialised_.load() || !requests_) {
        return;
    }
    // Also while requests are refused: a stop must not leave the notice.
    CZVBaseView* view = view_;
    requests_->Post([view] { view->ClosePINDialog(); });
}

void CZVView::SetTitle(const std::string& title)
{
    if (!Ready()) {
        return;
    }
    CZVBaseView* view = view_;
    requests_->Post([view, title] { view->SetTitle(title); });
}

void CZVView::SetAppTitle(const std::string& title) { SetTitle(title); }

bool CZVView::ReviewDocument(const std::string& file, const std::string& batch, const std::string& operatorName,
                             int count, int position, bool mayOpen, bool openAtOnce, bool internalViewer)
{
    if (!Ready()) {
        return false;
    }
    CZVBaseView* view = view_;
    // The [=] capture copies the three strings although the parameters are references. False is
    // the fallback, so a review that ends without an answer counts as refused.
    return requests_->Ask(
        [=] {
            return view->ReviewDocument(file, batch, operatorName, count, position, mayOpen, openAtOnce,
                                        internalViewer);
        },
        false);
}

void CZVView::CancelRequests()
{
    if (requests_) {
        requests_->Cancel();
    }
}

void CZVView::AcceptRequests()
{
    if (requests_) {
        requests_->Accept();
    }
}

CBaseViewLogger::CBaseViewLogger(CZVBaseView* view, std::shared_ptr<GuiRequests> requests)
    : view_(view), requests_(std::move(requests))
{
}

CBaseViewLogger::~CBaseViewLogger() = default;

void CBaseViewLogger::Initialize(ZorvalisCore*) { initialised_ = true; }

void CBaseViewLogger::LogEvent(int severity, int module, const std::string& file, const std::string& message)
{
    if (!initialised_.load() || !requests_) {
        return;
    }
    CZVBaseView* view = view_;
    // Posted, so a logging thread does not wait for the event list. Only the flag and the pointer
    // are tested here; detached requests are left to Post.
    requests_->Post([view, severity, module, file, message] { view->LogEvent(severity, module, file, message); });
}
