#pragma once
// The named loggers of the core library, one per class, held for the life of
// the process.

#include <zvtrace/trace.h>

namespace Zorvalis::Loggers {

const zv::trace::LoggerPtr& Configuration();
const zv::trace::LoggerPtr& XMLConfigWriter();
const zv::trace::LoggerPtr& ConfigurationParser();
const zv::trace::LoggerPtr& FileUtility();
const zv::trace::LoggerPtr& Core();
const zv::trace::LoggerPtr& Cmdline();
const zv::trace::LoggerPtr& CmdLineElement();
const zv::trace::LoggerPtr& BaseEngine();
const zv::trace::LoggerPtr& TaskDescriptor();
const zv::trace::LoggerPtr& TaskDocumentDescriptor();

} // namespace Zorvalis::Loggers

