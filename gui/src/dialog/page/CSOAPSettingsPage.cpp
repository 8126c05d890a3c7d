/*
 * Lets the operator choose which entry of the engines table this instance serves, on top of the
 * database login that the base class handles. Load takes the login and the stored id from the
 * descriptor and then fills the list; a choice in the list only changes engineId_, and Save writes
 * that id back together with the login. Nothing reaches the descriptor before Save.
 */
#include "dialog/page/CSOAPSettingsPage.h"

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

CSOAPSettingsPage::CSOAPSettingsPage(CSettingsSheet& sheet)
    : CSpoolSettingsPage(sheet, tr("Verbindungseinstellung für Web Service-Vorgangssteuerung"),
                         tr("Um diese Funktion nutzen zu können, müssen Sie eine Verbindung zu einer "
                            "Zorvalis-SOAP-Servicedatenbank konfiguriert haben.  Die zum Zugriff auf die "
                            "Vorgangsdatenbank verwendete DSN muss erfolgreich konfiguriert sein."))
{
    setObjectName(QStringLiteral("soapSettingsPage"));
    AddList(connectors_, tr("Konnektor:"), "connectorList");
    AddRefreshButton();
    connect(connectors_.box, &QComboBox::activated, this, &CSOAPSettingsPage::OnConnectorChosen);
}

void CSOAPSettingsPage::Load()
{
    ZV_TRACE_DEBUG(Logger(), "entering CSOAPSettingsPage::OnInitDialog()");
    const auto* connector = Config().GetSOAPDescriptor();
    // Without a descriptor the list stays unfilled and engineId_ keeps its start value -1; Save
    // skips the same case.
    if (connector == nullptr) {
        return;
    }
    LoadLogin(*connector);
    // Has to be set before FillConnectors, which hands engineId_ on to Fill.
    engineId_ = connector->GetEngineId();
    Clear(connectors_);
    FillConnectors();
}

void CSOAPSettingsPage::FillConnectors()
{
    ZV_TRACE_DEBUG(Logger(), "entering CSOAPSettingsPage::InitConnectors()");
    Fill(connectors_, "SELECT id, name FROM engines ORDER BY id", {}, engineId_, false);
}

void CSOAPSettingsPage::OnConnectorChosen(int index)
{
    ZV_TRACE_DEBUG(Logger(), "entering CSOAPSettingsPage::OnCbnSelchangeConnector()");
    // An index that yields no id leaves the previous choice in engineId_.
    if (const auto id = IdAt(connectors_, index)) {
        engineId_ = *id;
    }
}

void CSOAPSettingsPage::Refresh()
{
    Clear(connectors_);
    FillConnectors();
}

void CSOAPSettingsPage::Save()
{
    ZV_TRACE_DEBUG(Logger(), "entering CSOAPSettingsPage::OnOK()");
    if (auto* connector = Config().GetSOAPDescriptor()) {
        SaveLogin(*connector);
        connector->SetEngineId(engineId_);
    }
}
