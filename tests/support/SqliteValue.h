#pragma once

#include <string>

namespace vyrtest {

// The first column of the first row that `sql` gives in the SQLite file, read as any other
// program would (read-only), as text; empty when the file cannot be read or gives no row.
std::string SqliteValue(const std::string& file, const char* sql);

}  // namespace vyrtest
