// A text column of a row SQLite gives back, for the engines whose files are SQLite
// databases. Those files come from outside: a column may hold NULL where the layout says
// text, which reads as the empty text here instead of a null pointer.
#pragma once

#include <sqlite3.h>

#include <string>

namespace qel {

inline std::string ColumnText(sqlite3_stmt* s, int column)
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(s, column)))
             : std::string();
}

}  // namespace qel
