// The loggers of libZorvalisCore.so. The XML library is initialised by the
// readers of zvxml when the first XML file is read, not when this library
// is loaded.

#include "Loggers.h"

namespace Zorvalis::Loggers {
namespace {

struct All {
    zv::trace::LoggerPtr configuration = zv::trace::getLogger("Zorvalis.Configuration");
    zv::trace::LoggerPtr xmlConfigWriter = zv::trace::getLogger("Zorvalis.XMLConfigWriter");
    zv::trace::LoggerPtr configurationParser = zv::trace::getLogger("Zorvalis.ConfigurationParser");
    zv::trace::LoggerPtr fileUtility = zv::trace::getLogger("Zorvalis.FileUtility");
    zv::trace::LoggerPtr core = zv::trace::getLogger("ZorvalisCore");
    zv::trace::LoggerPtr cmdline = zv::trace::getLogger("Zorvalis.Cmdline");
    zv::trace::LoggerPtr cmdLineElement = zv::trace::getLogger("Zorvalis.Cmdline.CCmdLineElement");
    zv::trace::LoggerPtr baseEngine = zv::trace::getLogger("Zorvalis.BaseEngine");
    zv::trace::LoggerPtr taskDescriptor = zv::trace::getLogger("Zorvalis.TaskDescriptor");
    zv::trace::LoggerPtr taskDocumentDescriptor = zv::trace::getLogger("Zorvalis.TaskDocumentDescriptor");
};

All& all()
{
    // Never destroyed: destructors of other libraries may still trace while
    // the process ends.
    static All* const instance = new All;
    return *instance;
}

} // namespace

const zv::trace::LoggerPtr& Configuration() { return all().configuration; }
const zv::trace::LoggerPtr& XMLConfigWriter() { return all().xmlConfigWriter; }
const zv::trace::LoggerPtr& ConfigurationParser() { return all().configurationParser; }
const zv::trace::LoggerPtr& FileUtility() { return all().fileUtility; }
const zv::trace::LoggerPtr& Core() { return all().core; }
const zv::trace::LoggerPtr& Cmdline() { return all().cmdline; }
const zv::trace::LoggerPtr& CmdLineElement() { return all().cmdLineElement; }
const zv::trace::LoggerPtr& BaseEngine() { return all().baseEngine; }
const zv::trace::LoggerPtr& TaskDescriptor() { return all().taskDescriptor; }
const zv::trace::LoggerPtr& TaskDocumentDescriptor() { return all().taskDocumentDescriptor; }

} // namespace Zorvalis::Loggers
