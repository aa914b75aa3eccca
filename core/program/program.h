// The program object: one loaded program's code, data and whole run state.
//
// Every running program (character-screen, form, slot or library program) has one TPrgData,
// made by the loader from a "QWINB" or "QEL32" image and ended by Destroy, which hands control
// back to the program that comes next. Exactly one of them is current. This header also holds
// the operations on its tables (labels, fields, forms, source positions), whose bodies live in
// program_tables.cpp.
//
// Invariants:
//  - A program whose `loaded` flag is false holds nothing: no section, no storage.
//  - The constant pool, the data buffer and the temporary memory live in ProgramMemory(); the
//    pool is a growable extent, so a constant's address never moves while the program lives.
//  - header.codeSize == code size in instructions (the last one the all-zero gap the loader
//    leaves), header.constSize / specSize == the used sizes, header.fieldCount == the field
//    table's size and header.labelCount == the label table's size, at every moment.
//  - Every instruction's operand bytes (with the line bytes) lie inside the spec code and fit
//    the operand buffer; the loader refuses an image where they do not, and appends are
//    checked the same way.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/program/expr_code.h"
#include "core/program/fld_desc.h"
#include "core/program/operand.h"
#include "core/program/program_file.h"
#include "core/program/program_services.h"
#include "core/program/run_state.h"
#include "core/program/stack.h"
#include "platform/address_space.h"
#include "platform/dynamic_library.h"
#include "platform/serial_port.h"

namespace qel {

struct CallState;
struct ProgramControlState;

inline constexpr uint32_t kProgramSignature = 0x012A037F;
inline constexpr std::size_t kLineInfoSize = 4;
inline constexpr std::size_t kTrapEntries = 129;
inline constexpr std::size_t kTrapEntrySize = 5;
inline constexpr std::size_t kProgramSlotCount = 10;
inline constexpr std::size_t kDllSlotCount = 16;
inline constexpr std::size_t kParameterListSize = 101;
inline constexpr int32_t kFallbackTempSize = 65535;
inline constexpr int32_t kSavedInstructionSize = 267;

// What SaveInstruction keeps of the current statement. The operand bytes have no initializer:
// a save on the stack (one per expression with calls) fills them at once, and zeroing them
// first would double the cost. A value-initialized one (make_unique) is still all zero.
struct SavedInstruction {
    std::array<uint8_t, kOperandBufferSize> operands;
    int32_t specOffset = 0;
    int32_t operandLength = 0;
    int32_t programCounter = 0;
    // The statement's line bytes, which follow its operand bytes: a warning after a call
    // names the calling statement, not the last one the call ran.
    uint16_t sourceLine = 0;
    uint16_t sourceNameIndex = 0;
};

// The temporaries below the first own field, kept around a user-defined function call.
struct TempFldsHldr {
    std::vector<TFieldEntry> entries;
};

// A program slot of RAP.
struct ProgramSlot {
    std::string name;  // up to 60 characters
    uint8_t kind = 0;
    uint32_t operandRef = 0;
    TPrgData* owner = nullptr;
};

class TPrgData {
public:
    // How the loader was asked to load.
    struct LoadRequest {
        std::string fileName;  // as the program gave it (Windows-style, cp1252)
        bool formProgram = false;
        TPrgData* parent = nullptr;
    };

    // The loader. Reads the named program from the file-manager table or from disk (".RWN"
    // deciphered) and builds the object. Always returns an object; `loaded` says whether it can
    // run. A refusal has been reported as a warning (fatal 9 for a data buffer that cannot be
    // had).
    static std::unique_ptr<TPrgData> Create(const LoadRequest& request);
    // The same from an image already in memory (the file manager's memo, a test's bytes).
    static std::unique_ptr<TPrgData> CreateFromImage(std::span<const uint8_t> image,
                                                     const LoadRequest& request);
    // An object with no program, as the loader makes it before reading (run state at its
    // creation values, nothing loaded). The writer's empty-program builder starts from it.
    static std::unique_ptr<TPrgData> CreateBlank(bool formProgram, TPrgData* parent);

    TPrgData(const TPrgData&) = delete;
    TPrgData& operator=(const TPrgData&) = delete;
    // Ends the program as Destroy does, when Destroy has not run yet.
    ~TPrgData();
    // Ends the program: releases everything it holds and hands control over (to the program
    // that chained to it, or its parent, or the running-programs menu). Runs once.
    void Destroy();
    // Whether Destroy has run: the object may still be reachable, but the program is over.
    bool Destroyed() const { return destroyed_; }

    // ---- The contract with the error routines ----
    bool HasLineInfo() const { return header.lineInfo != 0; }
    std::string SourceName() const;
    uint16_t SourceLine() const { return run.sourceLine; }

    // ---- Sections ----
    // The instruction at `index` as the loop dispatches it (QEL32 opcodes exchanged); nullopt
    // outside the code.
    std::optional<Instruction> FetchInstruction(int32_t index) const
    {
        if (index < 0 || static_cast<std::size_t>(index) >= code_.size()) return std::nullopt;
        Instruction i = code_[static_cast<std::size_t>(index)];
        if (qel32) i.opcode = Qel32Opcode(i.opcode);
        return i;
    }
    int32_t InstructionCount() const { return static_cast<int32_t>(code_.size()); }
    // Zeros outside the used pool. Inline: operands read constants' heads many times a
    // statement, at sizes known where they are read.
    void ReadConst(uint32_t offset, std::span<uint8_t> out) const
    {
        if (!fitsIn(header.constSize, offset, out.size()) || constPool_ == kNil) {
            std::fill(out.begin(), out.end(), 0);
            return;
        }
        ProgramMemory().readBytes(constPool_ + offset, out);
    }
    VAddr ConstAddress(uint32_t offset) const;         // nil outside the used pool
    int32_t AddConst(std::span<const uint8_t> bytes);  // offset, or -1
    bool AddInstruction(const Instruction& instruction);
    std::span<uint8_t> SpecAddress(uint32_t offset);  // up to the used end; empty outside
    std::span<const uint8_t> SpecCode() const { return spec_; }
    void WriteSpec(uint32_t offset, std::span<const uint8_t> bytes);
    bool AppendSpec(std::span<const uint8_t> bytes);
    // Copies a statement's operand bytes into the operand buffer (and its line bytes into
    // the source position). False when they do not lie in the spec code.
    bool LoadOperands(uint32_t specOffset, uint32_t operandLength);
    void StoreOperands();
    std::unique_ptr<SavedInstruction> SaveInstruction() const;
    void RestoreInstruction(std::unique_ptr<SavedInstruction> saved);
    // The same without the heap, for saves that last only while one call runs.
    void SaveInstructionTo(SavedInstruction& out) const
    {
        out.operands = run.operands;
        out.specOffset = run.loadedSpecOffset;
        out.operandLength = run.loadedOperandLength;
        out.programCounter = run.programCounter;
        out.sourceLine = run.sourceLine;
        out.sourceNameIndex = run.sourceNameIndex;
    }
    void RestoreInstructionFrom(const SavedInstruction& saved)
    {
        run.operands = saved.operands;
        run.loadedSpecOffset = saved.specOffset;
        run.loadedOperandLength = saved.operandLength;
        run.programCounter = saved.programCounter;
        run.sourceLine = saved.sourceLine;
        run.sourceNameIndex = saved.sourceNameIndex;
    }
    const std::vector<Instruction>& RunCode() const { return code_; }
    VAddr ConstPool() const { return constPool_; }
    VAddr DataBuffer() const { return dataBuffer_; }
    uint32_t DataBufferSize() const { return dataBufferSize_; }

    // ---- Temporary memory ----
    int32_t TempFree();
    VAddr TempPointer() const { return tempArea_ + static_cast<uint32_t>(tempUsed); }
    int32_t TempMemory(int kind);
    void MarkTemp() { tempMark = tempUsed; }
    void ReleaseTemp()
    {
        tempUsed = tempMark;
        ++tempStatement_;
    }
    // The end of a statement run by a loop: its temporaries go, and a clear of the temporary
    // memory asked for while it ran (CLR_TEMP_MEMORY) is done once no enclosing statement
    // holds temporaries, since theirs would point into what the clear gives back.
    void ReleaseStatementTemp()
    {
        ReleaseTemp();
        if (tempClearPending && tempMark == 0) {
            tempClearPending = false;
            TempMemory(0);
        }
    }
    VAddr TempArea() const { return tempArea_; }

    // ---- Labels (numbers 1-based) ----
    // Target of a label after its alias links; nullopt for a bad number or a link cycle.
    std::optional<int32_t> LabelTarget(int32_t labelNumber) const
    {
        if (const LabelEntry* label = UnaliasedLabel(labelNumber)) return label->position;
        return AliasedLabelTarget(labelNumber);
    }
    // LabelTarget as a plain number, negative for no label: where the answer of the inline
    // part meets the call's, an optional would pass through memory.
    int32_t LabelPosition(int32_t labelNumber) const
    {
        if (const LabelEntry* label = UnaliasedLabel(labelNumber)) return label->position;
        return AliasedLabelTarget(labelNumber).value_or(-1);
    }
    bool GetLabel(int32_t labelNumber, LabelEntry& out) const;
    bool PutLabel(int32_t labelNumber, const LabelEntry& entry);
    int32_t AddLabel(const LabelEntry& entry);  // 0-based index; 0 when refused
    std::string LabelName(int32_t labelNumber) const;
    // By name, the newest definition: the one the compiler's calls go to. LabelNumber follows
    // its aliases; NewestLabelNumber is the entry itself, whose back links lead to the
    // definitions before it. 0 (FindLabel: -1) when there is none.
    int32_t FindLabel(std::string_view name) const;
    int32_t LabelNumber(std::string_view name) const;
    int32_t NewestLabelNumber(std::string_view name) const;
    std::string TrapLabelName(int trapNumber) const;
    const std::vector<LabelEntry>& Labels() const { return labels_; }
    const std::vector<std::string>& Qel32LabelNames() const { return qel32LabelNames_; }

    // ---- Field table (index 0-based; reference = index x stored entry size) ----
    bool GetFieldEntry(int32_t reference, TFieldEntry& out);
    bool PeekFieldEntry(int32_t reference, TFieldEntry& out) const;
    // The entry itself, for the hot paths that only read it; nullptr outside the table. Valid
    // until the table next grows (DefineField, AddSpareFields).
    const TFieldEntry* FieldEntryRef(int32_t reference) const
    {
        const auto at = FieldSlot(reference);
        return at ? &fields_[*at] : nullptr;
    }
    bool GetFieldEntryAt(int32_t index, TFieldEntry& out) const;
    bool PutFieldEntry(int32_t reference, const TFieldEntry& entry);
    bool StoreFieldEntry(int32_t reference, const TFieldEntry& entry)
    {
        return PutFieldEntry(reference, entry);
    }
    bool PutFieldEntryAt(int32_t index, const TFieldEntry& entry);
    // Index of the field entry; -1 after fatal error 43.
    int32_t DefineField(const TFieldEntry& entry);
    bool AddSpareFields();
    int32_t OwnFieldCount() const;
    int32_t FieldCountPlus() const { return OwnFieldCount(); }
    std::unique_ptr<TempFldsHldr> SaveFieldTable() const;
    void RestoreFieldTable(std::unique_ptr<TempFldsHldr> holder);
    // The same into and from a holder the caller keeps, whose storage a next call reuses.
    void SaveFieldTableTo(TempFldsHldr& out) const;
    void RestoreFieldTableFrom(const TempFldsHldr& holder);
    bool SetFieldInfo(int32_t reference, char type, VAddr data, int32_t dispLen, int32_t size,
                      uint8_t decimals);
    // A temporary's entry set to a value the running statement put in temporary memory.
    void SetTempInfo(int32_t reference, char type, VAddr data, int32_t dispLen, int32_t size,
                     uint8_t decimals);
    // After the full temporary memory refused a store into a temporary: it keeps its value
    // while that is one the running statement took (or lies outside the temporary memory),
    // and becomes the empty text when it names bytes given back or was never written.
    void KeepTempOrEmpty(int32_t reference);
    // The own field of that name (15 characters, blank padded, as given); -1 when absent.
    int32_t FindFieldIndex(std::string_view name) const;
    // The record of `recordLength` bytes at `recordBuffer` given to the unbound fields of file
    // table entry `fileNumber`; a field that reaches past the record (a program compiled
    // against another dictionary) stays unbound. The answer is the one warning that names the
    // first such field ("" when every field fits), for the caller to show once its binding is
    // whole: a box shown here would let a person act on a file half bound.
    [[nodiscard]] std::string BindFileRecord(int fileNumber, VAddr recordBuffer,
                                             uint32_t recordLength, uint16_t fileHandle);
    void BindFileFields(std::string_view fdName, uint16_t fileHandle, bool all);
    // `fieldOfTable` gives a table's field handle at a 1-based position (the table engine's).
    template <class FieldOfTable>
    void BindFileFieldsCB(std::string_view fdName, uint32_t tableHandle, bool all,
                          uint16_t fileHandle, FieldOfTable fieldOfTable);
    void UnbindFileFields(uint16_t fileHandle, VAddr recordBuffer);
    bool LinkFieldFrom(std::string_view programName, std::string_view fieldName);
    const std::vector<TFieldEntry>& Fields() const { return fields_; }
    int32_t FieldEntrySize() const { return fieldEntrySize; }

    // ---- Forms of a form program ----
    int32_t FormIndex(std::string_view formName) const;
    void ActivateForm(int32_t index);
    void FormsToFront();
    void AddForm(FormId form) { forms_.push_back(form); }
    void ReleaseForm(FormId form);
    void ReleaseAllForms();
    const std::vector<FormId>& Forms() const { return forms_; }

    // ---- Legacy sequential files ----
    int32_t SequentialFile();
    void SetSequentialFile(int32_t handle);

    const std::vector<std::string>& ProgramNames() const { return programNames_; }
    // The index of that name in the program-name list, appended when absent (cut to 60
    // characters); the run-time compiler's line bytes point at it.
    uint16_t AddProgramName(std::string_view name);

    // ======== Run state ========
    // What the program is and holds: its header as loaded, where its code came from, and its
    // links to other programs. The rest of its run state is kept in parts by concern below.
    RunFileHeader header;
    int32_t serialNumber = 0;
    uint32_t signature = 0;
    std::string fileName;
    int32_t fieldEntrySize = static_cast<int32_t>(kFieldEntrySize);  // as stored: 48 or 77
    int32_t lastFieldRef = 0;
    bool loaded = false;
    bool qwinb = false;
    bool qel32 = false;
    bool formProgram = false;
    // Loaded by LOAD_PRG (core/runtime/library_programs.h): its end hands nothing over, since
    // it never ran in the running programs' place.
    bool libraryProgram = false;
    bool inRunningList = false;
    bool startedStandAlone = false;

    // Traps.
    std::array<uint8_t, kTrapEntries * kTrapEntrySize> trapTable{};
    std::vector<std::array<uint8_t, kTrapEntries * kTrapEntrySize>> savedTrapTables;

    // Temporary memory.
    int32_t tempSize = 0;
    int32_t tempUsed = 0;
    int32_t tempMark = 0;
    bool tempClearPending = false;  // see ReleaseStatementTemp

    // Links.
    TPrgData* parent = nullptr;
    std::array<uint8_t, kParameterListSize> parameterList{};
    std::array<ProgramSlot, kProgramSlotCount> programSlots{};
    // The service functions' own: DLL slots 1..16 (index 0 is slot 1; an empty one is free)
    // and the one open serial port. Released when the program ends.
    std::array<DynamicLibrary, kDllSlotCount> dllSlots{};
    std::optional<SerialPort> serialPort;
    // The last card-payment request this program wrote (its temporary name, whose ".ANS"
    // twin is its answer); empty until it writes one.
    std::string xChargeRequest;

    ProgramRunState run;
    EntryState entry;
    FileState files;
    SequentialFileState sequential;
    PrintState print;
    ScreenState screen;
    ExpressionState expr;

    // Moves on with every rewrite of the spec code, so that what was decoded from it may be
    // kept while it stands.
    uint32_t specVersion = 0;
    // Moves on with every change to the label table, so that a call site may keep the position
    // its label gave while it has not moved.
    uint32_t labelsVersion = 0;
    // Moves on with every change to an own field's entry (never for temporaries), so that a
    // shape read from the table stays good while it has not moved; 0 is never current.
    uint32_t fieldsVersion = 1;

    // The accelerator's caches (core/accel/), made by the accelerator when it first runs a
    // statement of this program; nothing outside core/accel/ looks inside.
    std::unique_ptr<AccelState, AccelStateDeleter> accel;

    // Return frames, run markers, pushed traps and fields (core/program/stack.h, core/vm/traps.h);
    // RET's value goes to expr.returnValue.
    TStack stack{*this};

    // Program control (core/runtime/program_control_state.h): text windows, the settings
    // store, printer settings and the WRAP memo, made on first use. Held by a shared pointer
    // so that this header needs no complete type, and so that a wait may hold a weak pointer
    // that tells it when the program is gone.
    std::shared_ptr<ProgramControlState> control;

private:
    // The label's entry when it stands for itself, as nearly every label does; nullptr
    // otherwise. Inline, so that the answer stays in registers.
    const LabelEntry* UnaliasedLabel(int32_t labelNumber) const
    {
        if (labelNumber < 1 || static_cast<std::size_t>(labelNumber) > labels_.size())
            return nullptr;
        const LabelEntry& label = labels_[static_cast<std::size_t>(labelNumber - 1)];
        return label.alias == 0 ? &label : nullptr;
    }
    std::optional<int32_t> AliasedLabelTarget(int32_t labelNumber) const;
    TPrgData() = default;
    friend class ProgramLoader;

    void ReleaseSections();
    void UndoFieldLinks();
    uint32_t FieldIndexOf(int32_t reference) const;
    std::optional<std::size_t> FieldSlot(int32_t reference) const
    {
        if (reference < 0 || fieldEntrySize <= 0) return std::nullopt;
        // The two stored entry sizes divide by a constant, which the compiler turns into a
        // multiply; this runs for every field an operand names.
        const auto r = static_cast<uint32_t>(reference);
        std::size_t index;
        if (fieldEntrySize == static_cast<int32_t>(kFieldEntrySize))
            index = r / kFieldEntrySize;
        else if (fieldEntrySize == static_cast<int32_t>(kCompactFieldEntrySize))
            index = r / kCompactFieldEntrySize;
        else
            index = r / static_cast<uint32_t>(fieldEntrySize);
        if (index >= fields_.size()) return std::nullopt;
        return index;
    }

    bool destroyed_ = false;
    // Sections.
    std::vector<Instruction> code_;
    VAddr constPool_ = kNil;
    uint32_t constCapacity_ = 0;
    uint32_t constMax_ = 0;
    std::vector<uint8_t> spec_;
    std::vector<LabelEntry> labels_;
    std::vector<std::string> qel32LabelNames_;
    std::vector<std::string> programNames_;
    std::vector<TFieldEntry> fields_;
    // Temporaries [0, tempsWritten_) have been written since the load; the ones above still
    // hold their loaded entries, which tempsAsLoaded_ (index i at i) keeps from before their
    // first write. So a call saves only the written ones, and its restore gives those its
    // callee wrote first their loaded entries back: every temporary is as before the call.
    // Every write to a temporary's entry calls NoteTempWrite first; every write to an own
    // field's entry moves fieldsVersion on.
    std::size_t tempsWritten_ = 0;
    std::vector<TFieldEntry> tempsAsLoaded_;
    void NoteFieldWrite(std::size_t index)
    {
        if (index >= header.firstOwnField) ++fieldsVersion;
        NoteTempWrite(index);
    }
    void NoteTempWrite(std::size_t index)
    {
        if (index < tempsWritten_ || index >= header.firstOwnField || index >= fields_.size())
            return;
        tempsAsLoaded_.insert(tempsAsLoaded_.end(),
                              fields_.begin() + static_cast<std::ptrdiff_t>(tempsWritten_),
                              fields_.begin() + static_cast<std::ptrdiff_t>(index + 1));
        tempsWritten_ = index + 1;
    }
    // Statements ended so far, and for each temporary (index i at i) the count when a
    // statement last put its value in temporary memory: one from an earlier statement names
    // bytes that were given back.
    uint32_t tempStatement_ = 0;
    std::vector<uint32_t> tempTakenIn_;
    std::vector<FormId> forms_;
    VAddr dataBuffer_ = kNil;
    uint32_t dataBufferSize_ = 0;
    VAddr tempArea_ = kNil;

    // LinkFieldFrom makes a field of one program point into another's storage. Each link is
    // recorded on both sides, so that whichever program ends first can undo it: the lender
    // gives each borrowing field storage of its own (with the value it had), also when the
    // file slot whose record it lent closes, and a borrower that ends first withdraws its
    // records. No field ever points into freed storage.
    struct FieldLink {
        TPrgData* borrower;
        int32_t index;  // the borrower's field
        VAddr data;     // the lender's storage it points at
    };
    std::vector<FieldLink> lentFields_;
    // Gives the borrowers of the links `which` picks storage of their own with their values.
    template <class Which>
    void UndoLentFields(Which which);
    std::vector<TPrgData*> borrowedFrom_;
};

namespace program_detail {
inline TPrgData* currentProgram = nullptr;  // read once or more per statement: inline
}
inline TPrgData* CurrentProgram()
{
    return program_detail::currentProgram;
}
inline void SetCurrentProgram(TPrgData* program)
{
    program_detail::currentProgram = program;
}

// Sets the program counter to the label's target. A bad number, an alias cycle or a target
// outside the code is a fatal error and leaves the counter as it was.
void JumpToLabel(TPrgData& program, int32_t labelNumber);

// The runtime-wide count of programs created, which gives each its serial number.
int32_t NextProgramSerial();
// Running character-screen programs (their count decides when the screen form goes).
int& RunningCharacterPrograms();

// Limits the loader applies to what an image may ask for.
inline constexpr uint32_t kMaxInstructions = 4u << 20;
inline constexpr uint32_t kMaxConstPool = 64u << 20;
inline constexpr uint32_t kMaxSpecCode = 64u << 20;
inline constexpr uint32_t kMaxLabels = 1u << 20;
inline constexpr uint32_t kMaxFields = 1u << 20;
inline constexpr uint32_t kMaxDataBuffer = 256u << 20;
inline constexpr uint32_t kMaxTempMemory = 16u << 20;

// Whether the program's texts read as their stored bytes, neither trimmed nor padded nor cut
// at a control character, as the evaluator's fast path reads them.
inline bool PlainTexts(const TPrgData& p)
{
    return !p.qel32 && !p.formProgram && !p.run.fixedWidthText;
}

template <class FieldOfTable>
void TPrgData::BindFileFieldsCB(std::string_view fdName, uint32_t tableHandle, bool all,
                                uint16_t fileHandle, FieldOfTable fieldOfTable)
{
    ++fieldsVersion;
    for (std::size_t i = header.firstOwnField; i < fields_.size(); ++i) {
        TFieldEntry& f = fields_[i];
        if (!f.fileBound || (f.defined && !all) || f.FdName() != fdName) continue;
        f.defined = f.tableFieldPos != 0;
        f.tableBound = 1;
        f.tableField = f.tableFieldPos != 0 ? fieldOfTable(tableHandle, f.tableFieldPos) : 0;
        f.tableId = tableHandle;
        f.ownerHandle = fileHandle;
    }
}

}  // namespace qel
