// List windows: LISTM and LISTF turn the rows of the current text window into a scrolling
// pick list over the elements of memory arrays or the records of a data file. The user moves
// a highlight, types characters to search, picks a line (Enter), cancels (Esc), or changes,
// adds, inserts and deletes lines through the program's ENTER routine. RDLIST asks the
// running list to read its lines again.
//
// Invariants:
//  - The list runs its own wait inside the statement and only pumps messages: keys set the
//    program's key state, which the list's passes read; program code runs only in the
//    routines the options name (ENTER, SRCH, OTH, HELP, ON_MOVE). A key that a routine's
//    own waits left ready is not the list's, and a click on a row while a field entry waits
//    only gives the entry its focus back.
//  - No element outside an array is read or written: the element count (MAXA) is cut to the
//    smallest count of the arrays the columns show, and every edit, add and insert that
//    needs a spare element past the count stops with warning 267 instead.
//  - After a pick or a trap the highlighted line's element is in CNTR, or its record is the
//    file's current one; after Esc CNTR is 0, or the file has no current record.
//  - The window's rows are borrowed: when the list ends they are left with their normal
//    colours and no click action, the key mapping is as it was, and the program's active
//    list is the one that ran before (a list that never became active changes none of it).
//    A list run from a routine of a list on the same window, directly or through lists on
//    other windows, borrows the rows from the nearest such list and gives them back: its
//    lines, highlight and bars show again and its clicks work.
//  - A window freed by a routine ends the list as Esc does; nothing freed is touched.
//
// States of one list (`TListFM` in list_fm.h). Keys reach `HandleKey` through the program's
// key state (keyReady, lastKey); the flag statements (RDLIST, AUTOINC, AUTODEC, AUTOENTER,
// AUTONEW, LIST_EXIT) set one-shot flags that the next pass of `Run` takes.
//
//   state     what moves it on                                    to        done by
//   making    a bad counter or layout: nothing shown or changed   (ends)    TListFM, Ready
//   filling   the fixed and first lines; none to show             (ends)    Run, FirstFill
//             NOWAIT (exitRequest_)                               picking   Run
//             otherwise                                           waiting   Run
//   waiting   Up, Down, PgUp, PgDn, Home, End; a search           waiting   LineUp ... End,
//             character; a row click (clickedRow_); a scroll                SearchChar,
//             bar (pendingScroll_); AUTOINC, AUTODEC; RDLIST                RowClick, Scroll,
//             (rereadList)                                                  Reread
//             F1 HELP, F2 SRCH, F3 OTH: the routine runs on a     waiting   SearchRoutine,
//             saved screen                                                  RunRoutine
//             Enter with an ENTER routine, AUTOENTER; Ins,        editing   EditLine,
//             Ctrl+End, AUTONEW; Del                                        InsertLine,
//                                                                           DeleteLine
//             Enter without one, LIST_EXIT (listExit)             picking   HandleKey, Run
//             a set key trap but ESC under USE_TRAPS              picking,  Run
//             (trapPending)                                       then the trap
//             Esc (escPressed, or the ESC trap)                   cancelled Run
//             the wait ends: the program gone / anything else     (ends) /  Run
//                                                                 leaving
//   editing   the routine ends                                    waiting   RunRoutine
//             the routine freed the window (ended_)               cancelled RunRoutine
//   picking   CNTR or the current record is the highlighted line  leaving   PickCurrent
//   cancelled CNTR 0, or no current record                        leaving   ClearPlace
//   leaving   rows, key mapping and active list given back        (ends)    Leave
#pragma once

#include <span>

#include "core/vm/command_table.h"

namespace qel {
class TPrgData;
}

namespace qel::screen {

void CmdLISTM(TPrgData& program);   // 79
void CmdLISTF(TPrgData& program);   // 83
void CmdRDLIST(TPrgData& program);  // 104

void InstallListCommands(std::span<CommandHandler, kCommandSlots> table);

}  // namespace qel::screen
