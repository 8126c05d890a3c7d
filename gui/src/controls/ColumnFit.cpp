/*
 * Works out how wide list columns must be, in pixels, from the font and style the view has at the
 * moment of the call. FitToRows gathers the texts of each column, takes the largest of three
 * minimums through ColumnMinimum, limits it with WidthCap and sets the section. No result is kept,
 * so FitToRows has to be called again after the rows or the font change.
 */
#include "controls/ColumnFit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIcon>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <cmath>

namespace columnfit {

namespace {

// The average character width of the font the lists were laid out for.
constexpr double kLayoutCharWidth = 6.0;
// A grid line takes one pixel of the cell, and a text's advance may be a
// fraction of a pixel wider than its rounded width.
constexpr int kGridLine = 1;
constexpr int kRounding = 1;

} // namespace

// The factor never falls below 1, so a narrow font keeps the layout width. With an average
// character of 9 pixels, 100 becomes 150; with 7 it is 116.7, rounded up to 117.
int ScaledWidth(const QAbstractItemView& view, int layoutWidth)
{
    const double scale = std::max(1.0, view.fontMetrics().averageCharWidth() / kLayoutCharWidth);
    return static_cast<int>(std::ceil(layoutWidth * scale));
}

// Fills a view-item option and lets the style measure it, so the style's own margins are included.
// An empty list of texts gives just the two extra pixels.
int ContentWidth(const QAbstractItemView& view, const QStringList& texts, bool icon)
{
    QStyleOptionViewItem option;
    option.initFrom(&view);
    // initFrom sets only the general part of the option; the font belongs to the view-item part
    // and needs its matching metrics.
    option.font = view.font();
    option.fontMetrics = QFontMetrics(option.font);
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option.textElideMode = view.textElideMode();
    option.decorationPosition = QStyleOptionViewItem::Left;
    option.decorationAlignment = Qt::AlignCenter;
    option.features = QStyleOptionViewItem::HasDisplay;
    if (icon) {
        // Only the size matters for measuring, so an empty picture stands in for the real icon.
        // Without the HasDecoration feature the style would leave no room for it.
        QPixmap blank(16, 16);
        blank.fill(Qt::transparent);
        option.icon = QIcon(blank);
        option.decorationSize = QSize(16, 16);
        option.features |= QStyleOptionViewItem::HasDecoration;
    }
    QStyle* style = view.style() != nullptr ? view.style() : QApplication::style();
    int width = 0;
    for (const QString& text : texts) {
        option.text = text;
        width = std::max(width, style->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), &view).width());
    }
    return width + kGridLine + kRounding;
}

int TitleWidth(const QHeaderView& header, int column)
{
    return header.sectionSizeHint(column) + kGridLine + kRounding;
}

int ColumnMinimum(const QAbstractItemView& view, const QHeaderView& header, int column, int layoutWidth,
                  const QStringList& texts, bool icon)
{
    return std::max({ScaledWidth(view, layoutWidth), TitleWidth(header, column), ContentWidth(view, texts, icon)});
}

// A screen 1920 pixels wide gives 1440. Below 800 pixels, or with no screen at all, the result is
// 600.
int WidthCap(const QWidget& widget)
{
    const QScreen* screen = widget.screen() != nullptr ? widget.screen() : QGuiApplication::primaryScreen();
    const int available = screen != nullptr ? screen->availableGeometry().width() : 0;
    return std::max(available * 3 / 4, 600);
}

void FitToRows(QAbstractItemView& view, QHeaderView& header, const std::vector<int>& layoutWidths, bool icon)
{
    const QAbstractItemModel* model = view.model();
    if (model == nullptr) {
        return;
    }
    const int cap = WidthCap(view);
    int total = 0;
    for (int column = 0; column < model->columnCount(); ++column) {
        QStringList texts;
        // Reads every top-level row, so the cost grows with rows times columns.
        for (int row = 0; row < model->rowCount(); ++row) {
            texts << model->index(row, column).data(Qt::DisplayRole).toString();
        }
        // Columns beyond the end of layoutWidths count as 0, which leaves title and content to
        // decide.
        const int layoutWidth =
            static_cast<std::size_t>(column) < layoutWidths.size() ? layoutWidths[static_cast<std::size_t>(column)] : 0;
        // Only the first column reserves room for the icon. The cap wins over the minimum, so a
        // very long text may still be cut.
        const int width = std::min(ColumnMinimum(view, header, column, layoutWidth, texts, icon && column == 0), cap);
        header.resizeSection(column, width);
        total += width;
    }
    // The sum is capped too, then frame and scroll bar are added whether or not the bar is
    // showing: columns of 600 in all, a frame of 1 and a bar of 16 give 618.
    view.setMinimumWidth(std::min(total, cap) + 2 * view.style()->pixelMetric(QStyle::PM_DefaultFrameWidth) +
                         view.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &view));
}

} // namespace columnfit
