#pragma once
// The review of a PDF document inside the program: its facts and the
// document itself, in a maximised window. OK ("Ja") confirms; "Nein",
// Escape and the close box refuse.

#include <QDialog>

#include <string>

class QPdfDocument;
class QPdfView;

class CViewPDFDlg final : public QDialog {
    Q_OBJECT
public:
    CViewPDFDlg(QWidget* parent, const std::string& file, const std::string& batch, int count, int position);

    QPdfView* Viewer() const { return viewer_; }
    QPdfDocument* Document() const { return document_; }
    QString Field(const char* name) const;

    int exec() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPdfDocument* document_ = nullptr;
    QPdfView* viewer_ = nullptr;
};
