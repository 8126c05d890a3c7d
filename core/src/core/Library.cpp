// Loading and unloading of libZorvalisCore.so: the loggers and the XML
// library. Every parser of the core relies on the XML library being
// initialised for the life of the process and never initialises it itself.

#include "Loggers.h"

#include <xercesc/util/PlatformUtils.hpp>

namespace Zorvalis::Loggers {
namespace {

struct All {
    log4cxx::LoggerPtr configuration = log4cxx::Logger::getLogger("Zorvalis.Configuration");
    log4cxx::LoggerPtr xmlConfigWriter = log4cxx::Logger::getLogger("Zorvalis.XMLConfigWriter");
    log4cxx::LoggerPtr configurationParser = log4cxx::Logger::getLogger("Zorvalis.ConfigurationParser");
    log4cxx::LoggerPtr fileUtility = log4cxx::Logger::getLogger("Zorvalis.FileUtility");
    log4cxx::LoggerPtr core = log4cxx::Logger::getLogger("ZorvalisCore");
    log4cxx::LoggerPtr cmdline = log4cxx::Logger::getLogger("Zorvalis.Cmdline");
    log4cxx::LoggerPtr cmdLineElement = log4cxx::Logger::getLogger("Zorvalis.Cmdline.CCmdLineElement");
    log4cxx::LoggerPtr baseEngine = log4cxx::Logger::getLogger("Zorvalis.BaseEngine");
    log4cxx::LoggerPtr taskDescriptor = log4cxx::Logger::getLogger("Zorvalis.TaskDescriptor");
    log4cxx::LoggerPtr taskDocumentDescriptor = log4cxx::Logger::getLogger("Zorvalis.TaskDocumentDescriptor");
};

All& all()
{
    // Never destroyed: destructors of other libraries may still trace while
    // the process ends.
    static All* const instance = new All;
    return *instance;
}

} // namespace

const log4cxx::LoggerPtr& Configuration() { return all().configuration; }
const log4cxx::LoggerPtr& XMLConfigWriter() { return all().xmlConfigWriter; }
const log4cxx::LoggerPtr& ConfigurationParser() { return all().configurationParser; }
const log4cxx::LoggerPtr& FileUtility() { return all().fileUtility; }
const log4cxx::LoggerPtr& Core() { return all().core; }
const log4cxx::LoggerPtr& Cmdline() { return all().cmdline; }
const log4cxx::LoggerPtr& CmdLineElement() { return all().cmdLineElement; }
const log4cxx::LoggerPtr& BaseEngine() { return all().baseEngine; }
const log4cxx::LoggerPtr& TaskDescriptor() { return all().taskDescriptor; }
const log4cxx::LoggerPtr& TaskDocumentDescriptor() { return all().taskDocumentDescriptor; }

} // namespace Zorvalis::Loggers

namespace {

// Initialises the XML library when the library is loaded and ends it when
// the library is unloaded. The XML library counts its initialisations, so
// other libraries of the process that do the same are not disturbed.
class XmlLibraryLifetime {
public:
    XmlLibraryLifetime()
    {
        Zorvalis::Loggers::Configuration();
        try {
            xercesc::XMLPlatformUtils::Initialize();
            initialised_ = true;
        } catch (...) {
            // Without an initialised XML library its messages cannot be
            // transcoded; every later parse then reports its own failure.
            LOG4CXX_FATAL(Zorvalis::Loggers::Core(), "Error during initialization of the XML library");
        }
    }
    ~XmlLibraryLifetime()
    {
        if (initialised_) {
            xercesc::XMLPlatformUtils::Terminate();
        }
    }
    XmlLibraryLifetime(const XmlLibraryLifetime&) = delete;
    XmlLibraryLifetime& operator=(const XmlLibraryLifetime&) = delete;

private:
    bool initialised_ = false;
};

const XmlLibraryLifetime xmlLibrary;

} // namespace
