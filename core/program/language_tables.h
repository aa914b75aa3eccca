// The language's vocabulary: every statement with its opcode and operand-record layout, the
// option words, the built-in function names and the key-trap names.
//
// These tables are the one place where the compiler and the statement handlers agree on where
// each operand lives in a statement's operand record, so they are constant data only: nothing
// runs to build them and nothing changes them. Invariants (checked by the tests): the 247 named
// keywords are unique and upper case; every option value stored at an offset fits inside the
// statement's operand record; a leading-value spec, when a statement has one, is the first of
// its option list; option, function and key-trap numbers are the 1-based positions in their
// lists and never move, because compiled programs store them.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace qel {

// One operand of a statement: which option word introduces it, how its value is compiled
// and where the value goes in the operand record.
//
// Stored forms the handlers rely on, by kind: 1, 2 a 5-byte expression operand; 3 a 5-byte
// field operand; 4, 16 a 4-byte label number; 5 a 5-byte C operand of a text; 6 a field operand
// or a text's C operand; 7, 8 a "Y" or "N" letter; 9 one letter out of `text`; 10, 12, 34 a
// 5-byte operand-list operand; 15 a 5-byte C operand of trap-number bytes ended by 0; 17 a
// 5-byte file operand (and the key's "N" and number at bytes 5..9 of the record); 18, 20, 22, 33
// a 5-byte operand; 19 a 4-byte label number (-1 for NO_ERR); 23 the fixed character `text`; 24
// a column and a row (two 5-byte operands); 25 "Y"; 26 "N"; 28 a scope letter, then a 5-byte
// count operand; 29 the option word's first letter; 30 the option word's letter, then a 4-byte
// label number; 32 and 35 a letter, then a 5-byte operand; 36 the fixed character `text`, then
// a 5-byte expression operand; 37 as 9. The structure statements' own kinds (101..136) are
// laid out by the compiler's special paths and never stand in these lists.
struct OptionSpec {
    constexpr OptionSpec(uint16_t option, uint16_t kind, uint16_t offset,
                         std::string_view text = {})
        : option(option), kind(kind), offset(offset), text(text)
    {
    }
    uint16_t option = 0;    // number in OptionKeywordList; 0: the value right after the keyword
    uint16_t kind = 0;      // OptionKind, as above
    uint16_t offset = 0;    // of the value in the operand record
    std::string_view text;  // allowed letters (9, 37) or the fixed character (23, 36)
};

// A default filled in after all options of a statement are compiled, and only when the byte
// at `offset` is still 0. Kinds: 7 "Y", 8 "N", 9 the first letter of `text`, 23 a constant made
// from `text`, 26 and 37 as the option kinds of the same number.
struct TCDflt {
    constexpr TCDflt(uint16_t kind, uint16_t offset, std::string_view text = {})
        : kind(kind), offset(offset), text(text)
    {
    }
    uint16_t kind = 0;
    uint16_t offset = 0;
    std::string_view text;
};

struct CommandKeywordRecord {
    std::string_view keyword;  // at most 21 characters
    uint16_t opcode = 0;       // CommandTable slot; 500 and above emit nothing of their own
    uint16_t specSize = 0;     // bytes of the statement's operand record
    // Empty when the statement has no option list (its operands, if any, are written by the
    // compiler's own rules, or its list has not been entered yet).
    std::span<const OptionSpec> options;
    std::span<const TCDflt> defaults;
    bool structure = false;  // compiled by the compiler's own rules (blocks, loops, IF, ...)
};

inline constexpr int kNamedCommandCount = 247;   // records 0..246: the statements source may name
inline constexpr int kCommandRecordCount = 255;  // plus 8 internal records
inline constexpr int kOptionWordCount = 320;
inline constexpr int kFunctionSlotCount = 287;
inline constexpr int kKeyTrapCount = 129;

// Record numbers the compiler reaches directly.
enum CommandRecordNumber : int {
    kRecordComment = 1,   // ";": what a directive line becomes
    kRecordAssign = 3,    // "="
    kRecordArrow = 4,     // "->"
    kRecordABSJMP = 247,  // also the trace's keyword for an opcode no statement has
    kRecordABSDJMP = 248,
    kRecordInternalON = 249,
    kRecordInternalIF = 250,
    kRecordInternalELSE = 251,
    kRecordInternalAssign = 252,
    kRecordScanEnd = 253,       // one-blank keyword, opcode 185
    kRecordScanContinue = 254,  // one-blank keyword, opcode 138
};

// All 255 records, named ones first.
std::span<const CommandKeywordRecord> CommandKeywordTable();
// The name lists; entry n is at index n - 1. An unused function slot has an empty name.
std::span<const std::string_view> OptionKeywordList();  // 320 option words
std::span<const std::string_view> FunctionNameList();   // 287 FunctionTable slots
std::span<const std::string_view> KeyTrapNameList();    // 129 trap numbers

// Record n (0..254); n out of range is a caller's bug (asserted), and gives record 0.
const CommandKeywordRecord& CommandRecord(int n);

// The record number (0..246) of a named statement, or -1. Internal records are never found.
int CommandRecordByKeyword(std::string_view keyword);
// The first named record (0..246) with this opcode, or -1. Opcode 0 finds "*" and 1 finds PMSG.
int CommandRecordByOpcode(uint16_t opcode);

// Words, names and numbers. Every name in these lists is upper case, and callers compare the
// upper-cased name exactly; the lookups below fold ASCII case themselves, which gives the
// same answers and spares each caller a copy.
//
// Entry n (1-based), or an empty text when n is out of range or names an unused slot.
std::string_view OptionWord(int n);
std::string_view FunctionName(int slot);
std::string_view KeyTrapName(int trapNumber);

// The 1-based number of the first entry with this name, or 0 when there is none. "PRE" is in
// the option list twice (39 and 318); by name it is always 39.
int OptionNumber(std::string_view word);
int FunctionSlot(std::string_view name);
int KeyTrapNumber(std::string_view name);

// Bytes an option of this kind stores from its offset on, or 0 for a kind no option list uses.
constexpr int StoredWidth(uint16_t kind)
{
    switch (kind) {
    case 7:
    case 8:
    case 9:
    case 23:
    case 25:
    case 26:
    case 29:
    case 37:
        return 1;
    case 4:
    case 16:
    case 19:
        return 4;
    case 1:
    case 2:
    case 3:
    case 5:
    case 6:
    case 10:
    case 12:
    case 15:
    case 17:
    case 18:
    case 20:
    case 22:
    case 30:
    case 33:
    case 34:
        return 5;
    case 28:
    case 32:
    case 35:
    case 36:
        return 6;
    case 24:
        return 10;
    default:
        return 0;
    }
}

}  // namespace qel
