#pragma once
// The certificates on the card of one card reader, for information. Every
// refresh reads the card anew.

#include <QDialog>

class QTreeWidget;

class CSSLReaderCertDlg final : public QDialog {
    Q_OBJECT
public:
    CSSLReaderCertDlg(int readerId, const QString& readerName, QWidget* parent = nullptr);

    QTreeWidget* List() const { return list_; }

public slots:
    void RefreshCertificates();

protected:
    void showEvent(QShowEvent* event) override;

private:
    int readerId_;
    QString readerName_;
    bool refreshed_ = false;
    QTreeWidget* list_ = nullptr;
};
