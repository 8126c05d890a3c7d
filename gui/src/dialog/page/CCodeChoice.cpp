/*
 * Keeps a table of codes parallel to the combo box items: Show turns a code into a position, and
 * Chosen turns the current position back into its code.
 */
#include "dialog/page/CCodeChoice.h"

CCodeChoice::CCodeChoice(const char* objectName, const std::vector<std::pair<QString, int>>& items)
{
    setObjectName(QLatin1String(objectName));
    for (const auto& [text, code] : items) {
        addItem(text);
        codes_.push_back(code);
    }
    // activated fires only when the user picks an item, not on setCurrentIndex, so Show does not
    // count as a pick.
    connect(this, &QComboBox::activated, this, [this] { picked_ = true; });
}

void CCodeChoice::Show(int code)
{
    shown_ = -1;
    for (std::size_t index = 0; index < codes_.size(); ++index) {
        if (codes_[index] == code) {
            shown_ = static_cast<int>(index);
            break;
        }
    }
    setPlaceholderText(shown_ < 0 ? tr("(gespeicherter Wert %1)").arg(code) : QString());
    setCurrentIndex(shown_);
    picked_ = false;
}

std::optional<int> CCodeChoice::Chosen() const
{
    const int index = currentIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= codes_.size()) {
        return std::nullopt;
    }
    return codes_[static_cast<std::size_t>(index)];
}
