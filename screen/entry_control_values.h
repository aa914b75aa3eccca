// What the redisplay of entry controls is made of, shared by the redisplay at once
// (entry_controls.cpp) and the redisplay a store marks for the screen's next paint
// (field_marks.cpp): the value a control shows, how it is shown, and the window whose
// controls a redisplay may load.
//
// Invariants:
//  - A control shows the value its key resolves to; showing it runs no program code but
//    a check box's click.
//  - EntryControlsVersion moves on whenever an entry control is made or goes, so a list of
//    a window's controls kept with it stands while the version does.
#pragma once

#include <cstdint>
#include <functional>

#include "core/program/fld_desc.h"
#include "screen/entry_controls.h"

namespace qel {
class TPrgData;
}

namespace qel::screen {

class TextWindow;

// The field (or element) the key names, as the redisplay reads it; false when it names none.
bool ResolveEntryValue(TPrgData& program, const EntryKey& key, TFldDesc& value);
// Loads the control from the value by its kind; false for a control that shows no field.
bool ShowEntryValue(ui::Control& control, const TFldDesc& value);
// The program's current window, when a redisplay may load its controls: nullptr while the
// program stops or has its automatic redisplay off.
TextWindow* RedisplayWindow(TPrgData& program);
// Set while a redisplay runs, which keeps another from starting: a value conversion inside
// it can call back.
inline bool& RefreshBusy()
{
    static bool busy = false;
    return busy;
}
// Each entry control of the window with its key, in the window's order, until `visit` says
// false; the list is taken before the first visit, so a visit may free controls.
void ForEachEntryControl(TextWindow& window,
                         const std::function<bool(ui::Control&, const EntryKey&)>& visit);
namespace entry_detail {
inline uint32_t controlsMade = 1;
}
inline uint32_t EntryControlsVersion()
{
    return entry_detail::controlsMade;
}

}  // namespace qel::screen
