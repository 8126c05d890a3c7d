/*
 * Maps an operation mode number to a newly built signature engine. Each call creates a fresh
 * object that the caller alone owns; nothing is cached or shared between calls. A mode without a
 * case yields null, so callers must test the result before using it.
 */
#include "zorvalis/engines/CEngineFactory.h"

#include "engines/capturexml/CCaptureXmlEngine.h"
#include "engines/filestore/FilestoreEngine.h"
#include "engines/kodak/CKodakEngine.h"
#include "engines/kofax/CKofaxEngine.h"
#include "engines/network/NetworkConnectorEngine.h"
#include "engines/soap/CSOAPEngine.h"
#include "engines/zvpro/CZvProEngine.h"

#include "zorvalis/config/CConfiguration.h"

std::unique_ptr<ISignatureEngine> CEngineFactory::GetEngine(int operationMode)
{
    // The engines of the operation modes join the library one by one; until
    // an engine is part of it, its mode gives none.
    switch (operationMode) {
    case Zorvalis::Configuration::kModeFilestore:
        return std::make_unique<FilestoreEngine>();
    case Zorvalis::Configuration::kModeKofax:
        return std::make_unique<CKofaxEngine>();
    case Zorvalis::Configuration::kModeKodak:
        return std::make_unique<CKodakEngine>();
    case Zorvalis::Configuration::kModeNetworkConnector:
        return std::make_unique<NetworkConnectorEngine>();
    // Both modes get the same class, built without arguments, so the new engine is not told here
    // which of the two modes was asked for.
    case Zorvalis::Configuration::kModeSoap:
    case Zorvalis::Configuration::kModeEmailProxy:
        return std::make_unique<CSOAPEngine>();
    case Zorvalis::Configuration::kModeZvPro:
        return std::make_unique<CZvProEngine>();
    case Zorvalis::Configuration::kModeKofaxXml:
        return std::make_unique<CCaptureXmlEngine>();
    default:
        return nullptr;
    }
}
