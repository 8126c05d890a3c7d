#pragma once
// The folder of the daily log files, with "..." for the folder chooser.
// The folder is not checked for existence.

#include <QDialog>
#include <QString>

class QLineEdit;

class CCfgFileLoggerDlg final : public QDialog {
    Q_OBJECT
public:
    CCfgFileLoggerDlg(const QString& folder, QWidget* parent);

    // After OK.
    QString GetFolder() const;

    // The folder chooser for log folders, from `field` into `field`.
    static void ChooseFolder(QWidget* parent, QLineEdit* field);

private:
    QLineEdit* folder_ = nullptr;
};
