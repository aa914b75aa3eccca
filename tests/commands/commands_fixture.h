// The fixture of the file statements' tests: the five-record file of each engine of the find
// tests, with the file statements' own handlers installed.
#pragma once

#include "data/commands/file_commands.h"
#include "tests/manager/find_fixture.h"

namespace qel::test {

using files::TrimRight;

// What the tests name of each engine's file.
struct FileNames {
    const Engine& engine;
    const char* fd;
    const char* name;    // the text field
    const char* idKey;   // key 1, unique
    const char* qtyKey;  // key 2, with duplicates
    const char* slot;    // the slot's file name, as a constant file operand names it
};
inline void PrintTo(const FileNames& f, std::ostream* os)
{
    *os << f.engine.name;
}
inline const FileNames kTableNames{kTable, "PART", "PNAME", "PARTKEY", "QTYKEY", "PARTS"};
inline const FileNames kRecmanNames{kRecman, "STOCK", "SNAME", "SKUKEY", "SQTYKEY", "STOCK"};

class CommandsFixture : public FindFixture {
protected:
    void SetUp() override
    {
        FindFixture::SetUp();
        if (HasFatalFailure()) return;
        files::InstallFileCommands();
    }

    bool RunFile(std::initializer_list<std::string_view> lines)
    {
        return RunFile(std::vector<std::string>(lines.begin(), lines.end()));
    }
    bool RunFile(std::vector<std::string> lines)
    {
        if (!Compile(std::move(lines))) return false;
        Run();
        return true;
    }

    // The first record with this id, read into the buffer; false when there is none.
    bool Seek(const FileNames& /*file*/, std::string_view id)
    {
        EXPECT_TRUE(RunLines({"FINDV M FNUM H KEY @1 VAL \"" + std::string(id) + "\""}));
        return manager().GetFileStatus(Int("H")) == 0;
    }
};

}  // namespace qel::test
