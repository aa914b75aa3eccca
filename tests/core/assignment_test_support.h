// The fixture of the assignment, text and field-definition statement tests: a program to
// build statements into, hooks that record what would reach the screen, forms and files,
// and small readers of field bytes.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/program/program.h"
#include "core/shared/runtime_services.h"
#include "core/values/values.h"
#include "core/vm/assignment_commands.h"
#include "core/vm/execute_loop.h"
#include "core/vm/operands.h"
#include "tests/support/fake_error_messages.h"
#include "tests/support/program_builder.h"
#include "tests/support/scripted_dialogs.h"

namespace qel {

// One call of RefreshScreenField as it came in; the defaulted comparison lets a test check it
// against a literal.
struct FieldRefresh {
    char kind;
    uint32_t ref;
    int32_t element;
    friend bool operator==(const FieldRefresh&, const FieldRefresh&) = default;
};

// Stands in for screen, forms and files: calls that would change them are only noted, in the order
// they come, so that a test can check both how often and with what a statement called out.
class RecordingHooks : public AssignmentHooks {
public:
    void RefreshScreenFields(TPrgData&) override { ++refreshAll; }
    void RefreshScreenField(TPrgData&, char kind, uint32_t ref, int32_t element) override
    {
        fields.push_back({kind, ref, element});
    }
    void SetFormProperty(TPrgData&, std::string_view target, const TFldDesc& value) override
    {
        // Both parts are turned into strings of their own at once, because the view and the
        // value's bytes need not outlive the call.
        properties.emplace_back(std::string(target), ValueToText(value));
    }
    std::optional<RecordBufferView> RecordBuffer(int32_t handle) override
    {
        // Starts out with no buffers, so a handle has none until the test puts one into the map.
        const auto found = buffers.find(handle);
        if (found == buffers.end()) return std::nullopt;
        return found->second;
    }
    bool CopyTableRecord(int32_t from, int32_t to) override
    {
        recordCopies.emplace_back(from, to);
        // Reports success, so the statement goes on as after a copy that worked.
        return true;
    }
    std::optional<RecordBufferView> TableFieldBytes(const TFldDesc&) override
    {
        return std::nullopt;
    }

    int refreshAll = 0;
    std::vector<FieldRefresh> fields;
    std::vector<std::pair<std::string, std::string>> properties;
    std::vector<std::pair<int32_t, int32_t>> recordCopies;
    std::map<int32_t, RecordBufferView> buffers;
};

// Extra memory area 2 of 16 bytes filled with dots; the others are missing.
class FakeAreas : public ExtraAreas {
public:
    // The block lies in program memory, where statements address it, and is freed again with the
    // object.
    FakeAreas() : block(ProgramMemory().allocate(16)) { ProgramMemory().fill(block, 16, '.'); }
    ~FakeAreas() override { ProgramMemory().free(block); }
    std::optional<ExtraAreaView> Area(int n) override
    {
        if (n != 2) return std::nullopt;
        return ExtraAreaView{block, 16};
    }
    VAddr block;
};

namespace test {

// Connects the global services to the fixture's own hooks and program for one test. Expected box
// answers are queued first, then statements are added and Run executes them.
class AssignmentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitCommandTable();
        Services().assignmentHooks = &hooks_;
        SetCurrentProgram(&b_.program());
    }
    void TearDown() override
    {
        // Hooks and program are members that end with the fixture, so the global pointers to them
        // must be reset here.
        SetCurrentProgram(nullptr);
        Services().assignmentHooks = &DefaultAssignmentHooks();
        EXPECT_EQ(dialogs_->unusedAnswers(), 0u) << "a box the test expected did not come";
    }

    static AddressSpace& Mem() { return ProgramMemory(); }

    static void RunProgram(ProgramBuilder& b)
    {
        SetCurrentProgram(&b.program());
        // A program run earlier may have left the flag set or its counter at the end; both are
        // reset so that each run begins at the first statement.
        b.program().run.stopFlag = false;
        b.program().run.programCounter = b.Start();
        RunProgramLoop();
    }
    void Run() { RunProgram(b_); }

    static std::string ReadText(VAddr at, std::size_t n)
    {
        std::string s(n, '\0');
        Mem().readBytes(at, std::span(reinterpret_cast<uint8_t*>(s.data()), n));
        return s;
    }
    std::string AlphaOf(int32_t ref, int32_t n = 0)
    {
        // With n left at 0 the display length is read, which for an array is one element;
        // AlphaOf(a, 6) reads three elements of two bytes.
        const TFieldEntry e = b_.Entry(ref);
        return ReadText(e.data, static_cast<std::size_t>(n > 0 ? n : e.dispLen));
    }
    void SetAlpha(int32_t ref, std::string_view text)
    {
        // Writes just the text's bytes, with no padding and no cut, so the caller passes a text
        // that fits the field.
        Mem().writeBytes(b_.Entry(ref).data,
                         std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    }

    // A Y operand: element n of the array field.
    static Operand ElementOperand(ProgramBuilder& b, int32_t array, int32_t n)
    {
        // The operand points to a constant of ten bytes: the array's operand, then an N operand
        // holding the element number.
        std::vector<uint8_t> bytes;
        for (const Operand op : {b.F(array), Operand{'N', static_cast<uint32_t>(n)}}) {
            const auto o = op.Bytes();
            bytes.insert(bytes.end(), o.begin(), o.end());
        }
        return {'Y', b.RawConst(bytes)};
    }
    // An operand list: the operands ended by a type byte 0.
    static Operand ListIn(ProgramBuilder& b, std::initializer_list<Operand> ops)
    {
        std::string bytes;
        for (const Operand& op : ops) {
            const auto o = op.Bytes();
            bytes.append(o.begin(), o.end());
        }
        // The 0 stands where the next operand's type byte would be, so a reader needs no count.
        // Zero bytes inside an operand do not end the list.
        bytes.push_back('\0');
        return b.Alpha(bytes);
    }
    Operand List(std::initializer_list<Operand> ops) { return ListIn(b_, ops); }

    ScopedDialogs dialogs_;
    ScopedErrorMessages messages_;
    RecordingHooks hooks_;
    ProgramBuilder b_;
};

}  // namespace test
}  // namespace qel
