#pragma once
// Tab "Allgemein" of the network-connector sheet: activation and port of
// the remote console, through which the connector receives its requests,
// and the connector's input and backup folders.

#include "dialog/SettingsSheet.h"
#include "dialog/page/PageBinding.h"

class CNetworkConnSettingsPage final : public CSettingsPage {
    Q_OBJECT
public:
    explicit CNetworkConnSettingsPage(CSettingsSheet& sheet);
    ~CNetworkConnSettingsPage() override;

    void Load() override;
    QWidget* Check(QString& message) override;
    void Save() override;

private:
    zvbinding::PageBinding binding_;
};
