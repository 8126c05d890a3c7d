/*
 * Shows a document's facts and asks whether it matches the original. The facts are read once, in
 * the constructor, and stay as they are while the dialog is open, whereas permission to open the
 * file is tested again at each attempt. Opening starts from the button or, if asked for, from the
 * first showing. The answer is kept apart from the dialog's result code.
 */
#include "ReviewDocDlg.h"

#include "DialogSupport.h"
#include "DocumentFacts.h"

#include "zorvalis/util/tools.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CReviewDocDlg::CReviewDocDlg(QWidget* parent, const std::string& file, const std::string& batch,
                             const std::string& operatorName, int count, int position, bool mayOpen, bool openAtOnce)
    : QDialog(parent), file_(file), mayOpen_(mayOpen), openAtOnce_(openAtOnce)
{
    setObjectName(QStringLiteral("reviewDialog"));
    setWindowTitle(tr("Überprüfen des Dokumentes"));
    setWindowFlags(windowFlags() | Qt::MSWindowsFixedSizeDialogHint);

    const DocumentFacts facts = DocumentFacts::Read(file);
    statusRead_ = facts.statusRead;
    QString document = zvdialogs::Msg(10255);
    // Each step replaces the first "%d" still in the text, so the order matters: position first,
    // then count. `position` counts from zero, so 0 of 3 documents fills in 1 and 3.
    document.replace(document.indexOf(QStringLiteral("%d")), 2, QString::number(position + 1));
    document.replace(document.indexOf(QStringLiteral("%d")), 2, QString::number(count));

    auto* instruction = new QLabel(
        tr("Bitte überprüfen Sie, ob die zu signierende Version des Dokumentes mit dem Ausgangsdokument bzw. mit "
           "dem ursprünglichen Zustand der Datei übereinstimmt.") +
        QStringLiteral("\n\n") +
        tr("Wenn Sie Zweifel an der Authentizität des Dokumentes haben, wird der Signaturvorgang beendet und "
           "dieses Dokument nicht signiert."));
    instruction->setWordWrap(true);
    auto* group = new QGroupBox(tr("Angaben zum Dokument"));
    auto* form = new QFormLayout(group);
    // Adds one row to the form. `name` becomes the label's object name, the key by which Field
    // finds it again, so changing a name here breaks the callers that ask for it.
    const auto field = [form](const QString& label, const QString& value, const char* name) {
        auto* text = new QLabel(value);
        text->setObjectName(QLatin1String(name));
        // Lets the user mark and copy values, such as the digest for a comparison elsewhere.
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setWordWrap(true);
        form->addRow(label, text);
    };
    field(tr("Datei:"), QString::fromStdString(file), "file");
    field(tr("Stapelkennung:"), QString::fromStdString(batch), "batch");
    field(tr("Operator:"), QString::fromStdString(operatorName), "operator");
    field(tr("Dokument:"), document, "document");
    field(tr("Hashwert:"), facts.digest, "digest");
    field(tr("zuletzt geändert:"), facts.modified, "modified");
    field(tr("Größe:"), facts.size, "size");

    auto* question = new QLabel(tr("Stimmt das angegebene Dokument mit dem Original überein?"));
    show_ = new QPushButton(tr("Dokument anzeigen"));
    show_->setObjectName(QStringLiteral("openDocument"));
    // The caller's permission and the file's own state must both allow it.
    show_->setEnabled(mayOpen_ && MayHandToOpener(file_));
    connect(show_, &QPushButton::clicked, this, &CReviewDocDlg::OpenDocument);
    auto* yes = new QPushButton(tr("Ja"));
    yes->setObjectName(QStringLiteral("yesButton"));
    auto* no = new QPushButton(tr("Nein"));
    no->setObjectName(QStringLiteral("noButton"));
    // Yes and No both end the dialog with Accepted, so the result code does not tell them apart.
    // The caller has to read GetAnswer.
    connect(yes, &QPushButton::clicked, this, [this] {
        answer_ = kYes;
        QDialog::accept();
    });
    connect(no, &QPushButton::clicked, this, [this] {
        answer_ = kNo;
        QDialog::accept();
    });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(show_);
    buttons->addStretch(1);
    buttons->addWidget(yes);
    buttons->addWidget(no);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(instruction);
    layout->addWidget(group);
    layout->addWidget(question);
    layout->addLayout(buttons);
    // Holds the dialog at the size its layout asks for, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumWidth(520);
    instruction->setMinimumWidth(500);
}

// Returns the text as displayed, or an empty string for a name that no label bears.
QString CReviewDocDlg::Field(const char* name) const
{
    const auto* label = findChild<QLabel*>(QLatin1String(name));
    return label != nullptr ? label->text() : QString();
}

void CReviewDocDlg::OpenDocument()
{
    // The file may have changed since the dialog opened.
    if (!mayOpen_ || !MayHandToOpener(file_)) {
        // Nothing enables the button again, so after one refusal it stays off for the life of the
        // dialog.
        show_->setEnabled(false);
        return;
    }
    tools::OpenFile(file_);
}

// Show events can come more than once, for instance after the dialog was hidden, so `opened_`
// limits the automatic opening to the first one. It is set before the attempt, which means that a
// refused opening is not repeated either. A file whose status could not be read in the constructor
// is not opened automatically.
void CReviewDocDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (openAtOnce_ && !opened_ && statusRead_) {
        opened_ = true;
        OpenDocument();
    }
}
