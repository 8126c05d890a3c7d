#pragma once
// Finds the texts a window shows cut. Each visible text is compared with
// its elided form (QFontMetrics::elidedText) at the width that its widget,
// tab, column or cell gives it: a text that does not come back whole is cut,
// whether the widget paints it elided, clipped or scrolled.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTextDocumentFragment>
#include <QTableView>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace zv::test {

namespace elision {

// The default delegate's view of a cell, as the views paint it.
struct CellOption : QStyledItemDelegate {
    using QStyledItemDelegate::initStyleOption;
};

inline QString WithoutMnemonics(const QString& text)
{
    QString plain;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) {
            ++i;
        }
        plain += text[i];
    }
    return plain;
}

// The advance of the widest line, rounded up: a size hint made from the
// rounded advance has room for the text's last fraction of a pixel.
inline int WidestLine(const QFont& font, const QString& text)
{
    const QFontMetricsF metrics(font);
    qreal widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    return static_cast<int>(std::ceil(widest));
}

// True when some line of `text` does not fit into `available` pixels.
inline bool IsCut(const QFontMetrics& metrics, const QString& text, int available)
{
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (metrics.elidedText(line, Qt::ElideRight, std::max(available, 0)) != line) {
            return true;
        }
    }
    return false;
}

inline std::string Where(const QWidget& widget)
{
    std::string name = widget.metaObject()->className();
    if (!widget.objectName().isEmpty()) {
        name += " " + widget.objectName().toStdString();
    }
    return name;
}

// A widget whose size hint is its text plus fixed decorations (labels,
// buttons): the text has its hint's room less those decorations.
inline void CheckHinted(const QWidget& widget, const QString& text, std::vector<std::string>& cut)
{
    if (text.isEmpty()) {
        return;
    }
    const QFontMetrics metrics = widget.fontMetrics();
    const int decorations = widget.sizeHint().width() - WidestLine(widget.font(), text);
    if (IsCut(metrics, text, widget.width() - decorations)) {
        cut.push_back(Where(widget) + ": \"" + text.toStdString() + "\" at " + std::to_string(widget.width()) +
                      " of " + std::to_string(widget.sizeHint().width()) + " px");
    }
}

// A button's text has the contents rectangle of its style, less the icon.
inline void CheckButton(const QAbstractButton& button, std::vector<std::string>& cut)
{
    const QString text = WithoutMnemonics(button.text());
    if (text.isEmpty()) {
        return;
    }
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    option.icon = button.icon();
    option.iconSize = button.iconSize();
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox*>(&button) != nullptr) {
        contents = QStyle::SE_CheckBoxContents;
    } else if (qobject_cast<const QRadioButton*>(&button) != nullptr) {
        contents = QStyle::SE_RadioButtonContents;
    }
    int available = button.style()->subElementRect(contents, &option, &button).width();
    if (!button.icon().isNull()) {
        available -= button.iconSize().width() + 4;
    }
    if (IsCut(button.fontMetrics(), text, available)) {
        cut.push_back(Where(button) + ": \"" + text.toStdString() + "\" in " + std::to_string(available) + " px");
    }
}

inline void CheckGroupTitle(const QGroupBox& group, std::vector<std::string>& cut)
{
    const QString title = WithoutMnemonics(group.title());
    if (title.isEmpty()) {
        return;
    }
    QStyleOptionGroupBox option;
    option.initFrom(&group);
    option.text = group.title();
    option.lineWidth = 1;
    option.textAlignment = group.alignment();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (group.isCheckable()) {
        option.subControls |= QStyle::SC_GroupBoxCheckBox;
    }
    const QRect label = group.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, &group);
    const int available = std::min(label.right() + 1, group.width()) - std::max(label.left(), 0);
    if (IsCut(group.fontMetrics(), title, available)) {
        cut.push_back(Where(group) + ": \"" + title.toStdString() + "\" in " + std::to_string(available) + " px");
    }
}

// A path under the tests' scratch folder is as long as the checkout's own
// path, which no window can plan for: such texts may run to the edge.
inline bool InScratch(const QString& text)
{
    const char* base = std::getenv("ZV_TEST_TMP");
    const QString root = base != nullptr && base[0] != '\0' ? QString::fromLocal8Bit(base)
                                                            : QString::fromStdString(
                                                                  std::filesystem::temp_directory_path().string());
    return text.startsWith(root + QLatin1Char('/'));
}

inline void CheckLineEdit(const QLineEdit& field, std::vector<std::string>& cut)
{
    if (field.echoMode() != QLineEdit::Normal || field.text().isEmpty() || InScratch(field.text())) {
        return;
    }
    // The size hint is room for 17 "x" plus the field's margins and frame.
    const QFontMetrics metrics = field.fontMetrics();
    const int decorations = field.sizeHint().width() - 17 * metrics.horizontalAdvance(QLatin1Char('x'));
    const int available = field.width() - decorations;
    if (IsCut(metrics, field.text(), available)) {
        cut.push_back(Where(field) + ": \"" + field.text().toStdString() + "\" in " + std::to_string(available) +
                      " px");
    }
}

inline void CheckComboBox(const QComboBox& box, std::vector<std::string>& cut)
{
    if (box.isEditable() || box.currentText().isEmpty()) {
        return; // an editable box's field is checked as a line edit
    }
    QStyleOptionComboBox option;
    option.initFrom(&box);
    option.editable = false;
    option.frame = box.hasFrame();
    option.currentText = box.currentText();
    option.subControls = QStyle::SC_All;
    QRect field = box.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &box);
    int available = field.width() - 2;
    if (!box.itemIcon(box.currentIndex()).isNull()) {
        available -= box.iconSize().width() + 4;
    }
    if (IsCut(box.fontMetrics(), box.currentText(), available)) {
        cut.push_back(Where(box) + ": \"" + box.currentText().toStdString() + "\" in " + std::to_string(available) +
                      " px");
    }
}

inline void CheckTabBar(const QTabBar& bar, std::vector<std::string>& cut)
{
    const int padding = bar.style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, &bar);
    for (int index = 0; index < bar.count(); ++index) {
        if (!bar.isTabVisible(index)) {
            continue;
        }
        const QString text = WithoutMnemonics(bar.tabText(index));
        const QRect tab = bar.tabRect(index);
        // A tab behind the scroll arrows shows none of its text.
        const int shown = std::min(tab.right() + 1, bar.width()) - std::max(tab.left(), 0);
        int available = shown - padding;
        if (!bar.tabIcon(index).isNull()) {
            available -= bar.iconSize().width() + 4;
        }
        if (IsCut(bar.fontMetrics(), text, available)) {
            cut.push_back(Where(bar) + " tab " + std::to_string(index) + ": \"" + text.toStdString() + "\" in " +
                          std::to_string(available) + " px");
        }
    }
}

inline void CheckHeader(const QHeaderView& header, std::vector<std::string>& cut)
{
    if (!header.isVisible() || header.orientation() != Qt::Horizontal || header.model() == nullptr) {
        return;
    }
    const int viewport = header.viewport()->width();
    for (int section = 0; section < header.count(); ++section) {
        if (header.isSectionHidden(section)) {
            continue;
        }
        const QString title = header.model()->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
        if (title.isEmpty()) {
            continue;
        }
        const QFontMetrics metrics = header.fontMetrics();
        const int decorations = header.sectionSizeHint(section) - WidestLine(header.font(), title);
        const int left = header.sectionViewportPosition(section);
        const int shown = std::min(left + header.sectionSize(section), viewport) - std::max(left, 0);
        if (IsCut(metrics, title, shown - decorations)) {
            cut.push_back(Where(header) + " title " + std::to_string(section) + ": \"" + title.toStdString() +
                          "\" in " + std::to_string(shown) + " of " +
                          std::to_string(header.sectionSizeHint(section)) + " px");
        }
    }
}

// Cells whose texts have no usual length (a message, a path of the
// caller's choosing) and that the caller lets run to the edge.
using OpenEnded = std::function<bool(const QAbstractItemView&, const QModelIndex&)>;

// Every cell of the rows in sight, with the room the style gives its text.
inline void CheckItemView(const QAbstractItemView& view, const OpenEnded& openEnded, std::vector<std::string>& cut)
{
    const QAbstractItemModel* model = view.model();
    if (model == nullptr) {
        return;
    }
    CellOption probe;
    const int margin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
    const QRect sight = view.viewport()->rect();
    const auto* table = qobject_cast<const QTableView*>(&view);
    const int grid = table != nullptr && table->showGrid() ? 1 : 0;
    for (int row = 0; row < model->rowCount(); ++row) {
        for (int column = 0; column < model->columnCount(); ++column) {
            const QModelIndex index = model->index(row, column);
            const QRect cell = view.visualRect(index);
            if (cell.isEmpty() || !cell.intersects(sight) || (openEnded && openEnded(view, index))) {
                continue;
            }
            QStyleOptionViewItem option;
            option.initFrom(&view);
            option.font = view.font();
            option.fontMetrics = QFontMetrics(option.font);
            option.decorationSize = view.iconSize().isValid()
                                        ? view.iconSize()
                                        : QSize(view.style()->pixelMetric(QStyle::PM_SmallIconSize),
                                                view.style()->pixelMetric(QStyle::PM_SmallIconSize));
            option.rect = cell.adjusted(0, 0, -grid, 0);
            // What lies outside the list's viewport is not seen.
            option.rect.setRight(std::min(option.rect.right(), sight.right()));
            probe.initStyleOption(&option, index);
            if (option.text.isEmpty() || InScratch(option.text)) {
                continue;
            }
            const QRect text = view.style()->subElementRect(QStyle::SE_ItemViewItemText, &option, &view);
            if (IsCut(option.fontMetrics, option.text, text.width() - 2 * margin)) {
                cut.push_back(Where(view) + " row " + std::to_string(row) + " column " + std::to_string(column) +
                              ": \"" + option.text.toStdString() + "\" in " +
                              std::to_string(text.width() - 2 * margin) + " px");
            }
        }
    }
}

} // namespace elision

// The cut texts of `root` and every widget in it that is shown, one line
// each ("class name: text in available px"); empty when all fit. Cells for
// which `openEnded` holds are left out.
inline std::vector<std::string> CutTexts(const QWidget& root, const elision::OpenEnded& openEnded = {})
{
    std::vector<std::string> cut;
    QList<const QWidget*> widgets{&root};
    for (const QWidget* child : root.findChildren<const QWidget*>()) {
        widgets.push_back(child);
    }
    for (const QWidget* widget : widgets) {
        if (!widget->isVisible()) {
            continue;
        }
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            if (!label->wordWrap() && label->pixmap().isNull()) {
                const QString text = Qt::mightBeRichText(label->text()) && label->textFormat() != Qt::PlainText
                                         ? QTextDocumentFragment::fromHtml(label->text()).toPlainText()
                                         : label->text();
                elision::CheckHinted(*label, label->buddy() != nullptr ? elision::WithoutMnemonics(text) : text, cut);
            }
        } else if (const auto* tool = qobject_cast<const QToolButton*>(widget)) {
            if (tool->toolButtonStyle() == Qt::ToolButtonTextOnly) {
                elision::CheckHinted(*tool, elision::WithoutMnemonics(tool->text()), cut);
            }
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            elision::CheckButton(*button, cut);
        } else if (const auto* field = qobject_cast<const QLineEdit*>(widget)) {
            elision::CheckLineEdit(*field, cut);
        } else if (const auto* box = qobject_cast<const QComboBox*>(widget)) {
            elision::CheckComboBox(*box, cut);
        } else if (const auto* bar = qobject_cast<const QTabBar*>(widget)) {
            elision::CheckTabBar(*bar, cut);
        } else if (const auto* header = qobject_cast<const QHeaderView*>(widget)) {
            elision::CheckHeader(*header, cut);
        } else if (const auto* view = qobject_cast<const QAbstractItemView*>(widget)) {
            elision::CheckItemView(*view, openEnded, cut);
        } else if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
            elision::CheckGroupTitle(*group, cut);
        }
    }
    return cut;
}

} // namespace zv::test
