/*
 * Shows a PDF beside its file facts and asks whether it matches the original, giving the answer as
 * the dialog's result. The constructor reads the facts, fills named labels, loads the file into
 * the document behind the viewer and connects the two buttons. exec() then maximises the window,
 * and showEvent() hands the keyboard to the viewer.
 */
#include "ViewPDFDlg.h"

#include "DialogSupport.h"
#include "DocumentFacts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfView>
#include <QPushButton>
#include <QVBoxLayout>

CViewPDFDlg::CViewPDFDlg(QWidget* parent, const std::string& file, const std::string& batch, int count, int position)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("pdfViewDialog"));
    setWindowTitle(tr("Prüfen des Dokumentes"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    setWindowIcon(QApplication::windowIcon());

    const DocumentFacts facts = DocumentFacts::Read(file);
    QString document = zvdialogs::Msg(10255);
    // The message text needs two "%d": the first takes the position, counted from 0 by the caller,
    // and the second the count. Position 0 of 3 fills in 1 and 3. The inserted digits contain no
    // "%d", so the second search finds the remaining one.
    document.replace(document.indexOf(QStringLiteral("%d")), 2, QString::number(position + 1));
    document.replace(document.indexOf(QStringLiteral("%d")), 2, QString::number(count));

    auto* instruction = new QLabel(
        tr("Bitte überprüfen Sie, ob die zu signierende Version des Dokumentes mit dem Ausgangsdokument bzw. mit "
           "dem ursprünglichen Zustand der Datei übereinstimmt."));
    instruction->setWordWrap(true);
    // The group of facts stretches sideways only; the viewer takes the rest.
    auto* group = new QGroupBox(tr("Angaben zum Dokument"));
    group->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* form = new QFormLayout(group);
    // The object name given here is the key by which Field() finds the value again, so renaming
    // one breaks its lookup.
    const auto field = [form](const QString& label, const QString& value, const char* name) {
        auto* text = new QLabel(value);
        text->setObjectName(QLatin1String(name));
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(label, text);
    };
    field(tr("Datei:"), QString::fromStdString(file), "file");
    field(tr("Stapelkennung:"), QString::fromStdString(batch), "batch");
    field(tr("Dokument:"), document, "document");
    field(tr("Hashwert (SHA-1):"), facts.digest, "digest");
    field(tr("zuletzt geändert:"), facts.modified, "modified");
    field(tr("Größe:"), facts.size, "size");

    auto* frame = new QFrame;
    frame->setFrameShape(QFrame::StyledPanel);
    // The viewer does not own the document it shows; the dialog does, as its parent, and deletes
    // it with itself.
    document_ = new QPdfDocument(this);
    viewer_ = new QPdfView(frame);
    viewer_->setObjectName(QStringLiteral("pdfViewer"));
    viewer_->setDocument(document_);
    viewer_->setPageMode(QPdfView::PageMode::MultiPage);
    viewer_->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    viewer_->setFocusPolicy(Qt::StrongFocus);
    auto* inner = new QVBoxLayout(frame);
    inner->setContentsMargins(1, 1, 1, 1);
    inner->addWidget(viewer_);
    // What the viewer makes of the file is its own business: a file it
    // cannot load leaves it empty, and the operator still answers.
    document_->load(QString::fromStdString(file));

    auto* question = new QLabel(tr("Stimmt das angegebene Dokument mit dem Original überein?"));
    question->setObjectName(QStringLiteral("question"));
    auto* buttons = new QDialogButtonBox;
    auto* yes = buttons->addButton(tr("Ja"), QDialogButtonBox::AcceptRole);
    yes->setObjectName(QStringLiteral("yesButton"));
    // Enter confirms when it reaches the dialog and no other button has the focus.
    yes->setDefault(true);
    auto* no = buttons->addButton(tr("Nein"), QDialogButtonBox::RejectRole);
    no->setObjectName(QStringLiteral("noButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Question and buttons keep to the lower right corner.
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(question);
    bottom->addWidget(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(instruction);
    layout->addWidget(group);
    // Only the frame has a stretch factor, so extra height goes to the viewer.
    layout->addWidget(frame, 1);
    layout->addLayout(bottom);
    // The size for the window's normal state, used when the operator leaves the maximised one.
    resize(800, 600);
}

QString CViewPDFDlg::Field(const char* name) const
{
    // The search covers nested children, which is needed because the labels belong to the group
    // box. An unknown name gives a null string.
    const auto* label = findChild<QLabel*>(QLatin1String(name));
    return label != nullptr ? label->text() : QString();
}

int CViewPDFDlg::exec()
{
    // The state must be set before QDialog::exec() shows the window. A caller using show() or
    // open() bypasses this and gets the normal size.
    setWindowState(windowState() | Qt::WindowMaximized);
    return QDialog::exec();
}

void CViewPDFDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Without this the focus could start on another control. With it the arrow and page keys
    // scroll the document at once.
    viewer_->setFocus(Qt::OtherFocusReason);
}
