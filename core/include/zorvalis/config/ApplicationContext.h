#pragma once
// Who the running instance is and where its files live, and the start-up
// values that the desktop program and the core share.

#include <string>
#include <utility>

// Start-up values, set once before the first ApplicationContext is created
// and only read afterwards.
class CSetup {
public:
    // Presentation mode of the desktop program: 1 full, 2 reduced.
    static int APPLICATION_MODE;
    // One availability flag per operation mode: every mode is available.
    static bool USE_FILESTORE;
    static bool USE_SOAP;
    static bool USE_SMTP;
    static bool USE_NETWORKCONN;
    static bool USE_ZVPRO;
    static bool USE_KOFAX;
    static bool USE_KOFAX_XML;
    static bool USE_KODAK;
    static bool USE_TIMESTAMPER;
    // The version text of the system (the splash screen shows "Version %s").
    static char* szVersion;
    // Source revision text; the about box shows the build number from it.
    static const char* const SVN_REVISION;
};

// Paths are joined with "/" exactly as given: a home that already ends with
// "/" yields a doubled separator. A home that is empty (no home could be
// told) yields empty derived paths, never a path in the root folder.
class ApplicationContext {
public:
    // The desktop program's form.
    ApplicationContext(std::string appname, std::string version, std::string applicationHome,
                       std::string settingsHome);
    // Both homes become `home`.
    ApplicationContext(std::string appname, std::string version, std::string home);
    // Both homes become the settings home $XDG_CONFIG_HOME/halvorn/zorvalis
    // (XDG_CONFIG_HOME defaults to ~/.config, the home coming from the
    // password database when HOME is unset).
    ApplicationContext(std::string appname, std::string version);

    std::string GetInstanceId() const { return instanceId_; }
    void SetInstanceId(std::string value) { instanceId_ = std::move(value); }
    std::string GetConfigfile() const { return configfile_; }
    void SetConfigfile(std::string value) { configfile_ = std::move(value); }
    std::string GetReaderConfigLocation() const { return readerConfigLocation_; }
    void SetReaderConfigLocation(std::string value) { readerConfigLocation_ = std::move(value); }
    // The read-only install folder of the resources.
    std::string GetApplicationHome() const { return applicationHome_; }
    // Replaces the home only; the derived paths stay.
    void SetApplicationHome(std::string value) { applicationHome_ = std::move(value); }
    std::string GetSettingsHome() const { return settingsHome_; }
    // Replaces the home only; the derived paths stay.
    void SetSettingsHome(std::string value) { settingsHome_ = std::move(value); }
    // The folder of the error-code catalogues.
    std::string GetRessourcePath() const { return ressourcePath_; }
    void SetRessourcePath(std::string value) { ressourcePath_ = std::move(value); }
    // Always "DE": it chooses the error-code catalogue.
    std::string GetLanguage() const { return language_; }
    std::string GetAppname() const { return appname_; }
    std::string GetVersion() const { return version_; }

private:
    // The card-reader list "readers.xml" and the configuration file
    // ("config2.xml", or "cfglite.xml" in the reduced presentation) in the
    // settings home; the resource folder "xml" in the application home.
    void SetDefaultLocations();

    std::string instanceId_;
    std::string configfile_;
    std::string readerConfigLocation_;
    std::string applicationHome_;
    std::string settingsHome_;
    std::string ressourcePath_;
    std::string language_ = "DE";
    std::string appname_;
    std::string version_;
};
