/*
 * Keeps the rows of the event table and supplies their texts, icons and column headings to Qt's
 * views. AddEvent turns the severity and module numbers into texts and an icon index once, at
 * insertion, and data() later only looks the stored row up. The same tables feed UsualTexts, so
 * samples of the widest content match what rows can show. Changes to rows_ are bracketed by the
 * model's begin and end calls, on which attached views rely to stay in step.
 */
#include "EventListModel.h"

#include "zorvalis/core/CMsg.h"

#include <QDateTime>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>

namespace {

QString Msg(unsigned int id) { return QString::fromStdString(CMsg(id)); }

QPixmap DrawIcon(int index)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The cases are the indexes that SeverityIcon returns; 3 has no case of its own and is drawn
    // by the default branch.
    switch (index) {
    case 0: { // green tick
        p.setPen(QPen(QColor(0, 150, 0), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath tick;
        tick.moveTo(3, 8.5);
        tick.lineTo(6.5, 12);
        tick.lineTo(13, 4);
        p.drawPath(tick);
        break;
    }
    case 1: // yellow light bulb
        p.setPen(QPen(QColor(120, 100, 0), 1));
        p.setBrush(QColor(255, 220, 40));
        p.drawEllipse(QRectF(3.5, 1.5, 9, 9));
        p.setBrush(QColor(150, 150, 150));
        p.drawRect(QRectF(6, 10.5, 4, 4));
        break;
    case 2: // red cross
        p.setPen(QPen(QColor(210, 0, 0), 2.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    default: // red round sign with a white cross
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 0, 0));
        p.drawEllipse(QRectF(1, 1, 14, 14));
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
        p.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
        break;
    }
    return pixmap;
}

} // namespace

EventListModel::EventListModel(QObject* parent) : QAbstractTableModel(parent) {}

QString EventListModel::SeverityText(int severity)
{
    switch (severity) {
    case 0: return Msg(10157);
    case 1: return Msg(11023);
    case 2: return Msg(10160);
    case 3: return Msg(10148);
    case 4: return Msg(10149);
    default: return QStringLiteral("<unknown>");
    }
}

// Several severities share a picture: 1 and 2 both give icon 1, 3 gives 2 and 4 gives 3. Severity
// 0 and unknown values give 0, so the result stays within 0 to 3, which data() needs for its icon
// array.
int EventListModel::SeverityIcon(int severity)
{
    switch (severity) {
    case 1:
    case 2: return 1;
    case 3: return 2;
    case 4: return 3;
    default: return 0;
    }
}

// The module numbers have gaps (7, 9, 12 and others fall to the default). A number added here must
// also be added to the list in UsualTexts, or its text is left out of the width samples.
QString EventListModel::ModuleText(int module)
{
    switch (module) {
    case 1: return Msg(10154);
    case 2: return Msg(10155);
    case 3: return Msg(10159);
    case 4: return Msg(10145);
    case 5: return Msg(10152);
    case 6: return Msg(10151);
    case 8: return Msg(10147);
    case 10: return Msg(10156);
    case 11: return Msg(10150);
    case 14: return Msg(10153);
    case 15: return Msg(10387);
    case 16: return Msg(10158);
    case 17: return Msg(11013);
    case 20: return Msg(11027);
    default: return QStringLiteral("<unknown>");
    }
}

QString EventListModel::ColumnTitle(int column)
{
    // One message id per column, in the order in which AddEvent fills Row::texts: severity,
    // module, time, file, message.
    static constexpr unsigned int ids[kColumns] = {10144, 10140, 10141, 10142, 10143};
    return column >= 0 && column < kColumns ? Msg(ids[column]) : QString();
}

int EventListModel::InitialWidth(int column)
{
    static constexpr int widths[kColumns] = {75, 120, 120, 170, 300};
    return column >= 0 && column < kColumns ? widths[column] : 100;
}

QStringList EventListModel::UsualTexts(int column)
{
    QStringList texts;
    switch (column) {
    case 0:
        for (int severity = 0; severity <= 4; ++severity) {
            texts << SeverityText(severity);
        }
        break;
    case 1:
        for (const int module : {1, 2, 3, 4, 5, 6, 8, 10, 11, 14, 15, 16, 17, 20}) {
            texts << ModuleText(module);
        }
        break;
    case 2:
        // Digits need not be equally wide; a time of the widest one stands
        // for every time.
        for (char digit = '0'; digit <= '9'; ++digit) {
            // Every letter d is a placeholder for the digit, so digit 1 gives "11.11.1111
            // 11:11:11". The shape has to match the time format used in AddEvent.
            QString sample = QStringLiteral("dd.dd.dddd dd:dd:dd");
            texts << sample.replace(QLatin1Char('d'), QLatin1Char(digit));
        }
        break;
    case 3:
        texts << QStringLiteral("/var/spool/zorvalis/in/dokument-0001.pdf");
        break;
    case 4:
        // The messages of a signed document, with a long processing time.
        for (const unsigned int id : {10221u, 10302u, 10363u}) {
            // Fills the number placeholder of the message template with a long value; a text
            // without the placeholder stays as it is.
            texts << Msg(id).replace(QStringLiteral("%.2lf"), QStringLiteral("99999.99"));
        }
        break;
    default:
        break;
    }
    return texts;
}

QIcon EventListModel::Icon(int index)
{
    return QIcon(DrawIcon(index));
}

// Trims first, then inserts at position 0, so the newest event is row 0 and older ones move down.
// The result is the severity itself for 3 and 4 and 0 for the rest, for the caller's beep.
int EventListModel::AddEvent(int severity, int module, const QString& file, const QString& message)
{
    const int count = rowCount();
    // The second condition keeps the range to remove from being empty. With 2002 rows, last is
    // min(2001, 4000) = 2001, so one row goes, 2001 stay and the insertion makes 2002 again.
    if (count > kTrimAbove && count > kTrimFirst) {
        const int last = std::min(count - 1, kTrimLast);
        beginRemoveRows(QModelIndex(), kTrimFirst, last);
        // beginRemoveRows takes an inclusive last position while erase takes an exclusive end,
        // hence the + 1.
        rows_.erase(rows_.begin() + kTrimFirst, rows_.begin() + last + 1);
        endRemoveRows();
    }
    Row row;
    row.icon = SeverityIcon(severity);
    row.texts = {SeverityText(severity), ModuleText(module),
                 QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")), file, message};
    beginInsertRows(QModelIndex(), 0, 0);
    rows_.push_front(std::move(row));
    endInsertRows();
    return severity == 3 || severity == 4 ? severity : 0;
}

void EventListModel::Clear()
{
    // A reset makes views drop their indexes and selections, which would otherwise refer to rows
    // that are gone.
    beginResetModel();
    rows_.clear();
    endResetModel();
}

std::array<QString, EventListModel::kColumns> EventListModel::RowTexts(int row) const
{
    // A row outside the list yields five empty strings instead of an access past the deque.
    if (row < 0 || row >= rowCount()) {
        return {};
    }
    return rows_[static_cast<std::size_t>(row)].texts;
}

int EventListModel::IconIndex(int row) const
{
    return row >= 0 && row < rowCount() ? rows_[static_cast<std::size_t>(row)].icon : -1;
}

// Qt asks for the children of a cell by passing a valid parent; a table has none, so the answer is
// 0 there.
int EventListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int EventListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant EventListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= kColumns) {
        return {};
    }
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        return row.texts[static_cast<std::size_t>(index.column())];
    }
    if (role == Qt::DecorationRole && index.column() == 0) {
        // Built at the first request for a decoration and shared from then on. Pixmaps need a
        // running GUI application, so they cannot be created during static initialisation.
        static const QIcon icons[4] = {Icon(0), Icon(1), Icon(2), Icon(3)};
        return icons[row.icon];
    }
    return {};
}

QVariant EventListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        return ColumnTitle(section);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}
