// Click to another field: a click on the entry control of a field other than the one being
// entered moves the program to that field's ENTER, when that ENTER may be reached by a click.
//
// Invariants:
//  - The search runs from the click search start to the end of the code or the first
//    CLIK_SRCH_LIMIT statement, and leaves the statement context and, unless it chose an
//    ENTER, the program counter as they were.
//  - An ENTER is chosen only when it takes clicks (no NOCLICKON), is of the running entry's
//    GROUP, names the clicked control's field, element and type, and its PRE holds; the
//    running entry keeps the focus while its NOCLICKOFF is set.
#pragma once

#include <QPointer>
#include <QWidget>

#include "core/program/fld_desc.h"

namespace qel {
class TPrgData;
}
namespace qel::ui {
class Control;
}

namespace qel::screen {

// The click state of the field entry: what the running ENTER sets (its GROUP and
// NOCLICKOFF, where UPAR starts the search) and what a click on another field left for the
// ENTER that runs next. The element entered and the PRE evaluated for a click are the
// program's (EntryState), which programs read.
struct ClickState {
    int32_t entryGroup = 0;
    bool noClickOff = false;
    int32_t clickSearchStart = 0;

    bool clicked = false;
    QPointer<QWidget> clickedControl;
    TFldDesc clickedValue{};  // its data at the clicked element
    int32_t clickedElement = 0;
};
ClickState& TheClickState();

// The control that keeps the focus (the running entry's), or nullptr when another field's
// ENTER was chosen or no entry runs.
QWidget* FindEntryForControl(TPrgData& program, QWidget& control);

// Puts the click handlers on a control the entry-control factory made.
void InstallClickHandlers(ui::Control& control);

}  // namespace qel::screen
