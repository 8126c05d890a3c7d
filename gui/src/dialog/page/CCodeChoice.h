#pragma once
// A drop-down list whose positions stand for stored codes through an
// explicit table, never through item texts. A stored code that no item maps
// shows as no selection, with the code as placeholder, and stays stored
// until the operator picks an item.

#include <QComboBox>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

class CCodeChoice final : public QComboBox {
    Q_OBJECT
public:
    // `items`: the item text and its code, in list order.
    CCodeChoice(const char* objectName, const std::vector<std::pair<QString, int>>& items);

    // Selects the item of `code`, or none when no item maps it.
    void Show(int code);
    // The code of the selected item; none without a selection.
    std::optional<int> Chosen() const;
    // The operator picked an item since Show, or the selection moved.
    bool Changed() const { return picked_ || currentIndex() != shown_; }

private:
    std::vector<int> codes_;
    int shown_ = -1;
    bool picked_ = false;
};
