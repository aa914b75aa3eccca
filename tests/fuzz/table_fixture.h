// A small real table for the fuzz targets that feed one of its files (or a journal over
// it) with arbitrary bytes: T.DBF with a memo file and two tags, made once in a folder of
// its own and put back as it was made before every input.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "data/dbase/table_api.h"

namespace qel::fuzz {

// `base` with bytes set as `patches` says: three bytes each, an offset (16 bits,
// little-endian, taken modulo the size) and the byte to put there. Starting from a real
// file reaches the readers' deeper paths, which random bytes never get past the first check.
inline std::string Patched(std::string base, const uint8_t* patches, size_t size)
{
    if (base.empty()) return base;
    for (size_t i = 0; i + 3 <= size; i += 3) {
        const size_t at = (patches[i] | (size_t{patches[i + 1]} << 8)) % base.size();
        base[at] = static_cast<char>(patches[i + 2]);
    }
    return base;
}

class TableFixture {
public:
    TableFixture()
    {
        char tmpl[] = "/tmp/qel-table-fuzz-XXXXXX";
        dir_ = ::mkdtemp(tmpl) ? tmpl : "/tmp";
        ctx_ = code4initP();
        code4safety(ctx_, 0);
        const Data4 d = d4create(ctx_, table(),
                                 {{"NAME", 'C', 8, 0}, {"NO", 'N', 6, 0}, {"DUE", 'D', 8, 0},
                                  {"NOTE", 'M', 10, 0}},
                                 {{"BYNAME", "UPPER(NAME)", ".NOT. DELETED()", false, false},
                                  {"BYNO", "STR(NO,6)+DTOS(DUE)", "", true, true}});
        for (int i = 1; d && i <= 4; ++i) {
            d4appendStart(d, 0);
            f4assign(d4field(d, "NAME"), "R" + std::to_string(i));
            f4assignInt(d4field(d, "NO"), i);
            f4assign(d4field(d, "DUE"), "2024010" + std::to_string(i));
            f4memoAssign(d4field(d, "NOTE"), std::string(static_cast<size_t>(i) * 300, 'm'));
            d4append(d);
        }
        d4close(d);
        for (const char* name : {"T.DBF", "T.DBT", "T.MDX"}) {
            std::ifstream in(dir_ + "/" + name, std::ios::binary);
            saved_[name] = std::string(std::istreambuf_iterator<char>(in), {});
        }
    }

    const std::string& dir() const { return dir_; }
    std::string table() const { return dir_ + "/T.DBF"; }
    std::string memo() const { return dir_ + "/T.DBT"; }
    std::string tags() const { return dir_ + "/T.MDX"; }
    Code4 context() const { return ctx_; }

    // The files as they were made, and nothing else in the folder.
    void restore() const
    {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(dir_, ec))
            std::filesystem::remove_all(e.path(), ec);
        for (const auto& [name, bytes] : saved_) write(name, bytes);
    }
    void write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(dir_ + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
    }
    const std::string& saved(const std::string& name) const { return saved_.at(name); }

    // Reads every record, field and memo in record order and along every tag.
    static void walk(Data4 d)
    {
        for (Tag4 tag = 0;;) {
            d4tagSelectP(d, tag);
            int steps = 0;
            for (int rc = d4top(d); rc == 0 && steps < 32; rc = d4skip(d, 1), ++steps)
                for (int j = 1; j <= d4numFields(d); ++j) {
                    (void)f4str(d4fieldJ(d, j));
                    (void)f4memoLen(d4fieldJ(d, j));
                }
            if (tag) (void)d4seek(d, "R2");
            tag = d4tagNext(d, tag);
            if (!tag) break;
        }
        d4tagSelectP(d, 0);
    }

private:
    std::string dir_;
    Code4 ctx_ = 0;
    std::map<std::string, std::string> saved_;
};

}  // namespace qel::fuzz
