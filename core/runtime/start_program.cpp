// StartProgram: a character-screen program from its file to its end, and back to its caller.
#include "core/runtime/start_program.h"

#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "core/output/control_services.h"
#include "core/program/program.h"
#include "core/program/program_lists.h"
#include "core/program/run_errors.h"
#include "core/program/statement_layouts.h"
#include "core/runtime/program_control_state.h"
#include "core/runtime/replace_program.h"
#include "core/shared/runtime_services.h"
#include "core/shared/runtime_settings.h"
#include "core/vm/execute_loop.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/paths.h"

namespace qel {

namespace {

// A program file that is still being written (copied in, compiled) gets this long.
constexpr auto kSecondLook = std::chrono::milliseconds(250);

void EndStandAloneRun()
{
    if (!Settings().standAloneStart) return;
    Settings().closingRuntime = true;
    Services().screen->QuitApplication();
}

// A folder or FIFO of the program's name is no missing program: the loader says what it is.
bool OnDiskButNoFile(std::string_view name)
{
    return !Settings().fileMgrInUse && ResolvePath(name).has_value();
}

struct OverlayOpen {
    const char* table;
    const char* handleField;
};
constexpr std::array<OverlayOpen, 2> kOverlayOpens{{
    {"ovlookup", "OVLOOKUP_HNDL"},
    {"ovnotes", "OVNOTES_HNDL"},
}};

// The operand record of `openv "<table>" fnum <field> lock r`, or nothing without the field.
std::optional<std::array<uint8_t, OpenRecord::kSize>> OverlayOpenRecord(TPrgData& p,
                                                                        const OverlayOpen& open)
{
    std::string field = open.handleField;
    field.resize(15, ' ');
    const int32_t index = p.FindFieldIndex(field);
    if (index < 0) return std::nullopt;
    const int32_t name = p.AddConst(EncodeConst(AlphaConst(open.table)));
    if (name < 0) return std::nullopt;
    std::array<uint8_t, OpenRecord::kSize> rec{};
    const auto put = [&](std::size_t at, Operand op) {
        const auto bytes = op.Bytes();
        std::copy(bytes.begin(), bytes.end(), rec.begin() + static_cast<std::ptrdiff_t>(at));
    };
    put(OpenRecord::kName, {'C', static_cast<uint32_t>(name)});
    rec[OpenRecord::kLock] = 'R';
    rec[OpenRecord::kType] = 'T';
    put(OpenRecord::kHandleField, {'F', static_cast<uint32_t>(index * p.FieldEntrySize())});
    rec[OpenRecord::kCreate] = 'N';
    rec[OpenRecord::kNoClear] = 'N';
    rec[OpenRecord::kAddAllFields] = 'N';
    return rec;
}

// The program to go back to when `program` ends: the one that chained to it, else its parent
// while that still runs.
TPrgData* ReturnTarget(const TPrgData& program)
{
    if (program.run.chainedFrom != nullptr) return program.run.chainedFrom;
    if (program.parent != nullptr && RunningPrograms().Contains(program.parent))
        return program.parent;
    return nullptr;
}

void FreeProgram(std::unique_ptr<TPrgData>& program)
{
    ReleaseProgramControl(*program);
    program.reset();
}

// After a program chained to a form program: wait until control comes back to it.
// False when the runtime closes meanwhile.
bool RunChainedFormPrograms()
{
    ScreenServices& screen = *Services().screen;
    while (TPrgData* waiting = CurrentProgram()) {
        if (!waiting->run.chainPending || Settings().closingRuntime) break;
        screen.StartFormProgram(waiting->run.chainTarget);
        if (CurrentProgram() == waiting && waiting->run.chainPending) {
            // Nothing started: the program goes on after its CHAIN, as after a load failure.
            waiting->run.chainPending = false;
        } else {
            if (TPrgData* now = CurrentProgram()) screen.RepaintCurrentForm(*now);
            // The form program runs on its events; it hands control back when it is freed.
            while (!Settings().closingRuntime) {
                TPrgData* now = CurrentProgram();
                if (now == nullptr || (now == waiting && !waiting->run.chainPending)) break;
                if (!screen.PumpOneMessage()) break;
            }
            if (Settings().closingRuntime) return false;
            // Back from the form program: the character screen comes to the front again,
            // so that the program's next wait gets the person's keys.
            if (CurrentProgram() == waiting && !waiting->run.chainPending)
                screen.AttachProgram(*waiting);
        }
        if (CurrentProgram() != waiting || waiting->run.chainPending) break;
        screen.SetKeyMapping(true);
        RunProgramLoop();
        screen.SetKeyMapping(false);
    }
    return !Settings().closingRuntime;
}

}  // namespace

bool& ProgramStarting()
{
    static bool starting = false;
    return starting;
}

std::string CharacterProgramFileName(std::string_view name)
{
    std::string trimmed = TrimTrailingBlanks(name);
    if (HasExtensionNoCase(trimmed, ".RUN")) return trimmed;
    return trimmed + ".RUN";
}

bool FMgrExists(std::string_view name)
{
    if (Settings().fileMgrInUse)
        return Services().programs->FindProgramStream(name).has_value();
    const std::optional<std::filesystem::path> path = ResolvePath(name);
    return path && std::filesystem::is_regular_file(*path);
}

bool RunOverlayStartCode(TPrgData& p)
{
    std::vector<std::array<uint8_t, OpenRecord::kSize>> records;
    for (const OverlayOpen& open : kOverlayOpens) {
        auto rec = OverlayOpenRecord(p, open);
        if (!rec) return false;
        records.push_back(*rec);
    }
    std::unique_ptr<SavedInstruction> saved = p.SaveInstruction();
    const Instruction instruction = p.run.currentInstruction;
    const int32_t mark = p.tempMark;
    const int32_t used = p.tempUsed;
    for (const auto& rec : records) {
        p.run.operands.fill(0);
        std::copy(rec.begin(), rec.end(), p.run.operands.begin());
        // Length 0: a handler that writes its operands back finds no statement to write to.
        p.run.loadedSpecOffset = 0;
        p.run.loadedOperandLength = 0;
        p.run.currentInstruction = Instruction{};
        p.run.currentInstruction.opcode = kOpcodeOPENV;
        p.MarkTemp();
        if (CommandHandler handler = CommandTable()[kOpcodeOPENV]) handler(p);
        p.ReleaseTemp();
    }
    p.RestoreInstruction(std::move(saved));
    p.run.currentInstruction = instruction;
    p.tempMark = mark;
    p.tempUsed = used;
    return true;
}

bool StartProgram(std::string_view requested)
{
    // The runtime is ending: whatever asked, nothing new starts.
    if (Settings().closingRuntime) return false;
    ScreenServices& screen = *Services().screen;
    ProgramStarting() = true;
    const std::string name = CharacterProgramFileName(requested);
    bool exists = FMgrExists(name) || OnDiskButNoFile(name);
    if (!exists) {
        // A sleep, not a pump: nothing may start or end a program while this one is missing.
        std::this_thread::sleep_for(kSecondLook);
        exists = FMgrExists(name) || OnDiskButNoFile(name);
    }
    TPrgData* current = CurrentProgram();
    if (!exists) {
        Dialogs().messageBox({"The file name: " + name + " does not exist and can't be run.",
                              Settings().caption, MB_OK | MB_ICONERROR});
        if (current != nullptr) current->run.chainPending = false;
        ProgramStarting() = false;
        EndStandAloneRun();
        return false;
    }
    screen.CreateScreenForm();
    std::unique_ptr<TPrgData> program = TPrgData::Create({name, false, current});
    if (!program->loaded) {
        FreeProgram(program);
        // The loader has said why; the program that asked goes on.
        if (current != nullptr) current->run.chainPending = false;
        ProgramStarting() = false;
        EndStandAloneRun();
        return false;
    }
    TPrgData& self = *program;
    self.parent = current;
    if (self.header.mainMenu != 0) screen.HideMainWindow();
    if (Settings().standAloneStart) {
        self.startedStandAlone = true;
        Settings().standAloneStart = false;
    }
    TPrgData* caller = nullptr;
    if (current != nullptr && current->run.chainPending) {
        caller = current;
        self.run.chainedFrom = caller;
        caller->run.chainPending = false;
    }
    SetCurrentProgram(&self);
    RunningPrograms().Add(&self, 0, self.screen.caption);
    self.inRunningList = true;
    // The caller waits for this program until it ends.
    if (caller != nullptr) caller->run.chainPending = true;
    if (TVisualControl* windows = Windows(self))
        if (auto base = screen.CreateBaseWindow(self)) windows->SetBaseWindow(std::move(base));

    if (self.qel32 && self.header.overlay != 0 && caller == nullptr) {
        if (!RunOverlayStartCode(self)) {
            Dialogs().messageBox(
                {std::string(kOverlayFailedText), Settings().caption, MB_OK | MB_ICONERROR});
            ProgramStarting() = false;
            FreeProgram(program);
            return false;
        }
    }
    ProgramStarting() = false;
    screen.SetKeyMapping(true);
    if (self.qel32 && !screen.ScreenVisible()) screen.ShowScreen();
    // A RUN puts another program in this one's place: `self` is gone then.
    RunReplaceable(program);
    screen.SetKeyMapping(false);
    if (CurrentProgram() == nullptr) return true;
    if (!RunChainedFormPrograms()) return true;

    TPrgData* back = ReturnTarget(*program);
    if (back != nullptr) back->run.chainPending = false;
    FreeProgram(program);
    if (back == nullptr) return true;
    if (CurrentProgram() != back) SetCurrentProgram(back);
    if (back->formProgram) {
        back->FormsToFront();
    } else {
        screen.SetKeyMapping(true);
        screen.AttachProgram(*back);
    }
    return true;
}

}  // namespace qel
