// The mouse targets a character-screen program puts on its screen and the clock: what the
// screen keeps of them per program, where they go in character cells, and how a click on
// one of them becomes a key press of the screen form.
//
// Invariants:
//  - Every object is a child widget of a window panel (or of the screen form), so it goes
//    when its window goes; the program's record holds it only through QPointers, and frees
//    what is still alive when the program ends.
//  - A click reaches the screen's key handling as a plain call of FormKeyDown: no synthetic
//    key event, so a focused entry control never sees the key, only the waits' flags do.
//  - Picture and hot-spot numbers count up from 1 per program and are never given twice.
#pragma once

#include <QPointer>
#include <QRect>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "core/runtime/program_control_state.h"
#include "core/vm/command_table.h"

class QWidget;

namespace qel {
class TPrgData;
}

namespace qel::screen {

class KeyButtonSet;
class TKeyPicture;
class THotSpot;
class TClock;
struct ScreenMetrics;

// The key names' row (1..109) for a name: upper-cased, trailing blanks removed, cut to nine
// characters; 0 for an empty name or one the table does not hold.
int KeyIndexOf(std::string_view name);

enum class ClickTarget { Button, Picture, HotSpot };
// A click on a target: the key of row `keyIndex` (0: Enter) as the screen form gets it, for
// the current character-screen program. A button's or picture's click is dropped once while
// the program's modal flag is set (it clears the flag).
void ClickKey(int keyIndex, ClickTarget target);
// The character-screen program the screen's clicks are for; nullptr when the current program
// is a form program or there is none.
TPrgData* ClickProgram();

// The pixels of `rows` x `columns` cells whose top left cell is (column, row), from 1. Cells
// far off the screen are held where the pixel arithmetic cannot overflow.
QRect CellRect(const ScreenMetrics& metrics, int32_t column, int32_t row, int32_t rows,
               int32_t columns);
// Stores a whole number into the field an operand names (converted to the field's type);
// nothing for an operand that is not given.
void StoreWhole(TPrgData& program, Operand field, int32_t value);

// Where new objects go: the program's base window, else the screen form; nullptr without a
// screen form.
QWidget* ObjectParent(TPrgData& program);

struct ScreenObjects final : ScreenObjectsBase {
    ScreenObjects();
    ~ScreenObjects() override;

    // Button sets: the program's own list is `current`; sets taken out by SAVE_TO are kept
    // here, by id, until they are restored or the program ends.
    std::vector<std::unique_ptr<KeyButtonSet>> buttonSets;
    KeyButtonSet* current = nullptr;

    std::vector<QPointer<TKeyPicture>> pictures;
    int32_t nextPicture = 1;
    std::vector<QPointer<THotSpot>> hotSpots;
    int32_t nextHotSpot = 1;
    QPointer<TClock> clock;
};

// The program's record, made on first use.
ScreenObjects& ScreenObjectsOf(TPrgData& program);

// Puts BUTTON, PICTURE, HOT_SPOT, CLOCK and LOAD_PICTURE into the command table.
void InstallScreenObjectCommands(std::span<CommandHandler, kCommandSlots> table);

}  // namespace qel::screen
