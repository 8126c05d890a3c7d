-- The spool database of a server-edition site, as its nodes use it; runs
-- unchanged in sqlite3 and psql. The server side fills sites, engines (one
-- row per node), queues and tasks; a node reads its site and node row and
-- the queues, selects the tasks of its node at status 1, and writes
-- tasks.statusid (3 signed, 4 failed) and engines.statusid (1 closed,
-- 2 running, 3 stopped or initialised, 4 paused).
--
-- tasks.filename is the full path of the document, which the node signs in
-- place; the node signs it only when it lies below one of the
-- installation's spool roots. Ids are integers; a task id the node cannot
-- read as a positive 32-bit number is never signed.
CREATE TABLE sites (
  id INTEGER NOT NULL PRIMARY KEY,
  name VARCHAR(255) NOT NULL
);

CREATE TABLE engines (
  id INTEGER NOT NULL PRIMARY KEY,
  siteid INTEGER,
  name VARCHAR(255) NOT NULL,
  comment VARCHAR(255),
  statusid INTEGER NOT NULL DEFAULT 0
);

-- Several rows may share an id: the node uses the first it reads.
CREATE TABLE queues (
  id INTEGER NOT NULL,
  name VARCHAR(255) NOT NULL,
  comment VARCHAR(255)
);

CREATE TABLE tasks (
  id BIGINT NOT NULL PRIMARY KEY,
  queueid INTEGER,
  filename VARCHAR(4096) NOT NULL,
  engineid INTEGER NOT NULL,
  statusid INTEGER NOT NULL DEFAULT 1
);

CREATE INDEX tasks_by_node ON tasks (engineid, statusid);
