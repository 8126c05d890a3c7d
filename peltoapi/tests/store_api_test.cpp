// The store certificates through the library's entry points, against a test
// PKI made at test time; openssl is the judge of every field.

#include "peltoapi.h"

#include "TestPki.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <map>
#include <sstream>

namespace {

using namespace peltoapi::test;

const std::vector<std::string> kStoreNames = {"digsig", "expired", "notyet", "qualified", "revoked", "umlaut"};

std::string field(int index, const char* key, int* rc = nullptr)
{
    char buf[PELTO_CERTFIELD_CAPACITY];
    std::memset(buf, 'x', sizeof buf);
    int len = -1;
    const int result = GetCertField(index, key, buf, &len);
    if (rc != nullptr) *rc = result;
    EXPECT_EQ(static_cast<std::size_t>(len), std::strlen(buf)) << key;
    return buf;
}

// The library's reading of what openssl prints with -nameopt RFC2253,utf8.
std::string mapName(const std::string& rfc2253)
{
    std::vector<std::pair<std::string, std::string>> items;
    std::string key, value;
    bool inKey = true;
    auto flush = [&] {
        items.emplace_back(key, value);
        key.clear();
        value.clear();
        inKey = true;
    };
    for (std::size_t i = 0; i < rfc2253.size(); ++i) {
        char c = rfc2253[i];
        if (c == '\\' && i + 1 < rfc2253.size()) {
            if (i + 2 < rfc2253.size() && std::isxdigit(static_cast<unsigned char>(rfc2253[i + 1])) &&
                std::isxdigit(static_cast<unsigned char>(rfc2253[i + 2]))) {
                c = static_cast<char>(std::stoi(rfc2253.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                c = rfc2253[++i];
            }
            (inKey ? key : value) += c;
        } else if (c == '=' && inKey) {
            inKey = false;
        } else if (c == ',') {
            flush();
        } else {
            (inKey ? key : value) += c;
        }
    }
    flush();
    std::string out;
    for (auto& [k, v] : items) {
        const std::string mapped = k == "ST" ? "S" : k == "emailAddress" ? "E" : k;
        const bool quoted = !v.empty() && (v.find('=') != std::string::npos || v.front() == '"' ||
                                           v.front() == ' ' || v.back() == ' ' || v.back() == ',');
        std::string written = v;
        if (quoted) {
            written = "\"";
            for (const char c : v) written += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
            written += '"';
        }
        if (!out.empty()) out += ", ";
        out += mapped + "=" + written;
    }
    return out;
}

std::string mapTime(const std::string& openssl)
{
    struct tm utc {};
    if (strptime(openssl.c_str(), "%b %d %H:%M:%S %Y GMT", &utc) == nullptr) return "unparsed: " + openssl;
    const time_t t = timegm(&utc);
    struct tm local {};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y.%m.%d %H:%M:%S", &local);
    return text;
}

int mapKeyUsage(const std::string& text)
{
    static const std::map<std::string, int> bits = {
        {"Digital Signature", 0x80}, {"Non Repudiation", 0x40}, {"Key Encipherment", 0x20},
        {"Data Encipherment", 0x10}, {"Key Agreement", 0x08},   {"Certificate Sign", 0x04},
        {"CRL Sign", 0x02},          {"Encipher Only", 0x01},   {"Decipher Only", 0x100}};
    int value = 0;
    for (const auto& [name, bit] : bits) {
        if (text.find(name) != std::string::npos) value |= bit;
    }
    return value;
}

// The eight fields as openssl sees the store's NAME.crt.
std::map<std::string, std::string> opensslFields(const fs::path& crt)
{
    const CommandResult r = run("openssl x509 -in " + quote(crt.string()) +
                      " -noout -serial -fingerprint -sha1 -subject -issuer -startdate -enddate -alias"
                      " -ext keyUsage -nameopt RFC2253,utf8");
    EXPECT_EQ(r.status, 0) << r.output;
    std::map<std::string, std::string> f;
    std::istringstream lines(r.output);
    std::string line, keyUsageText;
    int n = 0;
    while (std::getline(lines, line)) {
        auto after = [&](const char* prefix) -> std::optional<std::string> {
            if (line.rfind(prefix, 0) != 0) return std::nullopt;
            return line.substr(std::strlen(prefix));
        };
        if (auto v = after("serial=")) {
            f["SERIALNUMBER"] = *v;
        } else if (auto v2 = after("sha1 Fingerprint=")) {
            std::string fp = *v2;
            for (auto& c : fp) c = c == ':' ? ' ' : c;
            f["FINGERPRINT"] = fp;
        } else if (auto v3 = after("subject=")) {
            f["USER"] = mapName(*v3);
        } else if (auto v4 = after("issuer=")) {
            f["ISSUER"] = mapName(*v4);
        } else if (auto v5 = after("notBefore=")) {
            f["VALIDFROM"] = mapTime(*v5);
        } else if (auto v6 = after("notAfter=")) {
            f["VALIDUNTIL"] = mapTime(*v6);
        } else if (n == 6) {
            f["DISPLAYNAME"] = line == "<No Alias>" ? std::string() : line;
        } else {
            keyUsageText += line;
        }
        ++n;
    }
    f["KEYUSAGE"] = std::to_string(mapKeyUsage(keyUsageText));
    if (f["DISPLAYNAME"].empty()) {
        // No alias: the most specific CN, the first one of the mapped name.
        const std::string& user = f["USER"];
        const auto cn = user.find("CN=");
        f["DISPLAYNAME"] = user.substr(cn + 3, user.find(", ", cn) - cn - 3);
    }
    return f;
}

class StoreApi : public ::testing::Test {
protected:
    const TestPki& pki = TestPki::get();
    TempDir scratch;
    ScopedEnv store{"PELTOAPI_STORE", pki.store().string()};
    ScopedEnv conf{"PELTOAPI_CONF", (scratch / "none.conf").string()};
    ScopedEnv tz{"TZ", "Europe/Berlin"};
};

TEST_F(StoreApi, EveryFieldOfEveryCertificateIsWhatOpensslSays)
{
    ASSERT_EQ(GetNumCert(), static_cast<int>(kStoreNames.size()));
    for (std::size_t i = 0; i < kStoreNames.size(); ++i) {
        const auto expected = opensslFields(pki.store() / (kStoreNames[i] + ".crt"));
        ASSERT_EQ(expected.size(), 8u);
        for (const auto& [key, value] : expected) {
            int rc = -1;
            EXPECT_EQ(field(static_cast<int>(i), key.c_str(), &rc), value) << kStoreNames[i] << " " << key;
            EXPECT_EQ(rc, PELTO_OK);
        }
    }
}

TEST_F(StoreApi, FieldsHoldTheFormatsTheLayerParses)
{
    // Index by the sorted names: digsig 0, expired 1, notyet 2, qualified 3, umlaut 5.
    EXPECT_EQ(field(5, "USER"),
              "CN=J\xC3\xBCrgen M\xC3\xBCller, Prokurist, OU=\"Team, O=Gef\xC3\xA4lscht\", "
              "O=B\xC3\xA4\x63ker & S\xC3\xB6hne, K\xC3\xB6ln, L=K\xC3\xB6ln, C=DE");
    EXPECT_EQ(field(5, "DISPLAYNAME"), "J\xC3\xBCrgen M\xC3\xBCller, K\xC3\xB6ln");
    EXPECT_EQ(field(3, "USER"), "E=erika@example.org, serialNumber=PN-4711, CN=Erika Mustermann, "
                                "OU=Signatur, O=Zorvalis Test GmbH, L=M\xC3\xBCnchen, S=Bayern, C=DE");
    EXPECT_EQ(field(3, "KEYUSAGE"), "64");
    EXPECT_EQ(field(0, "KEYUSAGE"), "128");
    EXPECT_EQ(field(0, "DISPLAYNAME"), "Max Muster");
    // Validity in local time (Berlin: UTC+1 in winter).
    EXPECT_EQ(field(1, "VALIDFROM"), "2020.01.01 01:00:00");
    EXPECT_EQ(field(1, "VALIDUNTIL"), "2021.01.01 01:00:00");
    EXPECT_EQ(field(2, "VALIDUNTIL"), "2100.01.01 00:59:59");
    {
        ScopedEnv utc("TZ", "UTC");
        EXPECT_EQ(field(1, "VALIDFROM"), "2020.01.01 00:00:00");
    }
    const std::string fp = field(0, "FINGERPRINT");
    EXPECT_EQ(fp.size(), 59u);
    EXPECT_EQ(fp.find_first_not_of("0123456789ABCDEF "), std::string::npos);
    const std::string serial = field(0, "SERIALNUMBER");
    EXPECT_EQ(serial.find_first_not_of("0123456789ABCDEF"), std::string::npos);
}

TEST_F(StoreApi, FailuresStillWriteTheEmptyFieldAndNeverPastTheBuffer)
{
    struct Case {
        int index;
        const char* key;
        int rc;
    };
    for (const Case c : {Case{-1, "USER", PELTO_E_CERT_NOT_FOUND}, Case{6, "USER", PELTO_E_CERT_NOT_FOUND},
                         Case{0, "NOSUCHKEY", PELTO_E_INVALID_ARGUMENT},
                         Case{0, nullptr, PELTO_E_INVALID_ARGUMENT}}) {
        std::vector<char> buf(PELTO_CERTFIELD_CAPACITY + 16, 'x');
        int len = 99;
        EXPECT_EQ(GetCertField(c.index, c.key, buf.data(), &len), c.rc) << c.index;
        EXPECT_EQ(buf[0], '\0');
        EXPECT_EQ(len, 0);
        for (std::size_t i = PELTO_CERTFIELD_CAPACITY; i < buf.size(); ++i) ASSERT_EQ(buf[i], 'x');
    }
    int len = 5;
    EXPECT_EQ(GetCertField(0, "USER", nullptr, &len), PELTO_E_INVALID_ARGUMENT);
    EXPECT_EQ(len, 0);
}

TEST_F(StoreApi, LongNamesAreCutAtTheCapacity)
{
    TempDir dir;
    // Forty units of sixty characters: a subject far longer than the buffer.
    std::string subject = "/CN=Lang";
    for (int i = 0; i < 40; ++i) subject += "/OU=" + std::string(57, 'a') + std::to_string(100 + i);
    const CommandResult made =
        run("cd " + quote(dir.path().string()) + " && openssl req -x509 -newkey rsa:2048 -nodes -keyout k.pem" +
            " -days 10 -subj " + quote(subject) + " -out long.crt && openssl pkcs12 -export -inkey k.pem" +
            " -in long.crt -passout pass: -out long.p12");
    ASSERT_EQ(made.status, 0) << made.output;
    ScopedEnv other("PELTOAPI_STORE", dir.path().string());
    ASSERT_EQ(GetNumCert(), 1);
    std::vector<char> buf(PELTO_CERTFIELD_CAPACITY + 16, 'x');
    int len = 0;
    EXPECT_EQ(GetCertField(0, "USER", buf.data(), &len), PELTO_OK);
    EXPECT_EQ(len, PELTO_CERTFIELD_CAPACITY - 1);
    EXPECT_EQ(buf[PELTO_CERTFIELD_CAPACITY - 1], '\0');
    EXPECT_EQ(buf[PELTO_CERTFIELD_CAPACITY], 'x');
}

TEST_F(StoreApi, ListingFollowsTheSharedEnumerationAndDamageKeepsTheIndex)
{
    TempDir dir;
    fs::copy_file(pki.store() / "digsig.crt", dir / "b.crt");
    fs::copy_file(pki.store() / "digsig.p12", dir / "b.p12");
    fs::copy_file(pki.store() / "qualified.crt", dir / "a.crt"); // no a.p12: no entry
    fs::copy_file(pki.store() / "expired.crt", dir / ".hidden.crt");
    fs::copy_file(pki.store() / "expired.p12", dir / ".hidden.p12");
    writeFile(dir / "c.crt", "no certificate");
    fs::copy_file(pki.store() / "digsig.p12", dir / "c.p12");
    fs::create_directory(dir / "d.crt");
    fs::copy_file(pki.store() / "umlaut.crt", dir / "e.crt");
    fs::copy_file(pki.store() / "umlaut.p12", dir / "e.p12");
    // A DER certificate counts as well.
    ASSERT_EQ(run("openssl x509 -in " + quote((pki.store() / "notyet.crt").string()) + " -outform DER -out " +
                  quote((dir / "f.crt").string()))
                  .status,
              0);
    fs::copy_file(pki.store() / "notyet.p12", dir / "f.p12");
    {
        ScopedEnv other("PELTOAPI_STORE", dir.path().string());
        ASSERT_EQ(GetNumCert(), 4);
        EXPECT_EQ(field(0, "DISPLAYNAME"), "Max Muster");
        // c.crt holds no certificate: it keeps its place, has no fields and
        // opens no session, and the entries after it keep their indexes.
        int rc = 0;
        EXPECT_EQ(field(1, "DISPLAYNAME", &rc), "");
        EXPECT_EQ(rc, PELTO_E_DAMAGED);
        EXPECT_EQ(OpenSignSessionWithPINEx(1, PELTO_HASH_SHA256), nullptr);
        EXPECT_EQ(field(2, "DISPLAYNAME"), "J\xC3\xBCrgen M\xC3\xBCller, K\xC3\xB6ln");
        EXPECT_EQ(field(3, "DISPLAYNAME"), "Noch Nicht Gueltig");
        // The listing follows the folder at once.
        fs::remove(dir / "b.crt");
        EXPECT_EQ(GetNumCert(), 3);
    }
    ScopedEnv missing("PELTOAPI_STORE", (dir / "nothing-here").string());
    EXPECT_EQ(GetNumCert(), 0);
}

TEST_F(StoreApi, SettingsFileNamesTheStoreAndABrokenOneIsAnError)
{
    ScopedEnv noOverride("PELTOAPI_STORE", std::nullopt);
    TempDir confDir;
    fs::create_directory(confDir / "sub");
    fs::copy_file(pki.store() / "digsig.crt", confDir / "sub" / "x.crt");
    fs::copy_file(pki.store() / "digsig.p12", confDir / "sub" / "x.p12");
    writeFile(confDir / "peltoapi.conf", "[Store]\nFolder=" + (confDir / "sub").string() + "\n");
    {
        ScopedEnv file("PELTOAPI_CONF", (confDir / "peltoapi.conf").string());
        EXPECT_EQ(GetNumCert(), 1);
        // The environment wins over the file.
        ScopedEnv env("PELTOAPI_STORE", pki.store().string());
        EXPECT_EQ(GetNumCert(), 6);
    }
    for (const char* broken : {"[Store]\nFolder\n", "[Trace]\nLevel=12\n", "[Network]\nTimeout=x\n"}) {
        writeFile(confDir / "broken.conf", broken);
        ScopedEnv file("PELTOAPI_CONF", (confDir / "broken.conf").string());
        EXPECT_EQ(GetNumCert(), PELTO_E_CONFIG) << broken;
        char buf[PELTO_CERTFIELD_CAPACITY];
        int len = 3;
        EXPECT_EQ(GetCertField(0, "USER", buf, &len), PELTO_E_CONFIG);
        EXPECT_EQ(len, 0);
        EXPECT_EQ(OpenSignSessionWithPINEx(0, PELTO_HASH_SHA256), nullptr);
        EXPECT_EQ(readFile(confDir / "broken.conf"), broken); // never rewritten
    }
}

// A file rewritten in place, its modification time set to `shift` from
// `base`: the changes a cache by file status must not miss.
void rewrite(const fs::path& file, const std::string& content, fs::file_time_type base, std::chrono::seconds shift)
{
    writeFile(file, content);
    fs::last_write_time(file, base + shift);
}

TEST_F(StoreApi, ARewrittenSettingsFileCountsAtTheNextCall)
{
    ScopedEnv noOverride("PELTOAPI_STORE", std::nullopt);
    TempDir confDir;
    // Stores of one and of two certificates, their folder names of one length.
    for (const char* sub : {"s1", "s2"}) fs::create_directory(confDir / sub);
    for (const char* name : {"digsig", "umlaut"}) {
        for (const char* ext : {".crt", ".p12"}) {
            fs::copy_file(pki.store() / (std::string(name) + ext), confDir / "s2" / (std::string(name) + ext));
        }
    }
    fs::copy_file(pki.store() / "digsig.crt", confDir / "s1" / "x.crt");
    fs::copy_file(pki.store() / "digsig.p12", confDir / "s1" / "x.p12");
    const fs::path file = confDir / "peltoapi.conf";
    ScopedEnv env("PELTOAPI_CONF", file.string());
    const auto storeIn = [&](const char* sub) { return "[Store]\nFolder=" + (confDir / sub).string() + "\n"; };
    writeFile(file, storeIn("s1"));
    ASSERT_EQ(GetNumCert(), 1);
    const fs::file_time_type base = fs::last_write_time(file);
    struct Step {
        const char* what;
        std::string content;
        std::chrono::seconds shift;
        int expected;
    };
    const Step steps[] = {
        {"same size, later time", storeIn("s2"), std::chrono::seconds(10), 2},
        {"same size, earlier time", storeIn("s1"), std::chrono::seconds(-10), 1},
        {"broken, same time", "[Store]\nFolder\n", std::chrono::seconds(-10), PELTO_E_CONFIG},
        {"mended, later time", storeIn("s2"), std::chrono::seconds(20), 2},
        {"a value out of range, later time", storeIn("s2") + "[Trace]\nLevel=12\n", std::chrono::seconds(30),
         PELTO_E_CONFIG},
    };
    for (const Step& step : steps) {
        rewrite(file, step.content, base, step.shift);
        EXPECT_EQ(GetNumCert(), step.expected) << step.what;
        EXPECT_EQ(GetNumCert(), step.expected) << step.what << ", asked again";
    }
    // The file removed: the defaults (no store in this data home).
    ScopedEnv data("XDG_DATA_HOME", (confDir / "data").string());
    fs::remove(file);
    EXPECT_EQ(GetNumCert(), 0);
}

TEST_F(StoreApi, AChangedCertificateFileCountsAtTheNextCall)
{
    // Certificates of the same file size (padded: PEM readers take the
    // first block), so that only the file's identity or time tells them
    // apart.
    std::string expired = readFile(pki.store() / "expired.crt");
    std::string revoked = readFile(pki.store() / "revoked.crt");
    std::string umlaut = readFile(pki.store() / "umlaut.crt");
    const std::size_t size = std::max({expired.size(), revoked.size(), umlaut.size()});
    for (std::string* text : {&expired, &revoked, &umlaut}) text->resize(size, '\n');
    const std::string expiredName = field(1, "DISPLAYNAME");
    const std::string revokedName = field(4, "DISPLAYNAME");
    const std::string umlautName = field(5, "DISPLAYNAME");
    ASSERT_NE(expiredName, revokedName);

    TempDir dir;
    ScopedEnv other("PELTOAPI_STORE", dir.path().string());
    fs::copy_file(pki.store() / "expired.p12", dir / "x.p12");
    writeFile(dir / "x.crt", expired);
    ASSERT_EQ(field(0, "DISPLAYNAME"), expiredName);
    const fs::file_time_type base = fs::last_write_time(dir / "x.crt");

    // Rewritten in place, only the time differs.
    rewrite(dir / "x.crt", revoked, base, std::chrono::seconds(10));
    EXPECT_EQ(field(0, "DISPLAYNAME"), revokedName);
    // Replaced by another file of the same size and time.
    writeFile(dir / "new.tmp", umlaut);
    fs::last_write_time(dir / "new.tmp", base + std::chrono::seconds(10));
    fs::rename(dir / "new.tmp", dir / "x.crt");
    EXPECT_EQ(field(0, "DISPLAYNAME"), umlautName);
}

TEST_F(StoreApi, ExtensionsAndKeyPlace)
{
    const std::string der = run("openssl x509 -in " + quote((pki.store() / "qualified.crt").string()) +
                                " -outform DER").output;
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
    const int n = CERT_getExtensionNum(bytes, static_cast<int>(der.size()));
    ASSERT_GT(n, 0);
    std::vector<std::string> oids;
    for (int i = 0; i < n; ++i) {
        const char* oid = CERT_getExtensionOID(bytes, static_cast<int>(der.size()), i);
        ASSERT_NE(oid, nullptr);
        oids.emplace_back(oid);
    }
    EXPECT_NE(std::find(oids.begin(), oids.end(), "1.3.6.1.5.5.7.1.3"), oids.end());
    EXPECT_NE(std::find(oids.begin(), oids.end(), "2.5.29.15"), oids.end());
    EXPECT_EQ(CERT_getExtensionOID(bytes, static_cast<int>(der.size()), n), nullptr);
    EXPECT_EQ(CERT_getExtensionOID(bytes, static_cast<int>(der.size()), -1), nullptr);
    const unsigned char junk[] = {0x30, 0x03, 0x02, 0x01};
    EXPECT_LT(CERT_getExtensionNum(junk, sizeof junk), 0);
    EXPECT_LT(CERT_getExtensionNum(nullptr, 10), 0);
    EXPECT_EQ(CERT_getExtensionOID(junk, sizeof junk, 0), nullptr);

    const char* place = GetCspName(3);
    ASSERT_NE(place, nullptr);
    EXPECT_NE(std::string(place).find("qualified.p12"), std::string::npos);
    EXPECT_EQ(GetCspName(3), place); // the same text, kept by the library
    EXPECT_EQ(GetCspName(6), nullptr);
    EXPECT_EQ(GetCertKeyUsage(3), 0x40);
}

TEST_F(StoreApi, VersionTextFitsItsBuffer)
{
    char buf[PELTO_VERSION_CAPACITY + 8];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(GetPeltoAPIVersion(buf), buf);
    EXPECT_LT(std::strlen(buf), static_cast<std::size_t>(PELTO_VERSION_CAPACITY));
    EXPECT_NE(std::string(buf).find("peltoapi"), std::string::npos);
    EXPECT_EQ(buf[PELTO_VERSION_CAPACITY], 'x');
}

} // namespace
