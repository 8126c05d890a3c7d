-- The log database's table for SQLite (through SQLite's ODBC driver).
-- The log target inserts tstamp, moduleid, severityid, msg and "file", all
-- bound as parameters: the time as the text "YYYY.MM.DD hh:mm:ss" (local
-- time), module and severity as integers, message and file path as UTF-8
-- text stored unchanged. id only keeps the order of arrival.
CREATE TABLE IF NOT EXISTS events (
  id INTEGER PRIMARY KEY,
  tstamp VARCHAR(19) NOT NULL,
  moduleid INTEGER NOT NULL,
  severityid INTEGER NOT NULL,
  msg TEXT NOT NULL,
  "file" TEXT NOT NULL
);
