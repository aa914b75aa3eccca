// What the process tests' parts files hold once a run has ended, read from disk without the
// runtime: PARTNO to PNAME of a dBASE table, and the first 6 bytes to the next 12 of each
// record of a record-manager file, in key order. A file that cannot be opened reads as empty.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/dbase/table_api.h"
#include "data/recman/record_manager_file.h"

namespace qel::test {

// `liveOnly` leaves out the records marked deleted, which a dBASE table keeps until PACK.
inline std::map<std::string, std::string> TableRecords(const std::filesystem::path& file,
                                                       bool liveOnly = false)
{
    std::map<std::string, std::string> out;
    const Code4 c = code4initP();
    const Data4 d = d4open(c, file.string());
    for (int rc = d != 0 ? d4top(d) : -1; rc == 0 && d4eof(d) == 0; rc = d4skip(d, 1))
        if (!liveOnly || d4deleted(d) == 0)
            out[f4str(d4field(d, "PARTNO"))] = f4str(d4field(d, "PNAME"));
    code4initUndo(c);
    return out;
}

inline std::map<std::string, std::string> RecordManagerRecords(const std::filesystem::path& file)
{
    std::map<std::string, std::string> out;
    std::unique_ptr<rm::RmFile> f;
    if (rm::RmFile::open(file.string(), true, f) != 0) return out;
    std::vector<uint8_t> record;
    uint32_t pos = 0;
    for (int16_t rc = f->step(rm::Step::First, 0, pos, &record); rc == 0;
         rc = f->step(rm::Step::Next, pos, pos, &record)) {
        const std::string bytes(record.begin(), record.end());
        out[bytes.substr(0, 6)] = bytes.substr(6, 12);
    }
    return out;
}

}  // namespace qel::test
