/*
 * Shows the document types of a list as rows and lets the operator add, edit and delete them. The
 * handlers change the list passed in directly; the tree holds just the display texts. Rows and
 * elements are matched by position, with ElementOfRow skipping null elements, so list and tree
 * must change together. The edit dialog is a modal editor for one type: the caller sets its
 * fields, runs exec and reads them back only after Accepted.
 */
#include "dialog/page/CDocTypesDialog.h"

#include "controls/ColumnFit.h"
#include "dialogs/DialogSupport.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <iterator>
#include <memory>

using Zorvalis::Configuration::CDocTypeDscr;
using Zorvalis::Configuration::DocTypeList;
using Zorvalis::Configuration::kDocTypeDisabled;
using Zorvalis::Configuration::kDocTypeOpen;

namespace {

// Rows show the list's elements in order; null elements have no row.
DocTypeList::iterator ElementOfRow(DocTypeList& list, int row)
{
    // The short circuit counts row down only at non-null elements. With the elements A, null, B
    // and row 1, A lowers row to 0, the null is passed over and B is returned. A row past the last
    // element, or -1, gives end().
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (*it && row-- == 0) {
            return it;
        }
    }
    return list.end();
}

} // namespace

CDocTypeEditDialog::CDocTypeEditDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("docTypeEditDialog"));
    setWindowTitle(tr("Dokumententyp"));
    auto* group = new QGroupBox(tr("Dokumententyp"));
    nameEdit_ = new QLineEdit;
    nameEdit_->setObjectName(QStringLiteral("docTypeName"));
    extensionEdit_ = new QLineEdit;
    extensionEdit_->setObjectName(QStringLiteral("docTypeExtension"));
    mode_ = new QComboBox;
    mode_->setObjectName(QStringLiteral("docTypeMode"));
    // Position -> open mode: 0 -> 1, 1 -> 2.
    mode_->addItem(tr("Dokumente ohne Nachfrage öffnen"));
    mode_->addItem(tr("Öffnen des Dokumentes verhindern"));

    auto* extensionRow = new QHBoxLayout;
    extensionRow->addWidget(extensionEdit_);
    extensionRow->addWidget(new QLabel(tr("z.B. pdf oder exe")));
    auto* form = new QFormLayout(group);
    form->addRow(tr("Bezeichnung:"), nameEdit_);
    form->addRow(tr("Dateierweiterung:"), extensionRow);
    form->addRow(tr("Modus:"), mode_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->setObjectName(QStringLiteral("docTypeButtons"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("docTypeOk"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("docTypeCancel"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("Abbrechen"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CDocTypeEditDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDocTypeEditDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);
}

// Fills the controls from the fields on each run, so the setters must be called before exec to
// have an effect.
int CDocTypeEditDialog::exec()
{
    nameEdit_->setText(zvdialogs::FromStd(name_));
    extensionEdit_->setText(zvdialogs::FromStd(extension_));
    // Only mode 1 opens without asking; every other stored mode shows (and
    // on OK stores) "prevent opening".
    mode_->setCurrentIndex(openMode_ == kDocTypeOpen ? 0 : 1);
    return QDialog::exec();
}

// Runs on OK; Cancel goes to reject and leaves the fields as they were set. The fields are written
// before QDialog::accept ends exec, so the caller reads the new values. An empty name or extension
// is taken as it is.
void CDocTypeEditDialog::accept()
{
    name_ = nameEdit_->text().toStdString();
    extension_ = extensionEdit_->text().toStdString();
    openMode_ = mode_->currentIndex() == 0 ? kDocTypeOpen : kDocTypeDisabled;
    QDialog::accept();
}

// Keeps a reference to the list, not a copy, so the list must outlive the dialog.
CDocTypesDialog::CDocTypesDialog(DocTypeList& list, QWidget* parent) : QDialog(parent), list_(list)
{
    setObjectName(QStringLiteral("docTypesDialog"));
    setWindowTitle(tr("Dokumententypen"));
    rows_ = new QTreeWidget;
    rows_->setObjectName(QStringLiteral("docTypeRows"));
    rows_->setRootIsDecorated(false);
    rows_->setAllColumnsShowFocus(true);
    rows_->setSelectionBehavior(QAbstractItemView::SelectRows);
    rows_->setSelectionMode(QAbstractItemView::SingleSelection);
    rows_->setHeaderLabels({zvdialogs::Msg(10123), zvdialogs::Msg(10122)});
    columnfit::FitToRows(*rows_, *rows_->header(), {245, 45}, false);
    for (const auto& type : list_) {
        if (type) {
            AppendRow(*type);
        }
    }

    auto* add = new QPushButton(tr("Hinzufügen"));
    add->setObjectName(QStringLiteral("docTypeAdd"));
    edit_ = new QPushButton(tr("Bearbeiten"));
    edit_->setObjectName(QStringLiteral("docTypeEdit"));
    delete_ = new QPushButton(tr("Löschen"));
    delete_->setObjectName(QStringLiteral("docTypeDelete"));
    auto* close = new QPushButton(tr("Schließen"));
    close->setObjectName(QStringLiteral("docTypeClose"));
    close->setDefault(true);
    connect(add, &QPushButton::clicked, this, &CDocTypesDialog::OnAdd);
    connect(edit_, &QPushButton::clicked, this, &CDocTypesDialog::OnEdit);
    connect(delete_, &QPushButton::clicked, this, &CDocTypesDialog::OnDelete);
    // Every change is in the list already: closing keeps them all.
    connect(close, &QPushButton::clicked, this, &CDocTypesDialog::accept);
    connect(rows_, &QTreeWidget::itemSelectionChanged, this, &CDocTypesDialog::OnSelectionChanged);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(edit_);
    buttons->addWidget(delete_);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(rows_, 1);
    layout->addLayout(buttons);

    // Starts with no row selected. The handler is called directly because clearing an empty
    // selection emits no signal, and both buttons would otherwise start enabled.
    rows_->setCurrentItem(nullptr);
    rows_->clearSelection();
    OnSelectionChanged();
}

// Creating the item with the tree as parent appends it as the last top-level row and gives the
// tree its ownership.
void CDocTypesDialog::AppendRow(const CDocTypeDscr& type)
{
    auto* row = new QTreeWidgetItem(rows_);
    row->setText(0, zvdialogs::FromStd(type.GetName()));
    row->setText(1, zvdialogs::FromStd(type.GetExtension()));
    columnfit::FitToRows(*rows_, *rows_->header(), {245, 45}, false);
}

// Checks the row against the list as well, so callers that get 0 or more can dereference
// ElementOfRow without testing for end().
int CDocTypesDialog::SelectedRow() const
{
    const auto selected = rows_->selectedItems();
    if (selected.isEmpty()) {
        return -1;
    }
    const int row = rows_->indexOfTopLevelItem(selected.front());
    return ElementOfRow(list_, row) != list_.end() ? row : -1;
}

void CDocTypesDialog::OnSelectionChanged()
{
    const bool selected = SelectedRow() >= 0;
    edit_->setEnabled(selected);
    delete_->setEnabled(selected);
}

void CDocTypesDialog::OnAdd()
{
    CDocTypeEditDialog editor(this);
    if (editor.exec() != QDialog::Accepted) {
        return;
    }
    // The type is created only once the editor is accepted. The row is made first, because the
    // move afterwards empties the pointer. add has to put the element last, or rows and elements
    // no longer match.
    auto type = std::make_unique<CDocTypeDscr>();
    type->SetName(editor.GetName());
    type->SetExtension(editor.GetExtension());
    type->SetOpenMode(editor.GetOpenMode());
    AppendRow(*type);
    list_.add(std::move(type));
}

void CDocTypesDialog::OnEdit()
{
    const int row = SelectedRow();
    if (row < 0) {
        return;
    }
    // The reference stays in use while the nested editor runs, so the element must not leave the
    // list before the handler ends. The type itself changes only after OK.
    CDocTypeDscr& type = **ElementOfRow(list_, row);
    CDocTypeEditDialog editor(this);
    editor.SetName(type.GetName());
    editor.SetExtension(type.GetExtension());
    editor.SetOpenMode(type.GetOpenMode());
    if (editor.exec() != QDialog::Accepted) {
        return;
    }
    type.SetName(editor.GetName());
    type.SetExtension(editor.GetExtension());
    type.SetOpenMode(editor.GetOpenMode());
    auto* item = rows_->topLevelItem(row);
    item->setText(0, zvdialogs::FromStd(type.GetName()));
    item->setText(1, zvdialogs::FromStd(type.GetExtension()));
    columnfit::FitToRows(*rows_, *rows_->header(), {245, 45}, false);
}

void CDocTypesDialog::OnDelete()
{
    const int row = SelectedRow();
    if (row < 0) {
        return;
    }
    // Element and row go together to keep the positions matched; takeTopLevelItem hands the item
    // over, hence the delete. Qt may move the selection to a neighbouring row, so it is cleared to
    // keep a second click from deleting that one too.
    list_.erase(ElementOfRow(list_, row));
    delete rows_->takeTopLevelItem(row);
    rows_->clearSelection();
    rows_->setCurrentItem(nullptr);
    OnSelectionChanged();
}
