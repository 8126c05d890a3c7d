#pragma once
// The one way to the settings sheets: by sheet id from the main views, and
// by operation mode from inside another sheet. Holds no state.

class QWidget;
class ZorvalisCore;
namespace Zorvalis::Configuration {
class CConfiguration;
}

class CSettingsDialogFactory {
public:
    // Shows the sheet on a deep copy of the core's configuration; on OK the
    // core takes the copy, applies and stores it. An id without a sheet
    // shows nothing.
    void OpenSettings(QWidget* parent, ZorvalisCore& core, int sheetId) const;
    // Shows the sheet of the operation mode on a deep copy of
    // `configuration`; on OK the copy's content replaces the given one's.
    // True exactly after OK; false for null or a mode without a sheet.
    bool EditModuleSettings(QWidget* parent, int operationMode,
                            Zorvalis::Configuration::CConfiguration* configuration) const;
    // The sheet id of an operation mode, -1 for none.
    static int SheetOfMode(int operationMode);
};
