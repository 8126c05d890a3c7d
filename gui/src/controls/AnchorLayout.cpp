/*
 * Repositions child controls when their window is resized. AttachLayout fixes the reference size
 * and starts listening; controls added afterwards store their rectangle, and the event filter
 * sends the new size through Place for each entry. Moved or stretched values are derived from the
 * stored rectangle, not from the last one, so rounding does not add up over many resizes. Window
 * and controls are held in pointers that turn null when the widgets are destroyed.
 */
#include "AnchorLayout.h"

#include <QEvent>
#include <QResizeEvent>
#include <QWidget>

void CAnchorLayout::AttachLayout(QWidget* window)
{
    if (window_ != nullptr || window == nullptr) {
        return;
    }
    window_ = window;
    initial_ = window->size();
    window->installEventFilter(this);
}

void CAnchorLayout::AddAnchoredControl(QWidget* control, int mode)
{
    if (window_ == nullptr || control == nullptr) {
        return;
    }
    // Add controls while the window still has its attached size, because Place relates this
    // rectangle to initial_.
    entries_.push_back(Entry{control, control->geometry(), mode});
}

CAnchorLayout::Placement CAnchorLayout::Place(int mode, const QRect& stored, const QRect& current,
                                              const QSize& initial, const QSize& size)
{
    // The stored rectangle as left, top, right, bottom with exclusive ends,
    // as the arithmetic counts widths.
    const int storedWidth = stored.width();
    const int storedHeight = stored.height();
    int left = current.x();
    int top = current.y();
    int width = current.width();
    int height = current.height();
    switch (mode) {
    case 1: case 6:
        // With x 300 stored in a window 400 wide, a width of 500 gives 300 - 400 + 500 = 400.
        left = stored.x() - initial.width() + size.width();
        break;
    case 2: case 7:
        left = size.width() / 2 - storedWidth / 2;
        break;
    case 3: case 4: case 8:
        width = storedWidth + size.width() - initial.width();
        break;
    // Listed so that it does not fall into default, which refuses unknown modes; its top changes
    // in the second switch.
    case 5:
        break;
    default:
        return {};
    }
    switch (mode) {
    case 4:
        height = storedHeight + size.height() - initial.height();
        break;
    case 5: case 6: case 7: case 8:
        top = stored.y() - initial.height() + size.height();
        break;
    default:
        break;
    }
    // In mode 3 a width of 80 stored at 400 becomes -20 at 300; the control then keeps its last
    // geometry.
    if (left < 0 || top < 0 || width < 0 || height < 0) {
        return {};
    }
    return {true, QRect(left, top, width, height)};
}

void CAnchorLayout::ResizeAnchoredControls(int width, int height)
{
    if (window_ == nullptr) {
        return;
    }
    for (const auto& entry : entries_) {
        if (entry.control == nullptr) {
            continue;
        }
        const auto placement = Place(entry.mode, entry.stored, entry.control->geometry(), initial_, QSize(width, height));
        if (placement.valid) {
            entry.control->setGeometry(placement.rect);
            entry.control->update();
        }
    }
}

void CAnchorLayout::ApplyLayoutMinSize()
{
    if (window_ != nullptr && initial_.width() >= 1 && initial_.height() >= 1) {
        window_->setMinimumSize(initial_);
    }
}

bool CAnchorLayout::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_ && event->type() == QEvent::Resize) {
        const auto* resize = static_cast<QResizeEvent*>(event);
        ResizeAnchoredControls(resize->size().width(), resize->size().height());
    }
    // The base returns false, so the window still handles the event itself.
    return QObject::eventFilter(watched, event);
}
