/*
 * Lets the user type a log folder or pick one with a chooser. The line edit is the only place
 * where the folder is held: the constructor fills it, ChooseFolder may replace its text, and
 * GetFolder reads it. GetFolder returns the current text even after a cancel, so the caller has to
 * check the dialog's result first.
 */
#include "dialog/CCfgFileLoggerDlg.h"

#include "controls/CPathDialog.h"
#include "dialogs/DialogSupport.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <zvtrace/trace.h>

namespace {

zv::trace::LoggerPtr Logger()
{
    // Fetched on the first call and then kept, so no logger is requested during static
    // initialisation.
    static const zv::trace::LoggerPtr logger = zv::trace::getLogger("Zorvalis.Dialogs.CCfgFileLoggerDlg");
    return logger;
}

} // namespace

CCfgFileLoggerDlg::CCfgFileLoggerDlg(const QString& folder, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fileLoggerDialog"));
    setWindowTitle(tr("Verzeichnis Protokolldatei"));
    auto* text = new QLabel(tr("Bitte wählen Sie das Verzeichnis aus, in dem Zorvalis die Log-Dateien ablegt."));
    text->setWordWrap(true);
    folder_ = new QLineEdit(folder);
    folder_->setObjectName(QStringLiteral("logFolder"));
    auto* browse = new QPushButton(QStringLiteral("..."));
    browse->setObjectName(QStringLiteral("logFolderBrowse"));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("Verzeichnis:")));
    row->addWidget(folder_, 1);
    row->addWidget(browse);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("okButton"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancelButton"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("Abbrechen"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CCfgFileLoggerDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CCfgFileLoggerDlg::reject);
    // With the dialog as context the connection ends when the dialog does.
    connect(browse, &QPushButton::clicked, this, [this] { ChooseFolder(this, folder_); });
    // The widgets above were made without a parent; they become the dialog's children by being
    // added to this layout, directly or with the row.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addLayout(row);
    layout->addWidget(buttons);
    // Runs once all fields are in place and before the size hint is read, so that its adjustments
    // can count towards the height.
    zvdialogs::FitFieldsToText(*this);
    resize(460, sizeHint().height());
}

QString CCfgFileLoggerDlg::GetFolder() const { return folder_->text(); }

// Static and given its field, so it can serve a field of another dialog too. The chooser starts
// from the field's current text.
void CCfgFileLoggerDlg::ChooseFolder(QWidget* parent, QLineEdit* field)
{
    ZV_TRACE_DEBUG(Logger(), "entering CCfgFileLoggerDlg::OnBnClickedBrowse()");
    CPathDialog dialog(QString(), zvdialogs::Msg(10274), field->text(), parent);
    // Only the result 1 writes the chosen path back; otherwise the field keeps what was typed.
    if (dialog.DoModal() == 1) {
        field->setText(dialog.GetPathName());
    }
}
