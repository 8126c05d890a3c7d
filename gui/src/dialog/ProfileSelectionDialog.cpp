/*
 * Lists sections and their profiles in one table and lets the user accept just a profile. The
 * constructor fills the table and, in step with it, rowProfiles_, which maps a row number to its
 * profile. A selection change runs OnSelectionChanged, which looks the row up there and sets both
 * the result and the state of the accept button.
 */
#include "ProfileSelectionDialog.h"

#include "controls/CListCtrlStyled.h"

#include "zorvalis/config/entities/Profiles.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

ProfileSelectionDialog::ProfileSelectionDialog(
    const std::vector<const Zorvalis::Configuration::ProfileSection*>& sections, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("profileDialog"));
    setWindowTitle(tr("Anwendungsprofil auswählen"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(tr("Verfügbare Anwendungsprofile"), this);
    auto* groupLayout = new QVBoxLayout(group);
    list_ = new CListCtrlStyled(group);
    list_->setObjectName(QStringLiteral("profileList"));
    list_->horizontalHeader()->hide();
    list_->setShowGrid(true);
    list_->InsertColumn(0, QString(), 190);
    list_->InsertColumn(1, QString(), 400);
    groupLayout->addWidget(list_);
    layout->addWidget(group, 1);
    auto* buttons = new QDialogButtonBox(this);
    ok_ = buttons->addButton(tr("Auswählen"), QDialogButtonBox::AcceptRole);
    ok_->setObjectName(QStringLiteral("profileOk"));
    ok_->setDefault(true);
    auto* cancel = buttons->addButton(tr("Abbruch"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("profileCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(640, 360);

    for (const auto* section : sections) {
        const int row = list_->InsertItem(list_->rowCount(), QString::fromStdString(section->GetName()));
        list_->SetRowStyle(row, CListCtrlStyled::kBold, false);
        // One entry per table row, null for a heading. Two sections with two profiles and one give
        // null, A, B, null, C for rows 0 to 4; a row inserted without its entry would shift the
        // lookup for the rows after it.
        rowProfiles_.push_back(nullptr);
        for (const auto& config : *section->GetConfigs()) {
            const int profileRow = list_->InsertItem(list_->rowCount(), QStringLiteral("  ") +
                                                                           QString::fromStdString(config->GetName()));
            list_->SetItemText(profileRow, 1, QString::fromStdString(config->GetDescription()));
            rowProfiles_.push_back(config.get());
        }
    }
    ok_->setEnabled(false);
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ProfileSelectionDialog::OnSelectionChanged);
    // A double click bypasses the button, so it needs its own test; on a heading it does nothing.
    connect(list_, &QTableWidget::cellDoubleClicked, this, [this] {
        if (current_ != nullptr) {
            accept();
        }
    });
}

void ProfileSelectionDialog::OnSelectionChanged()
{
    const int row = list_->FirstSelectedRow();
    // A row outside the table, such as a negative one, counts as no choice, just as a heading does
    // with its null entry.
    current_ = row >= 0 && row < static_cast<int>(rowProfiles_.size()) ? rowProfiles_[static_cast<std::size_t>(row)]
                                                                         : nullptr;
    // Follows the selection and not the button, so it keeps its value after a cancel; the caller
    // has to look at the dialog's result first.
    chosen_ = current_;
    ok_->setEnabled(current_ != nullptr);
    if (current_ != nullptr) {
        ok_->setFocus();
    }
}
