#pragma once
// How the core reaches the desktop program: the autostart notice, the PIN
// notice and dialog, the window title and document review. Every operation
// runs on the caller's thread (an engine's worker, the remote console's
// thread or the desktop's own) and may wait for the operator.

#include <string>

namespace peltoapi::core {
class CCertificate;
}

class ZorvalisCore;

class IBaseView {
public:
    IBaseView() = default;
    IBaseView(const IBaseView&) = delete;
    IBaseView& operator=(const IBaseView&) = delete;
    virtual ~IBaseView();

    // Keeps the core (not owned); called before the view is handed to
    // ZorvalisCore::SetView.
    virtual void Initialize(ZorvalisCore* core) = 0;
    // Shows the certificate chosen for the automatic start; false when the
    // operator cancels the start (or the request was cancelled).
    virtual bool DisplayAutostartInfo(const peltoapi::core::CCertificate* certificate) = 0;
    // Opens a notice that asks for the PIN at the reader's PIN pad; returns
    // at once.
    virtual void OpenPINDialog(const std::string& readerName) = 0;
    // Asks for the PIN and returns it; empty when none was entered or the
    // request was cancelled.
    virtual std::string RequestPIN(int readerId, const std::string& readerName) = 0;
    // Closes the notice of OpenPINDialog, if it is open.
    virtual void ClosePINDialog() = 0;
    virtual void SetTitle(const std::string& title) = 0;
    virtual void SetAppTitle(const std::string& title) = 0;
    // Asks the operator to confirm a document before it is signed; true to
    // sign. `position` counts from 0. False when the request was cancelled.
    virtual bool ReviewDocument(const std::string& file, const std::string& batch, const std::string& operatorName,
                                int count, int position, bool mayOpen, bool openAtOnce, bool internalViewer) = 0;
    // Every request waiting in DisplayAutostartInfo, RequestPIN or
    // ReviewDocument returns at once as an operator's cancel (false, empty
    // PIN, false), and so does every request made until AcceptRequests.
    // The core calls it first thing when a session is stopped. Both calls
    // must return at once: they may not wait for any thread.
    virtual void CancelRequests() = 0;
    // Requests are put to the operator again.
    virtual void AcceptRequests() = 0;
};
