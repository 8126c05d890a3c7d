#pragma once
// The review of a document before it is signed: its facts, a button that
// opens it in the desktop's program for it, and the answer. Only "Ja"
// confirms; Escape leaves the answer at none.

#include <QDialog>

#include <string>

class QPushButton;

class CReviewDocDlg final : public QDialog {
    Q_OBJECT
public:
    enum Answer { kNone = 0, kYes = 1, kNo = 2 };

    CReviewDocDlg(QWidget* parent, const std::string& file, const std::string& batch, const std::string& operatorName,
                  int count, int position, bool mayOpen, bool openAtOnce);

    int GetAnswer() const { return answer_; }
    // The display fields by name: file, batch, operator, document, digest,
    // modified, size.
    QString Field(const char* name) const;

    // Opens the document when it may be opened (checked again now).
    void OpenDocument();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::string file_;
    bool mayOpen_;
    bool openAtOnce_;
    bool statusRead_ = false;
    bool opened_ = false;
    int answer_ = kNone;
    QPushButton* show_ = nullptr;
};
