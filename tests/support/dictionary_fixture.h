// A small data dictionary written by the builder into a scratch folder, in both forms: two
// file definitions (one with arrays and three kinds of key), free-standing fields, messages
// of its own and stored files for the file manager. Header-only: the suites that use it link
// the data layer themselves.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/dictionary/dict_builder.h"
#include "data/dictionary/dict_tables.h"
#include "data/recman/record_manager.h"
#include "platform/bytes.h"
#include "tests/support/scoped_environment.h"

namespace qel::test {

inline constexpr const char* kDictionaryDescription = R"(# Customers and their orders.
FILE CUST
  NAME CUSTOMER
  EXTENSION C
  KIND C
  LOCATION C:\DATA\
  FIELD CUSTNO  A 6 DICT
  FIELD NAME    A 30
  FIELD BALANCE N 12 2
  FIELD QTY     I 4 ARRAY 3
  FIELD SINCE   D 8
  FIELD ACTIVE  L 1
  FIELD AMOUNT  N 10 2 ARRAY 12
  KEY CUSTKEY  1 CUSTNO
  KEY NAMEKEY  2 NAME CUSTNO DUPLICATES IGNORECASE NOEMPTY
  KEY SINCEKEY 3 CUSTNO SINCE ACTIVE DESCENDING
END
FILE ORDERS
  FIELD ORDERNO  R 8
  FIELD ORDCUST  A 6
  FIELD ORDERED  D 8 DBF ORDDATE
  KEY ORDERKEY 1 ORDERNO
END
FIELD ZIPCODE A 10 DICT
FIELD RATE    N 8 3
MESSAGE 500 First line\nSecond line
MESSAGE 26 Not alpha: @
)";

// The bytes of the stored program: a NUL and the old end-of-file mark among them.
inline std::vector<uint8_t> StoredProgramBytes()
{
    return {'Q', 'E', 'L', '3', '2', 0, 0x1A, 0x1A, 0xFF, 0x80, '\r', '\n', 0};
}

// Writes the dictionary (and the files it stores) into a folder. Writing the record-manager
// form takes a while, so each form is written once per test program and copied.
inline void WriteDictionaryFixture(const std::filesystem::path& folder, dict::DictForm form)
{
    const std::vector<uint8_t> program = StoredProgramBytes();
    const auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(folder / name, std::ios::binary) << bytes;
    };
    write("ORDERS.RUN", std::string(program.begin(), program.end()));
    const std::vector<std::string> others = {"MENU.RWN", "ABC.SRC", "UTIL.LIB", "MAIN.DFM",
                                             "REP.RTM", "NOEXT"};
    for (const std::string& name : others) write(name, "stored " + name);
    std::string text = kDictionaryDescription;
    text += "STORE ORDERS.RUN\n";
    for (const std::string& name : others) text += "STORE " + name + "\n";
    std::string error;
    const auto description = dict::ParseDictionaryDescription(text, folder, error);
    ASSERT_TRUE(description) << error;
    // The stored files are in the dictionary now; on disk they would answer for it.
    std::filesystem::remove(folder / "ORDERS.RUN");
    for (const std::string& name : others) std::filesystem::remove(folder / name);
    ASSERT_TRUE(dict::WriteDictionary(*description, folder, form, error)) << error;
}

// Replaces a folder's FILELOC.B by one whose records are `length` bytes long, holding one
// record of the FD name FIRSTFD.
inline void WriteLocationTable(const std::filesystem::path& folder, int length)
{
    const std::string path = (folder / "FILELOC.B").string();
    std::vector<uint8_t> spec(32, 0);
    std::span<uint8_t> s(spec);
    pokeLE<uint16_t>(s, rm::spec::kRecordLength, static_cast<uint16_t>(length));
    pokeLE<uint16_t>(s, rm::spec::kPageSize, 1024);
    pokeLE<uint16_t>(s, rm::spec::kKeyCount, 1);
    pokeLE<uint16_t>(s, rm::spec::kHeaderSize + rm::spec::kSegPosition, 1);
    pokeLE<uint16_t>(s, rm::spec::kHeaderSize + rm::spec::kSegLength, 8);
    dict::DictBtrieveTable t;
    std::copy(path.begin(), path.end(), t.keyBuffer.begin());
    uint32_t n = static_cast<uint32_t>(spec.size());
    ASSERT_EQ(rm::RecordManagerCall(rm::kOpCreate, t.positionBlock.data(), spec.data(), &n,
                                    t.keyBuffer.data(), 255, 0, dict::kSystemClientId.data()),
              0);
    ASSERT_EQ(dict::OpenBtrieveFile(t, path), 0);
    std::vector<uint8_t> record(static_cast<std::size_t>(length), ' ');
    std::copy_n("FIRSTFD ", 8, record.begin());
    n = static_cast<uint32_t>(record.size());
    ASSERT_EQ(rm::RecordManagerCall(rm::kOpInsert, t.positionBlock.data(), record.data(), &n,
                                    t.keyBuffer.data(), 255, 0, dict::kSystemClientId.data()),
              0);
    dict::CloseBtrieveFile(t);
}

class DictionaryFolder {
public:
    explicit DictionaryFolder(dict::DictForm form = dict::DictForm::Both) : temp_("qel-dict")
    {
        static std::map<int, std::unique_ptr<TempFolder>> built;
        std::unique_ptr<TempFolder>& once = built[static_cast<int>(form)];
        if (!once) {
            once = std::make_unique<TempFolder>("qel-dict-built");
            WriteDictionaryFixture(once->path, form);
        }
        std::filesystem::copy(once->path, temp_.path, std::filesystem::copy_options::recursive |
                                                          std::filesystem::copy_options::overwrite_existing);
    }

    const std::filesystem::path& path() const { return temp_.path; }
    // The folder as the settings name it: Windows-style, ending in "\".
    std::string DictPath() const { return temp_.path.string() + "\\"; }
    void Write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(temp_.path / name, std::ios::binary) << bytes;
    }
    // Removes a table in both forms, with its memo and tag files.
    void Remove(const std::string& table) const
    {
        for (const char* ext : {".B", ".B.lck", ".DBF", ".MDX", ".MDX-journal", ".DBT"})
            std::filesystem::remove(temp_.path / (table + ext));
    }

private:
    TempFolder temp_;
};

}  // namespace qel::test
