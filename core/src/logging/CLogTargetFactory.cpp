#include "zorvalis/logging/CLogTargetFactory.h"

std::unique_ptr<ILogTarget> CLogTargetFactory::GetLogger(int)
{
    // The rolling file, e-mail, database and system-log targets join the
    // library with their own component; until then no kind gives a target.
    return nullptr;
}
