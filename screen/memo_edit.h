// EDIT: a program's alpha field edited in a memo box laid over the current text window, with
// two key buttons under it. F10 stores the text, Esc leaves the field as it was.
//
// Invariants:
//  - The field is written once, when F10 ends the edit: its display length less one
//    character of text, then a NUL, the rest blanks, so the text never runs past the field.
//  - The wait ends on F10 or Esc, typed or clicked (also when a trap took the key), and when
//    the program stops, the runtime closes or the program goes; the memo and its buttons are
//    freed whichever way it ends.
#pragma once

namespace qel {
class TPrgData;
}

namespace qel::screen {

void FnEDIT(TPrgData& program);
// Puts FnEDIT into the function table's EDIT slot.
void InstallMemoEditFunction();

}  // namespace qel::screen
