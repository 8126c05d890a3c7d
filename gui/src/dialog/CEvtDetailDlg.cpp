/*
 * Shows the five texts of one event read-only and remembers where the window was. The constructor
 * places the controls by hand for a 460 by 360 window and then registers those that follow a
 * resize with the anchor layout. Two one-shot flags frame the window's life: the first showEvent()
 * restores the placement and the first done() stores it.
 */
#include "CEvtDetailDlg.h"

#include "controls/AnchorLayout.h"
#include "controls/WindowPlacement.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

CEvtDetailDlg::CEvtDetailDlg(const std::array<QString, 5>& texts, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("eventDetail"));
    setWindowTitle(tr("Eigenschaften des Ereignisses"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    setWindowIcon(QApplication::windowIcon());
    setSizeGripEnabled(true);
    constexpr int kWidth = 460;
    constexpr int kHeight = 360;
    resize(kWidth, kHeight);

    const QString labels[] = {tr("Typ:"), tr("Quelle:"), tr("Zeitpunkt:"), tr("Datei:")};
    const char* names[] = {"detailType", "detailSource", "detailTime", "detailFile"};
    QLineEdit* fields[4] = {};
    for (int i = 0; i < 4; ++i) {
        auto* label = new QLabel(labels[i], this);
        // Rows are 26 apart, so the four start at 12, 38, 64 and 90, and the last ends at 112,
        // just above the message label at 116.
        label->setGeometry(10, 12 + 26 * i, 76, 22);
        fields[i] = new QLineEdit(texts[static_cast<std::size_t>(i)], this);
        fields[i]->setObjectName(QLatin1String(names[i]));
        fields[i]->setReadOnly(true);
        // Only the file row uses the full width: 460 - 100 = 360 from x = 90 ends at 450, which
        // leaves the margin of 10.
        fields[i]->setGeometry(90, 12 + 26 * i, i == 3 ? kWidth - 100 : 200, 22);
        // Setting a text leaves the cursor at its end, so a long path would show its tail; this
        // brings its start into view.
        fields[i]->setCursorPosition(0);
    }
    file_ = fields[3];
    auto* messageLabel = new QLabel(tr("Meldung:"), this);
    messageLabel->setGeometry(10, 116, 76, 18);
    message_ = new QPlainTextEdit(texts[4], this);
    message_->setObjectName(QStringLiteral("detailMessage"));
    message_->setReadOnly(true);
    message_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    message_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    message_->setGeometry(10, 136, kWidth - 20, 168);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(10, 314, kWidth - 20, 2);
    auto* close = new QPushButton(tr("Schließen"), this);
    close->setObjectName(QStringLiteral("detailClose"));
    close->setDefault(true);
    close->setGeometry((kWidth - 90) / 2, 324, 90, 26);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    anchors_ = new CAnchorLayout(this);
    anchors_->AttachLayout(this);
    anchors_->AddAnchoredControl(file_, 3);
    anchors_->AddAnchoredControl(message_, 4);
    anchors_->AddAnchoredControl(line, 8);
    anchors_->AddAnchoredControl(close, 7);
    anchors_->ApplyLayoutMinSize();
}

void CEvtDetailDlg::showEvent(QShowEvent* event)
{
    // Later show events must not restore again, or they would undo a move or resize made since.
    if (firstShow_) {
        firstShow_ = false;
        placement::Restore(*this, kSection);
    }
    QDialog::showEvent(event);
}

// Qt routes accept() and reject() through this virtual method, so the close button and Escape both
// store the placement. It is stored before QDialog::done() hides the window.
void CEvtDetailDlg::done(int result)
{
    if (!stored_) {
        stored_ = true;
        placement::Store(*this, kSection);
    }
    QDialog::done(result);
}
