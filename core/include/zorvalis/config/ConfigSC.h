#pragma once
// The settings of the smart-card minidriver. They live in the settings store
// (zvplatform/registry.h), not in the configuration file: key
// "Software\Halvorn\Minidriver" once for the machine (read only) and once
// for the user. Values: "Language", "Logging" (the log level; 0 turns
// logging off), "Blocksize", "wbn", "hideunusedcerts", "KeyboardPIN",
// "pinDialogEnabled" (machine only) as numbers, flags 0 or 1, and "Logfile"
// as text.

#include <string>
#include <utility>

namespace Zorvalis::Configuration {

class ConfigSC {
public:
    // The registry key of the settings.
    static constexpr const char* kRegistryKey = "Software\\Halvorn\\Minidriver";

    ConfigSC();
    // A copy of `source`; the defaults for null.
    explicit ConfigSC(const ConfigSC* source);
    ConfigSC(const ConfigSC&) = default;
    ConfigSC& operator=(const ConfigSC&) = default;
    virtual ~ConfigSC();

    // The default log file: "md.log" in $XDG_STATE_HOME/halvorn (empty when
    // no home can be told).
    static std::string DefaultLogFileName();

    int getLanguage() const { return language_; }
    void setLanguage(int value) { language_ = value; }
    bool isLogEnabled() const { return logEnabled_; }
    void setLogEnabled(bool value) { logEnabled_ = value; }
    int getLogLevel() const { return logLevel_; }
    void setLogLevel(int value) { logLevel_ = value; }
    int getBlockSize() const { return blockSize_; }
    void setBlockSize(int value) { blockSize_ = value; }
    std::string getLogFileName() const { return logFileName_; }
    void setLogFileName(std::string value) { logFileName_ = std::move(value); }
    bool isHideUnusedCerts() const { return hideUnusedCerts_; }
    void setHideUnusedCerts(bool value) { hideUnusedCerts_ = value; }
    bool isWbnProfile() const { return wbnProfile_; }
    void setWbnProfile(bool value) { wbnProfile_ = value; }
    bool isKeyboardPIN() const { return keyboardPIN_; }
    void setKeyboardPIN(bool value) { keyboardPIN_ = value; }
    bool isPinDialogEnabled() const { return pinDialogEnabled_; }
    void setPinDialog(bool value) { pinDialogEnabled_ = value; }

    // The machine's values over the fields; a value that is not there leaves
    // its field. "Logging" sets the level, and logging is on exactly when it
    // is not 0; a flag is on exactly when its number is 1. Creates nothing.
    // Always true.
    bool readLMConfigSC();
    // The user's values the same way, then "pinDialogEnabled" of the
    // machine (a user value of it has no effect). Creates nothing. Always
    // true.
    bool readLUConfigSC();
    // Stores "Language", "Logging" (the level), "Blocksize", "wbn",
    // "hideunusedcerts", "KeyboardPIN" and "Logfile" in the user's key,
    // creating the user file and key as needed. The log-enabled and
    // PIN-dialog flags are not stored. False, with a warning in the log,
    // when the values could not be stored (one of them cannot be held as
    // it is, or the file cannot be read or written): none of them is
    // stored then, and the file stays as it was.
    bool writeLUConfigSC();

private:
    int language_ = 1;
    bool logEnabled_ = true;
    int logLevel_ = 9;
    int blockSize_ = 240;
    std::string logFileName_;
    bool hideUnusedCerts_ = false;
    bool wbnProfile_ = false;
    bool keyboardPIN_ = false;
    bool pinDialogEnabled_ = true;
};

} // namespace Zorvalis::Configuration
