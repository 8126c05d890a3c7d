/*
 * Supplies the dialogs with texts, drawn pictures and field widths. Message texts and dates come
 * back as finished strings, and the pictures are painted into transparent pixmaps on each call, so
 * nothing is loaded or cached. The width code works in a chain: FitFieldsToText picks the fields
 * and connects them, FitField sets a field's minimum width, and TextFitWidth measures what the
 * text needs. The only state it keeps is a property on each field it has taken on.
 */
#include "DialogSupport.h"

#include "controls/ColumnFit.h"

#include "zorvalis/core/CMsg.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <array>

namespace zvdialogs {

QString Msg(unsigned int id) { return QString::fromStdString(CMsg(id)); }

QString MsgWith(unsigned int id, const QString& insert)
{
    // Trimming comes after the replacement, so blanks at the outer ends go even where they came
    // from the insert.
    QString text = Msg(id);
    text.replace(QStringLiteral("%s"), insert);
    return text.trimmed();
}

QString LocalTime(const std::time_t* moment, const char* format, const QString& none)
{
    if (moment == nullptr) {
        return none;
    }
    std::tm local{};
    std::array<char, 64> buffer{};
    // strftime returns 0 when the result does not fit the 64 bytes, and also when it is empty.
    // Both cases give `none`, as does a moment that localtime_r cannot convert.
    if (localtime_r(moment, &local) == nullptr || std::strftime(buffer.data(), buffer.size(), format, &local) == 0) {
        return none;
    }
    return QString::fromLocal8Bit(buffer.data());
}

QString FromStd(const std::string& text) { return QString::fromStdString(text); }

QIcon CertificateIcon(int index)
{
    // The index holds two facts: 2 and above means qualified, odd means not valid. Index 3 is thus
    // a gold seal under a red cross, index 1 a blue seal under the same cross, and index 0 a plain
    // blue seal.
    const bool qualified = index >= 2;
    const bool invalid = index % 2 == 1;
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(70, 70, 70), 1));
    painter.setBrush(QColor(250, 250, 240));
    painter.drawRect(1, 2, 13, 10);
    painter.setPen(QColor(120, 120, 120));
    painter.drawLine(3, 5, 11, 5);
    painter.drawLine(3, 7, 9, 7);
    painter.setPen(Qt::NoPen);
    painter.setBrush(qualified ? QColor(212, 160, 23) : QColor(40, 100, 180));
    painter.drawEllipse(QPointF(11, 11), 3.5, 3.5);
    // Drawn last so that the cross lies over the sheet and the seal.
    if (invalid) {
        painter.setPen(QPen(QColor(200, 0, 0), 2));
        painter.drawLine(2, 2, 14, 14);
        painter.drawLine(14, 2, 2, 14);
    }
    return QIcon(pixmap);
}

QPixmap ReaderPicture(int kind)
{
    QPixmap pixmap(96, 96);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(40, 40, 40), 2));
    painter.setBrush(kind == 2 ? QColor(60, 60, 70) : QColor(200, 200, 205));
    painter.drawRoundedRect(14, 8, 68, 82, 8, 8);
    // The display fills the upper part of the case, from y 16 to 32, which is why the LED below
    // sits at y 38 for this kind and at y 20 for the other.
    if (kind == 2) {
        painter.setBrush(QColor(150, 200, 150));
        painter.drawRect(22, 16, 52, 16);
    }
    painter.setBrush(QColor(240, 240, 240));
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 3; ++column) {
            // Keys start every 16 pixels across and every 11 down. The last one, column 2 of row
            // 3, is at x 58 and y 73, still inside the case, which ends at y 90.
            painter.drawRect(26 + column * 16, 40 + row * 11, 11, 8);
        }
    }
    // The LED that starts to flash.
    painter.setBrush(QColor(0, 200, 0));
    painter.drawEllipse(QPointF(74, kind == 2 ? 38 : 20), 4, 4);
    return pixmap;
}

QPixmap CardPicture()
{
    QPixmap pixmap(64, 48);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(40, 40, 40), 1));
    painter.setBrush(QColor(90, 140, 210));
    painter.drawRoundedRect(2, 4, 60, 40, 5, 5);
    painter.setBrush(QColor(220, 180, 60));
    painter.drawRoundedRect(10, 16, 14, 11, 2, 2);
    return pixmap;
}

namespace {

// The width that shows all of `field`'s text, from the same parts as the
// field's own size hint: the text, the text margins, the contents margins
// and what the style adds around them.
int TextFitWidth(const QLineEdit& field)
{
    constexpr int kHorizontalMargin = 2; // QLineEdit's own margin on each side
    constexpr int kCursor = 1;
    const QMargins text = field.textMargins();
    const QMargins contents = field.contentsMargins();
    // The width before the style's share: a text of 200 pixels with no margins set gives 200 + 4 +
    // 1 = 205.
    const int inner = field.fontMetrics().horizontalAdvance(field.text()) + 2 * kHorizontalMargin + kCursor +
                      text.left() + text.right() + contents.left() + contents.right();
    QStyleOptionFrame option;
    option.initFrom(&field);
    option.rect = field.rect();
    // A field without a frame passes 0, so that no frame width is counted for it.
    option.lineWidth = field.hasFrame() ? field.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &field) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    option.features = QStyleOptionFrame::None;
    // The style adds its own frame to the inner size. Only the width of the result is used.
    return field.style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(inner, field.height()), &field).width();
}

void FitField(QLineEdit& field, int original)
{
    // The cap limits the text's wish, not the original minimum. With an original of 100 and a cap
    // of 600, a text needing 700 gives 600 and one needing 50 gives 100, so a field shrinks back
    // when its text gets shorter.
    const int wanted = std::min(TextFitWidth(field), columnfit::WidthCap(field));
    field.setMinimumWidth(std::max(original, wanted));
}

} // namespace

void FitFieldsToText(QWidget& root)
{
    // The search covers all levels below `root`, but only fields that exist at the time of the
    // call. Fields added later need another call.
    for (QLineEdit* field : root.findChildren<QLineEdit*>()) {
        // The edit fields inside spin boxes and combo boxes are their owners'.
        const QWidget* owner = field->parentWidget();
        if (qobject_cast<const QAbstractSpinBox*>(owner) != nullptr ||
            qobject_cast<const QComboBox*>(owner) != nullptr) {
            continue;
        }
        // A maximum below QWIDGETSIZE_MAX, Qt's default, means that one was set on purpose. The
        // property marks fields taken on by an earlier call: a second pass would connect them
        // twice and take the already widened minimum for the original one.
        if (field->echoMode() != QLineEdit::Normal || field->maximumWidth() < QWIDGETSIZE_MAX ||
            field->property("fitsText").toBool()) {
            continue;
        }
        field->setProperty("fitsText", true);
        const int original = field->minimumWidth();
        // With the field as context object the connection ends when the field is destroyed, so the
        // captured pointer is not used after that.
        QObject::connect(field, &QLineEdit::textChanged, field, [field, original] { FitField(*field, original); });
        // The signal reports later changes only, so the text already in the field is fitted here.
        FitField(*field, original);
    }
}

} // namespace zvdialogs
