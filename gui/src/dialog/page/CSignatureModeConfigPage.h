#pragma once
// Tab "Signaturerstellung" of the signature sheet: what the engines do with
// each kind of file (signature mode codes), the check after signing and the
// digest algorithm.

#include "dialog/SettingsSheet.h"

class CCodeChoice;
class QCheckBox;

class CSignatureModeConfigPage final : public CSettingsPage {
    Q_OBJECT
public:
    explicit CSignatureModeConfigPage(CSettingsSheet& sheet);

    void Load() override;
    void Save() override;

    // The digest list of both signature-mode pages: positions 0 to 4 are
    // the digest values 0 to 4.
    static CCodeChoice* MakeDigestChoice();

private:
    CCodeChoice* pdf_ = nullptr;
    CCodeChoice* image_ = nullptr;
    CCodeChoice* xml_ = nullptr;
    CCodeChoice* binary_ = nullptr;
    QCheckBox* check_ = nullptr;
    CCodeChoice* digest_ = nullptr;
};
