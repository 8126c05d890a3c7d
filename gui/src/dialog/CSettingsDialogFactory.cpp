/*
 * Runs the settings sheets so that Cancel leaves the configuration in use untouched. Both entry
 * points check that the sheet exists, let Show() run it modally on a copy, and pass the copy on
 * only after OK: OpenSettings() to the core, EditModuleSettings() back into the caller's object.
 */
#include "dialog/CSettingsDialogFactory.h"

#include "dialog/SettingsSheet.h"

#include "zorvalis/config/CConfiguration.h"
#include "zorvalis/core/ZorvalisCore.h"

#include <zvtrace/trace.h>

#include <memory>

using Zorvalis::Configuration::CConfiguration;

namespace {

zv::trace::LoggerPtr Logger()
{
    static const zv::trace::LoggerPtr logger = zv::trace::getLogger("Zorvalis.Dialogs.CSettingsDialogFactory");
    return logger;
}

bool Show(QWidget* parent, int sheetId, CConfiguration& configuration)
{
    CSettingsSheet sheet(sheetId, configuration, parent);
    return sheet.exec() == QDialog::Accepted;
}

} // namespace

// Modes 0 to 7 map to sheets 3 to 10, so mode 2 opens sheet 5; mode 8 or a negative one gives -1.
int CSettingsDialogFactory::SheetOfMode(int operationMode)
{
    return operationMode >= 0 && operationMode <= 7 ? operationMode + 3 : -1;
}

void CSettingsDialogFactory::OpenSettings(QWidget* parent, ZorvalisCore& core, int sheetId) const
{
    ZV_TRACE_DEBUG(Logger(), "entering CSettingsDialogFactory::OpenSettings()");
    if (!CSettingsSheet::Exists(sheetId)) {
        return;
    }
    const auto current = core.GetConfigShared();
    if (!current) {
        return;
    }
    // Held by unique_ptr because the core takes ownership on OK; after Cancel the copy is simply
    // destroyed.
    auto copy = std::make_unique<CConfiguration>(current.get());
    if (Show(parent, sheetId, *copy)) {
        core.UpdateConfig(std::move(copy), true);
    }
}

bool CSettingsDialogFactory::EditModuleSettings(QWidget* parent, int operationMode, CConfiguration* configuration) const
{
    ZV_TRACE_DEBUG(Logger(), "entering CSettingsDialogFactory::EditModuleSettings()");
    const int sheetId = SheetOfMode(operationMode);
    if (configuration == nullptr || !CSettingsSheet::Exists(sheetId)) {
        return false;
    }
    CConfiguration copy(configuration);
    if (!Show(parent, sheetId, copy)) {
        return false;
    }
    configuration->AssignFrom(&copy);
    return true;
}
