#include "zvplatform/dynlib.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <dlfcn.h>
#include <openssl/crypto.h>

namespace zv::platform {
namespace {

using test::TempDir;
using test::writeText;

// The file of a library this program has loaded anyway (libcrypto, linked
// through zvplatform), told by the loader itself.
std::filesystem::path cryptoLibrary()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(&OpenSSL_version), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    return std::filesystem::canonical(info.dli_fname);
}

TEST(DynamicLibrary, OpensByAbsolutePathAndFindsSymbols)
{
    const auto file = cryptoLibrary();
    ASSERT_TRUE(file.is_absolute()) << file;
    DynamicLibrary library;
    ASSERT_TRUE(library.open(file)) << library.errorText();
    EXPECT_TRUE(library.isOpen());
    EXPECT_EQ(library.path(), file);
    EXPECT_EQ(library.errorNumber(), 0);
    EXPECT_EQ(library.symbol("OpenSSL_version"), reinterpret_cast<void*>(&OpenSSL_version));
    EXPECT_EQ(library.symbol("zv_no_such_symbol"), nullptr);

    library.close();
    EXPECT_FALSE(library.isOpen());
    EXPECT_EQ(library.symbol("OpenSSL_version"), nullptr);
}

// Bound at once, a call into no library fails the open; bound at first
// use, the library opens and its other functions work.
TEST(DynamicLibrary, BindsCallsAtOnceOrAtFirstUse)
{
    const std::filesystem::path module = ZV_TEST_UNRESOLVED_MODULE;
    DynamicLibrary now;
    EXPECT_FALSE(now.open(module));
    EXPECT_NE(now.errorText().find("zv_nowhere"), std::string::npos) << now.errorText();

    DynamicLibrary lazy;
    ASSERT_TRUE(lazy.open(module, DynamicLibrary::Binding::Lazy)) << lazy.errorText();
    const auto answer = reinterpret_cast<int (*)()>(lazy.symbol("zv_answer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
}

TEST(DynamicLibrary, RelativePathsAreRefused)
{
    // A bare name would be found through the search path: exactly what must
    // not happen.
    const std::string bareName = cryptoLibrary().filename().string();
    for (const std::string& path : {bareName, "./" + bareName, "lib/" + bareName, std::string()}) {
        DynamicLibrary library;
        EXPECT_FALSE(library.open(path)) << path;
        EXPECT_FALSE(library.isOpen());
        EXPECT_EQ(library.errorNumber(), EINVAL) << path;
        EXPECT_FALSE(library.errorText().empty());
    }
}

TEST(DynamicLibrary, FailuresTellErrnoAndText)
{
    TempDir dir;
    writeText(dir / "not-a-library.so", "just text, no ELF header");
    // dlopen itself leaves errno at 0 for these; the stat of the path tells
    // a missing file, and an existing file that is no library gives -1.
    struct Case {
        std::filesystem::path path;
        int errorNumber;
    };
    const std::vector<Case> cases = {
        {dir / "missing.so", ENOENT},
        {dir / "missing-folder" / "lib.so", ENOENT},
        {dir / "not-a-library.so" / "lib.so", ENOTDIR},
        {dir / "not-a-library.so", -1},
        {dir.path(), -1},
    };
    for (const auto& c : cases) {
        DynamicLibrary library;
        EXPECT_FALSE(library.open(c.path)) << c.path;
        EXPECT_FALSE(library.isOpen());
        EXPECT_EQ(library.errorNumber(), c.errorNumber) << c.path << ": " << library.errorText();
        EXPECT_NE(library.errorText().find(c.path.filename().string()), std::string::npos) << library.errorText();
    }
}

TEST(DynamicLibrary, MoveHandsOverTheHandle)
{
    DynamicLibrary first;
    ASSERT_TRUE(first.open(cryptoLibrary()));
    DynamicLibrary second(std::move(first));
    EXPECT_FALSE(first.isOpen()); // NOLINT(bugprone-use-after-move): the moved-from state is the contract
    EXPECT_NE(second.symbol("OpenSSL_version"), nullptr);

    DynamicLibrary third;
    third.open("/zv-missing/lib.so");
    third = std::move(second);
    EXPECT_TRUE(third.isOpen());
    EXPECT_EQ(third.errorNumber(), 0);
    EXPECT_FALSE(second.isOpen()); // NOLINT(bugprone-use-after-move)

    // Opening again replaces the old handle rather than leaking it.
    EXPECT_FALSE(third.open(cryptoLibrary().parent_path() / "zv-missing.so"));
    EXPECT_FALSE(third.isOpen());
}

TEST(ModuleDirectory, TellsProgramAndLibraryFolders)
{
    const auto binDir = std::filesystem::canonical(std::filesystem::path(ZV_BINARY_DIR) / "bin");
    EXPECT_EQ(executableDirectory(), binDir);
    EXPECT_EQ(moduleDirectory(reinterpret_cast<const void*>(&cryptoLibrary)), binDir);
    EXPECT_EQ(moduleDirectory(reinterpret_cast<const void*>(&OpenSSL_version)), cryptoLibrary().parent_path());

    int onTheStack = 0;
    EXPECT_TRUE(moduleDirectory(&onTheStack).empty());
    EXPECT_TRUE(moduleDirectory(nullptr).empty());
}

} // namespace
} // namespace zv::platform
