#pragma once
// Tab "Verbindung" of the web service connector's sheet (which also serves
// the e-mail proxy): the login of the spool database and the connector
// entry this instance serves, chosen from a list read from the database.

#include "dialog/page/CSpoolSettingsPage.h"

class CSOAPSettingsPage final : public CSpoolSettingsPage {
    Q_OBJECT
public:
    explicit CSOAPSettingsPage(CSettingsSheet& sheet);

    void Load() override;
    void Save() override;

protected:
    void Refresh() override;

private:
    void FillConnectors();
    void OnConnectorChosen(int index);

    List connectors_;
    int engineId_ = -1;
};
