// A thin layer over the SQLite C interface: one connection, statements kept
// prepared for the life of the connection, and every failure turned into a
// BackendError a user can read. Only constant SQL text is ever prepared;
// everything that comes from outside is a bound parameter.
#pragma once

#include "backend/backend_error.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace venquil::backend::embedded {

// The readable form of an SQLite result code; `detail` (SQLite's own message)
// is added in brackets for support.
BackendError sqliteError(int resultCode, const QString& detail = {});

class Statement {
 public:
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}

  Statement& bind(int index, const QString& text);
  Statement& bind(int index, std::string_view utf8);
  Statement& bind(int index, std::int64_t number);
  Statement& bind(int index, double number);
  Statement& bindNull(int index);
  Statement& bindBlob(int index, std::string_view bytes);

  // True while there is a row to read; false when done. Throws on failure.
  bool step();
  // Runs to completion, ignoring rows.
  void run();
  // Stops a read part-way and clears the bindings, so the statement holds
  // nothing of the file any more.
  void reset();

  [[nodiscard]] bool isNull(int column) const;
  [[nodiscard]] bool isText(int column) const;
  [[nodiscard]] QString text(int column) const;
  [[nodiscard]] std::string_view utf8(int column) const;
  [[nodiscard]] std::string_view blob(int column) const;
  [[nodiscard]] std::int64_t integer(int column) const;

 private:
  friend class Connection;
  sqlite3* db_;
  sqlite3_stmt* stmt_;
};

class Connection {
 public:
  // `inspect` reads without writing anything next to the file either: no
  // -wal or -shm is created (a file with neither is read as it stands).
  enum class Mode { readWrite, readOnly, inspect };
  // Opens (creating when absent and writable) the file. Throws BackendError.
  Connection(const QString& path, Mode mode);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // A statement for constant SQL, prepared once and reset for each use.
  Statement& prepare(const char* sql);
  // Runs constant SQL that may hold several statements (schema, pragmas).
  void execute(const char* sql);
  [[nodiscard]] int changes() const;
  [[nodiscard]] bool isReadOnly() const { return mode_ != Mode::readWrite; }

 private:
  sqlite3* db_ = nullptr;
  Mode mode_;
  std::unordered_map<const char*, std::unique_ptr<Statement>> statements_;
};

// BEGIN IMMEDIATE ... COMMIT, rolled back when left by an exception. IMMEDIATE
// takes the write lock at once, so two windows never both read and then
// fail to upgrade to writing.
class Transaction {
 public:
  explicit Transaction(Connection& connection);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit();

 private:
  Connection& connection_;
  bool open_ = true;
};

// BEGIN ... end for reads: every statement inside sees the file as one commit
// left it, even while another window commits between them. Ended (never
// committed: it changes nothing) when it goes.
class ReadTransaction {
 public:
  explicit ReadTransaction(Connection& connection);
  ~ReadTransaction();
  ReadTransaction(const ReadTransaction&) = delete;
  ReadTransaction& operator=(const ReadTransaction&) = delete;

 private:
  Connection& connection_;
};

}  // namespace venquil::backend::embedded
