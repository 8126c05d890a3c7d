/*
 * Maps a target number to a new log target owned by the caller, who still has to initialise it: 1
 * rolling file, 2 e-mail, 3 database, 4 event log; other numbers give null.
 */
#include "zorvalis/logging/CLogTargetFactory.h"

#include "zorvalis/logging/CDatabaseLogger.h"
#include "zorvalis/logging/CEmailLogger.h"
#include "zorvalis/logging/CRollingFileLogger.h"
#include "zorvalis/logging/EventLogLogger.h"

std::unique_ptr<ILogTarget> CLogTargetFactory::GetLogger(int kind)
{
    switch (kind) {
    case 1: return std::make_unique<CRollingFileLogger>();
    case 2: return std::make_unique<CEmailLogger>();
    case 3: return std::make_unique<CDatabaseLogger>();
    case 4: return std::make_unique<EventLogLogger>();
    default: return nullptr;
    }
}
