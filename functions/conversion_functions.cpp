// The conversion and logic functions (choosing between values, the larger or smaller of two,
// a value as a real, an integer, a byte, a 32-bit integer, a text, hexadecimal digits or a
// logical and back, an argument's operand letter) and the slots that give a fixed answer,
// kept so that programs written for earlier editions of the language still run.
//
// Invariants:
//  - IIF, MAX and MIN store the chosen operand's own descriptor: the result has its type,
//    width, decimals and size, and the last function result stays as it was. IIF resolves
//    only the operand it chooses.
//  - Conversions are the value layer's; a text result never holds bytes from outside the
//    value it was made from, and is never wider than kMaxValueDisplayLength for a width a
//    program gives.
//  - A slot whose name no edition gave (the gaps in the function-name list) warns and sets
//    no result.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/program/language_tables.h"
#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "core/values/values.h"
#include "functions/arguments.h"
#include "functions/families.h"
#include "platform/address_space.h"
#include "platform/codepage.h"

namespace qel {

namespace {

void StoreChosen(TPrgData& p, const TFldDesc& chosen)
{
    StoreToOperand(p, 'F', static_cast<uint32_t>(ResultRef(p)), chosen);
}

void FnIIF(TPrgData& p)
{
    const TFldDesc chosen = ArgDesc(p, ArgBool(p, 1) ? 2 : 3);
    if (chosen.type != kTypeNone)
        StoreChosen(p, chosen);
    else
        SetLogicalResult(p, 0, ResultRef(p));
}

// Argument 1 on equality, in both.
void FnMAX(TPrgData& p)
{
    const TFldDesc a = ArgDesc(p, 1);
    const TFldDesc b = ArgDesc(p, 2);
    StoreChosen(p, ValueToFloat(a) >= ValueToFloat(b) ? a : b);
}

void FnMIN(TPrgData& p)
{
    const TFldDesc a = ArgDesc(p, 1);
    const TFldDesc b = ArgDesc(p, 2);
    StoreChosen(p, ValueToFloat(a) <= ValueToFloat(b) ? a : b);
}

// VAL and CFLT: the value as a real, shown as the argument is.
void FnVAL(TPrgData& p)
{
    SetNumResult(p, ResultRef(p), ArgIntoNumFormat(p, 1));
}

void FnSTR(TPrgData& p)
{
    TFldDesc value = ArgDesc(p, 1);
    const int32_t width = std::min(ArgInt(p, 2), kMaxValueDisplayLength);
    if (width > 0 && value.type == kTypeAlpha && width > value.dispLen) {
        // A wider text shows blank-padded, never with bytes beyond its own.
        const VAddr at = TempAlloc(p, width);
        if (at == kNil) return;
        std::vector<uint8_t> bytes(static_cast<std::size_t>(width), ' ');
        if (value.dispLen > 0)
            ProgramMemory().readBytes(
                value.data, std::span(bytes).first(static_cast<std::size_t>(value.dispLen)));
        ProgramMemory().writeBytes(at, bytes);
        value.data = at;
        value.size = width;
    }
    if (width != 0) value.dispLen = width;
    if (ArgGiven(p, 3)) value.decimals = static_cast<uint8_t>(ArgInt(p, 3));
    SetAlphaResult(p, ValueToText(value), ResultRef(p));
}

void FnCINT(TPrgData& p)
{
    SetIntResult(p, ArgInt(p, 1), ResultRef(p));
}

void FnCBYT(TPrgData& p)
{
    SetByteResult(p, static_cast<uint8_t>(ArgInt(p, 1)), ResultRef(p));
}

void FnCREC(TPrgData& p)
{
    SetLongResult(p, ArgInt(p, 1), ResultRef(p));
}

// 2 digits for a B value, 4 for I, 8 for any other; the leading ones of the value's 32-bit
// digits, so a negative I value shows "FFFF".
void FnHEX(TPrgData& p)
{
    const TFldDesc value = ArgDesc(p, 1);
    const int digits = value.type == kTypeByte ? 2 : value.type == kTypeShort ? 4 : 8;
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, static_cast<unsigned>(ValueToInt(value)));
    SetAlphaResult(p, std::string_view(text, static_cast<std::size_t>(digits)), ResultRef(p));
}

void FnLTOC(TPrgData& p)
{
    SetAlphaResult(p, ArgBool(p, 1) ? "True " : "False", ResultRef(p));
}

// The middle character of a three-character text (a logical shown 3 wide), else the first:
// so "YES" is false.
void FnCTOL(TPrgData& p)
{
    const TFldDesc value = ArgDesc(p, 1);
    const std::string text = UpperCase1252(ValueToText(value));
    bool yes = false;
    if (!text.empty()) {
        const char c = text.size() == 3 ? text[1] : text[0];
        yes = c == 'T' || c == 'Y' || (value.type == kTypeByte && c == '1');
    }
    SetLogicalResult(p, yes ? 1 : 0, ResultRef(p));
}

void FnWIDGET(TPrgData& p)
{
    SetAlphaResult(p, std::string(1, Arg(p, 1).type), ResultRef(p));
}

// ---- Fixed answers ----

void FnNOP(TPrgData&) { }
void FnXFORM(TPrgData& p)
{
    SetIntResult(p, 0, ResultRef(p));
}
void FnCC(TPrgData& p)
{
    SetEmptyResult(p, ResultRef(p));
}
void FnACS(TPrgData& p)
{
    SetAlphaResult(p, "NONE", ResultRef(p));
}
void FnPRG_OFST(TPrgData& p)
{
    SetLongResult(p, 0, ResultRef(p));
}
// Named in the list but given no work by any edition: the logical false.
void FnCHK_PSC(TPrgData& p)
{
    SetLogicalResult(p, 0, ResultRef(p));
}

constexpr FunctionHandler FnIFCR = FnNOP;
constexpr FunctionHandler FnLOAD_OBJ = FnNOP;
constexpr FunctionHandler FnCRSU = FnXFORM;
constexpr FunctionHandler FnRECORD_CHR = FnXFORM;
constexpr FunctionHandler FnCCH = FnCC;
constexpr FunctionHandler FnCCE = FnCC;
constexpr FunctionHandler FnCCF = FnCC;
constexpr FunctionHandler FnCCR = FnCC;
constexpr FunctionHandler FnCFLT = FnVAL;

constexpr FunctionEntry kConversionFunctions[] = {
    {"IIF", FnIIF},
    {"MAX", FnMAX},
    {"MIN", FnMIN},
    {"VAL", FnVAL},
    {"STR", FnSTR},
    {"CFLT", FnCFLT},
    {"CINT", FnCINT},
    {"CBYT", FnCBYT},
    {"CREC", FnCREC},
    {"HEX", FnHEX},
    {"LTOC", FnLTOC},
    {"CTOL", FnCTOL},
    {"WIDGET", FnWIDGET},
    // Fixed answers.
    {"NOP", FnNOP},
    {"XFORM", FnXFORM},
    {"CCH", FnCCH},
    {"IFCR", FnIFCR},
    {"CCE", FnCCE},
    {"CC", FnCC},
    {"CCF", FnCCF},
    {"CCR", FnCCR},
    {"ACS", FnACS},
    {"CRSU", FnCRSU},
    {"PRG_OFST", FnPRG_OFST},
    {"RECORD_CHR", FnRECORD_CHR},
    {"LOAD_OBJ", FnLOAD_OBJ},
    {"CHK_PSC", FnCHK_PSC},
};

}  // namespace

std::span<const FunctionEntry> ConversionFunctions()
{
    return kConversionFunctions;
}

// A slot without a name: a program file may still hold its number.
void FnUnnamedSlot(TPrgData& p)
{
    RunWarning("Function " + std::to_string(p.expr.functionIndex + 1) + " is not available");
}

}  // namespace qel
