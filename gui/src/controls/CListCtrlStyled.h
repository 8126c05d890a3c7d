#pragma once
// A report list whose rows carry a font style (bits 1 bold, 2 italic,
// 4 underline, 8 strike-out) that stays while the row is selected, and item
// data that only a row inserted with data can carry.

#include <QTableWidget>

#include <cstdint>

class CListCtrlStyled final : public QTableWidget {
    Q_OBJECT
public:
    static constexpr int kBold = 1;
    static constexpr int kItalic = 2;
    static constexpr int kUnderline = 4;
    static constexpr int kStrikeOut = 8;

    explicit CListCtrlStyled(QWidget* parent = nullptr);

    // A column of `width` pixels (-1 keeps the default) at `column`.
    int InsertColumn(int column, const QString& heading, int width = -1);
    // A row with text only: it carries no item data.
    int InsertItem(int row, const QString& text);
    // A row carrying `data`.
    int InsertItem(int row, const QString& text, std::uint32_t value);
    bool SetItemText(int row, int column, const QString& text);
    // Changes the data of a row inserted with data; false for any other row.
    bool SetItemData(int row, std::uint32_t value);
    // The row's data; 0 for a row without.
    std::uint32_t GetItemData(int row) const;
    bool HasItemData(int row) const;
    void SetRowStyle(int row, int styleBits, bool redraw = true);
    int GetRowStyle(int row) const;
    // The font a row's cells are drawn in.
    QFont RowFont(int row) const;
    // The first selected row, -1 for none.
    int FirstSelectedRow() const;
    void DeleteAllItems() { setRowCount(0); }

private:
    QTableWidgetItem* Cell(int row, int column);
};
