#pragma once
// Keeps the controls of a resizable window in place when it is resized:
// each anchored control remembers its rectangle at the time it was added,
// and every resize of the window moves or stretches it by its mode.
//
//   mode  horizontal                      vertical
//   1     keep the distance to the right  unchanged
//   2     centred                         unchanged
//   3     stretched                       unchanged
//   4     stretched                       stretched
//   5     unchanged                       keep the distance to the bottom
//   6     as 1                            as 5
//   7     as 2                            as 5
//   8     as 3                            as 5
//
// Any other mode leaves its control alone; so does a result with a negative
// position or size. The layout listens to the window's resize events and
// makes the attached size the window's smallest one.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <vector>

class QWidget;

class CAnchorLayout final : public QObject {
    Q_OBJECT
public:
    explicit CAnchorLayout(QObject* parent = nullptr) : QObject(parent) {}

    // The first call attaches the window and takes its current size as the
    // size the stored rectangles belong to; later calls do nothing.
    void AttachLayout(QWidget* window);
    // Anchors a child of the attached window at its current rectangle.
    void AddAnchoredControl(QWidget* control, int mode);
    // Moves every anchored control for a window of the new size.
    void ResizeAnchoredControls(int width, int height);
    // The attached size as the window's smallest size (when it is not empty).
    void ApplyLayoutMinSize();

    // The rectangle a control stored at `stored` gets in a window of `size`
    // that was `initial` when the layout was attached; `current` stands for
    // what a mode leaves unchanged. Empty optional-like: `valid` false when
    // a value would be negative or the mode is unknown.
    struct Placement {
        bool valid = false;
        QRect rect;
    };
    static Placement Place(int mode, const QRect& stored, const QRect& current, const QSize& initial,
                           const QSize& size);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        QPointer<QWidget> control;
        QRect stored;
        int mode = 0;
    };
    QPointer<QWidget> window_;
    QSize initial_;
    std::vector<Entry> entries_;
};
