// The program object's life and sections: creation values, the section API, temporary
// memory, the end of a program with its hand-over, and the current program.
//
// Invariants kept here: the used sizes in the header copy follow every append; an append
// that cannot grow its section is refused with its warning and changes nothing; Destroy runs
// once and leaves no section, block or list entry behind.
#include "core/program/program.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/program/program_lists.h"
#include "core/program/run_errors.h"
#include "core/program/trace.h"
#include "core/runtime/program_control_state.h"
#include "core/shared/runtime_services.h"
#include "core/shared/runtime_settings.h"
#include "platform/paths.h"

namespace qel {

// ---- Services --------------------------------------------------------------------------

namespace {

int32_t gProgramSerial = 1;  // programs are numbered from 1, as start-up sets it
int gRunningCharacterPrograms = 0;

constexpr uint32_t kConstGrowth = 5000;
constexpr uint32_t kSpecGrowth = 5000;
constexpr uint32_t kMinFree = 100;

}  // namespace

ProgramServices& DefaultProgramServices()
{
    static NullProgramServices services;
    return services;
}

FormServices& DefaultFormServices()
{
    static NullFormServices services;
    return services;
}

bool FormServices::ValidateGridColumns(TPrgData&, std::string_view)
{
    RunWarning("You have attempted to do a GRID_VALID_CHECK() function and a WinForm is not "
               "active.");
    return true;
}

int32_t NextProgramSerial()
{
    return gProgramSerial++;
}
int& RunningCharacterPrograms()
{
    return gRunningCharacterPrograms;
}

// ---- Creation --------------------------------------------------------------------------

std::unique_ptr<TPrgData> TPrgData::CreateBlank(bool formProgram, TPrgData* parent)
{
    std::unique_ptr<TPrgData> p(new TPrgData());
    p->formProgram = formProgram;
    if (!formProgram) {
        ++gRunningCharacterPrograms;
        p->screen.caption =
            parent != nullptr && parent->qel32 ? parent->screen.caption : Settings().initCaption;
    } else {
        p->screen.caption = Settings().initCaption;
    }
    p->parent = parent;
    // Run-state values the object has from its creation on, loaded or not.
    p->screen.greyOff = !Settings().allowGray;
    p->files.noDelete = Settings().chainNoDelete;
    p->files.noSave = Settings().chainNoSave;
    p->serialNumber = NextProgramSerial();
    return p;
}

// ---- Sections --------------------------------------------------------------------------

VAddr TPrgData::ConstAddress(uint32_t offset) const
{
    if (constPool_ == kNil || offset >= header.constSize) return kNil;
    return constPool_ + offset;
}

int32_t TPrgData::AddConst(std::span<const uint8_t> bytes)
{
    const uint64_t start = header.constSize;
    const uint64_t need = start + bytes.size();
    if (constPool_ == kNil || need + kMinFree > constCapacity_) {
        const uint64_t want =
            std::max<uint64_t>(uint64_t{constCapacity_} + kConstGrowth, need + kMinFree);
        if (constPool_ == kNil || want > constMax_ ||
            !ProgramMemory().growExtent(constPool_, static_cast<std::size_t>(want))) {
            RunWarning("Out of memory during constant buffer expansion. ");
            return -1;
        }
        constCapacity_ = static_cast<uint32_t>(want);
    }
    ProgramMemory().writeBytes(constPool_ + static_cast<uint32_t>(start), bytes);
    header.constSize = static_cast<uint32_t>(need);
    return static_cast<int32_t>(start);
}

bool TPrgData::AddInstruction(const Instruction& instruction)
{
    if (code_.size() >= kMaxInstructions) {
        RunWarning("Out of memory during run code buffer expansion. ");
        return false;
    }
    Instruction i = instruction;
    if (qel32) {
        // What the 7-byte record keeps of it.
        i.opcode &= 0xFF;
        i.specOffset &= 0xFFFFFF;
    }
    code_.push_back(i);
    header.codeSize = static_cast<uint32_t>(code_.size());
    return true;
}

std::span<uint8_t> TPrgData::SpecAddress(uint32_t offset)
{
    if (offset >= spec_.size()) return {};
    ++specVersion;  // the caller may write through it
    return std::span(spec_).subspan(offset);
}

void TPrgData::WriteSpec(uint32_t offset, std::span<const uint8_t> bytes)
{
    if (!fitsIn(spec_.size(), offset, bytes.size())) return;
    std::copy(bytes.begin(), bytes.end(), spec_.begin() + offset);
    ++specVersion;
}

bool TPrgData::AppendSpec(std::span<const uint8_t> bytes)
{
    if (spec_.size() + bytes.size() > kMaxSpecCode) {
        RunWarning("Out of memory during spec code buffer expansion. ");
        return false;
    }
    if (spec_.capacity() < spec_.size() + bytes.size() + kMinFree)
        spec_.reserve(spec_.size() + bytes.size() + kSpecGrowth);
    spec_.insert(spec_.end(), bytes.begin(), bytes.end());
    header.specSize = static_cast<uint32_t>(spec_.size());
    return true;
}

bool TPrgData::LoadOperands(uint32_t specOffset, uint32_t operandLength)
{
    const uint32_t total = operandLength + (HasLineInfo() ? kLineInfoSize : 0);
    if (total > kOperandBufferSize || !fitsIn(spec_.size(), specOffset, total)) return false;
    if (qel32) run.operands.fill(0);
    std::copy_n(spec_.begin() + specOffset, total, run.operands.begin());
    run.loadedSpecOffset = static_cast<int32_t>(specOffset);
    run.loadedOperandLength = static_cast<int32_t>(operandLength);
    if (HasLineInfo()) {
        run.sourceLine = loadLE<uint16_t>(run.operands.data() + operandLength);
        run.sourceNameIndex = loadLE<uint16_t>(run.operands.data() + operandLength + 2);
        if (qel32) std::fill_n(run.operands.begin() + operandLength, kLineInfoSize, 0);
    }
    return true;
}

void TPrgData::StoreOperands()
{
    const auto offset = static_cast<std::size_t>(std::max(run.loadedSpecOffset, 0));
    const auto length = static_cast<std::size_t>(
        std::clamp<int32_t>(run.loadedOperandLength, 0, static_cast<int32_t>(kOperandBufferSize)));
    if (!fitsIn(spec_.size(), offset, length)) return;
    std::copy_n(run.operands.begin(), length, spec_.begin() + offset);
}

std::unique_ptr<SavedInstruction> TPrgData::SaveInstruction() const
{
    auto s = std::make_unique<SavedInstruction>();
    SaveInstructionTo(*s);
    return s;
}

void TPrgData::RestoreInstruction(std::unique_ptr<SavedInstruction> saved)
{
    if (saved) RestoreInstructionFrom(*saved);
}

// ---- Temporary memory ------------------------------------------------------------------

int32_t TPrgData::TempFree()
{
    const int32_t free = tempSize - tempUsed;
    if (free < 0 && TraceOn())
        TraceLine(" Memory remaining is :" + std::to_string(free) + " Temp Data Used is:" +
                  std::to_string(tempUsed) + " Temp Field Size is: " + std::to_string(tempSize));
    // A full area stays full until the statement ends: starting again from its beginning
    // would overwrite the statement's own temporaries while they are still in use.
    return std::max(free, 0);
}

int32_t TPrgData::TempMemory(int kind)
{
    const int32_t temporaries = static_cast<int32_t>(header.firstOwnField) - 1;
    if (TraceOn()) {
        const int32_t free = tempSize - tempUsed;
        TraceLine(std::string(kind == 0 ? "Temp memory Before Clear: " : "Temp memory: ") +
                  std::to_string(free) + " Number allocated :" + std::to_string(temporaries) +
                  " Buffer Allocated: " + std::to_string(tempSize));
    }
    const std::size_t end = std::min<std::size_t>(header.firstOwnField, fields_.size());
    switch (kind) {
    case 0:
        for (std::size_t i = 0; i < end; ++i) {
            TFieldEntry& f = fields_[i];
            if (!f.runTimeAlloc) continue;
            NoteTempWrite(i);
            ProgramMemory().free(f.data);
            // Left without storage: it reads as undefined until a value is stored into it.
            f.data = kNil;
            f.defined = 0;
            f.runTimeAlloc = 0;
        }
        tempUsed = 0;
        return 0;
    case 1:
        return static_cast<int32_t>(
            std::count_if(fields_.begin(), fields_.begin() + end,
                          [](const TFieldEntry& f) { return f.runTimeAlloc != 0; }));
    case 2:
        return TempFree();
    case 3:
        return tempUsed;
    default:
        return 0;
    }
}

// ---- The end ---------------------------------------------------------------------------

void TPrgData::ReleaseSections()
{
    AddressSpace& mem = ProgramMemory();
    if (loaded) {
        // Storage taken at run time, last field first; the arena refuses anything that is not
        // the start of a live block, so a forged address cannot free someone else's storage.
        for (auto it = fields_.rbegin(); it != fields_.rend(); ++it)
            if (it->runTimeAlloc && it->data != kNil) mem.free(it->data);
    }
    if (tempArea_ != kNil) mem.free(tempArea_);
    if (dataBuffer_ != kNil) mem.free(dataBuffer_);
    if (constPool_ != kNil) mem.free(constPool_);
    tempArea_ = dataBuffer_ = constPool_ = kNil;
    constCapacity_ = constMax_ = 0;
    dataBufferSize_ = 0;
    tempSize = tempUsed = tempMark = 0;
    code_.clear();
    code_.shrink_to_fit();
    spec_.clear();
    spec_.shrink_to_fit();
    labels_.clear();
    ++labelsVersion;
    qel32LabelNames_.clear();
    programNames_.clear();
    fields_.clear();
    fields_.shrink_to_fit();
    ++fieldsVersion;
    tempsWritten_ = 0;
    tempsAsLoaded_.clear();
}

void TPrgData::Destroy()
{
    if (destroyed_) return;
    destroyed_ = true;
    ProgramServices& services = *Services().programs;
    const bool wasCurrent = CurrentProgram() == this;

    // A program that never loaded ran nothing: it only gives back what it holds and takes
    // nothing from the program that is running.
    const bool handOver = loaded && wasCurrent && !libraryProgram;

    bool closeRuntime = loaded && !libraryProgram && (header.mainMenu != 0 || startedStandAlone);
    if (!formProgram && closeRuntime && gRunningCharacterPrograms > 1) closeRuntime = false;

    TPrgData* next = run.chainedFrom;
    if (next == nullptr && parent != nullptr && RunningPrograms().Contains(parent)) next = parent;
    if (next != nullptr) next->run.chainPending = false;

    std::string rollbackFailed;
    bool showSpool = false;
    std::string spoolToRemove;
    if (loaded) {
        if (files.transactionOpen) rollbackFailed = services.RollbackTransaction(*this);
        if (print.jobActive) services.EndPrinterJob(*this);
        if (print.destination == 'D' || print.destination == 'W') {
            if (print.destination == 'W' && print.spoolFileOpen) {
                print.fileName = print.spoolFileName;
                print.destination = 'S';
                showSpool = true;
            }
            // The viewer reads the spool, so it goes once the viewer is closed.
            if (print.spoolFileOpen) spoolToRemove = print.spoolFileName;
            print.spoolFileOpen = false;
        }
    }

    if (std::string failed = services.CloseProgramFiles(*this); rollbackFailed.empty())
        rollbackFailed = std::move(failed);
    // Its windows go before the character screen they live on can be freed below.
    ReleaseProgramControl(*this);
    UndoFieldLinks();
    ReleaseSections();

    if (formProgram) ReleaseAllForms();
    if (inRunningList) RunningPrograms().Remove(this);
    inRunningList = false;

    if (!formProgram) {
        if (gRunningCharacterPrograms > 0) --gRunningCharacterPrograms;
        if (gRunningCharacterPrograms == 0) services.FreeCharacterScreen();
    }
    savedTrapTables.clear();
    for (DynamicLibrary& library : dllSlots) library.close();
    serialPort.reset();

    // A library program never claimed the runtime's slot: the programs it served still run.
    if (loaded && !libraryProgram) services.ReleaseInstanceSlot();
    loaded = false;
    if (wasCurrent) SetCurrentProgram(nullptr);
    // Now that nothing of the program is left to act on, and before another takes over: the
    // viewer waits for a person, and may print the spool on a job of its own.
    if (!rollbackFailed.empty()) RunWarning(rollbackFailed);
    if (showSpool) {
        services.ShowSpoolViewer(*this, print.pageCount);
        if (print.jobActive) services.EndPrinterJob(*this);
    }
    if (!spoolToRemove.empty()) {
        if (auto path = ResolvePath(spoolToRemove)) {
            std::error_code ec;
            std::filesystem::remove(*path, ec);
        }
    }

    if (handOver) {
        if (!formProgram && next != nullptr && next->formProgram) {
            // The character screen's program start goes on with the form program itself.
        } else if (next != nullptr) {
            SetCurrentProgram(next);
            if (next->formProgram) {
                next->run.eventReturn = false;
                services.ResumeFormProgram(*next, next->run.chainPosition);
            } else {
                services.ResumeCharacterProgram(*next, next->entry.fieldEntry);
            }
        } else {
            const auto& running = RunningPrograms().Entries();
            const bool mainMenuRunning =
                std::any_of(running.begin(), running.end(), [](const RunningProgramEntry& e) {
                    return e.program->header.mainMenu != 0;
                });
            if (running.size() == 1 && mainMenuRunning) {
                SetCurrentProgram(running.front().program);
            } else if (!running.empty()) {
                services.ActivateRunningProgram(*running.back().program);
            }
        }
    }
    if (closeRuntime) services.CloseRuntime();
}

TPrgData::~TPrgData()
{
    Destroy();
}

}  // namespace qel
