/*
 * Lays out a picture, two text lines and a progress bar, which the caller drives. InitProgress()
 * sets the number of steps and returns the bar to 0, StepProgress() moves it on by one, and
 * SetDetailText() changes the lower line.
 */
#include "WaitMsg.h"

#include "DialogSupport.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>

CWaitMsg::CWaitMsg(const QString& headline, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("waitMessage"));
    setWindowTitle(tr("Bitte warten Sie - Auslesen der Smartcard"));
    // With CustomizeWindowHint only the title bar is asked for, so no close button is requested.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(false);
    auto* picture = new QLabel;
    picture->setPixmap(zvdialogs::CardPicture());
    headline_ = new QLabel(headline);
    headline_->setObjectName(QStringLiteral("waitHeadline"));
    headline_->setWordWrap(true);
    detail_ = new QLabel;
    detail_->setObjectName(QStringLiteral("waitDetail"));
    detail_->setWordWrap(true);
    progress_ = new QProgressBar;
    // A range of 0 to 0 would turn the bar into a busy indicator.
    progress_->setRange(0, 1);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    auto* layout = new QGridLayout(this);
    layout->addWidget(picture, 0, 0, 3, 1, Qt::AlignTop);
    layout->addWidget(headline_, 0, 1);
    layout->addWidget(detail_, 1, 1);
    layout->addWidget(progress_, 2, 1);
    setMinimumWidth(380);
}

void CWaitMsg::InitProgress(int upper)
{
    progress_->setRange(0, upper);
    progress_->setValue(0);
}

// Surplus steps stay at the end: after InitProgress(3), four steps give 1, 2, 3, 3.
void CWaitMsg::StepProgress() { progress_->setValue(std::min(progress_->value() + 1, progress_->maximum())); }

void CWaitMsg::SetDetailText(const QString& text)
{
    detail_->setText(text.trimmed());
    // update() only queues a repaint, so the new text appears once events are processed.
    headline_->update();
    detail_->update();
}

QString CWaitMsg::Headline() const { return headline_->text(); }
QString CWaitMsg::DetailText() const { return detail_->text(); }
int CWaitMsg::Progress() const { return progress_->value(); }
