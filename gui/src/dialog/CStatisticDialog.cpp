/*
 * Fills a two-column list once, in the constructor, with figures of the running core and shows it
 * until OK. The constructor first copies what it needs from the core into locals, then turns the
 * locals into rows from top to bottom through AddSection and AddRow, which append to the same
 * list. The static formatters and the numbered messages supply the texts. No code here refreshes
 * the rows, so newer figures need a new dialog.
 */
#include "CStatisticDialog.h"

#include "controls/CListCtrlStyled.h"

#include "zorvalis/config/CConfiguration.h"
#include "zorvalis/core/CMsg.h"
#include "zorvalis/core/ZorvalisCore.h"

#include <peltoapiext/Certificate.h>

#include <QDialogButtonBox>
#include <QFrame>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {

QString Msg(unsigned int id) { return QString::fromStdString(CMsg(id)); }

// Takes a pointer so that a missing time can come in as null and give an empty cell; other times
// are shown in local time.
QString FormatTime(const std::time_t* moment)
{
    if (moment == nullptr) {
        return {};
    }
    std::tm local{};
    localtime_r(moment, &local);
    char text[32] = {};
    std::strftime(text, sizeof text, "%d.%m.%Y %H:%M", &local);
    return QString::fromLatin1(text);
}

} // namespace

// Splits the span by remainders: 93784 seconds are 1 day, 2 hours and 3 minutes, put into the
// message as "1", "02" and "03". The 4 seconds left over are dropped, not rounded.
QString CStatisticDialog::FormatTimeSpan(long long seconds)
{
    // A start later than now, as after the clock was set back, gives a negative span; it is shown
    // as zero.
    seconds = std::max(0LL, seconds);
    const long long days = seconds / 86400;
    const long long hours = seconds % 86400 / 3600;
    const long long minutes = seconds % 3600 / 60;
    QString text = Msg(10124);
    text.replace(QLatin1String("%D"), QString::number(days));
    text.replace(QLatin1String("%H"), QStringLiteral("%1").arg(hours, 2, 10, QLatin1Char('0')));
    text.replace(QLatin1String("%M"), QStringLiteral("%1").arg(minutes, 2, 10, QLatin1Char('0')));
    return text;
}

QString CStatisticDialog::OperationModeName(int mode)
{
    // The mode is the index here, so the order of the ids is bound to the mode values: 0 gives
    // message 10167 and 7 gives 11025, while -1 and 8 get the fixed text.
    static const unsigned int ids[] = {10167, 10190, 10322, 10314, 10079, 11026, 11008, 11025};
    if (mode < 0 || mode >= static_cast<int>(std::size(ids))) {
        return QStringLiteral("<unknown>");
    }
    return Msg(ids[mode]);
}

CStatisticDialog::CStatisticDialog(ZorvalisCore& core, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("statisticDialog"));
    setWindowTitle(tr("Statistik"));
    auto* layout = new QVBoxLayout(this);
    list_ = new CListCtrlStyled(this);
    list_->setObjectName(QStringLiteral("statisticList"));
    list_->horizontalHeader()->hide();
    list_->setShowGrid(true);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->InsertColumn(0, QString(), 200);
    list_->InsertColumn(1, QString(), 170);
    list_->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(list_, 1);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("OK"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    setFixedSize(400, 440);

    // Each value once, by value: a stop may delete the engine behind the
    // core at any time.
    const auto configuration = core.GetConfigShared();
    // Without a configuration the dialog still opens, with an empty list and a working OK button.
    if (!configuration) {
        return;
    }
    const int operationMode = configuration->GetOperationMode();
    // The shared pointer keeps the certificate alive while the rows are built, even if the core
    // lets go of it meanwhile.
    const std::shared_ptr<peltoapi::core::CCertificate> certificate = core.GetCertificateShared();
    const std::optional<std::time_t> sessionStart = core.GetSessionStart();
    const int limitMode = core.GetSessionConstraintMode();
    const int total = core.GetTotalProcessed();
    const int signedCount = core.GetSuccesfulProcessed();
    const int failed = core.GetErroneousProcessed();
    const std::time_t now = std::time(nullptr);

    AddSection(10343);
    AddRow(10345, Msg(10176));
    AddRow(10346, Msg(10076));
    AddRow(10344, OperationModeName(operationMode));
    AddSection(10352);
    // Without a certificate the heading stays with no rows below it, and the session times are
    // left out too, even if a session start is known.
    if (certificate) {
        const auto* owner = certificate->getUser();
        const auto* issuer = certificate->getIssuer();
        AddRow(10356, owner != nullptr ? QString::fromStdString(owner->getCommonName()) : QString());
        AddRow(10354, owner != nullptr ? QString::fromStdString(owner->getOrganization()) : QString());
        AddRow(10353, issuer != nullptr ? QString::fromStdString(issuer->getCommonName()) : QString());
        AddRow(10355, QString::fromStdString(certificate->getSerialNumber()));
        AddRow(10347, FormatTime(certificate->getValidFrom()));
        AddRow(10348, FormatTime(certificate->getValidTo()));
        AddRow(10351, sessionStart ? FormatTime(&*sessionStart) : QString());
        if (sessionStart) {
            AddRow(10350, FormatTimeSpan(static_cast<long long>(now - *sessionStart)));
        }
    }
    // Modes 1, 2, 3 and 5 have a text; for other values, 4 among them, 0 means no text and the row
    // is left out.
    const unsigned int limitText = limitMode == 1   ? 10259
                                   : limitMode == 2 ? 10258
                                   : limitMode == 3 ? 10260
                                   : limitMode == 5 ? 10257
                                                    : 0;
    if (limitText != 0) {
        AddRow(10349, Msg(limitText));
    }
    AddSection(10357);
    AddRow(10360, QString::number(total));
    AddRow(10359, QString::number(signedCount));
    AddRow(10358, QString::number(failed));
}

void CStatisticDialog::AddSection(unsigned int label)
{
    const int row = list_->InsertItem(list_->rowCount(), Msg(label));
    list_->SetRowStyle(row, CListCtrlStyled::kBold, false);
}

void CStatisticDialog::AddRow(unsigned int label, const QString& value)
{
    // The leading space sets the label in from the section headings.
    const int row = list_->InsertItem(list_->rowCount(), QStringLiteral(" ") + Msg(label));
    list_->SetItemText(row, 1, value);
}
