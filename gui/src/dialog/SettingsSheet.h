#pragma once
// A settings sheet: tabs over one configuration copy, with exactly OK and
// Cancel. Pages load their values when first shown and save them only on
// OK, after every shown page passed its checks; a page that was never shown
// writes nothing.
//
// Pages reach the copy through the sheet at each use and keep no pointer to
// a descriptor: a nested sheet's OK replaces every descriptor of the copy
// (CConfiguration::AssignFrom), after which the sheet reloads its shown
// pages.

#include <QDialog>
#include <QString>
#include <QWidget>

#include <vector>

class QLineEdit;
class QTabWidget;
namespace Zorvalis::Configuration {
class CConfiguration;
}

class CSettingsSheet;

class CSettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit CSettingsPage(CSettingsSheet& sheet);

    // Controls from the copy.
    virtual void Load() = 0;
    // Null when every field holds an allowed value; otherwise the first
    // field that does not, with the reason in `message`.
    virtual QWidget* Check(QString& message);
    // Controls into the copy; values the operator left alone stay as stored.
    virtual void Save() = 0;

protected:
    CSettingsSheet& Sheet() const { return sheet_; }
    Zorvalis::Configuration::CConfiguration& Config() const;

private:
    CSettingsSheet& sheet_;
};

class CSettingsSheet final : public QDialog {
    Q_OBJECT
public:
    // `sheetId` as in the sheet table; an id without a sheet gives a sheet
    // without tabs (the factory never shows one).
    CSettingsSheet(int sheetId, Zorvalis::Configuration::CConfiguration& configuration, QWidget* parent);

    // Whether the table has a sheet of this id.
    static bool Exists(int sheetId);

    Zorvalis::Configuration::CConfiguration& Configuration() const { return configuration_; }
    QTabWidget* Tabs() const { return tabs_; }
    CSettingsPage* Page(int index) const;

    // Before a nested sheet: the shown pages' values into the copy, so the
    // nested sheet starts from what the operator sees. False (and the page
    // shown with its field) when a page fails its checks.
    bool SaveShownPages();
    // After a nested sheet's OK: every shown page anew from the copy.
    void ReloadShownPages();

    // The checks of every shown page in tab order, then their saves.
    void accept() override;

    // A numeric field's value when it lies within [minimum, maximum];
    // otherwise `message` says so.
    static bool CheckRange(const QLineEdit* field, long long minimum, long long maximum, QString& message,
                           long long* value = nullptr);
    // Text fields longer than `maximum` characters are refused.
    static bool CheckLength(const QLineEdit* field, int maximum, QString& message);

private:
    void OnCurrentChanged(int index);
    void LoadIfFirstShown(int index);
    // Shows the failing page and its field with the message; false then.
    bool CheckPage(int index);

    Zorvalis::Configuration::CConfiguration& configuration_;
    QTabWidget* tabs_ = nullptr;
    std::vector<CSettingsPage*> pages_;
    std::vector<bool> shown_;
    int current_ = -1;
    bool switching_ = false;
};
