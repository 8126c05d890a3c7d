#pragma once
// Carries the core's calls to the GUI thread.
//
// The core calls its view and the view's log target on whatever thread
// raises the request: an engine's worker, the remote console's thread or the
// GUI thread. Widgets may be touched on the GUI thread only, so:
//  - on the GUI thread every call runs at once;
//  - a request that answers (Ask) is carried out on the GUI thread while the
//    caller waits for the answer;
//  - a call without answer (Post) is queued, one queued call per call, and
//    the caller goes on.
// A waiting request must never hold up a stop: while requests are cancelled
// (Cancel until Accept) and for good after Detach, every Ask returns its
// fallback (the operator's cancel answer) at once, a waiting caller is woken
// with it, and the dialogs registered by the requests on the GUI thread are
// closed as if the operator had cancelled them.

#include <QObject>
#include <QPointer>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class QDialog;
class GuiRequests;

// Lives on the GUI thread as a child of the context and runs the queued
// calls there, one per wake-up. The wake-ups carry no data: everything that
// crosses threads goes through the queue under the requests' own lock.
class GuiRequestsPump final : public QObject {
    Q_OBJECT
public:
    GuiRequestsPump(QObject* parent, std::weak_ptr<GuiRequests> requests)
        : QObject(parent), requests_(std::move(requests))
    {
    }
public slots:
    void Drain();

private:
    std::weak_ptr<GuiRequests> requests_;
};

class GuiRequests : public std::enable_shared_from_this<GuiRequests> {
public:
    // `context` lives on the GUI thread; queued calls run in its event loop
    // and are dropped with it. The object must be held by a shared_ptr.
    static std::shared_ptr<GuiRequests> Create(QObject* context);
    GuiRequests(const GuiRequests&) = delete;
    GuiRequests& operator=(const GuiRequests&) = delete;
    ~GuiRequests();

    // Runs `ask` on the GUI thread and returns its answer, or `fallback`
    // when requests are refused or become refused while it waits.
    template <typename T, typename F>
    T Ask(F&& ask, T fallback)
    {
        std::unique_lock lock(mutex_);
        if (refused_ || detached_) {
            return fallback;
        }
        const std::uint64_t epoch = epoch_;
        if (OnGuiThread()) {
            lock.unlock();
            T answer = ask();
            lock.lock();
            return epoch == epoch_ && !detached_ ? answer : fallback;
        }
        struct Pending {
            bool done = false;
            T answer{};
        };
        auto pending = std::make_shared<Pending>();
        auto self = shared_from_this();
        Queue([self, pending, epoch, ask = std::forward<F>(ask)]() mutable {
            {
                std::lock_guard inner(self->mutex_);
                if (epoch != self->epoch_ || self->refused_ || self->detached_) {
                    return;
                }
            }
            T answer = ask();
            {
                std::lock_guard inner(self->mutex_);
                pending->answer = std::move(answer);
                pending->done = true;
            }
            self->changed_.notify_all();
        });
        changed_.wait(lock, [&] { return pending->done || epoch != epoch_ || detached_; });
        return pending->done ? std::move(pending->answer) : fallback;
    }

    // Runs `call` on the GUI thread: at once there, queued from elsewhere.
    // Nothing runs after Detach.
    void Post(std::function<void()> call);

    // A request's dialog takes part in cancelling: Enter before it is shown
    // (false: requests are refused, do not show it), Leave when it closed.
    bool Enter(QDialog* dialog);
    void Leave(QDialog* dialog);

    // Any thread; both return at once.
    void Cancel();
    void Accept();
    // For good: nothing reaches the GUI any more.
    void Detach();
    bool Detached() const;

    static bool OnGuiThread();

private:
    friend class GuiRequestsPump;
    GuiRequests() = default;
    // Queues `call` for the GUI thread; the caller holds mutex_.
    void Queue(std::function<void()> call);
    // GUI thread: runs the oldest queued call.
    void RunNext();
    // GUI thread: rejects every registered dialog.
    void CloseDialogs();

    mutable std::mutex mutex_;
    // Guarded by mutex_; cleared by Detach, which the context's owner calls
    // before the context and its pump go.
    GuiRequestsPump* pump_ = nullptr;
    std::deque<std::function<void()>> queue_;
    std::condition_variable changed_;
    // Counts cancels and the detach: a request started in an earlier epoch
    // is not put to the operator any more.
    std::uint64_t epoch_ = 0;
    bool refused_ = false;
    bool detached_ = false;
    std::vector<QPointer<QDialog>> dialogs_;
};

// Runs a request's modal dialog: registered for cancelling, not shown at all
// while requests are refused (then QDialog::Rejected).
int RunRequestDialog(GuiRequests& requests, QDialog& dialog);
