/*
 * Moves the smart-card settings between an object and the registry. Reading lays the values found
 * in the machine or user hive over the present ones, so a missing value keeps what was there, and
 * reading the machine first and the user second lets the user's values win. Writing goes to the
 * user hive and takes effect with a final commit.
 */
#include "zorvalis/config/ConfigSC.h"

#include "config/entities/CopyOrDefault.h"
#include "core/Loggers.h"

#include <zvplatform/layout.h>
#include <zvplatform/registry.h>

#include <cstdint>
#include <utility>

namespace Zorvalis::Configuration {

namespace {

using zv::platform::RegistryHive;
using zv::platform::RegistryKey;

// Values with the top bit set turn negative: 4294967295 reads as -1, and asDword turns -1 back
// into 4294967295.
int asInt(std::uint32_t value)
{
    return static_cast<int>(value);
}

std::uint32_t asDword(int value)
{
    return static_cast<std::uint32_t>(value);
}

// The values both hives share, in the order they are read.
void readShared(const RegistryKey& key, ConfigSC& settings)
{
    if (const auto value = key.getNumber("Language")) {
        settings.setLanguage(asInt(*value));
    }
    // One number feeds two settings: 0 switches logging off, while 3 switches it on with level 3.
    if (const auto value = key.getNumber("Logging")) {
        settings.setLogLevel(asInt(*value));
        settings.setLogEnabled(*value != 0);
    }
    if (const auto value = key.getNumber("Blocksize")) {
        settings.setBlockSize(asInt(*value));
    }
    // Just 1 counts as true for this flag and the ones after it; a stored 2 reads as false, unlike
    // "Logging".
    if (const auto value = key.getNumber("wbn")) {
        settings.setWbnProfile(*value == 1);
    }
    if (const auto value = key.getNumber("hideunusedcerts")) {
        settings.setHideUnusedCerts(*value == 1);
    }
    if (const auto value = key.getNumber("KeyboardPIN")) {
        settings.setKeyboardPIN(*value == 1);
    }
}

void readPinDialog(const RegistryKey& machine, ConfigSC& settings)
{
    if (const auto value = machine.getNumber("pinDialogEnabled")) {
        settings.setPinDialog(*value == 1);
    }
}

void readLogfile(const RegistryKey& key, ConfigSC& settings)
{
    if (auto value = key.getText("Logfile")) {
        settings.setLogFileName(std::move(*value));
    }
}

} // namespace

ConfigSC::ConfigSC() : logFileName_(DefaultLogFileName()) {}

ConfigSC::ConfigSC(const ConfigSC* source) : ConfigSC(detail::copyOrDefault(source)) {}

ConfigSC::~ConfigSC() = default;

std::string ConfigSC::DefaultLogFileName()
{
    const std::filesystem::path state = zv::platform::xdgStateHome();
    // Without a state folder the name is empty, which avoids a relative path.
    return state.empty() ? std::string{} : (state / "halvorn" / "md.log").string();
}

// The result is true even when no value was found.
bool ConfigSC::readLMConfigSC()
{
    const RegistryKey machine = RegistryKey::open(RegistryHive::Machine, kRegistryKey);
    readShared(machine, *this);
    readPinDialog(machine, *this);
    readLogfile(machine, *this);
    return true;
}

bool ConfigSC::readLUConfigSC()
{
    const RegistryKey user = RegistryKey::open(RegistryHive::User, kRegistryKey);
    readShared(user, *this);
    readLogfile(user, *this);
    // The PIN dialog switch comes from the machine hive here as well, so a user's own entry has no
    // effect.
    readPinDialog(RegistryKey::open(RegistryHive::Machine, kRegistryKey), *this);
    return true;
}

// Writes no "pinDialogEnabled", as that belongs to the machine hive, and no separate on/off value
// for logging, as reading derives it from the level. False when the commit fails.
bool ConfigSC::writeLUConfigSC()
{
    RegistryKey user = RegistryKey::open(RegistryHive::User, kRegistryKey);
    user.setNumber("Language", asDword(language_));
    user.setNumber("Logging", asDword(logLevel_));
    user.setNumber("Blocksize", asDword(blockSize_));
    user.setNumber("wbn", wbnProfile_ ? 1 : 0);
    user.setNumber("hideunusedcerts", hideUnusedCerts_ ? 1 : 0);
    user.setNumber("KeyboardPIN", keyboardPIN_ ? 1 : 0);
    user.setText("Logfile", logFileName_);
    std::string error;
    if (!user.commit(&error)) {
        ZV_TRACE_WARN(Zorvalis::Loggers::Configuration(), "smart-card settings not stored: " << error);
        return false;
    }
    return true;
}

} // namespace Zorvalis::Configuration
