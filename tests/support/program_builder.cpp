/*
 * Builds a small program in memory for tests, starting from an empty one and appending statements,
 * constants and fields. Add finds a statement by its keyword, and AddOpcode lays down a zeroed
 * operand block with an instruction that points to it. The Statement they return fills that block
 * in place through its builder, so it must not outlive the builder. Mistakes are reported as gtest
 * failures rather than by return values.
 */
#include "tests/support/program_builder.h"

#include <gtest/gtest.h>

#include "core/program/language_tables.h"
#include "platform/bytes.h"

namespace qel::test {

EmptyProgramOptions ProgramBuilder::Defaults()
{
    EmptyProgramOptions o;
    o.fileName = "TEST.RUN";
    o.sourceName = "MAIN";
    o.temporaries = 8;
    o.tempMemory = 1024;
    return o;
}

ProgramBuilder::ProgramBuilder(EmptyProgramOptions options) : program_(BuildEmptyProgram(options))
{
    EXPECT_TRUE(program_->loaded);
    // The empty program may already hold instructions; the run starts behind them, at the first
    // statement a test adds.
    start_ = program_->InstructionCount();
    program_->run.programCounter = start_;
}

ProgramBuilder::~ProgramBuilder()
{
    // The program goes first: its end may still read the fields.
    program_.reset();
    for (const VAddr a : storage_) ProgramMemory().free(a);
}

ProgramBuilder::Statement ProgramBuilder::Add(std::string_view keyword, uint16_t sourceLine)
{
    const int record = CommandRecordByKeyword(keyword);
    EXPECT_GE(record, 0) << "no statement " << keyword;
    // After a failed lookup record 0 stands in, so that the index stays valid and the test can go
    // on; the statement keeps -1, which makes Option refuse.
    const CommandKeywordRecord& r = CommandRecord(record < 0 ? 0 : record);
    Statement s = AddOpcode(r.opcode, r.specSize, sourceLine);
    s.record_ = record;
    return s;
}

ProgramBuilder::Statement ProgramBuilder::AddOpcode(uint16_t opcode, uint32_t size,
                                                    uint16_t sourceLine)
{
    const auto specOffset = static_cast<uint32_t>(program_->SpecCode().size());
    std::vector<uint8_t> bytes(size + kLineInfoSize, 0);
    storeLE<uint16_t>(bytes.data() + size, sourceLine);
    EXPECT_TRUE(program_->AppendSpec(bytes));
    Instruction i;
    i.opcode = opcode;
    // One byte wide and without the line info, so `size` may be 255 at most.
    i.operandLength = static_cast<uint8_t>(size);
    i.specOffset = specOffset;
    EXPECT_TRUE(program_->AddInstruction(i));
    return Statement(*this, -1, specOffset, size);
}

ProgramBuilder::Statement& ProgramBuilder::Statement::Option(std::string_view word, Operand op)
{
    EXPECT_GE(record_, 0) << "an opcode statement has no option list";
    if (record_ < 0) return *this;
    // An empty word means option 0; the statement's option list then gives the offset at which At
    // writes the operand.
    const int option = word.empty() ? 0 : OptionNumber(word);
    for (const OptionSpec& spec : CommandRecord(record_).options) {
        if (spec.option == option) return At(spec.offset, op);
    }
    ADD_FAILURE() << "statement has no option " << word;
    return *this;
}

ProgramBuilder::Statement& ProgramBuilder::Statement::At(std::size_t offset, Operand op)
{
    // The operand must end inside the block, because the line info comes right after it.
    EXPECT_LE(offset + kOperandSize, size_);
    const auto b = op.Bytes();
    builder_.program_->WriteSpec(specOffset_ + static_cast<uint32_t>(offset), b);
    return *this;
}

ProgramBuilder::Statement& ProgramBuilder::Statement::Byte(std::size_t offset, uint8_t value)
{
    EXPECT_LT(offset, size_);
    builder_.program_->WriteSpec(specOffset_ + static_cast<uint32_t>(offset),
                                 std::span<const uint8_t>(&value, 1));
    return *this;
}

ProgramBuilder::Statement& ProgramBuilder::Statement::Dword(std::size_t offset, uint32_t value)
{
    EXPECT_LE(offset + 4, size_);
    uint8_t b[4];
    storeLE<uint32_t>(b, value);
    builder_.program_->WriteSpec(specOffset_ + static_cast<uint32_t>(offset), b);
    return *this;
}

Operand ProgramBuilder::Const(const ConstRecord& record)
{
    return {'C', RawConst(EncodeConst(record))};
}

uint32_t ProgramBuilder::RawConst(std::span<const uint8_t> bytes)
{
    const int32_t at = program_->AddConst(bytes);
    EXPECT_GE(at, 0);
    return static_cast<uint32_t>(at);
}

int32_t ProgramBuilder::Field(std::string_view name, char type, int32_t dispLen, uint8_t decimals,
                              int32_t elements)
{
    TFieldEntry e;
    e.SetName(name);
    e.type = type;
    e.dispLen = dispLen;
    e.decimals = decimals;
    e.elemCount = elements;
    e.storageSize = StorageWidth(type, dispLen);
    e.memoIndex = -1;
    e.defined = 1;
    // A field with 0 elements still gets room for one value: width 10 takes 10 bytes, and with 3
    // elements 30.
    const auto bytes =
        static_cast<std::size_t>(e.storageSize) * static_cast<std::size_t>(std::max(elements, 1));
    e.data = ProgramMemory().allocate(bytes);
    // Remembered for the destructor, which frees it after the program has gone.
    storage_.push_back(e.data);
    const int32_t index = program_->DefineField(e);
    EXPECT_GE(index, 0);
    // The reference is a byte offset into the field table, not an index; Entry and PutEntry expect
    // this form.
    return index * program_->FieldEntrySize();
}

TFieldEntry ProgramBuilder::Entry(int32_t reference) const
{
    // Filled as a copy, so changes to it reach the program only through PutEntry.
    TFieldEntry e;
    EXPECT_TRUE(program_->PeekFieldEntry(reference, e));
    return e;
}

void ProgramBuilder::PutEntry(int32_t reference, const TFieldEntry& entry)
{
    EXPECT_TRUE(program_->PutFieldEntry(reference, entry));
}

}  // namespace qel::test
