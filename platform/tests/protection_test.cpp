#include "zvplatform/protection.h"

#include "zvplatform/base64.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <iterator>
#include <latch>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zv::platform {
namespace {

using test::listFolder;
using test::modeOf;
using test::readText;
using test::ScopedEnv;
using test::ScopedUmask;
using test::TempDir;
using test::writeText;

constexpr std::string_view kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const std::string kUmlauts = "Gr\xC3\xBC\xC3\x9F" "e \xC3\x84\xC3\x96\xC3\x9C \xC3\x9F";

std::string randomKeyText()
{
    std::vector<std::uint8_t> key(32);
    for (std::size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    return base64Encode(key.data(), key.size());
}

// Every test gets its own settings and machine key, and the real ones of
// the account running the tests are never touched.
class Protection : public testing::Test {
protected:
    std::filesystem::path userKeyFile() const { return configHome / "halvorn" / "secret.key"; }

    TempDir dir;
    std::filesystem::path configHome = dir / "config";
    std::filesystem::path machineKey = dir / "machine.key";
    ScopedEnv homeEnv{"HOME", (dir / "home").string()};
    ScopedEnv configEnv{"XDG_CONFIG_HOME", configHome.string()};
    ScopedEnv machineEnv{"ZV_MACHINE_KEY", machineKey.string()};
};

TEST_F(Protection, RoundTrip)
{
    const auto protector = DataProtector::forUser();
    EXPECT_EQ(protector.keyFile(), userKeyFile());
    const std::vector<std::string> values = {kUmlauts, "", "x", std::string("nul\0inside", 10),
                                             std::string(100000, 'L')};
    for (const auto& clear : values) {
        std::string error;
        const auto sealed = protector.protect(clear, &error);
        ASSERT_TRUE(sealed) << error;
        EXPECT_EQ(DataProtector::scopeOf(*sealed), ProtectionScope::User);
        const auto opened = protector.unprotect(*sealed, &error);
        ASSERT_TRUE(opened) << error;
        EXPECT_EQ(*opened, clear);
    }
    // A fresh nonce every time: equal values do not look equal.
    EXPECT_NE(protector.protect(kUmlauts), protector.protect(kUmlauts));
}

TEST_F(Protection, NewKeyIsPrivate)
{
    ScopedUmask umask(0); // the modes must not depend on the caller's umask
    ASSERT_FALSE(DataProtector::forUser().keyAvailable());
    ASSERT_TRUE(DataProtector::forUser().protect("x"));
    EXPECT_EQ(modeOf(configHome / "halvorn"), 0700u);
    EXPECT_EQ(modeOf(userKeyFile()), 0600u);
    EXPECT_EQ(listFolder(configHome / "halvorn"), std::vector<std::string>{"secret.key"});
    const auto key = base64Decode(readText(userKeyFile()));
    ASSERT_TRUE(key);
    EXPECT_EQ(key->size(), 32u);
    EXPECT_TRUE(DataProtector::forUser().keyAvailable());
}

TEST_F(Protection, EveryChangedCharacterFails)
{
    const auto protector = DataProtector::forUser();
    // Three lengths: the Base64 text ends with two, one and no padding
    // characters, so that the spare bits of the last group are hit too.
    for (const std::string& clear : {kUmlauts, kUmlauts + "!", kUmlauts + "!!"}) {
        const auto sealed = protector.protect(clear);
        ASSERT_TRUE(sealed);
        for (std::size_t i = 0; i < sealed->size(); ++i) {
            if ((*sealed)[i] == '=') {
                continue;
            }
            // The lowest of the six bits: in the last character before
            // padding that is a spare bit, which must not be ignored either.
            std::string changed = *sealed;
            changed[i] = kBase64Alphabet[kBase64Alphabet.find(changed[i]) ^ 1u];
            std::string error;
            const auto opened = protector.unprotect(changed, &error);
            EXPECT_FALSE(opened) << "position " << i << " gave '" << opened.value_or("") << "'";
            EXPECT_FALSE(error.empty()) << "position " << i;
        }
    }
    const auto sealed = protector.protect(kUmlauts);
    ASSERT_TRUE(sealed);
    const std::vector<std::string> damaged = {
        sealed->substr(0, sealed->size() - 4), // tag cut short
        *sealed + "AAAA",                      // bytes appended
        sealed->substr(0, 20),                 // shorter than nonce and tag
        "",
        "not Base64 at all",
        kUmlauts,
    };
    for (const auto& value : damaged) {
        std::string error;
        EXPECT_FALSE(protector.unprotect(value, &error)) << value;
        EXPECT_FALSE(error.empty()) << value;
    }
}

TEST_F(Protection, AnotherConfigHomeFailsAndCreatesNoKey)
{
    const auto sealed = DataProtector::forUser().protect(kUmlauts);
    ASSERT_TRUE(sealed);

    const auto otherHome = dir / "other";
    ScopedEnv other("XDG_CONFIG_HOME", otherHome.string());
    const auto otherProtector = DataProtector::forUser();
    std::string error;
    EXPECT_FALSE(otherProtector.unprotect(*sealed, &error));
    EXPECT_NE(error.find(otherProtector.keyFile().string()), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(otherProtector.keyFile()));

    // With a key of its own the value still does not open.
    ASSERT_TRUE(otherProtector.protect("y"));
    error.clear();
    EXPECT_FALSE(otherProtector.unprotect(*sealed, &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(Protection, ScopesRefuseEachOthersValues)
{
    writeText(machineKey, randomKeyText() + "\n"); // as installers write it
    const auto user = DataProtector::forUser();
    const auto machine = DataProtector::forMachine();
    EXPECT_EQ(machine.keyFile(), machineKey);
    const auto userValue = user.protect(kUmlauts);
    const auto machineValue = machine.protect(kUmlauts);
    ASSERT_TRUE(userValue && machineValue);
    EXPECT_EQ(DataProtector::scopeOf(*machineValue), ProtectionScope::Machine);
    EXPECT_EQ(machine.unprotect(*machineValue), kUmlauts);

    std::string error;
    EXPECT_FALSE(machine.unprotect(*userValue, &error));
    EXPECT_NE(error.find("user"), std::string::npos) << error;
    EXPECT_FALSE(user.unprotect(*machineValue, &error));
    EXPECT_NE(error.find("machine"), std::string::npos) << error;

    // Changing the version byte alone does not move a value to the other
    // scope: the byte is authenticated.
    auto bytes = base64Decode(*userValue);
    ASSERT_TRUE(bytes);
    (*bytes)[0] = 2;
    EXPECT_FALSE(machine.unprotect(base64Encode(bytes->data(), bytes->size()), &error));
    (*bytes)[0] = 5;
    EXPECT_FALSE(user.unprotect(base64Encode(bytes->data(), bytes->size()), &error));
    EXPECT_FALSE(DataProtector::scopeOf(base64Encode(bytes->data(), bytes->size())));
}

TEST_F(Protection, MachineKeyIsNeverCreated)
{
    const auto machine = DataProtector::forMachine();
    std::string error;
    EXPECT_FALSE(machine.keyAvailable());
    EXPECT_FALSE(machine.protect("x", &error));
    EXPECT_NE(error.find(machineKey.string()), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(machineKey));

    ScopedEnv unset("ZV_MACHINE_KEY", std::nullopt);
    EXPECT_EQ(DataProtector::forMachine().keyFile(), "/etc/xdg/halvorn/machine.key");
}

TEST_F(Protection, GarbageKeyFileIsReportedNotReplaced)
{
    std::filesystem::create_directories(userKeyFile().parent_path());
    const std::vector<std::uint8_t> shortKey(16, 1);
    const std::vector<std::uint8_t> longKey(33, 1);
    const std::vector<std::string> garbage = {
        "",
        "not a key",
        base64Encode(shortKey.data(), shortKey.size()),
        base64Encode(longKey.data(), longKey.size()),
        randomKeyText().substr(1),
        std::string(400, 'A'),
    };
    for (const auto& content : garbage) {
        writeText(userKeyFile(), content);
        ASSERT_EQ(::chmod(userKeyFile().c_str(), 0600), 0); // private, so only the content is wrong
        const auto protector = DataProtector::forUser();
        EXPECT_FALSE(protector.keyAvailable()) << content;
        std::string error;
        EXPECT_FALSE(protector.protect("x", &error)) << content;
        EXPECT_NE(error.find(userKeyFile().string()), std::string::npos) << error;
        EXPECT_EQ(readText(userKeyFile()), content);
    }
}

// As ssh treats its keys: a user key that others may read or write, or that
// belongs to someone else, is not used, and the message says how to mend it.
TEST_F(Protection, KeyOpenToOthersIsRefusedWithTheFix)
{
    const auto protector = DataProtector::forUser();
    const auto sealed = protector.protect(kUmlauts);
    ASSERT_TRUE(sealed);
    const std::string file = userKeyFile().string();
    for (const mode_t mode : {mode_t{0644}, mode_t{0640}, mode_t{0604}, mode_t{0620}, mode_t{0602}, mode_t{0666}}) {
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        std::string error;
        EXPECT_FALSE(protector.unprotect(*sealed, &error)) << std::oct << mode;
        EXPECT_NE(error.find("chmod 600 '" + file + "'"), std::string::npos) << error;
        EXPECT_FALSE(protector.protect("x", &error)) << std::oct << mode;
        EXPECT_FALSE(protector.keyAvailable()) << std::oct << mode;
    }
    for (const mode_t mode : {mode_t{0600}, mode_t{0400}}) {
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        EXPECT_EQ(protector.unprotect(*sealed), kUmlauts) << std::oct << mode;
    }

    // Only root can give a file away; for others the mode check suffices.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
        std::string error;
        EXPECT_FALSE(protector.unprotect(*sealed, &error));
        EXPECT_NE(error.find("belongs to another user"), std::string::npos) << error;
        EXPECT_NE(error.find(file), std::string::npos) << error;
    }
}

// The machine key is shared with a group by design; its mode is the
// installer's choice.
TEST_F(Protection, GroupReadableMachineKeyIsUsed)
{
    writeText(machineKey, randomKeyText() + "\n");
    ASSERT_EQ(::chmod(machineKey.c_str(), 0640), 0);
    const auto machine = DataProtector::forMachine();
    const auto sealed = machine.protect(kUmlauts);
    ASSERT_TRUE(sealed);
    EXPECT_EQ(machine.unprotect(*sealed), kUmlauts);
}

// The machine key may be shared with a group, but not with everyone for
// writing, and it must be root's or the running user's.
TEST_F(Protection, MachineKeyOfAStrangerOrWritableByAllIsRefused)
{
    writeText(machineKey, randomKeyText() + "\n");
    ASSERT_EQ(::chmod(machineKey.c_str(), 0600), 0);
    const auto machine = DataProtector::forMachine();
    const auto sealed = machine.protect(kUmlauts, "element");
    ASSERT_TRUE(sealed);
    const std::string file = machineKey.string();
    struct Case {
        mode_t mode;
        bool stranger; // owned by another user (needs root to set up)
        const char* fix; // empty: the key is used
    };
    const Case cases[] = {
        {0600, false, ""},
        {0640, false, ""},
        {0644, false, ""},
        {0660, false, ""},
        {0666, false, "chmod o-w '"},
        {0602, false, "chmod o-w '"},
        {0640, true, "chown root '"},
        {0666, true, "chown root '"},
    };
    for (const Case& c : cases) {
        if (c.stranger && ::geteuid() != 0) {
            continue; // only root can give a file away
        }
        SCOPED_TRACE(testing::Message() << std::oct << c.mode << (c.stranger ? " stranger" : ""));
        ASSERT_EQ(::chown(file.c_str(), c.stranger ? 65534 : ::geteuid(), ::getegid()), 0);
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        std::string error;
        const auto opened = machine.unprotect(*sealed, "element", &error);
        if (c.fix[0] == '\0') {
            EXPECT_EQ(opened, kUmlauts) << error;
            continue;
        }
        EXPECT_FALSE(opened);
        EXPECT_NE(error.find(std::string(c.fix) + file + "'"), std::string::npos) << error;
        EXPECT_FALSE(machine.protect("x", "element", &error));
        EXPECT_FALSE(machine.keyAvailable());
    }
}

// A value opens only in the element it was protected for; values of the
// older, unbound form open anywhere and say so.
TEST_F(Protection, SealsAreBoundToTheirElement)
{
    writeText(machineKey, randomKeyText() + "\n");
    const auto user = DataProtector::forUser();
    const auto machine = DataProtector::forMachine();
    const std::string console = "remoteconnector/user-account/password";
    const std::string database = "logger/passwd";
    struct Case {
        const char* name;
        const DataProtector* protector;
        std::string sealedFor; // empty: the older, unbound form
        std::string openedAt;
        bool opens;
    };
    const Case cases[] = {
        {"user, same element", &user, console, console, true},
        {"user, moved to another element", &user, console, database, false},
        {"user, opened without element", &user, console, "", false},
        {"user, element of a longer name", &user, console, console + "x", false},
        {"machine, same element", &machine, database, database, true},
        {"machine, moved to another element", &machine, database, console, false},
        {"user, unbound opens anywhere", &user, "", database, true},
        {"machine, unbound opens anywhere", &machine, "", console, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const auto sealed = c.protector->protect(kUmlauts, c.sealedFor, &error);
        ASSERT_TRUE(sealed) << error;
        EXPECT_EQ(DataProtector::isUnbound(*sealed), c.sealedFor.empty());
        EXPECT_EQ(DataProtector::scopeOf(*sealed), c.protector->scope());
        bool unbound = false;
        const auto opened = c.protector->unprotect(*sealed, c.openedAt, &error, &unbound);
        if (c.opens) {
            ASSERT_TRUE(opened) << error;
            EXPECT_EQ(*opened, kUmlauts);
            EXPECT_EQ(unbound, c.sealedFor.empty());
        } else {
            EXPECT_FALSE(opened);
            EXPECT_NE(error.find("another element"), std::string::npos) << error;
        }
    }
    // Turning a bound value into an unbound one by its version byte does not
    // free it of its element: the byte is authenticated.
    auto bytes = base64Decode(*user.protect(kUmlauts, console));
    ASSERT_TRUE(bytes);
    (*bytes)[0] = 1;
    EXPECT_FALSE(user.unprotect(base64Encode(bytes->data(), bytes->size()), database));
}

TEST(PasswordDigest, MatchesOnlyItsPasswordAndIsSalted)
{
    const auto digest = PasswordDigest::of("Sesam-0effne!");
    ASSERT_TRUE(digest);
    EXPECT_TRUE(digest->matches("Sesam-0effne!"));
    for (const std::string offered : {"", "sesam-0effne!", "Sesam-0effne", "Sesam-0effne!!", "x"}) {
        EXPECT_FALSE(digest->matches(offered)) << offered;
    }
    EXPECT_FALSE(PasswordDigest().matches(""));
    EXPECT_TRUE(PasswordDigest().empty());
    // Two digests of one password differ in their salt, and both match.
    const auto other = PasswordDigest::of("Sesam-0effne!");
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->matches("Sesam-0effne!"));
    EXPECT_NE(std::memcmp(static_cast<const void*>(&*digest), static_cast<const void*>(&*other), sizeof(PasswordDigest)), 0);
}

TEST_F(Protection, FifoInPlaceOfTheKeyFailsAtOnce)
{
    std::filesystem::create_directories(userKeyFile().parent_path());
    ASSERT_EQ(::mkfifo(userKeyFile().c_str(), 0600), 0);
    const auto code = test::exitCodeWithin(10, [&] {
        std::string error;
        const bool refused = !DataProtector::forUser().protect("x", &error) &&
                             error.find(userKeyFile().string()) != std::string::npos;
        return refused ? 0 : 1;
    });
    EXPECT_EQ(code, 0) << (code ? "the FIFO was taken for a key" : "protect() blocked on the FIFO");
}

TEST_F(Protection, RacingCreatorsShareOneKey)
{
    constexpr int kThreads = 8;
    std::vector<std::optional<std::string>> values(kThreads);
    std::latch start(kThreads);
    {
        std::vector<std::jthread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                values[static_cast<std::size_t>(i)] = DataProtector::forUser().protect("value " + std::to_string(i));
            });
        }
    }
    const auto protector = DataProtector::forUser();
    for (int i = 0; i < kThreads; ++i) {
        const auto& sealed = values[static_cast<std::size_t>(i)];
        ASSERT_TRUE(sealed) << i;
        EXPECT_EQ(protector.unprotect(*sealed), "value " + std::to_string(i));
    }
    EXPECT_EQ(listFolder(userKeyFile().parent_path()), std::vector<std::string>{"secret.key"});
}

TEST(ProtectionScope, ClearValuesOfOlderFilesAreNoProtectedValues)
{
    for (const std::string value : {"", "secret", "password1", "QUJD", "AQ=="}) {
        EXPECT_FALSE(DataProtector::scopeOf(value)) << value;
    }
}

TEST(Wipe, OverwritesSecrets)
{
    std::string secret = "a secret that is longer than the small buffer";
    wipe(secret);
    EXPECT_TRUE(secret.empty());

    unsigned char buffer[16];
    std::fill(std::begin(buffer), std::end(buffer), 0xAB);
    wipe(buffer, sizeof buffer);
    for (const unsigned char byte : buffer) {
        EXPECT_EQ(byte, 0);
    }
}

} // namespace
} // namespace zv::platform
