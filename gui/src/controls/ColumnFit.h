#pragma once
// Column widths of the report lists that follow the font: the lists' widths
// were laid out for a small dialog font, so each one is a minimum scaled to
// the font in use, widened to what the column's usual content and its title
// need. The lists let their last column take the rest.

#include <QStringList>

#include <vector>

class QAbstractItemView;
class QHeaderView;
class QWidget;

namespace columnfit {

// A width of the lists' layout, scaled to the view's font: the layout's
// font has an average character of 6 pixels, wider fonts widen it.
int ScaledWidth(const QAbstractItemView& view, int layoutWidth);

// The width a cell of `view` needs to show every one of `texts` in full,
// with the room of a 16 x 16 icon before the text when `icon` is set.
int ContentWidth(const QAbstractItemView& view, const QStringList& texts, bool icon);

// The width the header needs to show the title of `column` in full.
int TitleWidth(const QHeaderView& header, int column);

// The largest of the scaled layout width, the title's width and the
// content width of `texts`.
int ColumnMinimum(const QAbstractItemView& view, const QHeaderView& header, int column, int layoutWidth,
                  const QStringList& texts, bool icon);

// The most that a list or a field widens to fit its content: three
// quarters of the screen's available width, at least 600 pixels.
int WidthCap(const QWidget& widget);

// Sets every column of `view` to its minimum for the texts its rows show
// now (all of them at most WidthCap), and makes the list at least
// as wide as its columns, so that its window widens to them.
void FitToRows(QAbstractItemView& view, QHeaderView& header, const std::vector<int>& layoutWidths, bool icon);

} // namespace columnfit
