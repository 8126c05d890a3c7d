/*
 * Builds a modal choice between a signature count, an end date and no limit, and turns it into the
 * mode and limit that callers read afterwards. A click on a choice goes to UpdateControls(), which
 * enables the matching field. OK goes to accept(), which checks the count through ReadCount(),
 * maps Choice() to a mode and closes the dialog. The opening time taken in the constructor is
 * shared by the date field and the later limit calculation.
 */
#include "SigSessionConstrainSelectDlg.h"

#include <QButtonGroup>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

CSigSessionConstrainSelectDlg::CSigSessionConstrainSelectDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("sessionLimitDialog"));
    setWindowTitle(tr("Laufzeit der Signatursitzung"));
    opened_ = QDateTime::currentDateTime();

    auto* group = new QGroupBox(tr("Laufzeitbegrenzung"));
    auto* text = new QLabel(tr("Bitte wählen Sie aus, wie lange bzw. wie oft die sichere Signatursitzung zur "
                               "Erstellung von Signaturen verwendet werden kann."));
    text->setWordWrap(true);
    const QString labels[3] = {
        tr("Die Signatursitzung wird nach Erreichen einer maximalen Signaturanzahl beendet."),
        tr("Die Signatursitzung wird nach dem Erreichen des Abbruchdatums beendet."),
        tr("Die Laufzeit der Signatursitzung wird nicht begrenzt."),
    };
    const char* names[3] = {"limitCount", "limitDate", "limitNone"};
    auto* radios = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        radios_[i] = new QRadioButton(labels[i]);
        radios_[i]->setObjectName(QLatin1String(names[i]));
        // The button ids follow the indexes of radios_, so 0, 1 and 2 mean the same in the group,
        // in Choice() and in the switch of accept(). Reordering one needs the others changed too.
        radios->addButton(radios_[i], i);
    }
    radios_[2]->setChecked(true);
    // idClicked comes from clicks and not from setChecked(), so the preselection above does not
    // set the fields' state. The call at the end of the constructor does that, once all the
    // controls exist.
    connect(radios, &QButtonGroup::idClicked, this, [this](int) { UpdateControls(); });

    countLabel_ = new QLabel(tr("Anzahl Signaturen: "));
    count_ = new QLineEdit(QStringLiteral("1"));
    count_->setObjectName(QStringLiteral("countEdit"));
    dateLabel_ = new QLabel(tr("Sitzung gültig bis:"));
    date_ = new QDateEdit(opened_.date());
    date_->setObjectName(QStringLiteral("endDate"));
    date_->setCalendarPopup(true);
    date_->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    date_->setAlignment(Qt::AlignRight);

    auto* grid = new QGridLayout(group);
    grid->addWidget(text, 0, 0, 1, 2);
    grid->addWidget(radios_[0], 1, 0, 1, 2);
    grid->addWidget(countLabel_, 2, 0);
    grid->addWidget(count_, 2, 1);
    grid->addWidget(radios_[1], 3, 0, 1, 2);
    grid->addWidget(dateLabel_, 4, 0);
    grid->addWidget(date_, 4, 1);
    grid->addWidget(radios_[2], 5, 0, 1, 2);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("okButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CSigSessionConstrainSelectDlg::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);
    UpdateControls();
}

int CSigSessionConstrainSelectDlg::Choice() const
{
    for (int i = 0; i < 3; ++i) {
        if (radios_[i]->isChecked()) {
            return i;
        }
    }
    return 2;
}

bool CSigSessionConstrainSelectDlg::ReadCount(long* count)
{
    bool number = false;
    // Blanks around the number are accepted, so " 12 " gives 12. Empty text, "1.5", "1.000" or a
    // number too large for a long clear the flag and lead to the message. *count is written only
    // on success.
    const long value = count_->text().trimmed().toLong(&number);
    if (number && value >= kMinCount && value <= kMaxCount) {
        *count = value;
        return true;
    }
    QMessageBox box(QMessageBox::Warning, windowTitle(),
                    tr("Bitte geben Sie eine ganze Zahl zwischen %1 und %2 ein.").arg(kMinCount).arg(kMaxCount),
                    QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("countRange"));
    box.exec();
    count_->setFocus();
    count_->selectAll();
    return false;
}

void CSigSessionConstrainSelectDlg::UpdateControls()
{
    long count = 0;
    // The constructor calls this before the dialog is shown, and the visibility test keeps a
    // message box from opening then. The value read is dropped; the call matters only for its
    // message.
    if (isVisible()) {
        ReadCount(&count);
    }
    const int choice = Choice();
    countLabel_->setEnabled(choice == 0);
    count_->setEnabled(choice == 0);
    dateLabel_->setEnabled(choice == 1);
    date_->setEnabled(choice == 1);
}

void CSigSessionConstrainSelectDlg::accept()
{
    long count = 0;
    // On failure the dialog stays open, and mode_ and limit_ keep their values.
    if (!ReadCount(&count)) {
        return;
    }
    switch (Choice()) {
    case 0:
        mode_ = 2;
        limit_ = count;
        break;
    case 1: {
        const QDateTime end(date_->date(), opened_.time());
        // The limit is in whole minutes from now to the chosen day at the opening time. Opened at
        // 10:00 and confirmed at 10:05 for the next day, 86,100 seconds give 1435, if no clock
        // change lies between. For the current day the end has already passed, so the limit is 0.
        const qint64 seconds = QDateTime::currentDateTime().secsTo(end);
        mode_ = 3;
        limit_ = seconds > 0 ? static_cast<long>(seconds / 60) : 0;
        break;
    }
    default:
        mode_ = 1;
        limit_ = 0;
        break;
    }
    QDialog::accept();
}
