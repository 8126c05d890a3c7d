/*
 * Creates the reader or the writer of a configuration kind and hands over ownership. Only
 * kXmlConfigFile is served; another kind gives a null pointer, which the caller must check.
 */
#include "zorvalis/config/writer/ConfigSerializers.h"

#include "config/reader/CConfigurationParser.h"
#include "config/writer/XMLConfigWriter.h"

namespace Zorvalis::Configuration {

std::unique_ptr<IConfigReader> CConfigReaderFactory::GetReader(int kind)
{
    if (kind == kXmlConfigFile) {
        return std::make_unique<CConfigurationParser>();
    }
    return nullptr;
}

std::unique_ptr<IConfigWriter> CConfigWriterFactory::GetWriter(int kind)
{
    if (kind == kXmlConfigFile) {
        return std::make_unique<XMLConfigWriter>();
    }
    return nullptr;
}

} // namespace Zorvalis::Configuration
