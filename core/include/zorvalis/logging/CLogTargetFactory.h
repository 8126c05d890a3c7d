#pragma once

#include "zorvalis/core/ILogTarget.h"

#include <memory>

class CLogTargetFactory {
public:
    // A new log target of the kind (1 rolling file, 2 e-mail, 3 database, 4
    // system log); null for any other kind. The caller owns it and calls
    // Initialize before the first event.
    static std::unique_ptr<ILogTarget> GetLogger(int kind);
};
