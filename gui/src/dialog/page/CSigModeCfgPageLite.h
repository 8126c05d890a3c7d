#pragma once
// Tab "Signaturerstellung" of the reduced sheet: a smaller choice for PDF
// documents, one choice for every other file (written as the image, XML
// and binary mode), the check after signing and the digest algorithm.

#include "dialog/SettingsSheet.h"

class CCodeChoice;
class QCheckBox;

class CSigModeCfgPageLite final : public CSettingsPage {
    Q_OBJECT
public:
    explicit CSigModeCfgPageLite(CSettingsSheet& sheet);

    void Load() override;
    void Save() override;

private:
    CCodeChoice* pdf_ = nullptr;
    CCodeChoice* other_ = nullptr;
    QCheckBox* check_ = nullptr;
    CCodeChoice* digest_ = nullptr;
};
