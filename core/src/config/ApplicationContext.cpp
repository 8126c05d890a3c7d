/*
 * Holds the process-wide feature switches with their start values and works out where the
 * program's files lie. The constructors differ in how many folders the caller supplies, from two
 * separate homes down to none, where the platform's settings home stands in for both. Whichever is
 * used, SetDefaultLocations runs and derives the file paths from those homes.
 */
#include "zorvalis/config/ApplicationContext.h"

#include <zvplatform/layout.h>

#include <utility>

namespace {

char versionText[] = "2.1.48";

// An empty home gives an empty path; otherwise "/readers.xml" would point into the root folder.
std::string below(const std::string& home, const char* name)
{
    return home.empty() ? std::string{} : home + "/" + name;
}

} // namespace

int CSetup::APPLICATION_MODE = 1;
bool CSetup::USE_FILESTORE = true;
bool CSetup::USE_SOAP = true;
bool CSetup::USE_SMTP = true;
bool CSetup::USE_NETWORKCONN = true;
bool CSetup::USE_ZVPRO = true;
bool CSetup::USE_KOFAX = true;
bool CSetup::USE_KOFAX_XML = true;
bool CSetup::USE_KODAK = true;
bool CSetup::USE_TIMESTAMPER = true;
char* CSetup::szVersion = versionText;
const char* const CSetup::SVN_REVISION = "$Rev: 1203 $";

ApplicationContext::ApplicationContext(std::string appname, std::string version, std::string applicationHome,
                                       std::string settingsHome)
    : applicationHome_(std::move(applicationHome)), settingsHome_(std::move(settingsHome)),
      appname_(std::move(appname)), version_(std::move(version))
{
    SetDefaultLocations();
}

// The copy must come before the move, so applicationHome_ has to be declared ahead of
// settingsHome_.
ApplicationContext::ApplicationContext(std::string appname, std::string version, std::string home)
    : applicationHome_(home), settingsHome_(std::move(home)), appname_(std::move(appname)),
      version_(std::move(version))
{
    SetDefaultLocations();
}

ApplicationContext::ApplicationContext(std::string appname, std::string version)
    : ApplicationContext(std::move(appname), std::move(version), zv::platform::settingsHome().string())
{
}

void ApplicationContext::SetDefaultLocations()
{
    readerConfigLocation_ = below(settingsHome_, "readers.xml");
    ressourcePath_ = below(applicationHome_, "xml");
    // The mode is read at this moment; changing APPLICATION_MODE later leaves configfile_ as it is
    // until this method runs again.
    configfile_ = below(settingsHome_, CSetup::APPLICATION_MODE == 2 ? "cfglite.xml" : "config2.xml");
}
