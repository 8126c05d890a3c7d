/*
 * Gives the shared spool worker the one query it polls with.
 */
#include "engines/soap/CSOAPEngineWorker.h"

#include "engines/soap/CSOAPEngine.h"

namespace {

// The columns stand in the order CSOAPEngine::AcceptRow expects them.
constexpr SpoolPoll kPoll{
    "SOAPEngineWorker", "CSOAPEngineWorker",
    "SELECT id, localfilename, filename, reason, location FROM tasks WHERE engineid = ? AND statusid = ?", 2};

} // namespace

CSOAPEngineWorker::CSOAPEngineWorker(CSOAPEngine* engine, const SpoolDatabaseSettings* settings)
    : CSpoolEngineWorker(engine, settings, kPoll)
{
}
