/*
 * Checks how a folder of certificate files is listed, how that folder is chosen, and how
 * certificate files are read into DER. Each test builds its own temporary folder and expects only
 * what it put there. The reading test makes its certificate with the openssl command line tool and
 * takes that tool's DER output as the reference, so openssl must be on the path.
 */
#include "zvplatform/certstore.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace zv::platform {
namespace {

using test::ScopedEnv;
using test::TempDir;
using test::writeText;

// A file that cannot be opened gives an empty vector, so the caller checks for emptiness before
// comparing.
std::vector<std::uint8_t> readBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Returns the raw status from the shell, 0 when the command succeeded. The shell parses the text,
// so an argument with blanks needs its own quotes.
int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

TEST(CertStore, ListsPairsSortedAndSkipsTheRest)
{
    TempDir dir;
    // Only the first three names may be listed: only-crt and only-p12 lack their partner, and
    // .hidden is left out although it has both files.
    for (const char* name : {"zeta", "Alpha", "beta", "only-crt", ".hidden"}) {
        writeText(dir / (std::string(name) + ".crt"), "x");
    }
    for (const char* name : {"zeta", "Alpha", "beta", "only-p12", ".hidden"}) {
        writeText(dir / (std::string(name) + ".p12"), "x");
    }
    // A directory with a fitting name must not count as a certificate, even with a .p12 beside it.
    std::filesystem::create_directory(dir / "folder.crt");
    writeText(dir / "folder.p12", "x");

    std::vector<std::string> names;
    for (const auto& c : listCertStore(dir.path())) {
        names.push_back(c.name);
        EXPECT_EQ(c.crt, dir / (c.name + ".crt"));
        EXPECT_EQ(c.p12, dir / (c.name + ".p12"));
        // No .pin file was written: the path is filled in whether or not the file exists.
        EXPECT_EQ(c.pinFile, dir / (c.name + ".p12.pin"));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "zeta"}));
    EXPECT_TRUE(listCertStore(dir / "missing").empty());
}

TEST(CertStore, FolderFromEnvironmentThenConfThenDefault)
{
    TempDir dir;
    ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").string());
    ScopedEnv data("XDG_DATA_HOME", (dir / "data").string());
    ScopedEnv conf("PELTOAPI_CONF", std::nullopt);
    ScopedEnv store("PELTOAPI_STORE", std::nullopt);

    EXPECT_EQ(peltoapiConfFile(), dir / "config" / "halvorn" / "peltoapi.conf");
    EXPECT_EQ(certStoreFolder(), dir / "data" / "halvorn" / "certstore");

    // From here each step adds a stronger source while the weaker ones stay in place, so the
    // results prove the precedence.
    std::filesystem::create_directories(dir / "config" / "halvorn");
    writeText(dir / "config" / "halvorn" / "peltoapi.conf", "[store]\nfolder=/srv/certs\n");
    EXPECT_EQ(certStoreFolder(), std::filesystem::path("/srv/certs"));

    writeText(dir / "other.conf", "[store]\nfolder=/srv/other\n");
    ScopedEnv confOverride("PELTOAPI_CONF", (dir / "other.conf").string());
    EXPECT_EQ(certStoreFolder(), std::filesystem::path("/srv/other"));

    ScopedEnv storeOverride("PELTOAPI_STORE", "/srv/env");
    EXPECT_EQ(certStoreFolder(), std::filesystem::path("/srv/env"));
}

TEST(CertStore, ReadsDerFromEveryCertificateForm)
{
    TempDir dir;
    const auto pem = dir / "c.pem";
    ASSERT_EQ(run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " +
                  (dir / "k.pem").string() + " -subj /CN=Test -days 2 -out " + pem.string()),
              0);
    ASSERT_EQ(run("openssl x509 -in " + pem.string() + " -outform DER -out " + (dir / "c.der").string()), 0);
    ASSERT_EQ(run("openssl x509 -in " + pem.string() + " -setalias 'Mein Zertifikat' -addtrust emailProtection -out " +
                  (dir / "t.pem").string()),
              0);
    const auto expected = readBytes(dir / "c.der");
    ASSERT_FALSE(expected.empty());

    for (const char* file : {"c.pem", "c.der"}) {
        auto der = readCertificateDer(dir / file);
        ASSERT_TRUE(der) << file;
        EXPECT_EQ(*der, expected) << file;
    }
    // A trusted certificate carries its trust settings after the certificate.
    auto trusted = readCertificateDer(dir / "t.pem");
    ASSERT_TRUE(trusted);
    // Checked first so that std::equal cannot read past the end of a shorter result.
    ASSERT_GE(trusted->size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), trusted->begin()));

    // The PEM frame is right, but ! is no base64 character.
    writeText(dir / "garbage.pem", "-----BEGIN CERTIFICATE-----\n!!!\n-----END CERTIFICATE-----\n");
    writeText(dir / "empty.pem", "");
    for (const char* file : {"garbage.pem", "empty.pem", "missing.pem"}) {
        std::string error;
        EXPECT_FALSE(readCertificateDer(dir / file, &error)) << file;
        EXPECT_FALSE(error.empty()) << file;
    }
}

} // namespace
} // namespace zv::platform
