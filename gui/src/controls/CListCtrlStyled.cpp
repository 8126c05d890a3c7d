/*
 * Extends a table into a read-only, single-selection report list. The first cell of a row carries
 * the row's number, a mark that it has one, and the style bits under separate item roles, so they
 * move with the row when others are inserted above it. Setting a style stores the bits first and
 * then derives the font for the whole row from them. Cells are created on demand, while the const
 * getters only look them up and treat a missing cell as no data and no style.
 */
#include "CListCtrlStyled.h"

#include <QHeaderView>
#include <QPalette>

#include <algorithm>

namespace {

constexpr int kDataRole = Qt::UserRole;
// Tells a row inserted with the value 0 from a row inserted without one.
constexpr int kHasDataRole = Qt::UserRole + 1;
constexpr int kStyleRole = Qt::UserRole + 2;

} // namespace

CListCtrlStyled::CListCtrlStyled(QWidget* parent) : QTableWidget(parent)
{
    setColumnCount(0);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    setWordWrap(false);
    // Selected rows keep their own font and take the system's highlight
    // colours, also when the list has no focus.
    QPalette colours = palette();
    colours.setColor(QPalette::Inactive, QPalette::Highlight, colours.color(QPalette::Active, QPalette::Highlight));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     colours.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(colours);
}

int CListCtrlStyled::InsertColumn(int column, const QString& heading, int width)
{
    // Positions outside the list move to its nearest end, so the returned index can differ from
    // the one asked for.
    column = std::clamp(column, 0, columnCount());
    insertColumn(column);
    setHorizontalHeaderItem(column, new QTableWidgetItem(heading));
    if (width != -1) {
        setColumnWidth(column, width);
    }
    // Rows already present need cells in the new column; one appended to a bold row comes out
    // bold.
    for (int row = 0; row < rowCount(); ++row) {
        Cell(row, column)->setFont(RowFont(row));
    }
    return column;
}

// Returns the cell, making one if there is none, as insertRow and insertColumn leave cells empty.
// The table owns what setItem gets. Row and column must be in range.
QTableWidgetItem* CListCtrlStyled::Cell(int row, int column)
{
    auto* cell = item(row, column);
    if (cell == nullptr) {
        cell = new QTableWidgetItem;
        cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        setItem(row, column, cell);
    }
    return cell;
}

int CListCtrlStyled::InsertItem(int row, const QString& text)
{
    row = std::clamp(row, 0, rowCount());
    insertRow(row);
    for (int column = 0; column < columnCount(); ++column) {
        Cell(row, column);
    }
    if (columnCount() > 0) {
        Cell(row, 0)->setText(text);
    }
    return row;
}

int CListCtrlStyled::InsertItem(int row, const QString& text, std::uint32_t value)
{
    // Take over the clamped row: asking for row 10 in a list of 3 inserts row 3, and the data
    // belongs there.
    row = InsertItem(row, text);
    if (columnCount() > 0) {
        Cell(row, 0)->setData(kDataRole, value);
        Cell(row, 0)->setData(kHasDataRole, true);
    }
    return row;
}

bool CListCtrlStyled::SetItemText(int row, int column, const QString& text)
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) {
        return false;
    }
    Cell(row, column)->setText(text);
    return true;
}

bool CListCtrlStyled::HasItemData(int row) const
{
    const auto* cell = item(row, 0);
    return cell != nullptr && cell->data(kHasDataRole).toBool();
}

bool CListCtrlStyled::SetItemData(int row, std::uint32_t value)
{
    if (!HasItemData(row)) {
        return false;
    }
    item(row, 0)->setData(kDataRole, value);
    return true;
}

std::uint32_t CListCtrlStyled::GetItemData(int row) const
{
    return HasItemData(row) ? item(row, 0)->data(kDataRole).toUInt() : 0;
}

int CListCtrlStyled::GetRowStyle(int row) const
{
    const auto* cell = item(row, 0);
    return cell != nullptr ? cell->data(kStyleRole).toInt() : 0;
}

QFont CListCtrlStyled::RowFont(int row) const
{
    const int bits = GetRowStyle(row);
    QFont font = this->font();
    // Each attribute is set either way, so clearing a bit undoes it; face and size still follow
    // the list's font.
    font.setWeight((bits & kBold) != 0 ? QFont::Bold : QFont::Normal);
    font.setItalic((bits & kItalic) != 0);
    font.setUnderline((bits & kUnderline) != 0);
    font.setStrikeOut((bits & kStrikeOut) != 0);
    return font;
}

void CListCtrlStyled::SetRowStyle(int row, int styleBits, bool redraw)
{
    if (row < 0 || row >= rowCount() || columnCount() == 0) {
        return;
    }
    // Only the four font bits are kept: 21 is stored as 5, bold and underlined.
    Cell(row, 0)->setData(kStyleRole, styleBits & (kBold | kItalic | kUnderline | kStrikeOut));
    const QFont font = RowFont(row);
    for (int column = 0; column < columnCount(); ++column) {
        Cell(row, column)->setFont(font);
    }
    if (redraw) {
        viewport()->update(visualRect(model()->index(row, 0)).united(
            visualRect(model()->index(row, columnCount() - 1))));
    }
}

int CListCtrlStyled::FirstSelectedRow() const
{
    // selectedRows promises no order, so the smallest row is searched for.
    const auto rows = selectionModel()->selectedRows();
    int first = -1;
    for (const auto& index : rows) {
        if (first < 0 || index.row() < first) {
            first = index.row();
        }
    }
    return first;
}
