// The program-control record of a program, made on first use.
#include "core/runtime/program_control_state.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "core/program/program.h"
#include "core/values/text_utils.h"

namespace qel {

ProgramControlState& ControlState(TPrgData& program)
{
    // The record is made only once, so whether the program has a window stack is settled by
    // formProgram at the first call.
    if (!program.control) {
        program.control = std::make_shared<ProgramControlState>();
        if (!program.formProgram) program.control->windows = std::make_unique<TVisualControl>();
    }
    return *program.control;
}

std::weak_ptr<ProgramControlState> WatchProgram(TPrgData& program)
{
    ControlState(program);
    return program.control;
}

TVisualControl* Windows(TPrgData& program)
{
    return ControlState(program).windows.get();
}

void LoadWrapMemo(ProgramControlState& state, int32_t widthPixels, int cellPixels,
                  std::string text)
{
    state.memoWidth = widthPixels;
    state.memoText = std::move(text);
    // A cell width of zero or less cannot divide, so the pixel width itself then serves as the
    // column count. With cells of 8 pixels, 645 pixels give 80 columns and the remainder is
    // dropped.
    const int columns = cellPixels > 0 ? widthPixels / cellPixels : widthPixels;
    state.memoLines = WordWrapLines(state.memoText, columns);
}

int32_t MemoWidthPixels(int32_t columns, int cellPixels)
{
    // Multiplying in 64 bits keeps the product exact until it is clamped: 300000000 columns of 8
    // pixels make 2400000000, which comes back as 2147483647.
    const int64_t pixels = int64_t{columns} * cellPixels;
    return static_cast<int32_t>(std::clamp<int64_t>(pixels, INT32_MIN, INT32_MAX));
}

void ReleaseProgramControl(TPrgData& program)
{
    // Tests the pointer itself, since ControlState would make a record just to release it.
    if (!program.control) return;
    program.control->screenObjects.reset();
    program.control->subMenus.clear();
    if (program.control->windows) program.control->windows->Destroy();
    program.control->ini.CloseStore();
}

}  // namespace qel
