#include "ViewDialogs.h"

#include "dialog/CAboutDlg.h"
#include "dialog/CEvtDetailDlg.h"
#include "dialog/CStatisticDialog.h"
#include "dialog/ProfileSelectionDialog.h"

#include "zorvalis/config/CConfiguration.h"
#include "zorvalis/config/entities/Profiles.h"
#include "zorvalis/core/ZorvalisCore.h"

#include <QCoreApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QStringList>

IViewDialogs::~IViewDialogs() = default;

CertificateChoice InterimDialogs::SelectCertificate(QWidget* parent, ZorvalisCore& core)
{
    CertificateChoice choice;
    auto certificates = core.GetCertificates();
    QStringList items;
    for (const auto& certificate : certificates) {
        items << QString::fromStdString(certificate->getDisplayname());
    }
    const auto configuration = core.GetConfigShared();
    const bool timestampAllowed = configuration && configuration->IsEnableTimestampFunction();
    const QString timestampItem = QCoreApplication::translate("InterimDialogs", "Nur Zeitstempel");
    if (timestampAllowed) {
        items << timestampItem;
    }
    if (items.isEmpty()) {
        QMessageBox::information(parent, QCoreApplication::translate("InterimDialogs", "Zertifikatsauswahl"), QCoreApplication::translate("InterimDialogs", "Es ist kein Zertifikat verfügbar."));
        return choice;
    }
    bool ok = false;
    const QString chosen =
        QInputDialog::getItem(parent, QCoreApplication::translate("InterimDialogs", "Zertifikatsauswahl"), QCoreApplication::translate("InterimDialogs", "Zertifikat:"), items, 0, false, &ok);
    if (!ok) {
        return choice;
    }
    choice.accepted = true;
    const auto index = items.indexOf(chosen);
    if (timestampAllowed && index == items.size() - 1) {
        choice.timestampOnly = true;
    } else if (index >= 0 && static_cast<std::size_t>(index) < certificates.size()) {
        choice.certificate = std::move(certificates[static_cast<std::size_t>(index)]);
    }
    return choice;
}

SessionConstraintChoice InterimDialogs::SelectSessionConstraint(QWidget*) { return {}; }

std::optional<ProfileChoice> InterimDialogs::SelectProfile(
    const std::vector<const Zorvalis::Configuration::ProfileSection*>& sections)
{
    ProfileSelectionDialog dialog(sections);
    if (dialog.exec() != QDialog::Accepted || dialog.GetSelectedProfile() == nullptr) {
        return std::nullopt;
    }
    const auto* config = dialog.GetSelectedProfile();
    return ProfileChoice{config->GetName(), config->GetLocation(), config->GetHomePath()};
}

void InterimDialogs::ShowAbout(QWidget* parent, bool reduced)
{
    if (reduced) {
        CLiteAboutDlg dialog(parent);
        dialog.exec();
    } else {
        CAboutDlg dialog(parent);
        dialog.exec();
    }
}

void InterimDialogs::ShowStatistics(QWidget* parent, ZorvalisCore& core)
{
    CStatisticDialog dialog(core, parent);
    dialog.exec();
}

void InterimDialogs::ShowEventDetail(QWidget* parent, const std::array<QString, 5>& texts)
{
    CEvtDetailDlg dialog(texts, parent);
    dialog.exec();
}

void InterimDialogs::OpenSettings(QWidget* parent, ZorvalisCore&, int)
{
    QMessageBox::information(parent, QCoreApplication::translate("InterimDialogs", "Einstellungen"), QCoreApplication::translate("InterimDialogs", "Diese Einstellungen sind noch nicht verfügbar."));
}
