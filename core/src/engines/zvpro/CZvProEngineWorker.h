#pragma once
// The polling thread of the ZvPro node: the waiting tasks (status 1) of the
// node, read every 2 seconds, each row handed to the engine. A poll that
// fails ends the thread and, through the engine, the session.

#include "engines/spool/CSpoolEngineWorker.h"

class CZvProEngine;

class CZvProEngineWorker final : public CSpoolEngineWorker {
public:
    CZvProEngineWorker(CZvProEngine* engine, const SpoolDatabaseSettings* settings);
};
