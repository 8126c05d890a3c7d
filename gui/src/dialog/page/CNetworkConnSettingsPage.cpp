/*
 * Builds the network connector's settings tab and leaves the data handling to binding_. The
 * constructor registers each control together with the getter and setter of the configuration
 * value it stands for, then links the dependent controls and lays everything out. Load, Check and
 * Save forward to binding_, so a new setting needs only its registration and a place in the
 * layout. The values come from two parts of the configuration, the connector's properties and the
 * remote console's descriptor.
 */
#include "dialog/page/CNetworkConnSettingsPage.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <zvtrace/trace.h>

using zvbinding::Field;
using Zorvalis::Configuration::CConfiguration;
using Zorvalis::Configuration::CRemoteConnDescriptor;
using Zorvalis::Configuration::NetworkConnectorEngineProperties;

namespace {

// The logger name is NetworkConnPage, not the class name; a trace filter has to use that spelling.
zv::trace::LoggerPtr Logger()
{
    static const zv::trace::LoggerPtr logger = zv::trace::getLogger("Zorvalis.Dialogs.NetworkConnPage");
    return logger;
}

// Pointers to the getters of the two configuration parts; each Field combines one with a getter
// and a setter of that part. With auto this compiles only while the configuration getters are not
// overloaded.
constexpr auto kConnector = &CConfiguration::GetNetworkConnectorEngineProperties;
constexpr auto kRemote = &CConfiguration::GetRemoteConnDescriptor;

} // namespace

CNetworkConnSettingsPage::CNetworkConnSettingsPage(CSettingsSheet& sheet) : CSettingsPage(sheet), binding_(*this, sheet)
{
    ZV_TRACE_DEBUG(Logger(), "entering CNetworkConnSettingsPage::CNetworkConnSettingsPage()");
    setObjectName(QStringLiteral("networkConnSettingsPage"));
    // The result bundles the widgets of one folder line: row goes into the layout as a whole,
    // while edit and browse can be addressed singly.
    const auto input = binding_.Folder("inputDir", tr("Eingangsverzeichnis für Dokumente"), 10273,
                                       Field<std::string>(kConnector, &NetworkConnectorEngineProperties::GetInputdir,
                                                          &NetworkConnectorEngineProperties::SetInputdir));
    const auto backup =
        binding_.Folder("backupDir", tr("Verzeichnis für Sicherungskopien der Eingangsdokumente"), 10271,
                        Field<std::string>(kConnector, &NetworkConnectorEngineProperties::GetBackupdir,
                                           &NetworkConnectorEngineProperties::SetBackupdir));
    // This overload of Check creates a check box; the one taking only a message, used further
    // down, does the validation.
    auto* makeBackups = binding_.Check("backupDocuments", tr("Sicherungskopien der Eingangsdokumente anlegen"),
                                       Field<bool>(kConnector, &NetworkConnectorEngineProperties::IsBackupDocuments,
                                                   &NetworkConnectorEngineProperties::SetBackupDocuments));
    // The remote console's own activation and port: the connector receives
    // its requests through it. A port outside 1 to 65535 would leave the
    // console unable to listen.
    auto* activated = binding_.Check("remoteActivated", tr("Netzwerk-Connector aktivieren"),
                                     Field<bool>(kRemote, &CRemoteConnDescriptor::IsActivated,
                                                 &CRemoteConnDescriptor::SetActivated));
    auto* port = binding_.Number("remotePort", 1, 65535,
                                 Field<int>(kRemote, &CRemoteConnDescriptor::GetPort, &CRemoteConnDescriptor::SetPort));
    // The links take widget pointers, so they come after the controls have been created. The input
    // folder has no switch and gets no link.
    binding_.Enable({activated}, {port});
    binding_.Enable({makeBackups}, {backup.edit, backup.browse});

    auto* connection = new QGroupBox(tr("Verbindung"));
    auto* connectionLayout = new QVBoxLayout(connection);
    connectionLayout->addWidget(activated);
    auto* portRow = new QHBoxLayout;
    portRow->addWidget(new QLabel(tr("Port:")));
    portRow->addWidget(port);
    portRow->addStretch();
    connectionLayout->addLayout(portRow);

    auto* folders = new QGroupBox(tr("Verzeichnisse"));
    auto* folderLayout = new QVBoxLayout(folders);
    folderLayout->addWidget(input.row);
    folderLayout->addWidget(makeBackups);
    folderLayout->addWidget(backup.row);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(connection);
    layout->addWidget(folders);
    layout->addStretch();
}

// After this body binding_ is destroyed first and the base class next. Qt deletes the child
// widgets in the base destructor, so they still exist while binding_ goes.
CNetworkConnSettingsPage::~CNetworkConnSettingsPage()
{
    ZV_TRACE_DEBUG(Logger(), "CNetworkConnSettingsPage::~CNetworkConnSettingsPage()");
}

void CNetworkConnSettingsPage::Load()
{
    ZV_TRACE_DEBUG(Logger(), "entering CNetworkConnSettingsPage::OnInitDialog().");
    binding_.Load();
}

// Adds no test of its own and passes on the result of binding_ unaltered, both the widget and the
// message.
QWidget* CNetworkConnSettingsPage::Check(QString& message) { return binding_.Check(message); }

void CNetworkConnSettingsPage::Save()
{
    ZV_TRACE_DEBUG(Logger(), "entering CNetworkConnSettingsPage::OnOK().");
    binding_.Save();
}
