#pragma once
// Tab "ZorvalisPro-Standort" of the server-edition node's sheet: the login
// of the spool database and the site and node this instance serves, both
// chosen from lists read from the database.
//
// After a site change the node is the new site's first, as at loading, so
// that OK stores the node the list shows.

#include "dialog/page/CSpoolSettingsPage.h"

class CZvproSettingsPage final : public CSpoolSettingsPage {
    Q_OBJECT
public:
    explicit CZvproSettingsPage(CSettingsSheet& sheet);

    void Load() override;
    void Save() override;

protected:
    void Refresh() override;

private:
    void FillSites();
    void FillNodes();
    void OnSiteChosen(int index);
    void OnNodeChosen(int index);

    List sites_;
    List nodes_;
    int siteId_ = -1;
    int nodeId_ = -1;
};
