#pragma once
// The rows of the event list: newest at the top, bounded, one row per event.
// GUI thread only; events from other threads reach it through the view's
// log target, which queues each event as one call (GuiRequests), so the
// texts of one event always form one row.

#include <QAbstractTableModel>
#include <QIcon>
#include <QString>
#include <QStringList>

#include <array>
#include <deque>

class EventListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumns = 5;
    // Above this many rows an insertion first trims the list ...
    static constexpr int kTrimAbove = 1024;
    // ... deleting the rows at these positions (counted from the top), so
    // that at most kTrimFirst + 1 rows remain after the insertion.
    static constexpr int kTrimFirst = 2001;
    static constexpr int kTrimLast = 4000;

    explicit EventListModel(QObject* parent = nullptr);

    // Adds a row at the top: severity and module texts and icon from the
    // tables, the local time of the insertion. Returns the severity's beep:
    // 0 none, 3 exclamation, 4 critical stop.
    int AddEvent(int severity, int module, const QString& file, const QString& message);
    void Clear();
    // The five texts of a row.
    std::array<QString, kColumns> RowTexts(int row) const;
    int IconIndex(int row) const;

    // The texts of the tables; "<unknown>" outside them.
    static QString SeverityText(int severity);
    static int SeverityIcon(int severity);
    static QString ModuleText(int module);
    static QString ColumnTitle(int column);
    // The column's width in the list's layout (for a small dialog font).
    static int InitialWidth(int column);
    // What a column usually shows at its widest: every severity text, every
    // module text, a date and time of the widest digits, a path of 40
    // characters, the messages of a signed document.
    static QStringList UsualTexts(int column);
    // The four icons, drawn once on the GUI thread.
    static QIcon Icon(int index);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Row {
        int icon = 0;
        std::array<QString, kColumns> texts;
    };
    std::deque<Row> rows_;
};
