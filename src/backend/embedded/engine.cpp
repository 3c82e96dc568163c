#include "backend/embedded/engine.h"

#include <mutex>
#include "core/platform.h"

namespace venquil::backend::embedded {
namespace {

// Version 1. Documents keep their JSON text as written, so integers and reals
// come back as they went in. The expression indexes serve the queries the
// program makes (records of one company, companies of one owner).
constexpr const char* kSchemaV1 = R"sql(
CREATE TABLE accounts(
  uid TEXT PRIMARY KEY,
  email TEXT,
  email_key TEXT UNIQUE,
  password_hash TEXT,
  google_subject TEXT UNIQUE,
  created_ms INTEGER NOT NULL
);
CREATE TABLE session(
  slot INTEGER PRIMARY KEY CHECK (slot = 1),
  uid TEXT NOT NULL REFERENCES accounts(uid) ON DELETE CASCADE
);
CREATE TABLE documents(
  collection TEXT NOT NULL,
  id TEXT NOT NULL,
  data TEXT NOT NULL,
  UNIQUE(collection, id)
);
CREATE INDEX documents_by_company ON documents(collection, json_extract(data, '$.companyId'), id);
CREATE INDEX documents_by_owner_uid ON documents(collection, json_extract(data, '$.ownerUid'), id);
CREATE INDEX documents_by_owner_email ON documents(collection, json_extract(data, '$.ownerEmail'), id);
CREATE TABLE preferences(
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
INSERT INTO schema_version(version) VALUES (1);
)sql";

// Version 2. A large preference value (the guest's workspace) is kept in
// pieces behind its key, so a change rewrites only the pieces that differ
// instead of the whole value. Its row in preferences then holds "".
constexpr const char* kSchemaV2 = R"sql(
CREATE TABLE preference_chunks(
  key TEXT NOT NULL,
  seq INTEGER NOT NULL,
  data BLOB NOT NULL,
  PRIMARY KEY(key, seq)
) WITHOUT ROWID;
INSERT INTO schema_version(version) VALUES (2);
)sql";

}  // namespace

Engine::Engine(const QString& path, Connection::Mode mode)
    : path_(path), connection_((platform::ignoreFileSizeSignal(), path), mode) {
  // One worker: the connection is used by one thread at a time, and work
  // runs in the order it was asked for.
  pool_.setMaxThreadCount(1);
  prepareSchema();
}

Engine::~Engine() { pool_.waitForDone(); }

int Engine::schemaVersion() {
  Statement& table =
      connection_.prepare("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'schema_version'");
  const bool hasTable = table.step();
  table.run();
  if (!hasTable) return 0;
  Statement& s = connection_.prepare("SELECT max(version) FROM schema_version");
  int version = 0;
  if (s.step() && !s.isNull(0)) version = static_cast<int>(s.integer(0));
  s.run();
  return version;
}

void Engine::prepareSchema() {
  std::lock_guard lock(mutex_);
  const auto notOurs = [] {
    return BackendError(codes::kDataLoss, QStringLiteral("The file is not a data file of this program."));
  };
  const auto tooNew = [] {
    return BackendError(codes::kDataLoss, QStringLiteral("The data file was written by a newer release of the "
                                                         "program. Please install that release to open it."));
  };

  if (connection_.isReadOnly()) {
    connection_.execute("PRAGMA query_only = ON");
    const int version = schemaVersion();
    if (version > kSchemaVersion) throw tooNew();
    if (version < 1) throw notOurs();
    version_ = version;
    return;
  }

  // WAL lets one window read while another writes; NORMAL keeps every
  // committed change across a crash of the program and loses at most the
  // last moments before a power cut, without an fsync per change.
  connection_.execute("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON");

  // Under the write lock, so two windows opening a new file at once do not
  // both create it.
  Transaction transaction(connection_);
  const int version = schemaVersion();
  if (version > kSchemaVersion) throw tooNew();
  if (version == 0) {
    // A new, empty file.
    Statement& s = connection_.prepare("SELECT count(*) FROM sqlite_schema WHERE name <> 'schema_version'");
    s.step();
    const bool empty = s.integer(0) == 0;
    s.run();
    if (!empty) throw notOurs();
    connection_.execute("CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)");
    connection_.execute(kSchemaV1);
  }
  // Each later version's step, in this same transaction.
  if (version < 2) connection_.execute(kSchemaV2);
  // The activity trail read newest first, a page at a time. An index only:
  // a file with it still opens in a release that does not know it.
  connection_.execute(
      "CREATE INDEX IF NOT EXISTS documents_activity_by_time ON documents("
      "json_extract(data, '$.companyId'), json_extract(data, '$.serverTime'), id) WHERE collection = 'activity'");
  transaction.commit();
  version_ = kSchemaVersion;
}

}  // namespace venquil::backend::embedded
