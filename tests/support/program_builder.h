// A builder of small runnable programs for tests: statements written at the offsets of their
// keyword records, constants and fields, on top of the empty program.
//
// Statements are appended after the loaded code (whose last instruction is the loader's
// all-zero gap), so a test starts the program at Start(). Field storage is taken from the
// program address space and freed with the builder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/program/program.h"
#include "core/program/program_writer.h"
#include "core/vm/operands.h"

namespace qel::test {

class ProgramBuilder {
public:
    // Writes operand bytes of one statement; valid until the next statement is added.
    class Statement {
    public:
        // The operand of an option word ("" for the value right after the keyword).
        Statement& Option(std::string_view word, Operand op);
        Statement& At(std::size_t offset, Operand op);
        Statement& Byte(std::size_t offset, uint8_t value);
        Statement& Dword(std::size_t offset, uint32_t value);

    private:
        friend class ProgramBuilder;
        Statement(ProgramBuilder& builder, int record, uint32_t specOffset, uint32_t size)
            : builder_(builder), record_(record), specOffset_(specOffset), size_(size)
        {
        }
        ProgramBuilder& builder_;
        int record_;
        uint32_t specOffset_;
        uint32_t size_;
    };

    explicit ProgramBuilder(EmptyProgramOptions options = Defaults());
    ~ProgramBuilder();
    ProgramBuilder(const ProgramBuilder&) = delete;
    ProgramBuilder& operator=(const ProgramBuilder&) = delete;

    static EmptyProgramOptions Defaults();

    TPrgData& program() { return *program_; }
    // Where the statements added here begin.
    int32_t Start() const { return start_; }

    // A statement of that keyword on that source line.
    Statement Add(std::string_view keyword, uint16_t sourceLine = 0);
    // A statement of any opcode with a zero-filled operand record of `size` bytes.
    Statement AddOpcode(uint16_t opcode, uint32_t size = 0, uint16_t sourceLine = 0);

    // Constants, as C operands.
    Operand Const(const ConstRecord& record);
    Operand Alpha(std::string_view text) { return Const(AlphaConst(text)); }
    Operand Long(int32_t value) { return Const(LongConst(value)); }
    // Raw constant bytes; their offset.
    uint32_t RawConst(std::span<const uint8_t> bytes);

    // An own field with storage of its own (elements x storage width bytes); its reference.
    int32_t Field(std::string_view name, char type, int32_t dispLen, uint8_t decimals = 0,
                  int32_t elements = 0);
    Operand F(int32_t reference) const { return {'F', static_cast<uint32_t>(reference)}; }
    TFieldEntry Entry(int32_t reference) const;
    void PutEntry(int32_t reference, const TFieldEntry& entry);
    // A temporary's reference (index below the first own field).
    int32_t Temporary(int32_t index) const { return index * program_->FieldEntrySize(); }

private:
    std::unique_ptr<TPrgData> program_;
    int32_t start_ = 0;
    std::vector<VAddr> storage_;
};

}  // namespace qel::test
