// What the benchmarks against SQLite share: a temporary folder removed at exit, and the
// SQLite side's opening and statement preparing.
#pragma once

#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace qel::bench {

// A fresh folder under /tmp, or in memory under /dev/shm when asked for and the host has
// it (where syncing costs no disk time); empty `path` when none could be made.
struct TempDir {
    std::string path;
    TempDir(const std::string& prefix, bool inMemory)
    {
        std::error_code ec;
        const bool shm = inMemory && std::filesystem::is_directory("/dev/shm", ec);
        std::string tmpl = std::string(shm ? "/dev/shm" : "/tmp") + "/" + prefix + "-XXXXXX";
        if (::mkdtemp(tmpl.data())) path = tmpl;
    }
    ~TempDir()
    {
        if (!path.empty()) std::filesystem::remove_all(path);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"); -1 when it is not there.
inline long StatusKiB(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
            return std::atol(line.c_str() + n + 1);
    return -1;
}

// A new database at `path` (any old one removed) with `setup` run on it: pragmas and schema.
inline sqlite3* SqliteOpen(const std::string& path, const char* setup)
{
    std::filesystem::remove(path);
    std::filesystem::remove(path + "-journal");
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_exec(db, setup, nullptr, nullptr, nullptr);
    return db;
}

// A prepared statement; a statement that does not prepare ends the benchmark.
inline sqlite3_stmt* Prepare(sqlite3* db, const char* sql)
{
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
    return s;
}

}  // namespace qel::bench
