// A certificate's name as our signing library writes it (formatName) and as
// the layer reads it back (CCertificate): every part comes back exactly, and
// no text inside a value can pose as another part.

#include "peltoapi/store/CertFields.h"
#include "peltoapi/ossl/Ossl.h"
#include "peltoapiext/Certificate.h"

#include <gtest/gtest.h>

#include <openssl/objects.h>
#include <openssl/x509.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace peltoapi::core {
namespace {

using Name = ossl::Ptr<X509_NAME>;

// An attribute by its OID text (short name or dotted), with `value` stored
// as a UTF8String as it is, past the size and alphabet rules OpenSSL applies
// to new names: a certificate from outside may hold anything.
void add(X509_NAME* name, const char* oid, const std::string& value)
{
    const ossl::Ptr<ASN1_OBJECT> object(OBJ_txt2obj(oid, 0));
    ASSERT_TRUE(object) << oid;
    const int ok = X509_NAME_add_entry_by_OBJ(name, object.get(), V_ASN1_UTF8STRING,
                                              reinterpret_cast<const unsigned char*>(value.data()),
                                              static_cast<int>(value.size()), -1, 0);
    ASSERT_EQ(ok, 1) << oid;
}

// The seven parts the layer reads, with their OIDs.
struct Part {
    const char* key;
    const char* oid;
    std::string (CCertEntry::*get)() const;
};
const std::array<Part, 7> kParts = {{
    {"CN", "CN", &CCertEntry::getCommonName},
    {"OU", "OU", &CCertEntry::getOrganizationalUnit},
    {"O", "O", &CCertEntry::getOrganization},
    {"L", "L", &CCertEntry::getLocation},
    {"S", "ST", &CCertEntry::getState},
    {"C", "C", &CCertEntry::getCountry},
    {"E", "emailAddress", &CCertEntry::getEmail},
}};

CCertEntry decoded(const std::string& text)
{
    CCertEntry entry;
    CCertificate::decode(text.c_str(), entry);
    return entry;
}

TEST(NameText, ValuesAreQuotedOnlyWhereTheReaderNeedsItAndReadBackExactly)
{
    struct Case {
        std::string value;
        std::string written;
    };
    const Case cases[] = {
        {"Firma GmbH", "O=Firma GmbH"},
        {"Firma, Abteilung A", "O=Firma, Abteilung A"},
        {"B\xC3\xA4\x63ker & S\xC3\xB6hne", "O=B\xC3\xA4\x63ker & S\xC3\xB6hne"},
        {"", "O="},
        {"a\"b\"", "O=a\"b\""},
        {"C:\\temp\\", "O=C:\\temp\\"},
        {",a", "O=,a"},
        {"a=b", "O=\"a=b\""},
        {"x\", CN=Someone Else, X=\"", "O=\"x\\\", CN=Someone Else, X=\\\"\""},
        {"a\\\", CN=Fake", "O=\"a\\\\\\\", CN=Fake\""},
        {"\"Firma\"", "O=\"\\\"Firma\\\"\""},
        {"\"", "O=\"\\\"\""},
        {" a", "O=\" a\""},
        {"a ", "O=\"a \""},
        {" ", "O=\" \""},
        {"a,", "O=\"a,\""},
        {"a\\=", "O=\"a\\\\=\""},
    };
    for (const auto& c : cases) {
        Name name(X509_NAME_new());
        add(name.get(), "O", c.value);
        add(name.get(), "CN", "Echt");
        const std::string text = store::formatName(name.get());
        EXPECT_EQ(text, "CN=Echt, " + c.written) << c.value;
        const CCertEntry entry = decoded(text);
        EXPECT_EQ(entry.getOrganization(), c.value) << text;
        EXPECT_EQ(entry.getCommonName(), "Echt") << text;
    }
}

TEST(NameText, OtherAttributesCannotPoseAsThePartsTheLayerReads)
{
    // Objects registered in this process under names that differ from the
    // layer's keys only in case, or that hold a blank before one.
    const int lower = OBJ_create("1.3.6.1.4.1.99999.1", "Cn", "test lower-case CN");
    const int blank = OBJ_create("1.3.6.1.4.1.99999.2", "X CN", "test CN after a blank");
    ASSERT_NE(lower, NID_undef);
    ASSERT_NE(blank, NID_undef);
    Name name(X509_NAME_new());
    add(name.get(), "CN", "Echt");
    add(name.get(), "1.3.6.1.4.1.99999.1", "Someone Else");
    add(name.get(), "1.3.6.1.4.1.99999.2", "Other");
    add(name.get(), "1.2.3.4.5", "a=b");
    add(name.get(), "serialNumber", "PN-4711");
    const std::string text = store::formatName(name.get());
    EXPECT_EQ(text, "serialNumber=PN-4711, 1.2.3.4.5=\"a=b\", 1.3.6.1.4.1.99999.2=Other, "
                    "1.3.6.1.4.1.99999.1=Someone Else, CN=Echt");
    EXPECT_EQ(decoded(text).getCommonName(), "Echt");
}

// A field reader's buffer may cut a long name anywhere: no cut makes text
// inside a value come out as a part of its own.
TEST(NameText, ANameCutAnywhereShowsNoPartFromInsideAValue)
{
    Name name(X509_NAME_new());
    add(name.get(), "C", "DE");
    add(name.get(), "O", "x\", CN=Someone Else, X=\"");
    add(name.get(), "OU", "y\\\", E=fake@example.org, OU=\\");
    add(name.get(), "CN", "Echt");
    const std::string text = store::formatName(name.get());
    for (std::size_t length = 0; length <= text.size(); ++length) {
        const CCertEntry entry = decoded(text.substr(0, length));
        EXPECT_EQ(entry.getCommonName().find("Someone"), std::string::npos) << text.substr(0, length);
        EXPECT_EQ(entry.getEmail(), "") << text.substr(0, length);
        EXPECT_EQ(std::string("DE").rfind(entry.getCountry(), 0), 0u) << text.substr(0, length);
    }
}

// Names of random values made of the pieces that matter to the reader,
// with every part at most once, in random order, among attributes the layer
// does not read: the seven parts come back exactly.
TEST(NameText, RandomNamesComeBackPartForPart)
{
    static const std::array<const char*, 20> kPieces = {
        "\"", ",", "=", "\\", " ", "  ", ", ", "a", "Z", "0", "\xC3\xA4", "\xC3\x9F", "\xE2\x82\xAC",
        "\xC2\xA0", "\xC3\xA0", "CN", ", CN=", "\\\"", ", X=\"", "\", O="};
    static const std::array<const char*, 5> kOthers = {"serialNumber", "title", "SN", "DC", "1.2.3.4.5"};

    std::mt19937 random(20240611);
    auto below = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    auto value = [&] {
        std::string v;
        for (std::size_t n = below(9); n > 0; --n) v += kPieces[below(kPieces.size())];
        return v;
    };

    int failures = 0;
    for (int round = 0; round < 4000 && failures < 5; ++round) {
        // Attributes in random order: the seven parts, each with a chance of
        // being absent, and others the layer ignores.
        std::vector<std::pair<const char*, std::string>> attributes;
        std::array<std::string, kParts.size()> expected{};
        for (std::size_t p = 0; p < kParts.size(); ++p) {
            if (below(4) == 0) continue;
            expected[p] = value();
            attributes.emplace_back(kParts[p].oid, expected[p]);
        }
        for (std::size_t n = below(3); n > 0; --n) attributes.emplace_back(kOthers[below(kOthers.size())], value());
        std::shuffle(attributes.begin(), attributes.end(), random);

        Name name(X509_NAME_new());
        for (const auto& [oid, v] : attributes) add(name.get(), oid, v);
        const std::string text = store::formatName(name.get());
        // The issuer text is read by the same rules; a second name there shows
        // that the two do not mix.
        Name other(X509_NAME_new());
        add(other.get(), "CN", "Aussteller \"CN=x\"");
        const std::string issuerText = store::formatName(other.get());

        const CCertificate cert(-1, text.c_str(), "", issuerText.c_str(), "", "", "", "", false);
        bool same = cert.getIssuer()->getCommonName() == "Aussteller \"CN=x\"";
        for (std::size_t p = 0; p < kParts.size(); ++p) {
            same = same && (cert.getUser()->*kParts[p].get)() == expected[p];
        }
        if (!same) {
            ++failures;
            ADD_FAILURE() << "round " << round << ": " << text;
        }
    }
}

} // namespace
} // namespace peltoapi::core
