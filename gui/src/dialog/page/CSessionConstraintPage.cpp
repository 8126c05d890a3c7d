/*
 * Translates between the stored session constraint, a mode with a single limit, and four radios
 * with four number fields. Load splits the limit into the fields and records the page's state;
 * Check tests only the fields the chosen radio uses; Save joins them again, and only if the state
 * differs from the recorded one. Radio ids, label positions and kModes share one order, which must
 * be kept when an entry is added.
 */
#include "dialog/page/CSessionConstraintPage.h"

#include "zorvalis/config/CConfiguration.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <zvtrace/trace.h>

namespace {

zv::trace::LoggerPtr Logger()
{
    static const zv::trace::LoggerPtr logger = zv::trace::getLogger("Zorvalis.Dialogs.CSessionConstraintPage");
    return logger;
}

// Radio position -> constraint mode; mode 4 (end date) has no radio.
constexpr std::array<int, 4> kModes{1, 2, 3, 5};

QLineEdit* NumberField(const char* name)
{
    auto* field = new QLineEdit;
    field->setObjectName(QLatin1String(name));
    field->setMaximumWidth(90);
    return field;
}

} // namespace

CSessionConstraintPage::CSessionConstraintPage(CSettingsSheet& sheet) : CSettingsPage(sheet)
{
    setObjectName(QStringLiteral("sessionConstraintPage"));
    auto* group = new QGroupBox(tr("Gültigkeitsdauer der Signatursitzung"));
    auto* explanation = new QLabel(tr("Konfigurieren Sie auf diesem Dialog, wie lange bzw. wie oft nach "
                                      "erfolgreicher PIN-Eingabe signiert werden kann."));
    explanation->setWordWrap(true);
    const std::array<QString, 4> labels{
        tr("Keine Begrenzung der Gültigkeit der Signatursitzung."),
        tr("Anzahl Dokumente: Die Signatursitzung wird beendet, wenn eine vorgegebene Anzahl von Dokumenten "
           "erfolgreich signiert wurde."),
        tr("Zeitdauer: Die Signatursitzung wird vom Zorvalis für eine vorgegebene Zeitspanne geöffnet."),
        tr("Abfrage der Gültigkeit bei der PIN-Eingabe.")};
    const std::array<const char*, 4> names{"radioUnlimited", "radioCount", "radioDuration", "radioAsk"};
    radios_ = new QButtonGroup(this);
    for (int index = 0; index < 4; ++index) {
        auto* radio = new QRadioButton(labels[static_cast<std::size_t>(index)]);
        radio->setObjectName(QLatin1String(names[static_cast<std::size_t>(index)]));
        radio_[static_cast<std::size_t>(index)] = radio;
        // The id is the position 0 to 3, so checkedId() can be used directly as an index into
        // kModes.
        radios_->addButton(radio, index);
    }
    count_ = NumberField("limitCount");
    days_ = NumberField("limitDays");
    hours_ = NumberField("limitHours");
    minutes_ = NumberField("limitMinutes");
    countLabels_ = {new QLabel(tr("Limit:")), new QLabel(tr("Dokumente"))};
    durationLabels_ = {new QLabel(tr("Dauer:")), new QLabel(tr("Tage")), new QLabel(tr("h")), new QLabel(tr("min"))};

    auto* countRow = new QHBoxLayout;
    countRow->addWidget(countLabels_[0]);
    countRow->addWidget(count_);
    countRow->addWidget(countLabels_[1]);
    countRow->addStretch();
    auto* durationRow = new QHBoxLayout;
    durationRow->addWidget(durationLabels_[0]);
    durationRow->addWidget(days_);
    durationRow->addWidget(durationLabels_[1]);
    durationRow->addWidget(hours_);
    durationRow->addWidget(durationLabels_[2]);
    durationRow->addWidget(minutes_);
    durationRow->addWidget(durationLabels_[3]);
    durationRow->addStretch();

    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(explanation);
    groupLayout->addWidget(radio_[0]);
    groupLayout->addWidget(radio_[1]);
    groupLayout->addLayout(countRow);
    groupLayout->addWidget(radio_[2]);
    groupLayout->addLayout(durationRow);
    groupLayout->addWidget(radio_[3]);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addStretch();

    // idClicked comes only from a click, not from setChecked, so Load has to call ApplyEnabling
    // itself.
    connect(radios_, &QButtonGroup::idClicked, this, &CSessionConstraintPage::ApplyEnabling);
}

void CSessionConstraintPage::Load()
{
    ZV_TRACE_DEBUG(Logger(), "entering CSessionConstraintPage::OnInitDialog()");
    const auto* constraint = Config().GetSignatureSessionConstraint();
    // Without a constraint the mode is 0, which matches no entry of kModes, so no radio is
    // checked.
    const int mode = constraint != nullptr ? constraint->GetMode() : 0;
    const long long limit = constraint != nullptr ? constraint->GetLimit() : 0;
    // An exclusive group does not let its checked button be unchecked. Lifting that for the loop
    // allows a page with no radio chosen, as mode 4 needs; checkedId() is then -1.
    radios_->setExclusive(false);
    for (std::size_t index = 0; index < kModes.size(); ++index) {
        radio_[index]->setChecked(kModes[index] == mode);
    }
    radios_->setExclusive(true);
    // The limit's unit depends on the mode, documents for 2 and minutes for 3, so a field that
    // does not belong to the stored mode shows 0.
    count_->setText(QString::number(mode == 2 ? limit : 0));
    long long days = 0;
    long long hours = 0;
    long long minutes = 0;
    // Splits the minutes into days, hours and the rest. A limit of 1575 gives 1575 / 1440 = 1 day,
    // 135 / 60 = 2 hours and 1575 - 26 * 60 = 15 minutes.
    if (mode == 3) {
        days = limit / 1440;
        hours = (limit - days * 1440) / 60;
        minutes = limit - (days * 24 + hours) * 60;
    }
    days_->setText(QString::number(days));
    hours_->setText(QString::number(hours));
    minutes_->setText(QString::number(minutes));
    ApplyEnabling();
    // Must come last, once all radios and texts are set; otherwise Save would take the loading
    // itself for an edit.
    loaded_ = State();
}

// Compares texts, not numbers: "05" in place of "5" counts as an edit, though it saves the same
// limit.
QStringList CSessionConstraintPage::State() const
{
    return {QString::number(radios_->checkedId()), count_->text(), days_->text(), hours_->text(), minutes_->text()};
}

// Only the row of the chosen radio can be edited. With no radio chosen the id is -1 and both rows
// are disabled.
void CSessionConstraintPage::ApplyEnabling()
{
    const int radio = radios_->checkedId();
    const bool count = radio == 1;
    const bool duration = radio == 2;
    count_->setEnabled(count);
    for (auto* label : countLabels_) {
        label->setEnabled(count);
    }
    for (auto* field : {days_, hours_, minutes_}) {
        field->setEnabled(duration);
    }
    for (auto* label : durationLabels_) {
        label->setEnabled(duration);
    }
}

QWidget* CSessionConstraintPage::Check(QString& message)
{
    // Only the fields of the chosen radio are used, and only they can be
    // corrected: disabled ones are not checked.
    const int radio = radios_->checkedId();
    // Radio 1 is the document count; radio 2, handled below, is the time span. The other two
    // radios have no field, so there is nothing to check for them.
    if (radio == 1 && !CSettingsSheet::CheckRange(count_, 0, 1000000, message)) {
        return count_;
    }
    if (radio != 2) {
        return nullptr;
    }
    // Days, hours and minutes are tested in the order they appear, and the first one out of range
    // is returned.
    if (!CSettingsSheet::CheckRange(days_, 0, 365, message)) {
        return days_;
    }
    if (!CSettingsSheet::CheckRange(hours_, 0, 23, message)) {
        return hours_;
    }
    if (!CSettingsSheet::CheckRange(minutes_, 0, 59, message)) {
        return minutes_;
    }
    return nullptr;
}

void CSessionConstraintPage::Save()
{
    ZV_TRACE_DEBUG(Logger(), "entering CSessionConstraintPage::OnOK()");
    auto* constraint = Config().GetSignatureSessionConstraint();
    const int radio = radios_->checkedId();
    // An untouched page, and a stored mode without a radio (the end date)
    // while none is chosen, keep what is stored.
    if (constraint == nullptr || radio < 0 || State() == loaded_) {
        return;
    }
    // The radio's position is not the mode: the last radio, position 3, stores mode 5.
    const int mode = kModes[static_cast<std::size_t>(radio)];
    // Stays 0 for modes 1 and 5, which overwrites the limit of an earlier mode.
    long long limit = 0;
    if (mode == 2) {
        limit = count_->text().trimmed().toLongLong();
    } else if (mode == 3) {
        // The reverse of the split in Load: 1 day, 2 hours and 15 minutes give (1 * 24 + 2) * 60 +
        // 15 = 1575.
        limit = (days_->text().trimmed().toLongLong() * 24 + hours_->text().trimmed().toLongLong()) * 60 +
                minutes_->text().trimmed().toLongLong();
    }
    constraint->SetMode(mode);
    // The narrowing relies on the ranges in Check: at most 1000000 documents, or 365 days, 23
    // hours and 59 minutes, which is 527039 minutes.
    constraint->SetLimit(static_cast<int>(limit));
}
