// The process tests' parts files: a table and a record-manager file of one layout, a part
// number (the unique key 1) and a name; the words a program names each by; and what they
// hold once a run has ended, read from disk without the runtime: PARTNO to PNAME of a dBASE
// table, and the first 6 bytes to the next 12 of each record of a record-manager file, in
// key order. A file that cannot be opened reads as empty.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/dbase/table_api.h"
#include "data/recman/record_manager_file.h"

namespace qel::test {

// The dictionary of both files; `location` ("" for the data folder) is where they lie.
inline std::string PartsDictionary(const std::string& location = "")
{
    const std::string at = location.empty() ? "" : "  LOCATION " + location + "\n";
    return "FILE PART\n  NAME PARTS\n  EXTENSION C\n  KIND C\n" + at +
           "  FIELD PARTNO A 6\n  FIELD PNAME A 12\n  KEY PARTKEY 1 PARTNO\nEND\n"
           "FILE STOCK\n  NAME STOCK\n  EXTENSION B\n  KIND B\n" + at +
           "  FIELD SKU A 6\n  FIELD SNAME A 12\n  KEY SKUKEY 1 SKU\nEND\n";
}

// The words a program names one engine's parts file by.
struct Engine {
    std::string name;    // "table" or "recman"
    std::string file;    // as OPENV names it
    std::string stem;
    std::string ext;
    std::string create;  // the function that makes it
    std::string id;      // its fields
    std::string part;
};
inline const Engine kTable{"table", "PARTS.C", "PARTS", "C", "CREATE_DBF", "PARTNO", "PNAME"};
inline const Engine kRecman{"recman", "STOCK.B", "STOCK", "B", "CREATE_BTRV", "SKU", "SNAME"};

// `text` with %FILE%, %STEM%, %EXT%, %CREATE%, %ID% and %NAME% standing for the engine's words.
inline std::string Replaced(std::string text, const Engine& e)
{
    const std::pair<const char*, const std::string*> words[] = {
        {"FILE", &e.file}, {"STEM", &e.stem}, {"EXT", &e.ext},
        {"CREATE", &e.create}, {"ID", &e.id}, {"NAME", &e.part}};
    for (const auto& [word, value] : words) {
        const std::string mark = std::string("%") + word + "%";
        for (std::size_t at = 0; (at = text.find(mark, at)) != std::string::npos;
             at += value->size())
            text.replace(at, mark.size(), *value);
    }
    return text;
}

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

// The live records of the engine's parts file in `folder`, by key.
inline std::map<std::string, std::string> PartsHeld(const std::filesystem::path& folder,
                                                    const Engine& e)
{
    return e.name == kTable.name ? TableRecords(folder / "PARTS.DBF", true)
                                 : RecordManagerRecords(folder / "STOCK.B");
}

}  // namespace qel::test
