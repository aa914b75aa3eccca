// Another connection holding an SQLite file's lock, as another runtime does while its write
// runs: for writing (other writers wait), or whole (readers wait too).
#pragma once

#include <sqlite3.h>

#include <string>

namespace qel::test {

class SqliteHold {
public:
    SqliteHold(const std::string& path, bool readersToo)
    {
        sqlite3_open(path.c_str(), &db_);
        held_ = sqlite3_exec(db_, readersToo ? "BEGIN EXCLUSIVE" : "BEGIN IMMEDIATE", nullptr,
                             nullptr, nullptr) == SQLITE_OK;
    }
    ~SqliteHold()
    {
        release();
        sqlite3_close(db_);
    }
    SqliteHold(const SqliteHold&) = delete;
    SqliteHold& operator=(const SqliteHold&) = delete;
    bool held() const { return held_; }
    void release()
    {
        if (held_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        held_ = false;
    }

private:
    sqlite3* db_ = nullptr;
    bool held_ = false;
};

}  // namespace qel::test
