/*
 * Shows the configured signature positions in a two-column table and lets the operator add, edit,
 * remove and choose the default. Row n of the table stands for entry n of Config().GetPositions(),
 * and the handlers keep this pairing by changing the list first and the table after it. Changes go
 * directly into that list, with no buffer in the page. SelectedIndex is the gate for editing,
 * removing and setting the default, and ShowRow is the one place that writes cell texts.
 */
#include "dialog/page/CPDFSignaturePositionPage.h"

#include "controls/ColumnFit.h"
#include "dialog/CSigPosEdtDialog.h"
#include "dialogs/DialogSupport.h"

#include "zorvalis/config/CConfiguration.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <zvtrace/trace.h>

using Zorvalis::Configuration::CSignaturePosition;

namespace {

// Fetched on the first call and reused from then on.
zv::trace::LoggerPtr Logger()
{
    static const zv::trace::LoggerPtr logger = zv::trace::getLogger("Zorvalis.Dialogs.CPDFSignaturePositionPage");
    return logger;
}

// The button gets no parent here; the page's layout adopts it later.
QPushButton* Button(const QString& text, const char* name)
{
    auto* button = new QPushButton(text);
    button->setObjectName(QLatin1String(name));
    return button;
}

} // namespace

// The suffix exists only in the display. ShowRow builds the text anew from the stored name, so the
// suffix never becomes part of that name.
QString CPDFSignaturePositionPage::RowName(const std::string& name, bool isDefault)
{
    // One form in every case, whether the row was filled, edited or made
    // the default.
    return isDefault ? zvdialogs::FromStd(name) + QStringLiteral(" (Standard)") : zvdialogs::FromStd(name);
}

CPDFSignaturePositionPage::CPDFSignaturePositionPage(CSettingsSheet& sheet) : CSettingsPage(sheet)
{
    setObjectName(QStringLiteral("pdfPositionPage"));
    list_ = new QTableWidget(0, 2);
    list_->setObjectName(QStringLiteral("positionList"));
    list_->setShowGrid(true);
    list_->setWordWrap(false);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Typing into a cell would change the table but not the entry behind it, so editing goes
    // through the dialog.
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->verticalHeader()->hide();
    list_->setHorizontalHeaderLabels({zvdialogs::Msg(10311), zvdialogs::Msg(10310)});
    list_->horizontalHeader()->setStretchLastSection(true);
    columnfit::FitToRows(*list_, *list_->horizontalHeader(), {145, 145}, false);

    add_ = Button(tr("Hinzufügen"), "positionAdd");
    edit_ = Button(tr("Bearbeiten"), "positionEdit");
    remove_ = Button(tr("Entfernen"), "positionRemove");
    default_ = Button(tr("Als Standard"), "positionDefault");
    auto* buttons = new QVBoxLayout;
    for (auto* button : {add_, edit_, remove_, default_}) {
        buttons->addWidget(button);
    }
    buttons->addStretch();

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);

    connect(list_, &QTableWidget::itemSelectionChanged, this, &CPDFSignaturePositionPage::OnSelectionChanged);
    // The clicked row and column are ignored, since OnEdit works from the selection; a row without
    // an entry opens nothing.
    connect(list_, &QTableWidget::cellDoubleClicked, this, [this] {
        if (SelectedIndex() >= 0) {
            OnEdit();
        }
    });
    connect(add_, &QPushButton::clicked, this, &CPDFSignaturePositionPage::OnAdd);
    connect(edit_, &QPushButton::clicked, this, &CPDFSignaturePositionPage::OnEdit);
    connect(remove_, &QPushButton::clicked, this, &CPDFSignaturePositionPage::OnRemove);
    connect(default_, &QPushButton::clicked, this, &CPDFSignaturePositionPage::OnSetDefault);
}

void CPDFSignaturePositionPage::Load()
{
    ZV_TRACE_DEBUG(Logger(), "entering CPDFSignaturePositionPage::OnInitDialog()");
    const auto& positions = *Config().GetPositions();
    list_->clearSelection();
    // The rows have to exist before ShowRow fills them, because QTableWidget ignores items set
    // outside its row count.
    list_->setRowCount(static_cast<int>(positions.size()));
    for (int row = 0; row < list_->rowCount(); ++row) {
        ShowRow(row);
    }
    list_->clearSelection();
    // Called directly because clearing an already empty selection emits no signal, and the buttons
    // would keep their initial enabled state.
    OnSelectionChanged();
}

// Requires a row that exists in both the table and the list. An empty entry gives two blank cells
// instead of being skipped, so the later rows keep their numbers.
void CPDFSignaturePositionPage::ShowRow(int row)
{
    const auto& positions = *Config().GetPositions();
    const CSignaturePosition* position = positions[static_cast<std::size_t>(row)].get();
    const QString name = position != nullptr ? RowName(position->getName(), position->getDefault()) : QString();
    const QString definition = position != nullptr ? zvdialogs::FromStd(position->getDefinition()) : QString();
    for (const auto& [column, text] : {std::pair{0, name}, std::pair{1, definition}}) {
        // An existing cell is reused when a row is refreshed; a new item becomes the property of
        // the table.
        if (auto* item = list_->item(row, column)) {
            item->setText(text);
        } else {
            list_->setItem(row, column, new QTableWidgetItem(text));
        }
    }
    columnfit::FitToRows(*list_, *list_->horizontalHeader(), {145, 145}, false);
}

// Gives the lowest selected row, or -1 if there is no selection, the row lies beyond the list or
// its entry is empty. With two entries, row 2 gives -1. A result of 0 or more can therefore be
// used as an index and dereferenced at once.
int CPDFSignaturePositionPage::SelectedIndex() const
{
    const auto rows = list_->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        return -1;
    }
    int first = rows.front().row();
    for (const auto& index : rows) {
        first = std::min(first, index.row());
    }
    const auto& positions = *Config().GetPositions();
    return first >= 0 && static_cast<std::size_t>(first) < positions.size() &&
                   positions[static_cast<std::size_t>(first)] != nullptr
               ? first
               : -1;
}

// Adding needs no selection, so add_ is left out here.
void CPDFSignaturePositionPage::OnSelectionChanged()
{
    const bool selected = SelectedIndex() >= 0;
    edit_->setEnabled(selected);
    remove_->setEnabled(selected);
    default_->setEnabled(selected);
}

void CPDFSignaturePositionPage::OnAdd()
{
    ZV_TRACE_DEBUG(Logger(), "entering CPDFSignaturePositionPage::OnBnClickedAdd()");
    CSigPosEdtDialog dialog(Sheet().property("caption").toString(), this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    // The entry is created only after the dialog was accepted, so a cancelled dialog leaves the
    // list untouched.
    auto position = std::make_unique<CSignaturePosition>();
    dialog.ApplyTo(*position);
    auto& positions = *Config().GetPositions();
    positions.add(std::move(position));
    // The row count is taken from the list, not counted up: with three entries before, it becomes
    // 4 and ShowRow fills row 3.
    list_->setRowCount(static_cast<int>(positions.size()));
    ShowRow(list_->rowCount() - 1);
}

void CPDFSignaturePositionPage::OnEdit()
{
    ZV_TRACE_DEBUG(Logger(), "entering CPDFSignaturePositionPage::OnBnClickedEdit()");
    const int index = SelectedIndex();
    if (index < 0) {
        return;
    }
    CSigPosEdtDialog dialog(Sheet().property("caption").toString(), this);
    // The dereference relies on SelectedIndex having just ruled out an empty entry.
    dialog.Load(*(*Config().GetPositions())[static_cast<std::size_t>(index)]);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    // The list is read anew after the modal run.
    auto& positions = *Config().GetPositions();
    // The index dates from before the dialog, so it is tested again: if the list has shrunk or the
    // entry is empty by now, the edit is dropped.
    if (static_cast<std::size_t>(index) < positions.size() && positions[static_cast<std::size_t>(index)]) {
        dialog.ApplyTo(*positions[static_cast<std::size_t>(index)]);
        ShowRow(index);
    }
}

void CPDFSignaturePositionPage::OnRemove()
{
    ZV_TRACE_DEBUG(Logger(), "entering CPDFSignaturePositionPage::OnBnClickedRemove()");
    const int index = SelectedIndex();
    if (index < 0) {
        return;
    }
    auto& positions = *Config().GetPositions();
    // The entry goes before its row, so a selection signal raised while the row is removed is
    // judged against the shortened list. Removing index 1 moves entry 2 to 1, and the table rows
    // shift the same way.
    positions.erase(positions.begin() + index);
    list_->removeRow(index);
    // Without this, a neighbouring row could end up selected, and a second click would remove it
    // too.
    list_->clearSelection();
    OnSelectionChanged();
}

void CPDFSignaturePositionPage::OnSetDefault()
{
    ZV_TRACE_DEBUG(Logger(), "entering CPDFSignaturePositionPage::OnBnClickedDefault()");
    const int index = SelectedIndex();
    if (index < 0) {
        return;
    }
    auto& positions = *Config().GetPositions();
    for (std::size_t row = 0; row < positions.size(); ++row) {
        if (positions[row]) {
            // One pass sets the chosen flag and clears the others, so at most one default remains:
            // with three entries and index 1 the flags become false, true, false. Each row is
            // redrawn because the suffix may have to leave the old default.
            positions[row]->setDefault(static_cast<int>(row) == index);
            ShowRow(static_cast<int>(row));
        }
    }
}
