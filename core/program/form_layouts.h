// Where the statements of designed forms keep their operands: forms and their objects, the
// grids, the trees and the navigator. The same rules as core/program/statement_layouts.h hold
// here: a record is named after its statement (or the family that shares it), its option list
// in the language tables (core/program/language_tables_data.cpp) writes through these names,
// its handler reads through them, and stored programs carry the records, so no offset ever
// moves. SET_FOCUS and INHERITED keep their one name in a LeadingRecord.
//
// An action letter is written by the option word that chooses it (SETUP "S", CLOSE "C", ...),
// so alternatives share its byte.
#pragma once

#include <cstdint>

#include "core/program/statement_layouts.h"

namespace qel {

// ---- Forms and their objects --------------------------------------------------------------

struct SetObjectRecord {
    static constexpr uint16_t kObject = 0;
    static constexpr uint16_t kProperty = 5;
    static constexpr uint16_t kValue = 10;
    static constexpr uint16_t kForm = 15;
    static constexpr uint16_t kSize = 20;
};

struct SetAllObjectsRecord {
    static constexpr uint16_t kProperty = 0;
    static constexpr uint16_t kValue = 5;
    static constexpr uint16_t kForm = 10;
    static constexpr uint16_t kTag = 15;
    static constexpr uint16_t kSize = 20;
};

// DISABLE_ALL and ENABLE_ALL: the objects EXCEPT leaves as they are.
struct ExceptRecord {
    static constexpr uint16_t kExcept = 0;
    static constexpr uint16_t kSize = 5;
};

struct LoadFormRecord {
    static constexpr uint16_t kForm = 0;
    static constexpr uint16_t kStayOnTop = 5;
    static constexpr uint16_t kSize = 7;
};

struct SaveFormRecord {
    static constexpr uint16_t kForm = 0;
    static constexpr uint16_t kTo = 5;
    static constexpr uint16_t kSize = 10;
};

struct ReleaseFormRecord {
    static constexpr uint16_t kForm = 0;
    static constexpr uint16_t kActivate = 5;
    static constexpr uint16_t kSize = 10;
};

// ACTIVATE_FORM: NAME says the form is named by its name rather than by its id.
struct ActivateFormRecord {
    static constexpr uint16_t kForm = 0;
    static constexpr uint16_t kByName = 5;
    static constexpr uint16_t kSize = 6;
};

// POSTMSG: the label name, kept as text and looked up when the statement runs, and the form.
struct PostmsgRecord {
    static constexpr uint16_t kLabel = 0;
    static constexpr uint16_t kForm = 5;
    static constexpr uint16_t kSize = 10;
};

// CHECK_SPELLING: byte 0 is not used.
struct CheckSpellingRecord {
    static constexpr uint16_t kSetup = 1;
    static constexpr uint16_t kObject = 5;
    static constexpr uint16_t kTag = 10;
    static constexpr uint16_t kForm = 15;
    static constexpr uint16_t kSize = 20;
};

// COMBO_ITEM: A(dd) or T(ext) with the item's text right after the letter, or C(lear).
struct ComboItemRecord {
    static constexpr uint16_t kCombo = 0;
    static constexpr uint16_t kGrid = 5;
    static constexpr uint16_t kAction = 10;
    static constexpr uint16_t kText = kAction + 1;
    static constexpr uint16_t kSize = 16;
};

// ---- Grids, trees and the navigator -------------------------------------------------------

// NAVIGATOR: NLOCK is always "Y" once the defaults have run; the option only documents it in
// source. Its byte lies one past the 15 bytes the statement was once given, so the record is
// one byte longer to carry it.
struct NavigatorRecord {
    static constexpr uint16_t kName = 0;
    static constexpr uint16_t kFile = 5;
    static constexpr uint16_t kKey = 10;
    static constexpr uint16_t kNoLock = 15;
    static constexpr uint16_t kSize = 16;
};

// WLISTF: the grid over a file. kAction is SETUP's S, MOVECOLUMN's M, SHIFTCOLUMN's F, CLOSE's
// C or REFRESHRECORD's U; kRedisplay the letter of a REDISPLAY option. DELETE lies at 57, the
// first byte past the 57 WLISTF was once given: the record is one byte longer so that the
// option reaches the grid.
struct WlistfRecord {
    static constexpr uint16_t kGrid = 0;
    static constexpr uint16_t kName = 5;
    static constexpr uint16_t kFile = 15;
    static constexpr uint16_t kKey = 20;
    static constexpr uint16_t kStart = 25;
    static constexpr uint16_t kFor = 30;
    static constexpr uint16_t kWhile = 35;
    static constexpr uint16_t kAction = 42;
    static constexpr uint16_t kRedisplay = 43;
    static constexpr uint16_t kUpper = 44;
    static constexpr uint16_t kTo = 50;
    static constexpr uint16_t kClearFor = 55;
    static constexpr uint16_t kClearWhile = 56;
    static constexpr uint16_t kDelete = 57;
    static constexpr uint16_t kSize = 58;
};

// WLISTM: the grid over arrays, its letters as WLISTF's. DELETE once shared bytes 62..66 with
// MAX_ELEMENTS's operand, so giving both spoilt the maximum; it has a byte of its own after it.
struct WlistmRecord {
    static constexpr uint16_t kGrid = 0;
    static constexpr uint16_t kSelectColumn = 5;
    static constexpr uint16_t kActiveElements = 15;
    static constexpr uint16_t kFrom = 20;
    static constexpr uint16_t kStart = 25;
    static constexpr uint16_t kFor = 30;
    static constexpr uint16_t kWhile = 35;
    static constexpr uint16_t kCounter = 42;
    static constexpr uint16_t kAction = 47;
    static constexpr uint16_t kRedisplay = 48;
    static constexpr uint16_t kUpper = 49;
    static constexpr uint16_t kTo = 55;
    static constexpr uint16_t kClearFor = 60;
    static constexpr uint16_t kClearWhile = 61;
    static constexpr uint16_t kMaxElements = 62;
    static constexpr uint16_t kDelete = 67;
    static constexpr uint16_t kSize = 68;
};

// DATA_GRID: kAction is the letter of the one action option given.
struct DataGridRecord {
    static constexpr uint16_t kGrid = 0;
    static constexpr uint16_t kName = 5;
    static constexpr uint16_t kTemplate = 10;
    static constexpr uint16_t kTo = 15;
    static constexpr uint16_t kAction = 20;
    static constexpr uint16_t kNumber = 21;
    static constexpr uint16_t kReceiver = 26;
    static constexpr uint16_t kFile = 31;
    static constexpr uint16_t kSize = 36;
};

// WTREE and LISTVIEW: kAction is SETUP's S, INSERT's I or MOVECOLUMN's R; DLM is LISTVIEW's.
struct TreeRecord {
    static constexpr uint16_t kTree = 0;
    static constexpr uint16_t kBuffer = 5;
    static constexpr uint16_t kCounter = 10;
    static constexpr uint16_t kAction = 15;
    static constexpr uint16_t kFile = 17;
    static constexpr uint16_t kField = 23;
    static constexpr uint16_t kObject = 29;
    static constexpr uint16_t kDelimiter = 35;
    static constexpr uint16_t kSize = 67;
};

}  // namespace qel
