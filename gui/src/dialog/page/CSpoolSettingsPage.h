#pragma once
// What the tabs of the two spool-database sheets share: the login of the
// spool database (data source, user, masked password), the data-source
// chooser behind "...", "Verbindungstest", and drop-down lists read from the
// database with one record per item.
//
// Every database access opens its own connection by data-source name, user
// and password (no connect string is built from them) and closes it before
// the handler returns. The fields are the page's login: the lists are read,
// and the connection is tested, with what they show at that moment.
//
// A list shows what OK stores: the id of its selected item, or, with no item
// selected, the stored id unchanged (the database no longer holds it, or
// could not be read).

#include "dialog/SettingsSheet.h"

#include "zorvalis/config/entities/EngineDescriptors.h"

#include <zvplatform/odbc.h>

#include <optional>
#include <string_view>
#include <vector>

class QComboBox;
class QGridLayout;
class QLineEdit;
class QPushButton;

class CSpoolSettingsPage : public CSettingsPage {
    Q_OBJECT
protected:
    // A drop-down list and the records of its items, in item order.
    struct List {
        QComboBox* box = nullptr;
        std::vector<Zorvalis::Configuration::CDatabaseNodeId> records;
    };

    CSpoolSettingsPage(CSettingsSheet& sheet, const QString& group, const QString& explanation);

    // A labelled list below the login and the lists added before.
    void AddList(List& list, const QString& label, const char* objectName);
    // "Aktualisieren" below the lists; it runs Refresh().
    void AddRefreshButton();
    virtual void Refresh() = 0;

    void LoadLogin(const Zorvalis::Configuration::DatabaseLogin& login);
    void SaveLogin(Zorvalis::Configuration::DatabaseLogin& login) const;

    // Adds the rows of `sql` (id, name and, with `withComment`, comment) to
    // `list` as "name" or "name(comment)". An `id` of -1 becomes the first
    // row's; the row with `id` is selected, and with none no item is. An
    // empty data source reads nothing; a failure shows message 10111 and
    // leaves the list as it was.
    void Fill(List& list, std::string_view sql, const std::vector<zv::platform::odbc::Value>& values, int& id,
              bool withComment);
    static void Clear(List& list);
    // The id of the record at list position `index`.
    static std::optional<int> IdAt(const List& list, int index);

private:
    void OnChooseDataSource();
    void OnTestConnection();
    bool Open(zv::platform::odbc::Connection& connection) const;
    void ShowMessage(unsigned int id, bool error);

    QGridLayout* grid_ = nullptr;
    int nextRow_ = 0;
    QLineEdit* dsn_ = nullptr;
    QLineEdit* user_ = nullptr;
    QLineEdit* password_ = nullptr;
};
