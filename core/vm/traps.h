// Traps and the return core: the program's trap table (what each numbered key or event does),
// raising a trap, the return frames of GOSUB and RET, and the statements that set, save and
// push traps and push values on the program stack.
//
// The trap table is 129 entries of 5 bytes, trap n at byte (n - 1) x 5: a 32-bit target and
// one kind byte. Programs copy the whole table into their own fields (XTRAP), so this layout is
// what they see and keep. A target is a label number, except that a form program keeps the
// code position of the label for its gosub traps; TrapLocation is the one place that knows it.
//
// Invariants:
//  - A trap number outside 1..129 names no trap: queries answer as for trap 0, setting it does
//    nothing. Kinds are not checked when set (a restored table may hold anything); an unknown
//    kind acts as none of the known ones.
//  - A label or code position is checked when a trap jumps to it: a bad one is a fatal error,
//    never a jump outside the code.
//  - A return frame is pushed whole or not at all.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "core/program/fld_desc.h"
#include "core/program/operand.h"
#include "core/vm/execute_loop.h"

namespace qel {

class TPrgData;

inline constexpr int kTrapCount = 129;
inline constexpr std::size_t kTrapTableSize = 645;

// Trap numbers the runtime itself looks at.
inline constexpr int kTrapF5 = 5;
inline constexpr int kTrapF9 = 9;
inline constexpr int kTrapESC = 11;
inline constexpr int kTrapRLCK = 32;

enum TrapKind : uint8_t {
    kTrapUnset = 0,  // the key's default action
    kTrapGoto = 1,
    kTrapGosub = 2,
    kTrapIgnore = 3,
    kTrapReturnFalse = 4,
    kTrapReturnTrue = 5,
};

struct TrapEntry {
    int32_t target = 0;
    uint8_t kind = kTrapUnset;
    friend bool operator==(const TrapEntry&, const TrapEntry&) = default;
};

// ---- The trap table --------------------------------------------------------------------

// The 5 bytes of trap n; all zero for a number that names no trap.
TrapEntry GetTrap(const TPrgData& program, int trapNumber);
// Sets trap n; in a form program with a current form that form re-reads its traps.
void SetTrap(TPrgData& program, int trapNumber, const TrapEntry& entry);
// The kind letter of TRAP and XTRAP: G goto, S gosub, I ignore, F false, T true, else unset.
uint8_t TrapKindOfLetter(char letter);

void ClearTraps(TPrgData& program);        // every kind unset, targets kept
void IgnoreFnKeyTraps(TPrgData& program);  // traps 1..11 (F1..F10, ESC) ignored
// N: nothing; I: clear, then ignore F1..F10 and ESC; any other letter: clear.
void ResetTraps(TPrgData& program, char letter);

// Whether the key or event jumps. While the program waits in a field entry, an unset file
// key (F5..F9) counts as set, because its default action must run.
bool TrapIsSet(TPrgData& program, int trapNumber);
// Whether the key or event is to be ignored; an unset INT counts as ignored.
bool TrapIgnored(const TPrgData& program, int trapNumber);
bool TrapUnset(const TPrgData& program, int trapNumber);

// Where a goto or gosub trap goes: the code position of its label. nullopt (after a fatal
// error) for a bad label or a position outside the code.
std::optional<int32_t> TrapLocation(TPrgData& program, int trapNumber);

// Copies the table into an alpha field (645 bytes at least), or, without one, onto the
// program's chain of saved tables; then ResetTraps(letter). Warning 155 for a short field.
void SaveTraps(TPrgData& program, const std::optional<TFldDesc>& field, char letter);
// Copies the table back from the field, or from the newest saved table, which is dropped.
// Warning 155 for a short field or an empty chain.
void RestoreTraps(TPrgData& program, const std::optional<TFldDesc>& field);

// Raises trap n: an unset file key steps back one statement and runs its default action, a
// goto trap jumps, a gosub trap pushes a frame that runs the interrupted statement again and
// jumps; the other kinds are read by whoever met the key.
void RaiseTrap(TPrgData& program, int trapNumber);
void RaisePendingTrap(TPrgData& program);

// The default actions of the file keys F5..F9 on the current file (first, last, previous,
// next, equal record). The data layer installs them; until then the keys do nothing.
class FileKeyActions {
public:
    virtual ~FileKeyActions() = default;
    virtual void TrapFindFirst(TPrgData& program) = 0;
    virtual void TrapFindLast(TPrgData& program) = 0;
    virtual void TrapFindPrev(TPrgData& program) = 0;
    virtual void TrapFindNext(TPrgData& program) = 0;
    virtual void TrapFindEqual(TPrgData& program) = 0;

    // What the field entry asks of the data layer; until it is installed a field belongs
    // to no file. The file a field is bound to (its effective handle, 0 none) and the key
    // of that file the field is a segment of, by the data dictionary (0 none).
    struct EntryFile {
        int32_t handle = 0;
        int32_t key = 0;
    };
    virtual EntryFile EntryFileOf(TPrgData&, const TFldDesc&) { return {}; }
    // After an entry: when the file holds no current record, reads the first record at or
    // after the key its fields give. True when a record was read.
    virtual bool FindFromEntry(TPrgData&, int32_t /*handle*/, int32_t /*key*/) { return false; }
};
// The actions installed until the data layer installs its own: the keys do nothing. Tests
// derive from it to answer only what they need.
class NoFileKeyActions : public FileKeyActions {
public:
    void TrapFindFirst(TPrgData&) override { }
    void TrapFindLast(TPrgData&) override { }
    void TrapFindPrev(TPrgData&) override { }
    void TrapFindNext(TPrgData&) override { }
    void TrapFindEqual(TPrgData&) override { }
};
FileKeyActions& DefaultFileKeyActions();

// ---- The return core -------------------------------------------------------------------

// Pushes the program counter, then the temporary-memory mark.
bool PushReturn(TPrgData& program);
// Steps the counter back first, so that the interrupted statement runs again after RET.
bool PushReturnRepeat(TPrgData& program);
// Pops the mark, then the counter. A nested-run marker ends the nested run, an event-run
// marker the event; otherwise the program goes on at the popped counter. A given `value`
// becomes the program's return value.
bool PopReturn(TPrgData& program, Operand value);
// The nested-run marker and the mark, as RunNestedAt needs them.
bool PushNestedMarkers(TPrgData& program);

// The stack and trap services of the execute loop.
LoopServices& StackLoopServices();

// ---- Statements --------------------------------------------------------------------------

void CmdTRAP(TPrgData& program);   // 55
void CmdPOPS(TPrgData& program);   // 60
void CmdXTRAP(TPrgData& program);  // 115
void CmdPUSHF(TPrgData& program);  // 129
void CmdPOPF(TPrgData& program);   // 130
void CmdPUSHT(TPrgData& program);  // 145
void CmdPOPT(TPrgData& program);   // 146

// Puts the handlers above into the command table at their statements' opcodes.
void InstallTrapCommands(std::span<CommandHandler, kCommandSlots> table);

}  // namespace qel
