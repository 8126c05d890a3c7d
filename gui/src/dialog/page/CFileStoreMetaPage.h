#pragma once
// Tab "Metadaten" of the folder-scanner sheet: per-document control files
// (metafiles), their extension, format and folder. The mailer switch has no
// use in this system: it stays hidden and its stored value is written back.

#include "dialog/SettingsSheet.h"
#include "dialog/page/PageBinding.h"

class CFileStoreMetaPage final : public CSettingsPage {
    Q_OBJECT
public:
    explicit CFileStoreMetaPage(CSettingsSheet& sheet);
    ~CFileStoreMetaPage() override;

    void Load() override;
    QWidget* Check(QString& message) override;
    void Save() override;

private:
    zvbinding::PageBinding binding_;
};
