#pragma once
// The named loggers of the core library, one per class, held for the life of
// the process.

#include <log4cxx/logger.h>

namespace Zorvalis::Loggers {

const log4cxx::LoggerPtr& Configuration();
const log4cxx::LoggerPtr& XMLConfigWriter();
const log4cxx::LoggerPtr& ConfigurationParser();
const log4cxx::LoggerPtr& FileUtility();
const log4cxx::LoggerPtr& Core();
const log4cxx::LoggerPtr& Cmdline();
const log4cxx::LoggerPtr& CmdLineElement();
const log4cxx::LoggerPtr& BaseEngine();
const log4cxx::LoggerPtr& TaskDescriptor();
const log4cxx::LoggerPtr& TaskDocumentDescriptor();

} // namespace Zorvalis::Loggers

