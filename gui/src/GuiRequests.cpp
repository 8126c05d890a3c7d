/*
 * Moves calls from other threads to the GUI thread through a locked queue and a pump object living
 * there. Queue stores a call and posts one wake-up; Drain answers it by running one call through
 * RunNext. Cancel and Detach raise the epoch and wake the callers waiting in Ask, then have the
 * registered dialogs rejected.
 */
#include "GuiRequests.h"

#include <QCoreApplication>
#include <QDialog>
#include <QMetaObject>
#include <QThread>

#include <algorithm>

std::shared_ptr<GuiRequests> GuiRequests::Create(QObject* context)
{
    // The pump holds a weak reference, so the context that owns it does not keep the requests
    // alive.
    std::shared_ptr<GuiRequests> requests(new GuiRequests());
    requests->pump_ = new GuiRequestsPump(context, requests);
    return requests;
}

void GuiRequestsPump::Drain()
{
    if (auto requests = requests_.lock()) {
        requests->RunNext();
    }
}

GuiRequests::~GuiRequests() = default;

bool GuiRequests::OnGuiThread()
{
    const auto* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

void GuiRequests::Queue(std::function<void()> call)
{
    // Detach has cleared the pump: the call is dropped.
    if (pump_ == nullptr) {
        return;
    }
    queue_.push_back(std::move(call));
    QMetaObject::invokeMethod(pump_, "Drain", Qt::QueuedConnection);
}

void GuiRequests::RunNext()
{
    std::function<void()> call;
    {
        std::lock_guard lock(mutex_);
        // A wake-up can outlive its call, because Detach empties the queue without recalling
        // wake-ups already posted.
        if (queue_.empty()) {
            return;
        }
        call = std::move(queue_.front());
        queue_.pop_front();
    }
    // Runs without the lock, since the calls take mutex_ themselves.
    call();
}

void GuiRequests::Post(std::function<void()> call)
{
    std::unique_lock lock(mutex_);
    if (detached_) {
        return;
    }
    if (OnGuiThread()) {
        lock.unlock();
        call();
        return;
    }
    // The reference keeps this object alive until the call has run or is dropped; detachment is
    // checked again then, as it may happen in between.
    auto self = shared_from_this();
    Queue([self, call = std::move(call)] {
        if (!self->Detached()) {
            call();
        }
    });
}

bool GuiRequests::Enter(QDialog* dialog)
{
    std::lock_guard lock(mutex_);
    if (refused_ || detached_) {
        return false;
    }
    dialogs_.emplace_back(dialog);
    return true;
}

void GuiRequests::Leave(QDialog* dialog)
{
    std::lock_guard lock(mutex_);
    std::erase_if(dialogs_, [dialog](const QPointer<QDialog>& d) { return d.isNull() || d.data() == dialog; });
}

void GuiRequests::Cancel()
{
    {
        std::lock_guard lock(mutex_);
        refused_ = true;
        // Example: a request queued in epoch 3 finds 4 when it runs and is skipped, even if Accept
        // has cleared refused_ meanwhile.
        ++epoch_;
    }
    changed_.notify_all();
    if (OnGuiThread()) {
        CloseDialogs();
        return;
    }
    std::lock_guard lock(mutex_);
    auto self = shared_from_this();
    Queue([self] { self->CloseDialogs(); });
}

void GuiRequests::Accept()
{
    std::lock_guard lock(mutex_);
    refused_ = false;
}

void GuiRequests::Detach()
{
    {
        std::lock_guard lock(mutex_);
        detached_ = true;
        ++epoch_;
    }
    changed_.notify_all();
    // From another thread the closing is only queued; pump_ and queue_ are cleared by a call on
    // the GUI thread.
    if (!OnGuiThread()) {
        std::lock_guard lock(mutex_);
        auto self = shared_from_this();
        Queue([self] { self->CloseDialogs(); });
        return;
    }
    CloseDialogs();
    // The queued calls are dropped outside the lock: they may hold the last
    // reference to this object.
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        pump_ = nullptr;
        dropped.swap(queue_);
    }
}

bool GuiRequests::Detached() const
{
    std::lock_guard lock(mutex_);
    return detached_;
}

void GuiRequests::CloseDialogs()
{
    // Works on a copy outside the lock, because reject() can lead to Leave, which locks and
    // changes dialogs_.
    std::vector<QPointer<QDialog>> open;
    {
        std::lock_guard lock(mutex_);
        open = dialogs_;
    }
    for (const auto& dialog : open) {
        if (!dialog.isNull()) {
            dialog->reject();
        }
    }
}

int RunRequestDialog(GuiRequests& requests, QDialog& dialog)
{
    if (!requests.Enter(&dialog)) {
        return QDialog::Rejected;
    }
    // A Cancel from another thread just before this line still takes effect: its queued closing
    // runs in the dialog's own event loop.
    const int result = dialog.exec();
    requests.Leave(&dialog);
    return result;
}
