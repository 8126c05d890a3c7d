#include "zorvalis/engines/CEngineFactory.h"

std::unique_ptr<ISignatureEngine> CEngineFactory::GetEngine(int)
{
    // The engines of the operation modes join the library one by one; until
    // an engine is part of it, its mode gives none.
    return nullptr;
}
