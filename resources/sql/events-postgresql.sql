-- The log database's table for PostgreSQL (through its ODBC driver; the
-- database in UTF-8). The log target inserts tstamp, moduleid, severityid,
-- msg and "file", all bound as parameters: the time as the text
-- "YYYY.MM.DD hh:mm:ss" (local time), module and severity as integers,
-- message and file path as text stored unchanged. id only keeps the order
-- of arrival.
CREATE TABLE IF NOT EXISTS events (
  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  tstamp VARCHAR(19) NOT NULL,
  moduleid INTEGER NOT NULL,
  severityid INTEGER NOT NULL,
  msg TEXT NOT NULL,
  "file" TEXT NOT NULL
);
