#pragma once
// The start-up profile choice: sections as bold rows that choose nothing,
// their profiles below them; "Auswählen" only while a profile row is chosen.

#include <QDialog>

#include <vector>

class CListCtrlStyled;
class QPushButton;
namespace Zorvalis::Configuration {
class ProfileSection;
class ProfileConfig;
} // namespace Zorvalis::Configuration

class ProfileSelectionDialog final : public QDialog {
    Q_OBJECT
public:
    // The sections belong to the profiles parser, which outlives the dialog.
    explicit ProfileSelectionDialog(const std::vector<const Zorvalis::Configuration::ProfileSection*>& sections,
                                    QWidget* parent = nullptr);

    // The chosen profile, or null; owned by the parser.
    const Zorvalis::Configuration::ProfileConfig* GetSelectedProfile() const { return chosen_; }
    CListCtrlStyled* List() const { return list_; }
    QPushButton* OkButton() const { return ok_; }

private:
    void OnSelectionChanged();

    std::vector<const Zorvalis::Configuration::ProfileConfig*> rowProfiles_;
    CListCtrlStyled* list_ = nullptr;
    QPushButton* ok_ = nullptr;
    const Zorvalis::Configuration::ProfileConfig* current_ = nullptr;
    const Zorvalis::Configuration::ProfileConfig* chosen_ = nullptr;
};
