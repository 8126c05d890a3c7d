#pragma once

#include "zorvalis/engines/ISignatureEngine.h"

#include <memory>

class CEngineFactory {
public:
    // A new engine for the operation mode (0 to 7); null for any other
    // value and for the modes whose engines are not part of the library yet.
    static std::unique_ptr<ISignatureEngine> GetEngine(int operationMode);
};
