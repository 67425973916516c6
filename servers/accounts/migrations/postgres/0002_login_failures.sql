-- Failed logins per (name, address) pair, shared by every instance on this database, so that a
-- wait cannot be dodged by reaching another instance. last_ms: the pair's last attempt.
CREATE TABLE login_failures(
  pair_key TEXT PRIMARY KEY,
  failures INTEGER NOT NULL,
  last_ms BIGINT NOT NULL);
CREATE INDEX login_failures_by_age ON login_failures(last_ms);
