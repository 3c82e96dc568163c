#include "backend/embedded/sqlite.h"

#include <sqlite3.h>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <cerrno>
#include <mutex>

#include "core/platform.h"

namespace venquil::backend::embedded {
namespace {

// Another window of the program may hold the write lock for a moment; wait
// this long before reporting the file as busy.
constexpr int kBusyTimeoutMs = 5000;

// ---- A full disk, whatever SQLite calls it ----
//
// A write past a file-size limit (ulimit -f) fails with EFBIG, and a full
// disk fails a sync, a truncation or the growth of the shared-memory file
// with ENOSPC; SQLite reports all of those as I/O errors, and by the time it
// does, errno may well be another call's. To the user each is a full disk.
// A thin file system over the platform's own notes, on the thread that
// writes, that the last failing write failed for want of space.

thread_local bool tOutOfSpace = false;

sqlite3_vfs* g_platform = nullptr;
sqlite3_vfs g_spaceVfs{};
sqlite3_io_methods g_spaceMethods{};

struct SpaceFile {
  sqlite3_file base;
  sqlite3_file* real;  // right after this struct
};

sqlite3_file* realOf(sqlite3_file* f) { return reinterpret_cast<SpaceFile*>(f)->real; }

bool isOutOfSpace(int error) {
  return error == ENOSPC || error == EFBIG
#ifdef EDQUOT
         || error == EDQUOT
#endif
      ;
}

// Runs one call of the real file that may need space; errno is cleared first
// so that a failure without a system error is not taken for one.
template <typename Call>
int needingSpace(Call call) {
  errno = 0;
  const int rc = call();
  if (rc != SQLITE_OK && ((rc & 0xff) == SQLITE_FULL || isOutOfSpace(errno))) tOutOfSpace = true;
  return rc;
}

int spaceClose(sqlite3_file* f) {
  sqlite3_file* real = realOf(f);
  const int rc = real->pMethods != nullptr ? real->pMethods->xClose(real) : SQLITE_OK;
  f->pMethods = nullptr;
  return rc;
}
int spaceRead(sqlite3_file* f, void* out, int n, sqlite3_int64 at) {
  sqlite3_file* real = realOf(f);
  return real->pMethods->xRead(real, out, n, at);
}
int spaceWrite(sqlite3_file* f, const void* in, int n, sqlite3_int64 at) {
  sqlite3_file* real = realOf(f);
  return needingSpace([&] { return real->pMethods->xWrite(real, in, n, at); });
}
int spaceTruncate(sqlite3_file* f, sqlite3_int64 size) {
  sqlite3_file* real = realOf(f);
  return needingSpace([&] { return real->pMethods->xTruncate(real, size); });
}
int spaceSync(sqlite3_file* f, int flags) {
  sqlite3_file* real = realOf(f);
  return needingSpace([&] { return real->pMethods->xSync(real, flags); });
}
int spaceFileSize(sqlite3_file* f, sqlite3_int64* size) {
  sqlite3_file* real = realOf(f);
  return real->pMethods->xFileSize(real, size);
}
int spaceLock(sqlite3_file* f, int level) {
  sqlite3_file* real = realOf(f);
  return real->pMethods->xLock(real, level);
}
int spaceUnlock(sqlite3_file* f, int level) {
  sqlite3_file* real = realOf(f);
  return real->pMethods->xUnlock(real, level);
}
int spaceCheckReservedLock(sqlite3_file* f, int* out) {
  sqlite3_file* real = realOf(f);
  return real->pMethods->xCheckReservedLock(real, out);
}
int spaceFileControl(sqlite3_file* f, int op, void* arg) {
  sqlite3_file* real = realOf(f);
  // The size hint grows the file ahead of the writes.
  if (op == SQLITE_FCNTL_SIZE_HINT) return needingSpace([&] { return real->pMethods->xFileControl(real, op, arg); });
  return real->pMethods->xFileControl(real, op, arg);
}
int spaceSectorSize(sqlite3_file* f) {
  sqlite3_file* real = realOf(f);
  return real->pMethods->xSectorSize(real);
}
int spaceDeviceCharacteristics(sqlite3_file* f) {
  sqlite3_file* real = realOf(f);
  return real->pMethods->xDeviceCharacteristics(real);
}
int spaceShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  sqlite3_file* real = realOf(f);
  return needingSpace([&] { return real->pMethods->xShmMap(real, region, size, extend, out); });
}
int spaceShmLock(sqlite3_file* f, int offset, int n, int flags) {
  sqlite3_file* real = realOf(f);
  return real->pMethods->xShmLock(real, offset, n, flags);
}
void spaceShmBarrier(sqlite3_file* f) {
  sqlite3_file* real = realOf(f);
  real->pMethods->xShmBarrier(real);
}
int spaceShmUnmap(sqlite3_file* f, int deleteFlag) {
  sqlite3_file* real = realOf(f);
  return real->pMethods->xShmUnmap(real, deleteFlag);
}
int spaceFetch(sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
  sqlite3_file* real = realOf(f);
  return real->pMethods->xFetch(real, at, n, out);
}
int spaceUnfetch(sqlite3_file* f, sqlite3_int64 at, void* p) {
  sqlite3_file* real = realOf(f);
  return real->pMethods->xUnfetch(real, at, p);
}

int spaceOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  auto* file = reinterpret_cast<SpaceFile*>(f);
  file->real = reinterpret_cast<sqlite3_file*>(file + 1);
  file->base.pMethods = nullptr;
  const int rc = needingSpace([&] { return g_platform->xOpen(g_platform, name, file->real, flags, outFlags); });
  if (rc == SQLITE_OK) {
    file->base.pMethods = &g_spaceMethods;
  } else if (file->real->pMethods != nullptr) {
    file->real->pMethods->xClose(file->real);
  }
  return rc;
}
int spaceDelete(sqlite3_vfs*, const char* name, int syncDir) { return g_platform->xDelete(g_platform, name, syncDir); }
int spaceAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
  return g_platform->xAccess(g_platform, name, flags, out);
}
int spaceFullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
  return g_platform->xFullPathname(g_platform, name, n, out);
}
void* spaceDlOpen(sqlite3_vfs*, const char* name) { return g_platform->xDlOpen(g_platform, name); }
void spaceDlError(sqlite3_vfs*, int n, char* out) { g_platform->xDlError(g_platform, n, out); }
void (*spaceDlSym(sqlite3_vfs*, void* handle, const char* symbol))() {
  return g_platform->xDlSym(g_platform, handle, symbol);
}
void spaceDlClose(sqlite3_vfs*, void* handle) { g_platform->xDlClose(g_platform, handle); }
int spaceRandomness(sqlite3_vfs*, int n, char* out) { return g_platform->xRandomness(g_platform, n, out); }
int spaceSleep(sqlite3_vfs*, int micros) { return g_platform->xSleep(g_platform, micros); }
int spaceCurrentTime(sqlite3_vfs*, double* out) { return g_platform->xCurrentTime(g_platform, out); }
int spaceGetLastError(sqlite3_vfs*, int n, char* out) { return g_platform->xGetLastError(g_platform, n, out); }
int spaceCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return g_platform->xCurrentTimeInt64(g_platform, out); }

// Over whatever file system is the default when the first file is opened,
// and the default from then on (a file system put over it later, as the
// tests' failing one, wraps this one in turn).
void installSpaceVfs() {
  static std::once_flag once;
  std::call_once(once, [] {
    g_platform = sqlite3_vfs_find(nullptr);
    if (g_platform == nullptr || g_platform->iVersion < 2) return;  // left as it is
    g_spaceMethods = sqlite3_io_methods{3,
                                        &spaceClose,
                                        &spaceRead,
                                        &spaceWrite,
                                        &spaceTruncate,
                                        &spaceSync,
                                        &spaceFileSize,
                                        &spaceLock,
                                        &spaceUnlock,
                                        &spaceCheckReservedLock,
                                        &spaceFileControl,
                                        &spaceSectorSize,
                                        &spaceDeviceCharacteristics,
                                        &spaceShmMap,
                                        &spaceShmLock,
                                        &spaceShmBarrier,
                                        &spaceShmUnmap,
                                        &spaceFetch,
                                        &spaceUnfetch};
    g_spaceVfs.iVersion = 2;
    g_spaceVfs.szOsFile = static_cast<int>(sizeof(SpaceFile)) + g_platform->szOsFile;
    g_spaceVfs.mxPathname = g_platform->mxPathname;
    g_spaceVfs.zName = "venquil-space";
    g_spaceVfs.xOpen = &spaceOpen;
    g_spaceVfs.xDelete = &spaceDelete;
    g_spaceVfs.xAccess = &spaceAccess;
    g_spaceVfs.xFullPathname = &spaceFullPathname;
    g_spaceVfs.xDlOpen = &spaceDlOpen;
    g_spaceVfs.xDlError = &spaceDlError;
    g_spaceVfs.xDlSym = &spaceDlSym;
    g_spaceVfs.xDlClose = &spaceDlClose;
    g_spaceVfs.xRandomness = &spaceRandomness;
    g_spaceVfs.xSleep = &spaceSleep;
    g_spaceVfs.xCurrentTime = &spaceCurrentTime;
    g_spaceVfs.xGetLastError = &spaceGetLastError;
    g_spaceVfs.xCurrentTimeInt64 = &spaceCurrentTimeInt64;
    if (sqlite3_vfs_register(&g_spaceVfs, 1) != SQLITE_OK) g_platform = nullptr;
  });
}

// The failure of a statement that began with tOutOfSpace cleared.
BackendError failure(sqlite3* db, int rc, const QString& message) {
  const bool outOfSpace = tOutOfSpace || isOutOfSpace(sqlite3_system_errno(db));
  tOutOfSpace = false;
  if (outOfSpace && ((rc & 0xff) == SQLITE_IOERR || (rc & 0xff) == SQLITE_FULL || (rc & 0xff) == SQLITE_CANTOPEN)) {
    rc = SQLITE_FULL;
  }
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
  tOutOfSpace = false;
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
  installSpaceVfs();
  tOutOfSpace = false;
  const int rc = sqlite3_open_v2(name.constData(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    const QString message = db_ != nullptr ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString();
    const BackendError error = failure(db_, rc, message.isEmpty() ? path : message + QStringLiteral(": ") + path);
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw error;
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
  tOutOfSpace = false;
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
