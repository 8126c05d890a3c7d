#pragma once
// Tab "Smartcard-Steuerung" of the smart-card sheet: where certificates come
// from (the store or the smart-card module with a card reader), which reader
// the module uses, and the module's logging.
//
// The page edits three things: the configuration copy (CSP mode, advanced
// mode, the card-reader settings), the module's settings in the user's
// registry file (written on OK), and the card-reader list file, which
// "Kartenleser erkennen" rewrites at once, whatever the sheet ends with.
//
// A log file whose folder is missing is refused with a message rather than
// dropped: the module would log nowhere without saying so. An untouched log
// file is written back only while its folder exists.

#include "dialog/SettingsSheet.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class CListCtrlStyled;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace peltoapi::core {
class CSignatureProvider;
}
namespace Zorvalis::Configuration {
class ReaderConfig;
}

class CSSLReaderPage final : public CSettingsPage {
    Q_OBJECT
public:
    // Asks for a log file, starting at `current`; the file need not exist
    // yet. Nothing when the operator cancels.
    using LogFilePicker = std::function<std::optional<QString>(QWidget* parent, const QString& current)>;
    // Puts `picker` in place of the file dialog (an empty one restores the
    // dialog); returns the one in place before.
    static LogFilePicker SetLogFilePicker(LogFilePicker picker);

    explicit CSSLReaderPage(CSettingsSheet& sheet);
    ~CSSLReaderPage() override;

    void Load() override;
    QWidget* Check(QString& message) override;
    void Save() override;

    // The folder part of `path` names an existing directory; a bare file
    // name or a relative path has no folder that counts.
    static bool LogFolderExists(const QString& path);

private:
    void FillReaderList();
    void OnReaderSelection();
    void OnModeChanged(int index);
    void ApplyEnabling();
    void OnDetectReaders();
    void OnShowCertificates();
    void OnChooseLogFile();
    void ShowError(const QString& text);

    std::unique_ptr<peltoapi::core::CSignatureProvider> provider_;
    std::unique_ptr<Zorvalis::Configuration::ReaderConfig> readers_;
    int readerId_ = -1;
    QString readerName_;
    QString loadedLogFile_;
    bool filling_ = false;

    QComboBox* mode_ = nullptr;
    QLabel* readerLabel_ = nullptr;
    CListCtrlStyled* readerList_ = nullptr;
    QPushButton* detect_ = nullptr;
    QPushButton* showCertificates_ = nullptr;
    QComboBox* level_ = nullptr;
    QLineEdit* logFile_ = nullptr;
    QPushButton* browse_ = nullptr;
    QCheckBox* advanced_ = nullptr;
};
