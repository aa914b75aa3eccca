// Connection texts into Qt SQL targets. See connection_text.h.
#include "data/sql/connection_text.h"

#include <algorithm>
#include <charconv>

#include "platform/paths.h"

namespace qel::sql {

namespace {

// ASCII letters only, free of the locale; bytes above 127 pass unchanged.
std::string Upper(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string_view TrimBlanks(std::string_view s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && Upper(s.substr(0, prefix.size())) == Upper(prefix);
}

// An empty `s` contains none of the names looked for, so a missing provider or driver matches none
// of the name tests.
bool ContainsNoCase(std::string_view s, std::string_view part)
{
    return Upper(s).find(Upper(part)) != std::string::npos;
}

// Lookup over the parsed pairs. Keys are compared exactly, so callers pass them in upper case, as
// ParseConnectionText() stores them.
class Pairs {
public:
    explicit Pairs(std::map<std::string, std::string> pairs) : pairs_(std::move(pairs)) {}

    // The first of the keys that is there.
    std::string Get(std::initializer_list<std::string_view> keys) const
    {
        // The order of the keys ranks the synonyms, and being there is what counts: with
        // "HOST=;SERVER=db1" the keys HOST, SERVER give the empty host, not db1.
        for (std::string_view key : keys)
            if (auto it = pairs_.find(std::string(key)); it != pairs_.end()) return it->second;
        return {};
    }
    bool Has(std::string_view key) const { return pairs_.contains(std::string(key)); }
    bool Yes(std::string_view key) const
    {
        const std::string v = Upper(Get({key}));
        return v == "YES" || v == "TRUE" || v == "SSPI" || v == "1";
    }
    const std::map<std::string, std::string>& All() const { return pairs_; }

private:
    std::map<std::string, std::string> pairs_;
};

// The whole text must be a number from 0 up: " 25 " gives 25, while "25s", "-1", an empty text and
// anything too large for int give nullopt, and callers then keep the value they had.
std::optional<int> Number(std::string_view text)
{
    text = TrimBlanks(text);
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

// "host", "host,port" (SQL Server's form) or "host:port".
void SplitHostPort(std::string_view server, ConnectionTarget& t)
{
    // Without a separator substr(0, npos) takes the whole text. "db1,1444" gives host db1 and port
    // 1444; "db1:x" gives db1 and leaves the port as it was.
    const auto sep = server.find_first_of(",:");
    t.host = std::string(TrimBlanks(server.substr(0, sep)));
    if (sep != std::string_view::npos)
        if (auto port = Number(server.substr(sep + 1))) t.port = *port;
}

// A value for an ODBC text: braced when it holds what would end or split it.
std::string OdbcValue(std::string_view v)
{
    // Outer blanks need braces too, since a reader would trim them. "a;b" becomes {a;b} and "a}b"
    // becomes {a}}b}; this is the reverse of the brace rule in ParseConnectionText().
    if (v.find_first_of(";{}=") == std::string_view::npos && TrimBlanks(v) == v)
        return std::string(v);
    std::string out = "{";
    for (char c : v) {
        out += c;
        if (c == '}') out += '}';
    }
    return out + "}";
}

void AddOption(std::string& options, std::string_view option)
{
    if (!options.empty()) options += ';';
    options += option;
}

TranslatedConnection Refused(std::string problem)
{
    return {std::nullopt, std::move(problem)};
}

TranslatedConnection ToSqlite(const Pairs& p, ConnectionTarget t)
{
    std::string source = p.Get({"DATA SOURCE", "DATABASE"});
    if (source.empty()) return Refused("The connection text names no database file (Data Source).");
    t.driver = "QSQLITE";
    if (source == ":memory:") {
        t.databaseName = source;
    } else {
        // Programs name the file the Windows way; a new one keeps its given name.
        auto path = ResolveNewPath(source);
        if (!path) return Refused("The database file of the connection text cannot be used.");
        t.databaseName = path->string();
    }
    AddOption(t.options, "QSQLITE_BUSY_TIMEOUT=" + std::to_string(t.connectSeconds * 1000));
    return {std::move(t), {}};
}

TranslatedConnection ToPostgres(const Pairs& p, ConnectionTarget t)
{
    t.driver = "QPSQL";
    SplitHostPort(p.Get({"HOST", "SERVER", "DATA SOURCE"}), t);
    // A Port key wins over a port in the host text: "Host=db1:5433;Port=5432" connects to 5432. A
    // missing or unreadable one leaves the host's port.
    if (auto port = Number(p.Get({"PORT"}))) t.port = *port;
    t.databaseName = p.Get({"DATABASE", "INITIAL CATALOG", "LOCATION", "DBNAME"});
    t.user = p.Get({"USER ID", "UID", "USER", "USERNAME"});
    t.password = p.Get({"PASSWORD", "PWD"});
    AddOption(t.options, "connect_timeout=" + std::to_string(t.connectSeconds));
    // PostgreSQL counts this timeout in milliseconds: 30 seconds give 30000. connect_timeout above
    // is in seconds.
    AddOption(t.options, "options=-cstatement_timeout=" + std::to_string(kDefaultQuerySeconds * 1000));
    const std::string sslmode = p.Get({"SSLMODE", "SSL MODE"});
    // Only the modes libpq knows, so the text cannot slip other options in.
    static constexpr std::string_view kModes[] = {"disable", "allow", "prefer",
                                                  "require", "verify-ca", "verify-full"};
    if (!sslmode.empty()) {
        const std::string mode = Upper(sslmode);
        const auto known = std::find_if(std::begin(kModes), std::end(kModes),
                                        [&](std::string_view m) { return Upper(m) == mode; });
        if (known == std::end(kModes)) return Refused("The connection text names an unknown SSL mode.");
        // The table's own spelling goes out, not the text's: "Verify-Full" is passed on as
        // verify-full.
        AddOption(t.options, "sslmode=" + std::string(*known));
    }
    return {std::move(t), {}};
}

// Same shape as ToPostgres(), but SERVER ranks above HOST and both timeouts are in whole seconds.
TranslatedConnection ToMysql(const Pairs& p, ConnectionTarget t)
{
    t.driver = "QMYSQL";
    SplitHostPort(p.Get({"SERVER", "HOST", "DATA SOURCE"}), t);
    if (auto port = Number(p.Get({"PORT"}))) t.port = *port;
    t.databaseName = p.Get({"DATABASE", "INITIAL CATALOG"});
    t.user = p.Get({"USER ID", "UID", "USER"});
    t.password = p.Get({"PASSWORD", "PWD"});
    AddOption(t.options, "MYSQL_OPT_CONNECT_TIMEOUT=" + std::to_string(t.connectSeconds));
    AddOption(t.options, "MYSQL_OPT_READ_TIMEOUT=" + std::to_string(kDefaultQuerySeconds));
    return {std::move(t), {}};
}

// Shared by both ODBC paths, and sets the driver too, so neither sets it itself.
void OdbcTimeouts(ConnectionTarget& t)
{
    t.driver = "QODBC";
    AddOption(t.options, "SQL_ATTR_LOGIN_TIMEOUT=" + std::to_string(t.connectSeconds));
    AddOption(t.options, "SQL_ATTR_CONNECTION_TIMEOUT=" + std::to_string(kDefaultQuerySeconds));
}

// The SQL Server providers: FreeTDS's ODBC driver speaks the same protocol.
TranslatedConnection ToFreeTds(const Pairs& p, ConnectionTarget t)
{
    // A scratch target: the address belongs in the ODBC text, so t.host and t.port stay unset and
    // Connect() passes no separate host or port.
    ConnectionTarget server;
    SplitHostPort(p.Get({"DATA SOURCE", "SERVER", "ADDRESS"}), server);
    std::string odbc = "DRIVER={FreeTDS};SERVER=" + OdbcValue(server.host);
    // With no port in the text SQL Server's usual 1433 is used. "Data Source=db1;Initial
    // Catalog=sales" becomes DRIVER={FreeTDS};SERVER=db1;PORT=1433;DATABASE=sales;TDS_Version=7.4.
    odbc += ";PORT=" + std::to_string(server.port > 0 ? server.port : 1433);
    if (std::string db = p.Get({"INITIAL CATALOG", "DATABASE"}); !db.empty())
        odbc += ";DATABASE=" + OdbcValue(db);
    odbc += ";TDS_Version=7.4";
    if (p.Yes("ENCRYPT")) odbc += ";encryption=require";
    t.databaseName = std::move(odbc);
    // Name and password stay out of the ODBC text and travel in their own fields.
    t.user = p.Get({"USER ID", "UID"});
    t.password = p.Get({"PASSWORD", "PWD"});
    OdbcTimeouts(t);
    return {std::move(t), {}};
}

// Any other ODBC driver or data source: the pairs as given, less the provider's own.
TranslatedConnection ToOdbc(const Pairs& p, ConnectionTarget t)
{
    std::string odbc;
    // The map hands the pairs over in key order, not as written. So of two synonyms the later key
    // wins: USER ID over UID, PWD over PASSWORD.
    for (const auto& [key, value] : p.All()) {
        if (key == "PROVIDER" || key == "CONNECT TIMEOUT" || key == "PERSIST SECURITY INFO")
            continue;
        if (key == "USER ID" || key == "UID") {
            t.user = value;
        } else if (key == "PASSWORD" || key == "PWD") {
            t.password = value;
        } else {
            if (!odbc.empty()) odbc += ';';
            odbc += key + "=" + OdbcValue(value);
        }
    }
    t.databaseName = std::move(odbc);
    OdbcTimeouts(t);
    return {std::move(t), {}};
}

}  // namespace

std::optional<std::map<std::string, std::string>> ParseConnectionText(std::string_view text)
{
    std::map<std::string, std::string> pairs;
    std::size_t i = 0;
    // Each round handles one part and sets i past its ";". For "Pwd='a;b''c';X=1" the first round
    // stores PWD as a;b'c and the second X as 1.
    while (i < text.size()) {
        const std::size_t eq = text.find('=', i);
        const std::size_t semi = text.find(';', i);
        // With "junk;A=1" the first ";" comes before the "=", so junk is passed over rather than
        // made part of the key.
        if (eq == std::string_view::npos || (semi != std::string_view::npos && semi < eq)) {
            // A part without "=" says nothing; skip it.
            if (semi == std::string_view::npos) break;
            i = semi + 1;
            continue;
        }
        const std::string key = Upper(TrimBlanks(text.substr(i, eq - i)));
        std::size_t j = eq + 1;
        while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
        std::string value;
        if (j < text.size() && (text[j] == '\'' || text[j] == '"' || text[j] == '{')) {
            // The closing sign ends the value, doubled it stands for itself; a "{" inside braces
            // is plain text and does not nest.
            const char close = text[j] == '{' ? '}' : text[j];
            bool closed = false;
            for (++j; j < text.size(); ++j) {
                if (text[j] != close) {
                    value += text[j];
                } else if (j + 1 < text.size() && text[j + 1] == close) {
                    value += close;
                    ++j;
                } else {
                    closed = true;
                    ++j;
                    break;
                }
            }
            if (!closed) return std::nullopt;
            // The search starts after the closing quote, as `semi` may lie inside the value. Text
            // between the quote and the next ";" is dropped.
            const std::size_t next = text.find(';', j);
            i = next == std::string_view::npos ? text.size() : next + 1;
        } else {
            const std::size_t end = semi == std::string_view::npos ? text.size() : semi;
            value = std::string(TrimBlanks(text.substr(j, end - j)));
            i = end + 1;
        }
        if (!key.empty()) pairs[key] = std::move(value);
    }
    return pairs;
}

// The refusals of Windows logons and of Jet or ACE come first, then the providers by name prefix.
// The order matters: a driver named for PostgreSQL or MySQL without a provider must be caught
// before the general ODBC case, which takes any DRIVER. With provider MSDASQL the same driver
// stays on ODBC.
TranslatedConnection TranslateConnectionText(std::string_view text)
{
    auto parsed = ParseConnectionText(text);
    if (!parsed) return Refused("The connection text has a quote that is not closed.");
    const Pairs p(std::move(*parsed));
    if (p.Yes("INTEGRATED SECURITY") || p.Yes("TRUSTED_CONNECTION"))
        return Refused("Windows logons (Integrated Security) are not supported; give a user "
                       "and a password.");

    ConnectionTarget t;
    // A timeout that Number() rejects leaves the default of 15 seconds.
    if (p.Has("CONNECT TIMEOUT"))
        if (auto seconds = Number(p.Get({"CONNECT TIMEOUT"}))) t.connectSeconds = *seconds;

    const std::string provider = p.Get({"PROVIDER"});
    const std::string driver = p.Get({"DRIVER"});
    if (ContainsNoCase(provider, "JET") || ContainsNoCase(provider, "ACE.OLEDB"))
        return Refused("Access database files (Jet, ACE) cannot be opened on this system.");
    if (StartsWithNoCase(provider, "SQLITE")) return ToSqlite(p, std::move(t));
    if (StartsWithNoCase(provider, "POSTGRES") || StartsWithNoCase(provider, "PGNP") ||
        (provider.empty() && ContainsNoCase(driver, "POSTGRES")))
        return ToPostgres(p, std::move(t));
    if (StartsWithNoCase(provider, "MYSQL") || StartsWithNoCase(provider, "MARIADB") ||
        (provider.empty() && (ContainsNoCase(driver, "MYSQL") || ContainsNoCase(driver, "MARIADB"))))
        return ToMysql(p, std::move(t));
    if (StartsWithNoCase(provider, "SQLOLEDB") || StartsWithNoCase(provider, "SQLNCLI") ||
        StartsWithNoCase(provider, "MSOLEDBSQL"))
        return ToFreeTds(p, std::move(t));
    if (StartsWithNoCase(provider, "MSDASQL") || (provider.empty() && (p.Has("DSN") || p.Has("DRIVER"))))
        return ToOdbc(p, std::move(t));
    // An empty Provider value counts as none, as Get() cannot tell the two apart.
    if (provider.empty()) return ToSqlite(p, std::move(t));
    return Refused("The connection text names a provider this system does not have.");
}

}  // namespace qel::sql
