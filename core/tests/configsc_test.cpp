/*
 * Checks how the smart card settings take their defaults, read the machine and user registries,
 * and write the user one. The fixture points both registries and the state folder at a scratch
 * folder through environment variables; the tests then write registry text, call the read methods
 * and compare the getters. A read replaces just the fields it finds stored, so reading the machine
 * first and the user second lets the user's values win. Written files are compared as whole text
 * and then read back through a second object.
 */
#include "zorvalis/config/ConfigSC.h"

#include "test_util.h"

#include <zvplatform/registry.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace Zorvalis::Configuration {
namespace {

using zv::platform::RegistryHive;
using zv::platform::RegistryKey;
using zv::test::readText;
using zv::test::ScopedEnv;
using zv::test::TempDir;
using zv::test::writeText;

// The two registry files in a scratch folder; neither exists at first.
class ConfigSCTest : public ::testing::Test {
protected:
    void machine(const std::string& values) { writeText(machineFile, "[Software/Halvorn/Minidriver]\n" + values); }
    void user(const std::string& values)
    {
        // SetUp leaves this folder out so that a test can show that reading does not create it; it
        // is made here once a user file is wanted.
        std::filesystem::create_directories(userFile.parent_path());
        writeText(userFile, "[Software/Halvorn/Minidriver]\n" + values);
    }
    // Goes through the registry library instead of ConfigSC, so a test sees the stored number
    // itself and not how the settings object interprets it.
    RegistryKey storedUserKey() const { return RegistryKey::open(RegistryHive::User, ConfigSC::kRegistryKey); }

    // Has to stay the first member: the paths and overrides below are built from it in declaration
    // order, and it is destroyed after them.
    TempDir dir;
    std::filesystem::path machineFile = dir / "etc/registry.ini";
    std::filesystem::path userFile = dir / "home/.config/halvorn/registry.ini";
    ScopedEnv machineEnv{"ZV_MACHINE_REGISTRY", machineFile.string()};
    ScopedEnv userEnv{"ZV_USER_REGISTRY", userFile.string()};
    ScopedEnv stateEnv{"XDG_STATE_HOME", (dir / "state").string()};

    void SetUp() override { std::filesystem::create_directories(machineFile.parent_path()); }
};

// The log file is a parameter because its default depends on the state folder in the environment,
// while the other defaults are fixed.
void expectDefaults(const ConfigSC& s, const std::filesystem::path& logFile)
{
    EXPECT_EQ(s.getLanguage(), 1);
    EXPECT_TRUE(s.isLogEnabled());
    EXPECT_EQ(s.getLogLevel(), 9);
    EXPECT_EQ(s.getBlockSize(), 240);
    EXPECT_EQ(s.getLogFileName(), logFile.string());
    EXPECT_FALSE(s.isHideUnusedCerts());
    EXPECT_FALSE(s.isWbnProfile());
    EXPECT_FALSE(s.isKeyboardPIN());
    EXPECT_TRUE(s.isPinDialogEnabled());
}

TEST_F(ConfigSCTest, DefaultsAndReadingWithoutFilesCreatesNothing)
{
    const auto logFile = dir / "state/halvorn/md.log";
    expectDefaults(ConfigSC(), logFile);
    // The cast gives the null a type, so the constructor that copies from a pointer is chosen; a
    // null source yields plain defaults.
    expectDefaults(ConfigSC(static_cast<const ConfigSC*>(nullptr)), logFile);

    ConfigSC settings;
    // A missing registry file counts as a successful read, not as a failure.
    EXPECT_TRUE(settings.readLMConfigSC());
    EXPECT_TRUE(settings.readLUConfigSC());
    expectDefaults(settings, logFile);
    EXPECT_FALSE(std::filesystem::exists(machineFile));
    EXPECT_FALSE(std::filesystem::exists(userFile));
    EXPECT_FALSE(std::filesystem::exists(userFile.parent_path()));

    // Without any home the log file is not put into a shared folder.
    ScopedEnv state("XDG_STATE_HOME", std::nullopt);
    // With XDG_STATE_HOME unset, the path falls back to .local/state below HOME.
    ScopedEnv home("HOME", "/home/operator");
    EXPECT_EQ(ConfigSC().getLogFileName(), "/home/operator/.local/state/halvorn/md.log");
}

TEST_F(ConfigSCTest, UserValuesOverMachineValues)
{
    // Numbers are hexadecimal: Blocksize 00000064 is 100. Blocksize, wbn and hideunusedcerts are
    // missing from the user's values below, so the machine's must survive the second read.
    machine("Language=dword:00000002\n"
            "Logging=dword:00000003\n"
            "Blocksize=dword:00000064\n"
            "wbn=dword:00000001\n"
            "hideunusedcerts=dword:00000001\n"
            "KeyboardPIN=dword:00000000\n"
            "pinDialogEnabled=dword:00000000\n"
            "Logfile=/var/log/machine-md.log\n");
    user("Language=dword:00000005\n"
         "Logging=dword:00000000\n"
         "KeyboardPIN=dword:00000001\n"
         "pinDialogEnabled=dword:00000001\n"
         "Logfile=/home/u/md.log\n");
    ::chmod(machineFile.c_str(), 0444);

    ConfigSC settings;
    settings.readLMConfigSC();
    EXPECT_EQ(settings.getLanguage(), 2);
    EXPECT_EQ(settings.getLogLevel(), 3);
    EXPECT_TRUE(settings.isLogEnabled());
    EXPECT_FALSE(settings.isPinDialogEnabled());
    EXPECT_EQ(settings.getLogFileName(), "/var/log/machine-md.log");

    // The second read goes over the same object: language changes from 2 to 5 and the level from 3
    // to 0, while the block size stays at 100.
    settings.readLUConfigSC();
    EXPECT_EQ(settings.getLanguage(), 5);
    EXPECT_EQ(settings.getLogLevel(), 0);
    EXPECT_FALSE(settings.isLogEnabled());
    EXPECT_EQ(settings.getBlockSize(), 100);
    EXPECT_TRUE(settings.isWbnProfile());
    EXPECT_TRUE(settings.isHideUnusedCerts());
    EXPECT_TRUE(settings.isKeyboardPIN());
    EXPECT_FALSE(settings.isPinDialogEnabled()) << "the user's value has no effect";
    EXPECT_EQ(settings.getLogFileName(), "/home/u/md.log");

    // The user's read alone still takes the PIN dialog from the machine.
    ConfigSC userOnly;
    userOnly.readLUConfigSC();
    EXPECT_FALSE(userOnly.isPinDialogEnabled());
    // Apart from the PIN dialog, the user's read brings in nothing of the machine's: its block
    // size of 100 is not seen and the default 240 stays.
    EXPECT_EQ(userOnly.getBlockSize(), 240);
}

TEST_F(ConfigSCTest, HowStoredNumbersRead)
{
    // One stored text is used for both settings, because they turn numbers into flags differently.
    // Logging is on for anything but 0, KeyboardPIN for exactly 1, so 2 gives true for the first
    // and false for the second. The level is signed: ffffffff reads as -1.
    struct Case {
        std::string stored;
        int level;
        bool logEnabled;
        bool keyboardPIN;
    };
    const std::vector<Case> cases = {
        {"dword:00000000", 0, false, false},
        {"dword:00000003", 3, true, false},
        {"dword:00000001", 1, true, true},
        {"dword:00000002", 2, true, false},
        {"dword:ffffffff", -1, true, false},
        // A text where a number belongs: its first four data bytes.
        {"1", 0x31, true, false},
        {"", 0, false, false},
    };
    for (const auto& c : cases) {
        user("Logging=" + c.stored + "\nKeyboardPIN=" + c.stored + "\n");
        ConfigSC settings;
        settings.readLUConfigSC();
        EXPECT_EQ(settings.getLogLevel(), c.level) << c.stored;
        EXPECT_EQ(settings.isLogEnabled(), c.logEnabled) << c.stored;
        EXPECT_EQ(settings.isKeyboardPIN(), c.keyboardPIN) << c.stored;
    }
}

TEST_F(ConfigSCTest, FirstWriteStoresEveryValueAndNeverTheMachineFile)
{
    const std::string machineText = "Logging=dword:00000003\n";
    machine(machineText);
    ::chmod(machineFile.c_str(), 0644);

    ConfigSC settings;
    settings.setLanguage(4);
    settings.setLogLevel(7);
    settings.setBlockSize(512);
    settings.setWbnProfile(true);
    settings.setKeyboardPIN(true);
    settings.setLogFileName("/home/u/card.log");
    // Set away from its default on purpose: the write below has no line for it, and the reread
    // object shows true again.
    settings.setPinDialog(false);
    EXPECT_TRUE(settings.writeLUConfigSC());

    EXPECT_EQ(readText(machineFile), "[Software/Halvorn/Minidriver]\n" + machineText);
    // The first write stores untouched settings too: hideunusedcerts was not set and appears with
    // its default 0. The order of the lines and the eight hexadecimal digits are part of the
    // check, as in 512 becoming 00000200.
    EXPECT_EQ(readText(userFile), "[Software/Halvorn/Minidriver]\n"
                                  "Language=dword:00000004\n"
                                  "Logging=dword:00000007\n"
                                  "Blocksize=dword:00000200\n"
                                  "wbn=dword:00000001\n"
                                  "hideunusedcerts=dword:00000000\n"
                                  "KeyboardPIN=dword:00000001\n"
                                  "Logfile=/home/u/card.log\n");

    ConfigSC reread;
    // Loads the machine's level 3 first, so the 7 expected below shows that the stored user value
    // replaced it.
    reread.readLMConfigSC();
    reread.readLUConfigSC();
    EXPECT_EQ(reread.getLanguage(), 4);
    EXPECT_EQ(reread.getLogLevel(), 7);
    EXPECT_EQ(reread.getBlockSize(), 512);
    EXPECT_TRUE(reread.isWbnProfile());
    EXPECT_TRUE(reread.isKeyboardPIN());
    EXPECT_EQ(reread.getLogFileName(), "/home/u/card.log");
    EXPECT_TRUE(reread.isPinDialogEnabled()) << "not stored";
}

TEST_F(ConfigSCTest, AValueThatCannotBeStoredFailsTheWriteAndKeepsTheFile)
{
    // A blank at either end, a line break inside, or a leading tab. The line break alone would
    // split the value over two lines of the file.
    for (const std::string logFile : {" /home/u/md.log", "/home/u/md.log ", "/home/u/\nmd.log", "\t/md.log"}) {
        std::filesystem::remove(userFile);
        ConfigSC settings;
        settings.setLanguage(4);
        settings.setLogFileName(logFile);
        EXPECT_FALSE(settings.writeLUConfigSC()) << logFile;
        // The language could be stored on its own, yet no file may appear: the write is all or
        // nothing.
        EXPECT_FALSE(std::filesystem::exists(userFile)) << logFile;

        const std::string stored = "Language=dword:00000002\nLogfile=/home/u/old.log\n";
        user(stored);
        // The same holds over an existing file, where Language must stay 2 and not become the 4
        // held in memory.
        EXPECT_FALSE(settings.writeLUConfigSC()) << logFile;
        EXPECT_EQ(readText(userFile), "[Software/Halvorn/Minidriver]\n" + stored) << logFile;
    }
}

TEST_F(ConfigSCTest, LoggingOffIsTheLevelNotTheFlag)
{
    ConfigSC settings;
    settings.setLogEnabled(false);
    settings.writeLUConfigSC();
    // Only the level is written, and switching the flag off left it at 9, so the next read turns
    // logging on again.
    EXPECT_EQ(storedUserKey().getNumber("Logging"), 9u);
    ConfigSC reread;
    reread.readLUConfigSC();
    EXPECT_TRUE(reread.isLogEnabled());

    // Level 0 is the form of "off" that survives a write and a read.
    settings.setLogLevel(0);
    settings.writeLUConfigSC();
    reread.readLUConfigSC();
    EXPECT_FALSE(reread.isLogEnabled());
}

TEST_F(ConfigSCTest, CopiesAreIndependent)
{
    ConfigSC settings;
    settings.setKeyboardPIN(true);
    settings.setLogFileName("/x.log");
    const ConfigSC copy(&settings);
    // Changing the source after the copy was made shows that the copy holds its own file name.
    settings.setLogFileName("/y.log");
    EXPECT_TRUE(copy.isKeyboardPIN());
    EXPECT_EQ(copy.getLogFileName(), "/x.log");
}

} // namespace
} // namespace Zorvalis::Configuration
