#pragma once
// Tab "Darstellung" of the signature and the reduced sheet: the positions
// of visible signatures, one of which is the default. Every change acts on
// the copy's position list at once; OK has nothing more to write.

#include "dialog/SettingsSheet.h"

#include <string>

class QPushButton;
class QTableWidget;

class CPDFSignaturePositionPage final : public CSettingsPage {
    Q_OBJECT
public:
    explicit CPDFSignaturePositionPage(CSettingsSheet& sheet);

    void Load() override;
    void Save() override {}

    // The first column of a position's row.
    static QString RowName(const std::string& name, bool isDefault);

private:
    void ShowRow(int row);
    void OnSelectionChanged();
    void OnAdd();
    void OnEdit();
    void OnRemove();
    void OnSetDefault();
    // The list index of the selected row's position; -1 when none.
    int SelectedIndex() const;

    QTableWidget* list_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* edit_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* default_ = nullptr;
};
