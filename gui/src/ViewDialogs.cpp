#include "ViewDialogs.h"
#include "dialogs/CertSelectNewDlg.h"
#include "dialogs/SigSessionConstrainSelectDlg.h"

#include "zorvalis/config/CConfiguration.h"
#include "zorvalis/config/entities/Profiles.h"
#include "zorvalis/core/ZorvalisCore.h"

#include <peltoapiext/Certificate.h>

#include <QCoreApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QStringList>

IViewDialogs::~IViewDialogs() = default;

CertificateChoice InterimDialogs::SelectCertificate(QWidget* parent, ZorvalisCore& core)
{
    CertificateChoice choice;
    const auto configuration = core.GetConfigShared();
    CCertSelectNewDlg dialog(parent, core, core.GetCSPMode(),
                             configuration ? configuration->GetCSPModuleDescriptor() : nullptr);
    if (dialog.exec() != QDialog::Accepted) {
        return choice;
    }
    choice.accepted = true;
    choice.timestampOnly = dialog.IsTimestampOnly();
    if (!choice.timestampOnly && dialog.GetSelectedCertificate() != nullptr) {
        choice.certificate = std::make_unique<peltoapi::core::CCertificate>(dialog.GetSelectedCertificate());
    }
    return choice;
}

SessionConstraintChoice InterimDialogs::SelectSessionConstraint(QWidget* parent)
{
    CSigSessionConstrainSelectDlg dialog(parent);
    dialog.exec();
    return {dialog.GetConstraintMode(), dialog.GetConstraintLimit()};
}

std::optional<ProfileChoice> InterimDialogs::SelectProfile(
    const std::vector<const Zorvalis::Configuration::ProfileSection*>& sections)
{
    QStringList items;
    std::vector<const Zorvalis::Configuration::ProfileConfig*> configs;
    for (const auto* section : sections) {
        for (const auto& config : *section->GetConfigs()) {
            items << QString::fromStdString(section->GetName() + " / " + config->GetName());
            configs.push_back(config.get());
        }
    }
    if (items.isEmpty()) {
        return std::nullopt;
    }
    bool ok = false;
    const QString chosen =
        QInputDialog::getItem(nullptr, QCoreApplication::translate("InterimDialogs", "Profilauswahl"), QCoreApplication::translate("InterimDialogs", "Profil:"), items, 0, false, &ok);
    const auto index = items.indexOf(chosen);
    if (!ok || index < 0) {
        return std::nullopt;
    }
    const auto* config = configs[static_cast<std::size_t>(index)];
    return ProfileChoice{config->GetName(), config->GetLocation(), config->GetHomePath()};
}

void InterimDialogs::ShowAbout(QWidget* parent, bool reduced)
{
    QMessageBox::about(parent, reduced ? QCoreApplication::translate("InterimDialogs", "Info über Zorvalis Lite") : QCoreApplication::translate("InterimDialogs", "Info über Pelto Zorvalis"),
                       QStringLiteral("Zorvalis"));
}

void InterimDialogs::ShowStatistics(QWidget* parent, ZorvalisCore& core)
{
    QMessageBox::information(parent, QCoreApplication::translate("InterimDialogs", "Statistik"),
                             QCoreApplication::translate("InterimDialogs", "Verarbeitet: %1\nErfolgreich: %2\nFehlerhaft: %3")
                                 .arg(core.GetTotalProcessed())
                                 .arg(core.GetSuccesfulProcessed())
                                 .arg(core.GetErroneousProcessed()));
}

void InterimDialogs::ShowEventDetail(QWidget* parent, const std::array<QString, 5>& texts)
{
    QMessageBox::information(parent, texts[0], texts[1] + "\n" + texts[2] + "\n" + texts[3] + "\n\n" + texts[4]);
}

void InterimDialogs::OpenSettings(QWidget* parent, ZorvalisCore&, int)
{
    QMessageBox::information(parent, QCoreApplication::translate("InterimDialogs", "Einstellungen"), QCoreApplication::translate("InterimDialogs", "Diese Einstellungen sind noch nicht verfügbar."));
}
