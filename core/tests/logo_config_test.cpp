// The signature-appearance file: what its reader makes of well-formed,
// odd and broken files, and the layout built from it.

#include "zorvalis/config/entities/LogoConfiguration.h"

#include "test_util.h"

#include <peltoapiext/SignatureFormField.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace Zorvalis::Configuration {
namespace {

namespace fs = std::filesystem;
using zv::test::TempDir;
using zv::test::writeText;

// Flattens the field list into one string of the form [id|content|x,y,width,height,size] per
// field, so a single comparison covers the number of fields, their order and each value. A
// configuration without fields gives an empty string.
std::string fieldsOf(const CLogoConfiguration& c)
{
    std::string out;
    for (const auto& f : c.getFieldList()) {
        out += "[" + f->getFieldID() + "|" + f->getContent() + "|" + std::to_string(f->getXPosition()) + "," +
               std::to_string(f->getYPosition()) + "," + std::to_string(f->getWidth()) + "," +
               std::to_string(f->getHeight()) + "," + std::to_string(f->getTextSize()) + "]";
    }
    return out;
}

// Each row is written to its own file and read by a fresh CLogoConfiguration, so no row sees the
// state of another. The rows also pin the defaults: a font size of 0, 151, -3 or none at all
// becomes 8 while 1 and 150 are kept, and a width of " 20px" is read as 20 but "abc" as 0.
TEST(LogoConfiguration, FilesAndWhatIsReadOfThem)
{
    TempDir dir;
    const std::string folder = dir.path().string();
    // The flag loaded is what loadConfig returns and valid is what getValidCfg says afterwards. A
    // false result does not always mean an empty configuration: the row without a
    // signatureappearance element fails, yet its field x is still expected in the list.
    const struct Case {
        const char* name;
        std::string content; // empty: no file at all
        bool loaded;
        bool valid;
        int width, height;
        std::string image; // "@/" stands for the file's folder
        std::string fields;
    } cases[] = {
        {"two fields in file order",
         R"(<signatureappearance width="300" height="100"><background>/srv/logo.png</background>)"
         R"(<field id="a" content="CERT:DN" x="1" y="2" width="3" height="4" fontsize="12"/>)"
         R"(<field id="b" content="Fix" x="5" y="6" width="7" height="8" fontsize="9"/></signatureappearance>)",
         true, true, 300, 100, "/srv/logo.png", "[a|CERT:DN|1,2,3,4,12][b|Fix|5,6,7,8,9]"},
        {"font sizes",
         R"(<signatureappearance><field fontsize="0"/><field fontsize="151"/><field fontsize="-3"/><field/>)"
         R"(<field fontsize="150"/><field fontsize="1"/></signatureappearance>)",
         true, true, 0, 0, "", "[||0,0,0,0,8][||0,0,0,0,8][||0,0,0,0,8][||0,0,0,0,8][||0,0,0,0,150][||0,0,0,0,1]"},
        {"numbers as atoi reads them",
         R"(<signatureappearance width=" 20px" height="abc"><field x="12abc" y="abc" width="-5"/></signatureappearance>)",
         true, true, 20, 0, "", "[||12,0,-5,0,8]"},
        {"no signatureappearance keeps its fields",
         R"(<layout><field id="x"/></layout>)", false, false, 0, 0, "", "[x||0,0,0,0,8]"},
        {"truncated", R"(<signatureappearance width="5"><field id="x"/>)", false, false, 0, 0, "", ""},
        {"entity declarations are refused",
         R"(<!DOCTYPE s [<!ENTITY e "x">]><signatureappearance width="5"/>)", false, false, 0, 0, "", ""},
        {"escaped ampersand in the background",
         R"(<signatureappearance><background>/a &amp; b/logo.png</background></signatureappearance>)", true, true, 0,
         0, "/a & b/logo.png", ""},
        {"relative background beside the file",
         R"(<signatureappearance><background>img/logo.png</background></signatureappearance>)", true, true, 0, 0,
         "@/img/logo.png", ""},
        {"later background and size win",
         R"(<signatureappearance width="1" height="2"><background>a.png</background><background></background>)"
         R"(<background>/b.png</background><signatureappearance width="3" height="4"/></signatureappearance>)",
         true, true, 3, 4, "/b.png", ""},
        {"same id twice", R"(<signatureappearance><field id="d"/><field id="d"/></signatureappearance>)", true, true, 0,
         0, "", "[d||0,0,0,0,8][d||0,0,0,0,8]"},
        {"nesting is not checked",
         R"(<x><field id="out"/><signatureappearance width="9"/></x>)", true, true, 9, 0, "", "[out||0,0,0,0,8]"},
        {"missing file", "", false, false, 0, 0, "", ""},
    };
    // The counter gives each row a new file name, logo[1].xml, logo[2].xml and so on. Without it
    // the missing-file row would find the file of the row before.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Brackets in the name: the path is taken literally, never as a pattern.
        const fs::path file = dir.path() / ("logo[" + std::to_string(++n) + "].xml");
        if (!c.content.empty()) writeText(file, c.content);
        CLogoConfiguration config;
        // EXPECT rather than ASSERT, because the rows that fail to load still have their remaining
        // state checked below.
        EXPECT_EQ(config.loadConfig(file.string()), c.loaded);
        // A file that breaks off is forgotten whole, its path included.
        const bool broken = !c.content.empty() && !c.loaded && c.fields.empty();
        // Broken holds for the truncated row and the one with an entity declaration. The other two
        // failures keep their path: the layout without signatureappearance still yields a field,
        // and the missing file has no content to break off.
        EXPECT_EQ(config.getConfigFile(), broken ? std::string() : file.string());
        EXPECT_EQ(config.getValidCfg(), c.valid);
        EXPECT_EQ(config.getWidth(), c.width);
        EXPECT_EQ(config.getHeight(), c.height);
        std::string image = c.image;
        // Only a leading "@/" is replaced, so "@/img/logo.png" becomes img/logo.png inside the
        // temporary folder, while an absolute path such as /srv/logo.png is compared as it stands.
        if (image.rfind("@/", 0) == 0) image = (dir.path() / image.substr(2)).string();
        EXPECT_EQ(config.getImage(), image);
        EXPECT_EQ(fieldsOf(config), c.fields);
    }
}

// Follows one configuration from the file to the layout object: the background and the signature
// area are slots of their own, and the fields become the elements, with their content keys turned
// into numeric ids.
TEST(LogoConfiguration, BuildsTheLayoutTheSigningLayerSends)
{
    TempDir dir;
    // The date field leaves out fontsize on purpose; the default of 8 is checked on the second
    // element further down.
    writeText(dir.path() / "l.xml",
              R"(<signatureappearance width="300" height="100"><background>/logo.png</background>)"
              R"(<field id="name" content="CERT:DN" x="5" y="60" width="290" height="20" fontsize="11"/>)"
              R"(<field id="date" content="SIG:DATE" x="5" y="30" width="290" height="20"/></signatureappearance>)");
    CLogoConfiguration config;
    ASSERT_TRUE(config.loadConfig((dir.path() / "l.xml").string()));
    // A null target has to be accepted without a crash. There is no result to check, so getting
    // past this call is the test.
    config.buildSignatureFormField(nullptr);

    peltoapi::core::CSignatureFormField layout;
    config.buildSignatureFormField(&layout);
    // ASSERT ends the test here if the background is missing, since the next lines dereference the
    // pointer.
    ASSERT_NE(layout.getBackground(), nullptr);
    EXPECT_EQ(layout.getBackground()->getFieldId(), "bgimage");
    EXPECT_EQ(layout.getBackground()->getContent(), "/logo.png");
    EXPECT_EQ(layout.getBackground()->getWidth(), 300);
    // The signature area has no element of its own in the file: it takes the 300 by 100 of the
    // root element and has empty content.
    ASSERT_NE(layout.getSignature(), nullptr);
    EXPECT_EQ(layout.getSignature()->getFieldId(), "signature");
    EXPECT_EQ(layout.getSignature()->getContent(), "");
    EXPECT_EQ(layout.getSignature()->getWidth(), 300);
    EXPECT_EQ(layout.getSignature()->getHeight(), 100);
    // Just the two field elements count; background and signature are not among them.
    ASSERT_EQ(layout.getElementCount(), 2);
    // The same variable goes into both calls, so getFirstElement has to come first and
    // getNextElement carries on from the place it left.
    int position = 0;
    const auto* first = layout.getFirstElement(position);
    const auto* second = layout.getNextElement(position);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->getFieldId(), "name");
    // The key CERT:DN becomes content id 1, and SIG:DATE in the second field becomes 10.
    EXPECT_EQ(first->getContentId(), 1);
    EXPECT_EQ(first->getYPosition(), 60);
    EXPECT_EQ(first->getTextSize(), 11);
    EXPECT_EQ(second->getContentId(), 10);
    EXPECT_EQ(second->getTextSize(), 8);
    // Building leaves the configuration as it was: a second layout is the same.
    peltoapi::core::CSignatureFormField again;
    config.buildSignatureFormField(&again);
    EXPECT_EQ(again.getElementCount(), 2);

    // A reload after a broken file leaves nothing of the earlier one.
    writeText(dir.path() / "l.xml", "<signatureappearance width=\"1\"><field");
    // Same object and same path as the successful load above, but the text now breaks off inside
    // the field tag. Using a new object here would not show whether old values are cleared.
    EXPECT_FALSE(config.loadConfig((dir.path() / "l.xml").string()));
    // Before this load there were two fields and the image /logo.png; neither may survive the
    // failure.
    EXPECT_EQ(config.getFieldCount(), 0);
    EXPECT_EQ(config.getImage(), "");
    // With the list empty, index 0 is out of range and gives null.
    EXPECT_EQ(config.getField(0), nullptr);
}

} // namespace
} // namespace Zorvalis::Configuration
