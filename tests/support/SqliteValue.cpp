/*
 * Reads one text value from an SQLite file: it opens the file read-only, steps the statement once
 * and copies column 0 unless that is NULL.
 */
#include "support/SqliteValue.h"

#include <sqlite3.h>

namespace vyrtest {

std::string SqliteValue(const std::string& file, const char* sql) {
  sqlite3* db = nullptr;
  std::string value;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0))
      value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
  }
  // Called even after a failed open, since a failed open can still hand back a handle.
  sqlite3_close(db);
  return value;
}

}  // namespace vyrtest
