// The change counter of an SQLite database in rollback-journal mode, for the engines that
// keep what they read ahead of a walk. Every commit to the file, by any connection of any
// process, moves the counter on before the commit is done, so rows read while the counter
// had a value are what a fresh query gives for as long as it keeps that value.
//
// The counter is read through SQLite's own file object (a descriptor of ours on the file
// would drop SQLite's POSIX locks when closed), and the connection maps the start of the
// file (kMapSqliteHeader), so the read is no system call.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>

namespace qel {

// Run once on the connection: maps the header that holds the counter. A database never
// shrinks below its first page, so the mapping stays good.
inline constexpr const char* kMapSqliteHeader = "PRAGMA mmap_size=4096";

// Nullopt when it cannot be read.
inline std::optional<uint32_t> SqliteChangeCounter(sqlite3* db)
{
    constexpr int kChangeCounterOffset = 24;
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods)
        return std::nullopt;
    unsigned char bytes[4];
    if (file->pMethods->xRead(file, bytes, sizeof bytes, kChangeCounterOffset) != SQLITE_OK)
        return std::nullopt;
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

}  // namespace qel
