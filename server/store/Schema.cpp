#include "server/store/Schema.h"

namespace tolvan::server {
namespace {

// Version 1: the records as the first release keeps them. Every statement
// also holds on a database made before versions were counted. PostgreSQL
// orders by a sequence where SQLite has its rowid, keeps raw keys as bytea,
// and keeps the rate buckets and the janitor's lease that several
// instances share.
constexpr const char* sqliteVersion1 = R"(
CREATE TABLE IF NOT EXISTS inboxes (
  id TEXT PRIMARY KEY, sign_key BLOB NOT NULL, created_at INTEGER NOT NULL) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS tokens (
  inbox TEXT NOT NULL, hash TEXT NOT NULL, expires_at INTEGER NOT NULL, bound_to TEXT,
  created_at INTEGER NOT NULL, PRIMARY KEY (inbox, hash)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS packages (
  id TEXT PRIMARY KEY, inbox TEXT NOT NULL, token_hash TEXT NOT NULL, sender TEXT NOT NULL,
  bytes INTEGER NOT NULL, received_at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS packages_by_inbox ON packages (inbox, received_at);
CREATE TABLE IF NOT EXISTS uploads_per_day (
  inbox TEXT NOT NULL, token_hash TEXT NOT NULL, day INTEGER NOT NULL, count INTEGER NOT NULL,
  PRIMARY KEY (inbox, token_hash, day)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS daily_counts (
  kind TEXT NOT NULL, subject TEXT NOT NULL, day INTEGER NOT NULL, count INTEGER NOT NULL,
  PRIMARY KEY (kind, subject, day)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS package_bytes (
  one INTEGER PRIMARY KEY CHECK (one = 1), bytes INTEGER NOT NULL);
INSERT OR IGNORE INTO package_bytes (one, bytes) SELECT 1, CAST(total(bytes) AS INTEGER) FROM packages;
CREATE TRIGGER IF NOT EXISTS package_bytes_in AFTER INSERT ON packages
  BEGIN UPDATE package_bytes SET bytes = bytes + new.bytes; END;
CREATE TRIGGER IF NOT EXISTS package_bytes_out AFTER DELETE ON packages
  BEGIN UPDATE package_bytes SET bytes = bytes - old.bytes; END;
CREATE TABLE IF NOT EXISTS replies (
  id TEXT PRIMARY KEY, inbox TEXT NOT NULL, to_hash TEXT NOT NULL, body TEXT NOT NULL,
  created_at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS replies_by_token ON replies (inbox, to_hash, created_at);
CREATE TABLE IF NOT EXISTS links (
  id TEXT PRIMARY KEY, inbox TEXT NOT NULL, to_hash TEXT NOT NULL, blob TEXT NOT NULL,
  created_at INTEGER NOT NULL) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS links_by_token ON links (inbox, to_hash);
CREATE TABLE IF NOT EXISTS used_times (
  key BLOB NOT NULL, time INTEGER NOT NULL, PRIMARY KEY (key, time)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS stats_days (
  day TEXT PRIMARY KEY, reports INTEGER NOT NULL, shots INTEGER NOT NULL, areas INTEGER NOT NULL,
  chars INTEGER NOT NULL, tokens INTEGER NOT NULL, seconds INTEGER NOT NULL) WITHOUT ROWID;
)";

constexpr const char* postgresVersion1 = R"(
CREATE TABLE IF NOT EXISTS inboxes (
  id TEXT PRIMARY KEY, sign_key BYTEA NOT NULL, created_at BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS tokens (
  inbox TEXT NOT NULL, hash TEXT NOT NULL, expires_at BIGINT NOT NULL, bound_to TEXT,
  created_at BIGINT NOT NULL, PRIMARY KEY (inbox, hash));
CREATE TABLE IF NOT EXISTS packages (
  seq BIGSERIAL, id TEXT PRIMARY KEY, inbox TEXT NOT NULL, token_hash TEXT NOT NULL, sender TEXT NOT NULL,
  bytes BIGINT NOT NULL, received_at BIGINT NOT NULL);
CREATE INDEX IF NOT EXISTS packages_by_inbox ON packages (inbox, received_at, seq);
CREATE TABLE IF NOT EXISTS uploads_per_day (
  inbox TEXT NOT NULL, token_hash TEXT NOT NULL, day BIGINT NOT NULL, count BIGINT NOT NULL,
  PRIMARY KEY (inbox, token_hash, day));
CREATE TABLE IF NOT EXISTS daily_counts (
  kind TEXT NOT NULL, subject TEXT NOT NULL, day BIGINT NOT NULL, count BIGINT NOT NULL,
  PRIMARY KEY (kind, subject, day));
CREATE TABLE IF NOT EXISTS package_bytes (
  one INTEGER PRIMARY KEY CHECK (one = 1), bytes BIGINT NOT NULL);
INSERT INTO package_bytes (one, bytes) SELECT 1, COALESCE(SUM(bytes), 0) FROM packages ON CONFLICT DO NOTHING;
CREATE OR REPLACE FUNCTION package_bytes_change() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP = 'INSERT' THEN
    UPDATE package_bytes SET bytes = bytes + NEW.bytes;
  ELSE
    UPDATE package_bytes SET bytes = bytes - OLD.bytes;
  END IF;
  RETURN NULL;
END $$;
CREATE OR REPLACE TRIGGER package_bytes_in_out AFTER INSERT OR DELETE ON packages
  FOR EACH ROW EXECUTE FUNCTION package_bytes_change();
CREATE TABLE IF NOT EXISTS replies (
  seq BIGSERIAL, id TEXT PRIMARY KEY, inbox TEXT NOT NULL, to_hash TEXT NOT NULL, body TEXT NOT NULL,
  created_at BIGINT NOT NULL);
CREATE INDEX IF NOT EXISTS replies_by_token ON replies (inbox, to_hash, created_at, seq);
CREATE TABLE IF NOT EXISTS links (
  id TEXT PRIMARY KEY, inbox TEXT NOT NULL, to_hash TEXT NOT NULL, blob TEXT NOT NULL,
  created_at BIGINT NOT NULL);
CREATE INDEX IF NOT EXISTS links_by_token ON links (inbox, to_hash);
CREATE TABLE IF NOT EXISTS used_times (
  key BYTEA NOT NULL, time BIGINT NOT NULL, PRIMARY KEY (key, time));
CREATE TABLE IF NOT EXISTS stats_days (
  day TEXT PRIMARY KEY, reports BIGINT NOT NULL, shots BIGINT NOT NULL, areas BIGINT NOT NULL,
  chars BIGINT NOT NULL, tokens BIGINT NOT NULL, seconds BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS rate_buckets (
  name TEXT PRIMARY KEY, tokens DOUBLE PRECISION NOT NULL, at_ms BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS leases (
  name TEXT PRIMARY KEY, holder TEXT NOT NULL, until BIGINT NOT NULL);
)";

// Version 2: when an inbox's owner last signed a request (none: not since
// it was made), so that an idle inbox holding nothing goes, and links by
// age, which they now have. Tokens kept before their lifetime was capped
// get the cap: an unbound token lives 30 days from its making (and the
// five minutes a signing time may lie ahead).
constexpr const char* sqliteVersion2 = R"(
ALTER TABLE inboxes ADD COLUMN seen_at INTEGER;
UPDATE tokens SET expires_at = created_at + 2592300
  WHERE bound_to IS NULL AND expires_at > created_at + 2592300;
CREATE INDEX IF NOT EXISTS links_by_age ON links (created_at);
)";

constexpr const char* postgresVersion2 = R"(
ALTER TABLE inboxes ADD COLUMN IF NOT EXISTS seen_at BIGINT;
UPDATE tokens SET expires_at = created_at + 2592300
  WHERE bound_to IS NULL AND expires_at > created_at + 2592300;
CREATE INDEX IF NOT EXISTS links_by_age ON links (created_at);
)";

// Instances on PostgreSQL digest client addresses under the salt of their
// data folders, which must be one salt: the records hold its digest (not
// the salt, so that a copy of them still names nobody). An SQLite store
// shares its folder's salt file with nobody.
constexpr const char* sqliteVersion3 = "";

constexpr const char* postgresVersion3 = R"(
CREATE TABLE IF NOT EXISTS address_salt (
  one BOOLEAN PRIMARY KEY DEFAULT TRUE CHECK (one),
  digest TEXT NOT NULL
);
)";

// Version 4: the bytes of an inbox's replies and links, kept with the
// inbox as they come and go, so that judging the inbox's limit before a
// new one reads one row rather than every reply and link it holds. The
// packages' bytes are summed as before: an inbox holds few, and their rows
// are small.
constexpr const char* sqliteVersion4 = R"(
ALTER TABLE inboxes ADD COLUMN record_bytes INTEGER NOT NULL DEFAULT 0;
UPDATE inboxes SET record_bytes = CAST(
  (SELECT total(length(body)) FROM replies WHERE inbox = inboxes.id)
  + (SELECT total(length(blob)) FROM links WHERE inbox = inboxes.id) AS INTEGER);
CREATE TRIGGER IF NOT EXISTS record_bytes_reply_in AFTER INSERT ON replies
  BEGIN UPDATE inboxes SET record_bytes = record_bytes + length(new.body) WHERE id = new.inbox; END;
CREATE TRIGGER IF NOT EXISTS record_bytes_reply_out AFTER DELETE ON replies
  BEGIN UPDATE inboxes SET record_bytes = record_bytes - length(old.body) WHERE id = old.inbox; END;
CREATE TRIGGER IF NOT EXISTS record_bytes_link_in AFTER INSERT ON links
  BEGIN UPDATE inboxes SET record_bytes = record_bytes + length(new.blob) WHERE id = new.inbox; END;
CREATE TRIGGER IF NOT EXISTS record_bytes_link_out AFTER DELETE ON links
  BEGIN UPDATE inboxes SET record_bytes = record_bytes - length(old.blob) WHERE id = old.inbox; END;
)";

// The text is base64url, so its octets are its characters; octet_length
// needs no copy of a value kept out of line.
constexpr const char* postgresVersion4 = R"(
ALTER TABLE inboxes ADD COLUMN IF NOT EXISTS record_bytes BIGINT NOT NULL DEFAULT 0;
UPDATE inboxes SET record_bytes =
  (SELECT COALESCE(SUM(octet_length(body)), 0) FROM replies WHERE inbox = inboxes.id)
  + (SELECT COALESCE(SUM(octet_length(blob)), 0) FROM links WHERE inbox = inboxes.id);
CREATE OR REPLACE FUNCTION record_bytes_reply() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP = 'INSERT' THEN
    UPDATE inboxes SET record_bytes = record_bytes + octet_length(NEW.body) WHERE id = NEW.inbox;
  ELSE
    UPDATE inboxes SET record_bytes = record_bytes - octet_length(OLD.body) WHERE id = OLD.inbox;
  END IF;
  RETURN NULL;
END $$;
CREATE OR REPLACE FUNCTION record_bytes_link() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP = 'INSERT' THEN
    UPDATE inboxes SET record_bytes = record_bytes + octet_length(NEW.blob) WHERE id = NEW.inbox;
  ELSE
    UPDATE inboxes SET record_bytes = record_bytes - octet_length(OLD.blob) WHERE id = OLD.inbox;
  END IF;
  RETURN NULL;
END $$;
CREATE OR REPLACE TRIGGER record_bytes_reply_in_out AFTER INSERT OR DELETE ON replies
  FOR EACH ROW EXECUTE FUNCTION record_bytes_reply();
CREATE OR REPLACE TRIGGER record_bytes_link_in_out AFTER INSERT OR DELETE ON links
  FOR EACH ROW EXECUTE FUNCTION record_bytes_link();
)";

constexpr SchemaVersion versions[] = {
    {1, sqliteVersion1, postgresVersion1},
    {2, sqliteVersion2, postgresVersion2},
    {3, sqliteVersion3, postgresVersion3},
    {4, sqliteVersion4, postgresVersion4},
};

} // namespace

std::span<const SchemaVersion> schemaVersions()
{
    return versions;
}

} // namespace tolvan::server
