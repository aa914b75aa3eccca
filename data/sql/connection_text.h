// Connection texts of the SQL function: "key=value" pairs joined by ";", as programs write
// them, turned into a Qt SQL driver and what it connects with.
//
// A value may be quoted with '' or "" (a doubled quote stands for itself) or with {} (a
// doubled "}" stands for itself), so it may hold ";" and "=". Keys are read without regard
// to case and without their outer blanks; a later key replaces an earlier one.
//
// The provider chooses the driver: our own "SQLite" (the default when no provider and no
// ODBC driver or source is named), the PostgreSQL and MySQL providers and drivers, the SQL
// Server providers through ODBC with FreeTDS, and any other ODBC driver or data source
// through ODBC as it is given. Jet and ACE files and Windows logons (SSPI, trusted
// connections) have nothing on Linux that could serve them: they are refused.
//
// Invariants:
//  - A refusal's text never holds a value of the connection text, so no password can reach
//    an error list, a box or a trace through it.
//  - Every target carries a connect timeout (the text's "Connect Timeout" in seconds, else
//    kDefaultConnectSeconds) and a statement timeout (kDefaultQuerySeconds), in the form its
//    driver takes, so no connect or query holds the runtime's one thread for ever.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qel::sql {

inline constexpr int kDefaultConnectSeconds = 15;
inline constexpr int kDefaultQuerySeconds = 30;

// The pairs of a connection text, keys upper-cased; nullopt for a value whose quote is not
// closed.
std::optional<std::map<std::string, std::string>> ParseConnectionText(std::string_view text);

struct ConnectionTarget {
    std::string driver;        // "QSQLITE", "QPSQL", "QODBC", "QMYSQL"
    std::string databaseName;  // a file for SQLite, a database for the servers, the whole
                               // ODBC text for ODBC
    std::string host;
    int port = -1;  // -1: the driver's own
    std::string user;
    std::string password;
    std::string options;  // the driver's connect options, ";" between them
    int connectSeconds = kDefaultConnectSeconds;
};

struct TranslatedConnection {
    std::optional<ConnectionTarget> target;
    std::string problem;  // why there is no target; names no value
};

TranslatedConnection TranslateConnectionText(std::string_view text);

}  // namespace qel::sql
