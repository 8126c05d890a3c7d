#pragma once
// Tab "Steuerung" of the folder-scanner sheet: review of sampled documents
// with the document-type list, the search period and the batch size.

#include "dialog/SettingsSheet.h"
#include "dialog/page/PageBinding.h"

class CFileStoreSettingsPage final : public CSettingsPage {
    Q_OBJECT
public:
    explicit CFileStoreSettingsPage(CSettingsSheet& sheet);
    ~CFileStoreSettingsPage() override;

    void Load() override;
    QWidget* Check(QString& message) override;
    void Save() override;

private:
    zvbinding::PageBinding binding_;
};
