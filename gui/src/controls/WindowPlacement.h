#pragma once
// A window's placement in the user registry: the normal (restored)
// rectangle as "LEFT", "TOP", "RIGHT", "BOTTOM" and the show state as
// "SHOWCMD" (1 normal, 2 minimised, 3 maximised) in one section below
// the program's key.

#include <QRect>
#include <QString>

class QWidget;

namespace placement {

constexpr int kShowNormal = 1;
constexpr int kShowMinimized = 2;
constexpr int kShowMaximized = 3;

// "Software\Halvorn\ZorvalisGUI\<section>".
std::string KeyPath(const char* section);
// Writes the window's normal rectangle and show state.
void Store(const QWidget& window, const char* section);
// Applies the stored rectangle (missing values keep the window's own) and,
// when the stored show state is 3, the maximised state. True when a
// maximised state was stored.
bool Restore(QWidget& window, const char* section);

} // namespace placement
