#include "backend/embedded/sqlite.h"

#include <sqlite3.h>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <cerrno>

#include "core/platform.h"

namespace venquil::backend::embedded {
namespace {

// Another window of the program may hold the write lock for a moment; wait
// this long before reporting the file as busy.
constexpr int kBusyTimeoutMs = 5000;

// A write past a file-size limit (ulimit -f) fails with EFBIG, which SQLite
// reports as an I/O error; to the user it is the same as a full disk.
BackendError failure(sqlite3* db, int rc, const QString& message) {
  if ((rc & 0xff) == SQLITE_IOERR && sqlite3_system_errno(db) == EFBIG) rc = SQLITE_FULL;
  return sqliteError(rc, message);
}

}  // namespace

BackendError sqliteError(int resultCode, const QString& detail) {
  const QString suffix = detail.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(detail);
  switch (resultCode & 0xff) {
    case SQLITE_FULL:
      return {codes::kResourceExhausted,
              QStringLiteral("The disk is full, so the change could not be saved.") + suffix};
    case SQLITE_READONLY:
      return {codes::kReadOnly,
              QStringLiteral("The data file can only be read, so the change could not be saved.") + suffix};
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return {codes::kReadOnly,
              QStringLiteral("The data file may not be written to, so the change could not be saved.") + suffix};
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return {codes::kUnavailable,
              QStringLiteral("The data file is busy in another window of the program; please try again.") + suffix};
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return {codes::kDataLoss,
              QStringLiteral("The data file is damaged or is not a data file of this program.") + suffix};
    case SQLITE_CANTOPEN:
      return {codes::kUnavailable, QStringLiteral("The data file could not be opened.") + suffix};
    case SQLITE_IOERR:
      return {codes::kUnavailable, QStringLiteral("The data file could not be read or written.") + suffix};
    case SQLITE_NOMEM:
      return {codes::kResourceExhausted, QStringLiteral("There is not enough memory to finish.") + suffix};
    case SQLITE_TOOBIG:
      return {codes::kInvalidArgument, QStringLiteral("The document is too large to be saved.") + suffix};
    default:
      return {codes::kInternal, QStringLiteral("The data file could not be used.") + suffix};
  }
}

Statement& Statement::bind(int index, const QString& text) { return bind(index, std::string_view(text.toUtf8())); }

Statement& Statement::bind(int index, std::string_view utf8) {
  const int rc = sqlite3_bind_text64(stmt_, index, utf8.data(), utf8.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (rc != SQLITE_OK) throw sqliteError(rc, QString::fromUtf8(sqlite3_errmsg(db_)));
  return *this;
}

Statement& Statement::bindBlob(int index, std::string_view bytes) {
  const int rc = sqlite3_bind_blob64(stmt_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) throw sqliteError(rc, QString::fromUtf8(sqlite3_errmsg(db_)));
  return *this;
}

Statement& Statement::bind(int index, std::int64_t number) {
  const int rc = sqlite3_bind_int64(stmt_, index, number);
  if (rc != SQLITE_OK) throw sqliteError(rc, QString::fromUtf8(sqlite3_errmsg(db_)));
  return *this;
}

Statement& Statement::bind(int index, double number) {
  const int rc = sqlite3_bind_double(stmt_, index, number);
  if (rc != SQLITE_OK) throw sqliteError(rc, QString::fromUtf8(sqlite3_errmsg(db_)));
  return *this;
}

Statement& Statement::bindNull(int index) {
  const int rc = sqlite3_bind_null(stmt_, index);
  if (rc != SQLITE_OK) throw sqliteError(rc, QString::fromUtf8(sqlite3_errmsg(db_)));
  return *this;
}

bool Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  const QString message = QString::fromUtf8(sqlite3_errmsg(db_));
  const BackendError error = failure(db_, rc, message);
  sqlite3_reset(stmt_);
  throw error;
}

void Statement::run() {
  while (step()) {
  }
}

bool Statement::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

bool Statement::isText(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_TEXT; }

QString Statement::text(int column) const {
  const std::string_view v = utf8(column);
  return QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size()));
}

std::string_view Statement::utf8(int column) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  if (p == nullptr) return {};
  return {p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))};
}

std::string_view Statement::blob(int column) const {
  const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
  if (p == nullptr) return {};
  return {p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))};
}

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

Connection::Connection(const QString& path, Mode mode) : mode_(mode) {
  // The file holds password and PIN hashes: it is created readable by its
  // owner only, and SQLite gives its -wal and -shm files the same mode. A
  // file left readable by others by an earlier release is closed up too.
  if (mode == Mode::readWrite) platform::keepToOwner(path);
  int flags = (mode == Mode::readWrite ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY) |
              SQLITE_OPEN_FULLMUTEX;
  QByteArray name = path.toUtf8();
  if (mode == Mode::inspect) {
    // A read-only connection still creates the -wal and -shm of a file in WAL
    // mode. Without them no program has the file open and its last changes
    // are all in it, so it can be read as unchanging, which needs neither.
    flags |= SQLITE_OPEN_URI;
    const bool inUse = QFile::exists(path + QStringLiteral("-wal")) && QFile::exists(path + QStringLiteral("-shm"));
    name = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded() +
           (inUse ? QByteArrayLiteral("?mode=ro") : QByteArrayLiteral("?mode=ro&immutable=1"));
  }
  const int rc = sqlite3_open_v2(name.constData(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    const QString message = db_ != nullptr ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString();
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw sqliteError(rc, message.isEmpty() ? path : message + QStringLiteral(": ") + path);
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
}

Connection::~Connection() {
  for (auto& [sql, statement] : statements_)
    sqlite3_finalize(statement->stmt_);
  statements_.clear();
  sqlite3_close_v2(db_);
}

Statement& Connection::prepare(const char* sql) {
  auto it = statements_.find(sql);
  if (it == statements_.end()) {
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) throw sqliteError(rc, QString::fromUtf8(sqlite3_errmsg(db_)));
    it = statements_.emplace(sql, std::make_unique<Statement>(db_, stmt)).first;
  }
  it->second->reset();
  return *it->second;
}

void Connection::execute(const char* sql) {
  char* error = nullptr;
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    const QString message = QString::fromUtf8(error != nullptr ? error : sqlite3_errmsg(db_));
    sqlite3_free(error);
    throw failure(db_, rc, message);
  }
}

int Connection::changes() const { return sqlite3_changes(db_); }

Transaction::Transaction(Connection& connection) : connection_(connection) { connection_.execute("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
  if (!open_) return;
  try {
    connection_.execute("ROLLBACK");
  } catch (const BackendError&) {
    // SQLite may already have rolled back on its own (a full disk does so);
    // then there is nothing left to undo.
  }
}

void Transaction::commit() {
  connection_.execute("COMMIT");
  open_ = false;
}

ReadTransaction::ReadTransaction(Connection& connection) : connection_(connection) { connection_.execute("BEGIN"); }

ReadTransaction::~ReadTransaction() {
  try {
    connection_.execute("ROLLBACK");
  } catch (const BackendError&) {
    // A failed read may already have ended it.
  }
}

}  // namespace venquil::backend::embedded
