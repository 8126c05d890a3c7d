#pragma once
// Tab "Allgemein" of the folder-scanner sheet and of the reduced general sheet:
// the scanner's input, output, error and backup folders, the backup and
// sub-folder switches and the extensions of PKCS#7 outputs.

#include "dialog/SettingsSheet.h"
#include "dialog/page/PageBinding.h"

class CFileStoreDirectoryPage final : public CSettingsPage {
    Q_OBJECT
public:
    explicit CFileStoreDirectoryPage(CSettingsSheet& sheet);
    ~CFileStoreDirectoryPage() override;

    void Load() override;
    QWidget* Check(QString& message) override;
    void Save() override;

private:
    zvbinding::PageBinding binding_;
};
