// Makes an SQLite database from arbitrary bytes, a table of columns with any names, declared
// types and values, and lets a program read it through SQL as the runtime converts what the
// driver hands it: the field names and sizes, rows copied into the program's fields of the
// same names (moving both ways, on a client-side and a forward-only set), and values typed
// by the field they are assigned to (text, whole numbers, reals, decimals, dates, times,
// logicals). The input is read as
//   columns | per column: name (a program field's, or up to 15 bytes of its own), type |
//   rows | per row and column: kind (null, integer, real, text, blob) and value
// Every input must be read without a crash, a leak or a sanitizer report.
#include <sqlite3.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "data/sql/sql_tables.h"
#include "tests/fuzz/program_fixture.h"

namespace {

const char* const kNames[] = {"VA", "VI", "VR", "VN", "VD", "VT", "VL", "VU"};
const char* const kTypes[] = {"",     "INTEGER", "REAL",      "TEXT",       "BLOB",  "DATE",
                              "TIME", "DATETIME", "TIMESTAMP", "BOOLEAN", "NUMERIC", "VARCHAR(4)"};

struct Reader {
    const uint8_t* p;
    size_t n;
    uint8_t byte()
    {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
    std::string bytes(size_t count)
    {
        count = std::min(count, n);
        std::string out(reinterpret_cast<const char*>(p), count);
        p += count;
        n -= count;
        return out;
    }
};

std::string Quoted(const std::string& name)
{
    std::string out = "\"";
    for (const char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// The table of the input in the database file; false when SQLite refuses it.
bool MakeTable(const std::string& file, Reader in)
{
    std::filesystem::remove(file);
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) std::abort();
    const int columns = 1 + in.byte() % 6;
    std::string create = "CREATE TABLE t (";
    for (int c = 0; c < columns; ++c) {
        const uint8_t pick = in.byte();
        const std::string name = pick >= 0xC0 ? in.bytes(pick & 15) : kNames[pick % std::size(kNames)];
        create += (c ? ", " : "") + Quoted(name) + " " + kTypes[in.byte() % std::size(kTypes)];
    }
    bool ok = sqlite3_exec(db, (create + ")").c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    const int rows = in.byte() % 5;
    std::string insert = "INSERT INTO t VALUES (";
    for (int c = 0; c < columns; ++c) insert += c ? ", ?" : "?";
    sqlite3_stmt* st = nullptr;
    ok = ok && sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &st, nullptr) == SQLITE_OK;
    for (int r = 0; ok && r < rows; ++r) {
        for (int c = 1; c <= columns; ++c) {
            switch (in.byte() % 5) {
            case 0:
                sqlite3_bind_null(st, c);
                break;
            case 1: {
                int64_t v = 0;
                const std::string b = in.bytes(8);
                std::memcpy(&v, b.data(), b.size());
                sqlite3_bind_int64(st, c, v);
                break;
            }
            case 2: {
                double v = 0;
                const std::string b = in.bytes(8);
                std::memcpy(&v, b.data(), b.size());
                sqlite3_bind_double(st, c, v);
                break;
            }
            case 3: {
                const std::string text = in.bytes(in.byte() % 40);
                sqlite3_bind_text(st, c, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
                break;
            }
            default: {
                const std::string blob = in.bytes(in.byte() % 40);
                sqlite3_bind_blob(st, c, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
                break;
            }
            }
        }
        ok = sqlite3_step(st) == SQLITE_DONE && sqlite3_reset(st) == SQLITE_OK;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return ok;
}

struct Database {
    int argc = 1;
    char name[16] = "sql_values_fuzz";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    std::string file;
    qel::fuzz::FuzzProgram program;
    int32_t read = 0;
    Database()
    {
        char tmpl[] = "/tmp/qel-sql-fuzz-XXXXXX";
        file = std::string(::mkdtemp(tmpl) ? tmpl : "/tmp") + "/FUZZ.DB";
        program.Run(program.Compile({
            "DEFINE OK,I1 TYPE I", "DEFINE L1,VL,TL TYPE L", "DEFINE NF,FS,FT,VR,TR TYPE R",
            "DEFINE FN,VA,TA TYPE A SIZE 12", "DEFINE VI,TI TYPE I", "DEFINE VN,TN TYPE N SIZE 10 DEC 2",
            "DEFINE VD,TD TYPE D SIZE 10", "DEFINE VT,TT TYPE T SIZE 8", "DEFINE VU,TU TYPE U",
            "QUIT"}));
        std::vector<std::string> lines = {
            "OK = SQL(1, 'Provider=SQLite;Data Source=" + file + "', 1)",
            "L1 = SQL(2, 'SELECT * FROM t', 0, 1)", "NF = SQL(14, 0)", "I1 = SQL(3, 0)"};
        for (int f = 0; f <= 7; ++f) {
            const std::string n = std::to_string(f);
            lines.insert(lines.end(), {"FN = SQL(13, " + n + ", 0)", "FS = SQL(19, " + n + ", 0)",
                                       "FT = SQL(20, " + n + ", 0)"});
        }
        lines.insert(lines.end(), {"L1 = SQL(10, 16, 0)", "L1 = SQL(6, 16, 0)", "L1 = SQL(6, 16, 0)",
                                   "L1 = SQL(7, 16, 0)", "L1 = SQL(11, 16, 0)"});
        const char* targets[] = {"TA", "TI", "TR", "TN", "TD", "TT", "TL", "TU"};
        for (const char* column : kNames)
            for (const char* target : targets)
                lines.push_back(std::string(target) + " = SQL(9, '" + column + "', 0)");
        for (const char* target : targets)
            lines.push_back(std::string(target) + " = SQL(15, 'SELECT * FROM t', 1)");
        lines.insert(lines.end(), {"L1 = SQL(5, 0)", "L1 = SQL(12, 'SELECT * FROM t', 1, 1)",
                                   "L1 = SQL(6, 16, 1)", "L1 = SQL(10, 16, 1)", "L1 = SQL(6, 16, 1)",
                                   "L1 = SQL(16, 1)", "L1 = SQL(8, 1)", "QUIT"});
        read = program.Compile(lines);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Database database;
    if (!MakeTable(database.file, Reader{data, size})) return 0;
    database.program.Run(database.read);
    if (database.program.Int("OK") != 1) std::abort();  // the database was just made
    qel::sql::RuntimeSqlTables().CloseAll();
    return 0;
}
