-- The spool database of the web service connector (and of the e-mail
-- proxy), as a signing station uses it; runs unchanged in sqlite3 and psql.
-- The service fills engines (one row per signing engine) and tasks; a
-- station reads its engine row, selects the tasks of that row at status 2,
-- claims each (2 -> 4) and writes 6 signed or 7 failed; it writes
-- engines.statusid (1 closed, 2 running, 3 stopped, paused or initialised).
--
-- engines.spooldir is the folder of the engine's documents and must lie
-- below one of the installation's spool roots; tasks.localfilename names
-- the document inside it (sub-folders allowed, no "..", no link out). The
-- document is signed in place. reason and location, when not empty,
-- replace the configured signature reason and location.
CREATE TABLE engines (
  id INTEGER NOT NULL PRIMARY KEY,
  name VARCHAR(255) NOT NULL,
  spooldir VARCHAR(4096) NOT NULL,
  statusid INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE tasks (
  id BIGINT NOT NULL PRIMARY KEY,
  localfilename VARCHAR(4096) NOT NULL,
  filename VARCHAR(4096),
  reason VARCHAR(255),
  location VARCHAR(255),
  engineid INTEGER NOT NULL,
  statusid INTEGER NOT NULL DEFAULT 2
);

CREATE INDEX tasks_by_engine ON tasks (engineid, statusid);
