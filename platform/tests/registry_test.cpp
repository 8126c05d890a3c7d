/*
 * Checks the registry kept in ini files: how a key path becomes a section name, which file a hive
 * uses, and what opening, reading and committing do with good, missing and damaged files. The file
 * tests work in a TempDir, open a RegistryKey on a path there and compare the values read as well
 * as the exact text left on disk. Changes made with the setters reach the file through commit(),
 * which succeeds for the user hive and is refused for the machine hive.
 */
#include "zvplatform/registry.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace zv::platform {
namespace {

using test::modeOf;
using test::readText;
using test::ScopedEnv;
using test::TempDir;
using test::writeText;

// Spelled with backslashes, while the ini texts below use slashes, so opening with it also depends
// on the mapping tested first.
constexpr const char* kKey = "Software\\Halvorn\\Minidriver";

TEST(Registry, KeyPathsMapToSections)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Software\\Halvorn\\Minidriver", "Software/Halvorn/Minidriver"},
        {"Software/Halvorn/Minidriver", "Software/Halvorn/Minidriver"},
        {"\\Software\\\\Halvorn\\", "Software/Halvorn"},
        {"Key", "Key"},
        {"", ""},
        {"\\\\", ""},
    };
    for (const auto& [key, section] : cases) {
        EXPECT_EQ(registrySectionName(key), section) << key;
    }
}

TEST(Registry, FilesOfTheHivesAndTheirOverrides)
{
    TempDir dir;
    {
        // Both overrides must be unset here, or a value from the caller's environment would hide
        // the default paths.
        ScopedEnv machine("ZV_MACHINE_REGISTRY", std::nullopt);
        ScopedEnv user("ZV_USER_REGISTRY", std::nullopt);
        ScopedEnv config("XDG_CONFIG_HOME", dir.path().string());
        EXPECT_EQ(registryFile(RegistryHive::Machine), "/etc/xdg/halvorn/registry.ini");
        EXPECT_EQ(registryFile(RegistryHive::User), dir / "halvorn/registry.ini");
    }
    // An override names the file itself, not a folder: no halvorn/registry.ini is appended to it.
    ScopedEnv machine("ZV_MACHINE_REGISTRY", (dir / "m.ini").string());
    ScopedEnv user("ZV_USER_REGISTRY", (dir / "u.ini").string());
    EXPECT_EQ(registryFile(RegistryHive::Machine), dir / "m.ini");
    EXPECT_EQ(registryFile(RegistryHive::User), dir / "u.ini");
}

TEST(Registry, ReadsNumbersAndTextsOfTheKeyOnly)
{
    TempDir dir;
    // The section differs from kKey in case, and some names are queried below in another case than
    // written here, so both lookups have to ignore case.
    writeText(dir / "r.ini", "[software/halvorn/MINIDRIVER]\n"
                             "Logging=dword:00000003\n"
                             "Negative=dword:ffffffff\n"
                             "Logfile=/var/log/md.log\n"
                             "Short=ab\n"
                             "Long=abcdef\n"
                             "Empty=\n"
                             "[Software/Other]\n"
                             "Language=dword:00000007\n");
    const RegistryKey key = RegistryKey::open(RegistryHive::Machine, dir / "r.ini", kKey);
    EXPECT_TRUE(key.exists());
    EXPECT_EQ(key.getNumber("logging"), 3u);
    EXPECT_EQ(key.getNumber("Negative"), 0xffffffffu);
    EXPECT_EQ(key.getText("LOGFILE"), "/var/log/md.log");
    // A number read as text comes back as it is spelled in the file, prefix and leading zeros
    // included.
    EXPECT_EQ(key.getText("Logging"), "dword:00000003");
    // A text queried as a number: its first four data bytes, lowest first;
    // the terminating zero and missing bytes count as zero.
    EXPECT_EQ(key.getNumber("Short"), 0x6261u);
    // Of "abcdef" the bytes 61, 62, 63 and 64 count, lowest first, which gives 0x64636261; "ef" is
    // ignored.
    EXPECT_EQ(key.getNumber("Long"), 0x64636261u);
    // An empty text is still a value and reads as 0, whereas an absent name yields no value at
    // all.
    EXPECT_EQ(key.getNumber("Empty"), 0u);
    // Language stands under [Software/Other], and a key must not see the values of another
    // section.
    EXPECT_FALSE(key.getNumber("Language"));
    EXPECT_FALSE(key.getText("Missing"));
}

TEST(Registry, MissingOrDamagedFilesYieldNothingAndCreateNothing)
{
    TempDir dir;
    // The good Logging line comes before the broken one: a single bad line makes the whole file
    // count as unreadable, not just the part after it.
    writeText(dir / "damaged.ini", "[Software/Halvorn/Minidriver]\nLogging=dword:00000003\nno equals sign\n");
    writeText(dir / "other.ini", "[Software/Other]\nLogging=dword:00000003\n");
    for (const char* name : {"missing.ini", "damaged.ini", "other.ini"}) {
        // A missing file is noted as an empty text, so the comparison after the loop body works
        // for all three names.
        const std::string before = std::filesystem::exists(dir / name) ? readText(dir / name) : "";
        for (const auto hive : {RegistryHive::Machine, RegistryHive::User}) {
            const RegistryKey key = RegistryKey::open(hive, dir / name, kKey);
            EXPECT_FALSE(key.exists()) << name;
            EXPECT_FALSE(key.getNumber("Logging")) << name;
            EXPECT_FALSE(key.getText("Logging")) << name;
        }
        EXPECT_EQ(std::filesystem::exists(dir / name) ? readText(dir / name) : "", before) << name;
    }
    // The comparison above cannot tell a missing file from an empty one created by open(), so this
    // is checked separately.
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.ini"));
}

TEST(Registry, CommitCreatesTheUserFileAndKeepsOtherKeys)
{
    TempDir dir;
    // The folder halvorn does not exist yet either; commit() has to create it, with mode 0700.
    const auto file = dir / "halvorn/registry.ini";
    RegistryKey key = RegistryKey::open(RegistryHive::User, file, kKey);
    EXPECT_FALSE(key.exists());
    key.setNumber("Logging", 9);
    key.setText("Logfile", "/home/u/md.log");
    std::string error;
    ASSERT_TRUE(key.commit(&error)) << error;
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(file.parent_path()), 0700u);
    // Numbers are written as eight hex digits, 9 as dword:00000009, and the values stand in the
    // order in which they were set.
    EXPECT_EQ(readText(file), "[Software/Halvorn/Minidriver]\nLogging=dword:00000009\nLogfile=/home/u/md.log\n");
    // The same object sees its own commit; it need not be opened again.
    EXPECT_TRUE(key.exists());
    EXPECT_EQ(key.getNumber("Logging"), 9u);

    // Another writer meanwhile: its key survives the next commit.
    RegistryKey other = RegistryKey::open(RegistryHive::User, file, "Software\\Other");
    // This section is added after `key` was opened and committed. The next commit of `key` must
    // therefore merge with the file on disk instead of writing back what it read earlier.
    other.setNumber("Width", 640);
    ASSERT_TRUE(other.commit());
    // Zero is an ordinary value: it is stored and read back below, and does not remove the entry.
    key.setNumber("Logging", 0);
    ASSERT_TRUE(key.commit());
    const RegistryKey reread = RegistryKey::open(RegistryHive::User, file, "Software/Other");
    EXPECT_EQ(reread.getNumber("Width"), 640u);
    EXPECT_EQ(RegistryKey::open(RegistryHive::User, file, kKey).getNumber("logging"), 0u);
}

// A value or key the file cannot hold as it is fails the whole commit,
// naming it, and the file stays as it was.
TEST(Registry, CommitRefusesWhatTheFileCannotHold)
{
    TempDir dir;
    const auto file = dir / "registry.ini";
    const std::string before = "[Software/Halvorn/Minidriver]\nLogging=dword:00000003\n";
    struct Case {
        std::string key;
        std::string name;
        std::string text;
    };
    // The first four cases have a bad text, the next two a bad name, the last two a bad key. The
    // text with a zero byte needs its length, 8, because a plain literal would end at the zero.
    const std::vector<Case> cases = {
        {kKey, "Logfile", "two\nlines"},
        {kKey, "Logfile", "ends in CR\r"},
        {kKey, "Logfile", "/var/log/md.log "},
        {kKey, "Logfile", std::string("nul\0byte", 8)},
        {kKey, "Log=file", "x"},
        {kKey, "\xEF\xBB\xBF", "x"},
        {"Software\\Halvorn\\Mini\rdriver", "Logfile", "x"},
        {"Software\\Halvorn\\Minidriver ", "Logfile", "x"},
    };
    for (const auto& c : cases) {
        // PrintToString escapes control characters, so a CR or zero byte stays visible in the
        // trace.
        SCOPED_TRACE(::testing::PrintToString(c.key) + " " + ::testing::PrintToString(c.name) + " " +
                     ::testing::PrintToString(c.text));
        // Written anew for each case, so that a case that did change the file cannot affect the
        // next one.
        writeText(file, before);
        RegistryKey key = RegistryKey::open(RegistryHive::User, file, c.key);
        // A valid change goes along with the refused one: if commit() stored part of its changes,
        // the file would show 9 instead of 3.
        key.setNumber("Logging", 9);
        key.setText(c.name, c.text);
        std::string error;
        EXPECT_FALSE(key.commit(&error));
        EXPECT_NE(error.find("cannot be stored"), std::string::npos) << error;
        EXPECT_EQ(readText(file), before);
    }
}

TEST(Registry, MachineFileAndDamagedUserFileAreNeverWritten)
{
    TempDir dir;
    const std::string machineText = "[Software/Halvorn/Minidriver]\nLogging=dword:00000003\n";
    writeText(dir / "machine.ini", machineText);
    // The owner may write this file, so the refusal comes from the hive and not from the file's
    // mode.
    ASSERT_EQ(::chmod((dir / "machine.ini").c_str(), 0644), 0);
    RegistryKey machine = RegistryKey::open(RegistryHive::Machine, dir / "machine.ini", kKey);
    machine.setNumber("Logging", 5);
    std::string error;
    EXPECT_FALSE(machine.commit(&error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(readText(dir / "machine.ini"), machineText);
    // The refused 5 is not visible either; reading still gives the 3 of the file.
    EXPECT_EQ(machine.getNumber("Logging"), 3u);

    // Nor is a missing machine file created.
    RegistryKey absent = RegistryKey::open(RegistryHive::Machine, dir / "absent.ini", kKey);
    absent.setText("Logfile", "x");
    EXPECT_FALSE(absent.commit());
    EXPECT_FALSE(std::filesystem::exists(dir / "absent.ini"));

    // A line without an equals sign makes the file unreadable, and commit() must leave such a file
    // alone rather than replace it with the new value only.
    const std::string damaged = "[Software/Halvorn/Minidriver]\ngarbage\n";
    writeText(dir / "user.ini", damaged);
    RegistryKey user = RegistryKey::open(RegistryHive::User, dir / "user.ini", kKey);
    user.setNumber("Logging", 5);
    EXPECT_FALSE(user.commit());
    EXPECT_EQ(readText(dir / "user.ini"), damaged);
}

} // namespace
} // namespace zv::platform
