#include "zorvalis/engines/CEngineFactory.h"

#include "engines/filestore/FilestoreEngine.h"

std::unique_ptr<ISignatureEngine> CEngineFactory::GetEngine(int operationMode)
{
    // The engines of the operation modes join the library one by one; until
    // an engine is part of it, its mode gives none.
    switch (operationMode) {
    case 0:
        return std::make_unique<FilestoreEngine>();
    default:
        return nullptr;
    }
}
