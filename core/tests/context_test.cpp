/*
 * Pins down how a context derives its file locations from the application home, the settings home
 * and the process-wide presentation mode. Paths are joined once, at construction, so the mode has
 * to be set before a context is built, and a setter called later changes just its own value. When
 * no home is passed, the environment supplies one. Mode and environment are shared by the whole
 * process, so the tests change them through scoped objects.
 */
#include "zorvalis/config/ApplicationContext.h"

#include "test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using zv::test::ScopedEnv;

// Sets the presentation mode for the life of the object.
class ScopedApplicationMode {
public:
    // The old mode is saved before the body overwrites it, so nested objects unwind in reverse
    // order to the value found first.
    explicit ScopedApplicationMode(int mode) : old_(CSetup::APPLICATION_MODE) { CSetup::APPLICATION_MODE = mode; }
    ~ScopedApplicationMode() { CSetup::APPLICATION_MODE = old_; }
    // A copy would write the saved mode back a second time, perhaps over one set since.
    ScopedApplicationMode(const ScopedApplicationMode&) = delete;
    ScopedApplicationMode& operator=(const ScopedApplicationMode&) = delete;

private:
    int old_;
};

TEST(ApplicationContext, DerivedLocations)
{
    struct Case {
        int mode;
        std::string appHome;
        std::string settingsHome;
        std::string configfile;
        std::string readers;
        std::string resources;
    };
    // Mode 1 selects config2.xml and mode 2 cfglite.xml. The configuration and reader files hang
    // under the settings home, the resources under the application home.
    const std::vector<Case> cases = {
        {1, "/A", "/B", "/B/config2.xml", "/B/readers.xml", "/A/xml"},
        {2, "/A", "/B", "/B/cfglite.xml", "/B/readers.xml", "/A/xml"},
        // No normalisation: a trailing separator is doubled.
        {1, "/A/", "/B/", "/B//config2.xml", "/B//readers.xml", "/A//xml"},
        // No home at all: nothing is placed in the root folder.
        {1, "", "", "", "", ""},
    };
    for (const auto& c : cases) {
        // Has to be in force when the context is built; under mode 1 the second row would yield
        // config2.xml.
        ScopedApplicationMode mode(c.mode);
        const ApplicationContext context("Zorvalis", "2.1.48", c.appHome, c.settingsHome);
        EXPECT_EQ(context.GetConfigfile(), c.configfile) << c.appHome << ' ' << c.mode;
        EXPECT_EQ(context.GetReaderConfigLocation(), c.readers) << c.appHome;
        EXPECT_EQ(context.GetRessourcePath(), c.resources) << c.appHome;
        EXPECT_EQ(context.GetApplicationHome(), c.appHome);
        EXPECT_EQ(context.GetSettingsHome(), c.settingsHome);
        EXPECT_EQ(context.GetLanguage(), "DE");
        EXPECT_EQ(context.GetAppname(), "Zorvalis");
        EXPECT_EQ(context.GetVersion(), "2.1.48");
        EXPECT_EQ(context.GetInstanceId(), "");
    }
}

TEST(ApplicationContext, OneHomeAndTheSettingsHomeForms)
{
    // A single home serves as both, so the settings files land beside the application.
    const ApplicationContext one("App", "1", "/srv/zv");
    EXPECT_EQ(one.GetApplicationHome(), "/srv/zv");
    EXPECT_EQ(one.GetSettingsHome(), "/srv/zv");
    EXPECT_EQ(one.GetConfigfile(), "/srv/zv/config2.xml");

    {
        // The derived folder is fixed below the base: the name "App" passed here does not show up
        // in the path.
        ScopedEnv config("XDG_CONFIG_HOME", "/cfg");
        const ApplicationContext settings("App", "1");
        EXPECT_EQ(settings.GetApplicationHome(), "/cfg/halvorn/zorvalis");
        EXPECT_EQ(settings.GetSettingsHome(), "/cfg/halvorn/zorvalis");
        EXPECT_EQ(settings.GetConfigfile(), "/cfg/halvorn/zorvalis/config2.xml");
        EXPECT_EQ(settings.GetRessourcePath(), "/cfg/halvorn/zorvalis/xml");
    }
    {
        // With XDG_CONFIG_HOME unset, the base falls back to .config under HOME.
        ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
        ScopedEnv home("HOME", "/home/op");
        EXPECT_EQ(ApplicationContext("App", "1").GetSettingsHome(), "/home/op/.config/halvorn/zorvalis");
    }
}

TEST(ApplicationContext, SettersDeriveNothingAndCopiesAreIndependent)
{
    ApplicationContext context("App", "1", "/A", "/B");
    context.SetApplicationHome("/C");
    context.SetSettingsHome("/D");
    EXPECT_EQ(context.GetConfigfile(), "/B/config2.xml");
    EXPECT_EQ(context.GetReaderConfigLocation(), "/B/readers.xml");
    EXPECT_EQ(context.GetRessourcePath(), "/A/xml");

    context.SetConfigfile("/profiles/p1.xml");
    context.SetReaderConfigLocation("/profiles/readers.xml");
    context.SetInstanceId("node7");
    ApplicationContext copy = context;
    // Changed after the copy was taken, so state shared between the two would show up as
    // "changed".
    context.SetInstanceId("changed");
    EXPECT_EQ(copy.GetInstanceId(), "node7");
    EXPECT_EQ(copy.GetConfigfile(), "/profiles/p1.xml");
    EXPECT_EQ(copy.GetApplicationHome(), "/C");
}

TEST(CSetup, StartValues)
{
    // Holds only as long as tests that ran earlier in the process put the mode back.
    EXPECT_EQ(CSetup::APPLICATION_MODE, 1);
    for (const bool available : {CSetup::USE_FILESTORE, CSetup::USE_SOAP, CSetup::USE_SMTP, CSetup::USE_NETWORKCONN,
                                 CSetup::USE_ZVPRO, CSetup::USE_KOFAX, CSetup::USE_KOFAX_XML, CSetup::USE_KODAK,
                                 CSetup::USE_TIMESTAMPER}) {
        EXPECT_TRUE(available);
    }
    // Compares six characters only, so the version string may carry a suffix.
    EXPECT_EQ(std::strncmp(CSetup::szVersion, "2.1.48", 6), 0);
    EXPECT_STREQ(CSetup::SVN_REVISION, "$Rev: 1203 $");
}

} // namespace
