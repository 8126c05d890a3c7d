/*
 * Gives the shared polling worker its query: the tasks of one node with status 1, in the column
 * order AcceptRow expects.
 */
#include "engines/zvpro/CZvProEngineWorker.h"

#include "engines/zvpro/CZvProEngine.h"

namespace {

constexpr SpoolPoll kPoll{"ZvProEngineWorker", "CZvProEngineWorker",
                          "SELECT id, queueid, filename FROM tasks WHERE engineid = ? AND statusid = ?", 1};

} // namespace

CZvProEngineWorker::CZvProEngineWorker(CZvProEngine* engine, const SpoolDatabaseSettings* settings)
    : CSpoolEngineWorker(engine, settings, kPoll)
{
}
