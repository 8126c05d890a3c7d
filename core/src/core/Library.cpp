// The loggers of libZorvalisCore.so. The XML library is initialised by the
// readers of zvxml when the first XML file is read, not when this library
// is loaded.

#include "Loggers.h"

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
