// The fixture of the file statements' tests: the five-record file of each engine of the find
// tests, with the file statements' own handlers installed.
//
// The compiler writes a statement's file operand as the definition's number in the
// program's file table; RunFile puts the name of the file the program opened under that
// definition in its place, which reaches the same file.
#pragma once

#include <map>

#include "core/program/opcodes.h"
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
        ShareBufferOperands();
        Run();
        return true;
    }

    // The first record with this id, read into the buffer; false when there is none.
    bool Seek(const FileNames& f, std::string_view id)
    {
        EXPECT_TRUE(RunLines({"FINDV M FNUM H KEY @1 VAL \"" + std::string(id) + "\""}));
        return manager().GetFileStatus(Int("H")) == 0;
    }

private:
    void ShareBufferOperands()
    {
        static const std::map<uint16_t, uint16_t> fileOperand = {
            {kOpcodeSRCH, SrchRecord::kFile},   {kOpcodeSETACT, SetactRecord::kFile},
            {kOpcodeRCN, RcnRecord::kFile},     {kOpcodeRDA, RdaRecord::kFile},
            {kOpcodeWRTA, WrtaRecord::kFile},   {kOpcodeREPL, ReplRecord::kFile},
            {kOpcodeOWNER, OwnerRecord::kFile},
        };
        for (int32_t i = start(); i < program().InstructionCount(); ++i) {
            const std::optional<Instruction> in = program().FetchInstruction(i);
            if (!in) continue;
            const auto found = fileOperand.find(in->opcode);
            if (found == fileOperand.end()) continue;
            const uint32_t at = in->specOffset + found->second;
            const std::span<uint8_t> bytes = program().SpecAddress(at);
            if (bytes.size() < kOperandSize || bytes[0] != 'N') continue;
            const Operand named = FileNameOperand(Operand::FromBytes(bytes).ref);
            if (named.type != 0) program().WriteSpec(at, named.Bytes());
        }
    }
    // The name of the program's file of file-table entry `entry`, as a text constant.
    Operand FileNameOperand(uint32_t entry)
    {
        if (entry < 1 || entry > program().files.fileTable.size()) return {};
        const auto& e = program().files.fileTable[entry - 1].name;
        const std::string fd = TrimRight(std::string(e.begin(), e.end()));
        for (int32_t h = 1; h <= files::kMaxHandle; ++h) {
            const files::TFileControl* slot = manager().Slot(h);
            if (slot == nullptr || slot->owner != program().serialNumber || slot->fdName != fd)
                continue;
            const int32_t at =
                program().AddConst(EncodeConst(AlphaConst(TrimRight(slot->fileName))));
            return Operand{'C', static_cast<uint32_t>(at)};
        }
        return {};
    }
};

}  // namespace qel::test
