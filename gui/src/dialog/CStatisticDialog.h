#pragma once
// A snapshot of the running instance: program, operation mode, certificate
// and session, session limit, and the counters of processed, signed and
// failed documents. Every value is taken from the core once, when the
// dialog is made; the dialog keeps nothing of the core or its engine.

#include <QDialog>

#include <ctime>
#include <optional>
#include <string>

class CListCtrlStyled;
class ZorvalisCore;

class CStatisticDialog final : public QDialog {
    Q_OBJECT
public:
    CStatisticDialog(ZorvalisCore& core, QWidget* parent = nullptr);

    CListCtrlStyled* List() const { return list_; }

    // A span of whole seconds in the text of message 10124 of the current
    // language: days as a number, hours and minutes with two digits.
    static QString FormatTimeSpan(long long seconds);
    // The display name of an operation mode; "<unknown>" for any other.
    static QString OperationModeName(int mode);

private:
    void AddSection(unsigned int label);
    void AddRow(unsigned int label, const QString& value);

    CListCtrlStyled* list_ = nullptr;
};
