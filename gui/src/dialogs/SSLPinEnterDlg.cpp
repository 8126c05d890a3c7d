/*
 * Displays a notice with a picture of the card reader beside a text set by the owner. The reader's
 * name fixes the kind once, in the constructor, and the matching picture appears when the notice
 * is shown.
 */
#include "SSLPinEnterDlg.h"

#include "DialogSupport.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>

CSSLPinEnterDlg::CSSLPinEnterDlg(const QString& readerName, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("pinNotice"));
    setWindowTitle(tr("Aufforderung zur PIN-Eingabe"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(false);
    // The case counts: a name with "advanced" in small letters gives kind 1.
    kind_ = readerName.contains(QStringLiteral("Advanced"), Qt::CaseSensitive) ? 2 : 1;

    auto* group = new QGroupBox(tr("Beginn der PIN-Eingabe"));
    auto* inner = new QHBoxLayout(group);
    for (int kind = 1; kind <= 2; ++kind) {
        auto* picture = new QLabel;
        picture->setObjectName(QStringLiteral("readerPicture%1").arg(kind));
        picture->setPixmap(zvdialogs::ReaderPicture(kind));
        // Both pictures start hidden, and showEvent reveals the one that fits.
        picture->hide();
        inner->addWidget(picture);
        // Kinds count from 1 and the array from 0, so kind 2 is at index 1.
        pictures_[kind - 1] = picture;
    }
    text_ = new QLabel;
    text_->setObjectName(QStringLiteral("pinNoticeText"));
    text_->setWordWrap(true);
    text_->setMinimumWidth(300);
    inner->addWidget(text_, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(group);
}

void CSSLPinEnterDlg::SetMessage(const QString& text) { text_->setText(text); }

QString CSSLPinEnterDlg::Message() const { return text_->text(); }

void CSSLPinEnterDlg::showEvent(QShowEvent* event)
{
    // Done before the base class handles the event.
    pictures_[kind_ - 1]->setEnabled(true);
    pictures_[kind_ - 1]->show();
    QDialog::showEvent(event);
}
