/*
 * Runs the dialogs behind the view interface modally: a dialog lives on the stack of its method,
 * exec blocks until the user closes it, and an answer is copied into a plain struct before the
 * dialog is destroyed. Opening the settings is handed to a factory instead. The methods keep no
 * state between calls.
 */
#include "ViewDialogs.h"
#include "dialogs/CertSelectNewDlg.h"
#include "dialogs/SigSessionConstrainSelectDlg.h"

#include "dialog/CAboutDlg.h"
#include "dialog/CEvtDetailDlg.h"
#include "dialog/CSettingsDialogFactory.h"
#include "dialog/CStatisticDialog.h"
#include "dialog/ProfileSelectionDialog.h"

#include "zorvalis/config/CConfiguration.h"
#include "zorvalis/config/entities/Profiles.h"
#include "zorvalis/core/ZorvalisCore.h"

#include <peltoapiext/Certificate.h>

#include <QInputDialog>
#include <QStringList>

IViewDialogs::~IViewDialogs() = default;

CertificateChoice InterimDialogs::SelectCertificate(QWidget* parent, ZorvalisCore& core)
{
    CertificateChoice choice;
    // Declared before the dialog, so it is destroyed after it; a core without a configuration
    // gives the dialog a null module descriptor.
    const auto configuration = core.GetConfigShared();
    CCertSelectNewDlg dialog(parent, core, core.GetCSPMode(),
                             configuration ? configuration->GetCSPModuleDescriptor() : nullptr);
    if (dialog.exec() != QDialog::Accepted) {
        return choice;
    }
    choice.accepted = true;
    choice.timestampOnly = dialog.IsTimestampOnly();
    // A timestamp-only session leaves the certificate empty even if one is selected, so a caller
    // can get an accepted choice with a null certificate.
    if (!choice.timestampOnly && dialog.GetSelectedCertificate() != nullptr) {
        choice.certificate = std::make_unique<peltoapi::core::CCertificate>(dialog.GetSelectedCertificate());
    }
    return choice;
}

SessionConstraintChoice InterimDialogs::SelectSessionConstraint(QWidget* parent)
{
    CSigSessionConstrainSelectDlg dialog(parent);
    dialog.exec();
    // The exec result is not looked at, so the values promised after Cancel must come from the
    // dialog's getters.
    return {dialog.GetConstraintMode(), dialog.GetConstraintLimit()};
}

std::optional<ProfileChoice> InterimDialogs::SelectProfile(
    const std::vector<const Zorvalis::Configuration::ProfileSection*>& sections)
{
    ProfileSelectionDialog dialog(sections);
    if (dialog.exec() != QDialog::Accepted || dialog.GetSelectedProfile() == nullptr) {
        return std::nullopt;
    }
    const auto* config = dialog.GetSelectedProfile();
    // Copied into strings, so the choice does not depend on the dialog or the sections staying
    // alive.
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

void InterimDialogs::OpenSettings(QWidget* parent, ZorvalisCore& core, int sheet)
{
    CSettingsDialogFactory().OpenSettings(parent, core, sheet);
}
