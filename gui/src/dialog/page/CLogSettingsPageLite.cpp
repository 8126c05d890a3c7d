/*
 * Edits the event threshold and the log folder for the reduced sheet. The threshold goes to
 * Config() as soon as the operator picks an item, translated by the static functions of
 * CLogSettingsPage. The folder lives in the line edit, whether typed or browsed for, until Save
 * compares it with the text that Load recorded. Load must therefore run before Save.
 */
#include "dialog/page/CLogSettingsPageLite.h"

#include "dialog/CCfgFileLoggerDlg.h"
#include "dialog/page/CLogSettingsPage.h"
#include "dialogs/DialogSupport.h"

#include "zorvalis/config/CConfiguration.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <zvtrace/trace.h>

namespace {

// Has its own logger name, so this page's traces can be told apart from those of CLogSettingsPage.
zv::trace::LoggerPtr Logger()
{
    static const zv::trace::LoggerPtr logger = zv::trace::getLogger("Zorvalis.Dialogs.CLogSettingsPageLite");
    return logger;
}

} // namespace

CLogSettingsPageLite::CLogSettingsPageLite(CSettingsSheet& sheet) : CSettingsPage(sheet)
{
    setObjectName(QStringLiteral("logSettingsPageLite"));
    auto* group = new QGroupBox(tr("Interne Ereignisverarbeitung"));
    auto* evtText = new QLabel(tr("In der Ereignisanzeige des Zorvalis Lite werden sämtliche Ereignisse "
                                  "protokolliert, die folgenden Schwellwert überschreiten: "));
    evtText->setWordWrap(true);
    evtThreshold_ = new QComboBox;
    evtThreshold_->setObjectName(QStringLiteral("evtViewThreshold"));
    // The items come from CLogSettingsPage because its position mapping, used below and in Load,
    // fits only this list and order.
    CLogSettingsPage::AddThresholdItems(evtThreshold_);
    auto* fileText = new QLabel(tr("In der Protokolldatei werden alle Programmereignisse aufgezeichnet. Im "
                                   "angegebenen Protokollverzeichnis wird täglich eine Protokolldatei erzeugt, in "
                                   "der Sie die Signaturvorgänge des Tages nachvollziehen können."));
    fileText->setWordWrap(true);
    folder_ = new QLineEdit;
    folder_->setObjectName(QStringLiteral("logFolder"));
    auto* browse = new QPushButton(QStringLiteral("..."));
    browse->setObjectName(QStringLiteral("logFolderBrowse"));
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(new QLabel(tr("Ablageverzeichnis:")));
    folderRow->addWidget(folder_, 1);
    folderRow->addWidget(browse);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(evtText);
    groupLayout->addWidget(evtThreshold_);
    groupLayout->addWidget(fileText);
    groupLayout->addLayout(folderRow);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addStretch();

    // Qt emits activated for the operator's choice only, so the setCurrentIndex call in Load
    // stores nothing. Picking position 2 stores 3.
    connect(evtThreshold_, &QComboBox::activated, this, [this](int position) {
        Config().SetEvtViewThreshold(CLogSettingsPage::ThresholdValue(position));
    });
    // Hands over the line edit itself; nothing is stored here, and Save picks up whatever text the
    // field holds by then.
    connect(browse, &QPushButton::clicked, this, [this] { CCfgFileLoggerDlg::ChooseFolder(this, folder_); });
}

void CLogSettingsPageLite::Load()
{
    ZV_TRACE_DEBUG(Logger(), "entering CLogSettingsPageLite::OnInitDialog()");
    evtThreshold_->setCurrentIndex(CLogSettingsPage::ThresholdPosition(Config().GetEvtViewThreshold()));
    // The baseline is kept in its decoded form, the same form in which Save reads the field back.
    loadedFolder_ = zvdialogs::FromStd(Config().GetLogLocation());
    folder_->setText(loadedFolder_);
}

void CLogSettingsPageLite::Save()
{
    ZV_TRACE_DEBUG(Logger(), "entering CLogSettingsPageLite::OnOK()");
    // Written without a comparison, unlike the folder: a stored 3, the database kind on
    // CLogSettingsPage, becomes 1 on Save even when the operator edited nothing.
    Config().SetLoggerTypeId(1);
    // Skipping an unchanged text avoids a round trip through QString, which could alter stored
    // bytes that are not UTF-8.
    if (folder_->text() != loadedFolder_) {
        Config().SetLogLocation(folder_->text().toStdString());
    }
}
