/*
 * Saves a window's rectangle and show state in the user's registry hive and applies them again.
 * Store and Restore share KeyPath, the value names and the number format, so a change to one needs
 * the same change in the other.
 */
#include "WindowPlacement.h"

#include <zvplatform/registry.h>

#include <QWidget>

#include <zvtrace/trace.h>

#include <string>

namespace placement {

std::string KeyPath(const char* section) { return std::string("Software\\Halvorn\\ZorvalisGUI\\") + section; }

void Store(const QWidget& window, const char* section)
{
    // The geometry of a maximised window is its enlarged one, so the normal rectangle is
    // preferred, with the current one as fallback.
    const QRect normal = window.normalGeometry().isValid() ? window.normalGeometry() : window.geometry();
    auto key = zv::platform::RegistryKey::open(zv::platform::RegistryHive::User, KeyPath(section));
    // Negative coordinates are kept as their two's complement, as the
    // registry keeps a DWORD.
    key.setNumber("LEFT", static_cast<std::uint32_t>(normal.left()));
    key.setNumber("TOP", static_cast<std::uint32_t>(normal.top()));
    // Right and bottom are stored as left + width and top + height, one more than QRect::right()
    // and bottom(). Left 100 and width 800 store 900, and Restore gets 800 back by subtraction.
    key.setNumber("RIGHT", static_cast<std::uint32_t>(normal.left() + normal.width()));
    key.setNumber("BOTTOM", static_cast<std::uint32_t>(normal.top() + normal.height()));
    // Maximised is tested first, so a window with both states counts as maximised.
    const int show = window.isMaximized() ? kShowMaximized : window.isMinimized() ? kShowMinimized : kShowNormal;
    key.setNumber("SHOWCMD", static_cast<std::uint32_t>(show));
    std::string error;
    // A failure is only traced; the caller does not learn of it.
    if (!key.commit(&error)) {
        ZV_TRACE_WARN(zv::trace::getLogger("Zorvalis.WindowPlacement"),
                     "placement of " << section << " not stored: " << error);
    }
}

bool Restore(QWidget& window, const char* section)
{
    const auto key = zv::platform::RegistryKey::open(zv::platform::RegistryHive::User, KeyPath(section));
    const QRect current = window.geometry();
    // Turns the stored DWORD back into a signed number: 0xFFFFFFF6 is read as -10.
    const auto value = [&key](const char* name, int fallback) {
        const auto number = key.getNumber(name);
        return number ? static_cast<int>(static_cast<std::int32_t>(*number)) : fallback;
    };
    const int left = value("LEFT", current.left());
    const int top = value("TOP", current.top());
    const int right = value("RIGHT", current.left() + current.width());
    const int bottom = value("BOTTOM", current.top() + current.height());
    // An empty or inverted rectangle is ignored. It can also arise when a stored edge meets a
    // fallback for a missing one.
    if (right > left && bottom > top) {
        window.setGeometry(left, top, right - left, bottom - top);
    }
    const bool maximized = value("SHOWCMD", 0) == kShowMaximized;
    if (maximized) {
        // Set after the geometry, so that the window has the stored rectangle to return to when it
        // is restored.
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
    }
    return maximized;
}

} // namespace placement
