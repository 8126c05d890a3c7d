#pragma once
// The session toolbar's pictures: 24 x 24 images drawn in a normal, a hot
// (under the mouse) and a disabled form for start, pause, stop, clearing
// the event list and information.

#include <QIcon>

class QToolBar;

namespace toolbar_images {

enum Image { kStart, kPause, kStop, kClear, kInfo, kCount };

constexpr int kButtonSize = 24;

// The three forms of one image as an icon (normal, active, disabled).
QIcon Icon(Image image);
// Gives the toolbar 24-pixel buttons and its actions (by object name) their
// pictures; false when one of them is missing.
bool LoadTrueColorImages(QToolBar& toolbar);

} // namespace toolbar_images
