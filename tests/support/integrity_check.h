// SQLite's own check of a data file, opened read-write as the program opens
// it, so a log left behind by a killed process is recovered first.
#pragma once

#include <sqlite3.h>

#include <QString>
#include <string>

namespace venquil::test {

// "ok" for a sound file, else what SQLite found.
inline std::string integrityCheck(const QString& path) {
  sqlite3* db = nullptr;
  std::string result = "could not open";
  if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr);
    result = sqlite3_step(stmt) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))
                                              : sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return result;
}

}  // namespace venquil::test
