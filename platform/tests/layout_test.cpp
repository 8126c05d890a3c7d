/*
 * Checks which folders the lookups return for given environment variables and what they fall back
 * to. Each case sets or unsets the variables through ScopedEnv objects that live as long as its
 * block, then compares the returned paths with expected ones. Where HOME holds no absolute path,
 * the expected path starts from the account's own entry, read directly by passwdHome.
 */
#include "zvplatform/layout.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace zv::platform {
namespace {

using test::ScopedEnv;
using test::TempDir;

// Empty when the user has no entry or the entry names no folder. Its address also serves below as
// a code address inside the test program.
std::filesystem::path passwdHome()
{
    const passwd* entry = ::getpwuid(::getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? std::filesystem::path(entry->pw_dir)
                                                        : std::filesystem::path{};
}

TEST(Layout, XdgFoldersAndTheirFallbacks)
{
    using Env = std::optional<std::string>;
    // In the inputs std::nullopt means the variable is not set and "" that it is set but empty;
    // both must lead to the same fallback.
    struct Case {
        Env xdgConfig;
        Env xdgData;
        Env home;
        std::filesystem::path config;
        std::filesystem::path data;
    };
    const std::filesystem::path account = passwdHome();
    // With an empty path the last two rows would expect relative folders such as ".config".
    ASSERT_FALSE(account.empty());
    const std::vector<Case> cases = {
        {"/x/config", "/x/data", "/h", "/x/config", "/x/data"},
        {std::nullopt, std::nullopt, "/h", "/h/.config", "/h/.local/share"},
        {"", "", "/h", "/h/.config", "/h/.local/share"},
        // Relative values would depend on the current folder: ignored.
        {"rel/config", "rel/data", "/h", "/h/.config", "/h/.local/share"},
        {std::nullopt, std::nullopt, std::nullopt, account / ".config", account / ".local/share"},
        {std::nullopt, std::nullopt, "relative", account / ".config", account / ".local/share"},
    };
    for (const auto& c : cases) {
        // All three are set for every row, as a fallback depends on HOME as well as on the XDG
        // variable.
        ScopedEnv config("XDG_CONFIG_HOME", c.xdgConfig);
        ScopedEnv data("XDG_DATA_HOME", c.xdgData);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(xdgConfigHome(), c.config);
        EXPECT_EQ(xdgDataHome(), c.data);
        EXPECT_EQ(makerConfigDir(), c.config / "halvorn");
        EXPECT_EQ(settingsHome(), c.config / "halvorn" / "zorvalis");
        EXPECT_EQ(dataHome(), c.data / "halvorn" / "zorvalis");
    }
}

TEST(Layout, StateCacheAndRuntimeFolders)
{
    const std::filesystem::path account = passwdHome();
    {
        ScopedEnv state("XDG_STATE_HOME", "/x/state");
        ScopedEnv cache("XDG_CACHE_HOME", "/x/cache");
        ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/1");
        EXPECT_EQ(xdgStateHome(), "/x/state");
        EXPECT_EQ(xdgCacheHome(), "/x/cache");
        EXPECT_EQ(xdgRuntimeDir(), "/run/user/1");
    }
    {
        ScopedEnv state("XDG_STATE_HOME", "rel/state");
        ScopedEnv cache("XDG_CACHE_HOME", std::nullopt);
        // The runtime folder has no fallback under HOME: a relative value gives an empty path.
        ScopedEnv runtime("XDG_RUNTIME_DIR", "rel/run");
        ScopedEnv home("HOME", "/h");
        EXPECT_EQ(homeDirectory(), "/h");
        EXPECT_EQ(xdgStateHome(), "/h/.local/state");
        EXPECT_EQ(xdgCacheHome(), "/h/.cache");
        EXPECT_TRUE(xdgRuntimeDir().empty());
    }
    {
        ScopedEnv state("XDG_STATE_HOME", std::nullopt);
        ScopedEnv home("HOME", "relative");
        EXPECT_EQ(homeDirectory(), account);
        EXPECT_EQ(xdgStateHome(), account / ".local/state");
    }
}

TEST(Layout, ApplicationHomeBesideTheBinFolder)
{
    ScopedEnv unset("ZV_APP_HOME", std::nullopt);
    // canonical throws if the folder does not exist, so the build has to create it before this
    // test runs.
    const auto expected = std::filesystem::canonical(std::filesystem::path(ZV_BINARY_DIR) / "share" / "zorvalis");
    EXPECT_EQ(applicationHome(reinterpret_cast<const void*>(&passwdHome)), expected);
    // A system library has no application home of ours beside it.
    EXPECT_TRUE(applicationHome(reinterpret_cast<const void*>(&::getpwuid)).empty());

    TempDir dir;
    // The variable wins over the location: the same address as above now gives the temporary
    // folder.
    ScopedEnv overridden("ZV_APP_HOME", dir.path().string());
    EXPECT_EQ(applicationHome(reinterpret_cast<const void*>(&passwdHome)), dir.path());
}

} // namespace
} // namespace zv::platform
