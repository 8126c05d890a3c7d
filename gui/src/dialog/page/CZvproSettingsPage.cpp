/*
 * Lets the user pick a site and one of its nodes from the spool database. The ids in siteId_ and
 * nodeId_ are the page's real state; the two lists display them and change them through the
 * handlers. Sites are always filled before nodes, because filling the sites can settle siteId_,
 * which the node query then uses. Save writes the login and the two ids, not the list positions.
 */
#include "dialog/page/CZvproSettingsPage.h"

#include "zorvalis/config/CConfiguration.h"

#include <QComboBox>

#include <zvtrace/trace.h>

namespace {

zv::trace::LoggerPtr Logger()
{
    static const zv::trace::LoggerPtr logger = zv::trace::getLogger("Zorvalis.Dialogs.ZvproSettingsPage");
    return logger;
}

} // namespace

CZvproSettingsPage::CZvproSettingsPage(CSettingsSheet& sheet)
    : CSpoolSettingsPage(sheet, tr("Knoten-ID für ZorvalisPro-Vorgangssteuerung"),
                         tr("Um diese Funktion nutzen zu können, müssen Sie eine Verbindung zu einem ZorvalisPro "
                            "Standort konfiguriert haben.  Die zum Zugriff auf die Vorgangsdatenbank verwendete DSN "
                            "muss erfolgreich konfiguriert sein."))
{
    setObjectName(QStringLiteral("zvproSettingsPage"));
    AddList(sites_, tr("Standort:"), "siteList");
    AddList(nodes_, tr("Knoten-ID:"), "nodeList");
    AddRefreshButton();
    // The activated signal comes from the user's choice alone. When Fill sets the current item,
    // neither handler runs, so loading cannot reset the node.
    connect(sites_.box, &QComboBox::activated, this, &CZvproSettingsPage::OnSiteChosen);
    connect(nodes_.box, &QComboBox::activated, this, &CZvproSettingsPage::OnNodeChosen);
}

void CZvproSettingsPage::Load()
{
    ZV_TRACE_DEBUG(Logger(), "entering CZvproSettingsPage::OnInitDialog()");
    const auto* node = Config().GetZVProDescriptor();
    if (node == nullptr) {
        return;
    }
    LoadLogin(*node);
    siteId_ = node->GetSiteId();
    nodeId_ = node->GetNodeId();
    // Fill appends, so without clearing, a second Load would show every row twice.
    Clear(sites_);
    Clear(nodes_);
    FillSites();
    FillNodes();
}

void CZvproSettingsPage::FillSites()
{
    ZV_TRACE_DEBUG(Logger(), "entering CZvproSettingsPage::InitSites()");
    Fill(sites_, "SELECT id, name FROM sites", {}, siteId_, false);
}

void CZvproSettingsPage::FillNodes()
{
    ZV_TRACE_DEBUG(Logger(), "entering CZvproSettingsPage::InitNodes()");
    // The site id is bound to the placeholder instead of being written into the statement. It is
    // the site id as FillSites left it.
    Fill(nodes_, "SELECT id, name, comment FROM engines WHERE siteid = ?",
         {static_cast<std::int64_t>(siteId_)}, nodeId_, true);
}

void CZvproSettingsPage::OnSiteChosen(int index)
{
    ZV_TRACE_DEBUG(Logger(), "entering CZvproSettingsPage::OnCbnSelchangeSite()");
    const auto id = IdAt(sites_, index);
    // Picking the current site again returns here and keeps the chosen node instead of falling
    // back to the first one.
    if (!id || *id == siteId_) {
        return;
    }
    siteId_ = *id;
    // The node of another site is none of this one's.
    nodeId_ = -1;
    // The node id must already be -1 at this point: Fill replaces -1 with the first row's id,
    // whereas the old site's id would normally match no row and leave nothing selected.
    Clear(nodes_);
    FillNodes();
}

void CZvproSettingsPage::OnNodeChosen(int index)
{
    ZV_TRACE_DEBUG(Logger(), "entering CZvproSettingsPage::OnCbnSelchangeNode()");
    if (const auto id = IdAt(nodes_, index)) {
        nodeId_ = *id;
    }
}

// The ids are not reset, so a site and node that are still in the database are selected again
// after the lists have been rebuilt.
void CZvproSettingsPage::Refresh()
{
    Clear(sites_);
    Clear(nodes_);
    FillSites();
    FillNodes();
}

void CZvproSettingsPage::Save()
{
    ZV_TRACE_DEBUG(Logger(), "entering CZvproSettingsPage::OnOK()");
    if (auto* node = Config().GetZVProDescriptor()) {
        SaveLogin(*node);
        node->SetSiteId(siteId_);
        node->SetNodeId(nodeId_);
    }
}
