#pragma once
// The polling thread of the web service connector: the waiting tasks
// (status 2) of its engine row, read every 2 seconds, each row handed to
// the engine. A poll that fails ends the thread: a dead connection is
// rebuilt by the engine, which then runs a new worker; any other failure
// ends the session.

#include "engines/spool/CSpoolEngineWorker.h"

class CSOAPEngine;

class CSOAPEngineWorker final : public CSpoolEngineWorker {
public:
    CSOAPEngineWorker(CSOAPEngine* engine, const SpoolDatabaseSettings* settings);
};
