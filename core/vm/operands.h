// Operands: how a statement's 5-byte operands become value descriptors, the typed shortcuts
// handlers read them through, fields found by name, and the temporary memory of one statement.
//
// A handler takes no arguments of its own; it reads the operand buffer that the execute loop
// filled from the statement's spec bytes, at the offsets its keyword record gives. Everything
// here reads the program it is given and reports failures through the numbered error routines.
//
// Invariants:
//  - Resolution never reads outside the constant pool, the field table or an array: a bad
//    constant offset, field reference or element number is a fatal error and the descriptor
//    comes back empty (type 0), never a crash.
//  - Chains of field references, pointers, indirect operands and on-resolve operands stop at
//    a depth of kMaxResolveDepth with fatal error 28, so a value that names itself cannot
//    recurse without end. A nested run starts a chain of its own: recursion through calls is
//    bounded by the stack's frames instead.
//  - The literal bytes of N and s operands live in the program's temporary memory, so a copied
//    descriptor never points into the descriptor it was copied from; they last until the end
//    of the statement, like every other temporary.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/program/fld_desc.h"
#include "core/program/operand.h"
#include "core/program/program.h"
#include "core/program/program_file.h"
#include "platform/address_space.h"
#include "platform/calendar.h"

namespace qel {

class TPrgData;

inline constexpr int kMaxResolveDepth = 32;

// The head of the constant at `ref` as operands read it: its type, shape, the bytes before
// its value and the value's width; nullopt when it does not lie in the pool.
struct ConstShape {
    char type = 0;
    uint8_t decimals = 0;
    int32_t dispLen = 0;
    uint32_t headSize = 1;
    int32_t size = 0;
};
std::optional<ConstShape> ConstShapeAt(const TPrgData& p, uint32_t ref);

namespace operands_detail {
inline int resolveDepth = 0;
}
// How many resolutions are under way now, each inside the one before, counted from the start
// of the innermost nested run. Inline: the accelerator asks before every run of statements.
inline int ResolveDepth()
{
    return operands_detail::resolveDepth;
}

// A nested run (a called label or function) starts chains of its own, so that calls nest as
// deep as the stack's frames allow and only a value that names itself meets the chain limit;
// the caller's chain resumes when the run ends.
class FreshResolveChain {
public:
    FreshResolveChain() : saved_(operands_detail::resolveDepth)
    {
        operands_detail::resolveDepth = 0;
    }
    ~FreshResolveChain() { operands_detail::resolveDepth = saved_; }
    FreshResolveChain(const FreshResolveChain&) = delete;
    FreshResolveChain& operator=(const FreshResolveChain&) = delete;

private:
    int saved_;
};

// ---- Resolution ------------------------------------------------------------------------

// The operand's value as a descriptor. Unknown letters give an empty descriptor without a
// message; failures give an empty descriptor after their report. An X operand whose code
// stops the program, and an M operand whose text does not compile, leave `out` as it was
// apart from the four fields every resolution clears (file handle, element index, upper-case
// flag, display-format kind).
void ResolveOperand(TPrgData& program, char type, uint32_t ref, TFldDesc& out);
inline void ResolveOperand(TPrgData& program, Operand op, TFldDesc& out)
{
    ResolveOperand(program, op.type, op.ref, out);
}
TFldDesc Resolve(TPrgData& program, Operand op);
// A field operand (reference `reference`) resolved as `entry` describes it, which need not be
// the table's entry now: a temporary as a saved table held it.
void ResolveFieldEntry(TPrgData& program, int32_t reference, const TFieldEntry& entry,
                       TFldDesc& out);

// The field, then the value it refers to (DerefDesc).
void DerefField(TPrgData& program, int32_t fieldRef, TFldDesc& out);
// Moves an array descriptor to element n (0 and 1 both the first): a table array to the
// table's field at its position plus n - 1, any other by n - 1 elements. False after the
// fatal error of an address outside the address space.
bool AddressElement(TFldDesc& array, int32_t n);
// Element n (1-based) of an array value, counted from its first element whatever element
// the descriptor has chosen, moved there as AddressElement moves it (a table array by the
// table's field position). Nothing for n outside 1..count, a descriptor of no array, or an
// element with no storage or no table field.
std::optional<TFldDesc> ArrayElementOf(const TFldDesc& array, int32_t n);
// An F value becomes the value of the operand it holds, a P value the value it points at
// (element count 2147483647); anything else is fatal error 28 and the data address nil.
void DerefDesc(TPrgData& program, TFldDesc& desc);

// True when the value is alpha (A, or a table field whose own type is A). Otherwise warning
// 26, and when `resultRef` is given, logical false is stored into that field.
bool ResolveAlpha(TPrgData& program, Operand op, TFldDesc& out,
                  std::optional<int32_t> resultRef = std::nullopt);

// An extra memory area (1..4) when the area operand names one, else the operand's value.
bool ResolveOrArea(TPrgData& program, std::size_t offset, std::size_t areaOffset, TFldDesc& out);
bool ResolveAreaDesc(TPrgData& program, Operand op, Operand areaOp, TFldDesc& out);

// Where the extra memory areas come from; the system settings install the real source.
struct ExtraAreaView {
    VAddr address = kNil;
    uint32_t size = 0;
};
class ExtraAreas {
public:
    virtual ~ExtraAreas() = default;
    // Area n (1..4); nullopt when it does not exist.
    virtual std::optional<ExtraAreaView> Area(int n) = 0;
};

// Converts `value` to the type of the field the operand names and stores it there.
void StoreToOperand(TPrgData& program, char type, uint32_t ref, const TFldDesc& value);

// The operands of the last Y or y resolution: which array an element operand came from.
// Inline: stores into elements set it at every run.
inline LastElementOperands& LastElement(TPrgData& program)
{
    return program.run.lastElement;
}

// ---- The operand buffer ------------------------------------------------------------------

// Offsets are byte offsets in the operand buffer; an operand that does not fit in it reads
// as not given.
Operand GetOperand(const TPrgData& program, std::size_t offset);
void SetOperand(TPrgData& program, std::size_t offset, Operand op);
uint8_t OperandByte(const TPrgData& program, std::size_t offset);
uint32_t OperandDword(const TPrgData& program, std::size_t offset);
bool OperandIsY(const TPrgData& program, std::size_t offset);

int32_t OperandInt(TPrgData& program, std::size_t offset);
char OperandChar(TPrgData& program, std::size_t offset);
std::string OperandText(TPrgData& program, std::size_t offset);
double OperandFloat(TPrgData& program, std::size_t offset);
bool OperandBool(TPrgData& program, std::size_t offset);
std::array<int32_t, 2> OperandIntPair(TPrgData& program, std::size_t offset);
void OperandDesc(TPrgData& program, std::size_t offset, TFldDesc& out);
// The operands of the list operand at `offset`: 5-byte operands ended by one whose type byte
// is 0, never more than kMaxListOperands nor more than the list value's own size holds; empty
// when the operand was not given or names no storage.
std::vector<Operand> OperandList(TPrgData& program, std::size_t offset);
// The same for a list operand held elsewhere (a find's key values).
std::vector<Operand> OperandList(TPrgData& program, Operand list);

// ---- Values of operands --------------------------------------------------------------------

int32_t ValueInt(TPrgData& program, Operand op);
double ValueFloat(TPrgData& program, Operand op);
std::string ValueText(TPrgData& program, Operand op);
bool ValueBool(TPrgData& program, Operand op);
// The first byte of an alpha value (or of a table field's text whose own type is A); 0 else.
char ValueChar(TPrgData& program, Operand op);
// The empty date / time for an operand that was not given.
PackedDate ValueDate(TPrgData& program, Operand op);
PackedTime ValueTime(TPrgData& program, Operand op);

// ---- Fields by name ------------------------------------------------------------------------

// What a lookup by name gives the data grid and reports.
struct GridFieldRecord {
    char type = 0;  // "F"
    int32_t fieldRef = 0;
    char elementType = 0;  // 0: a fixed element number; "F": a field gives it
    int32_t elementRef = 0;
    bool zFlag = false;         // the field's type letter is "Z"
    int32_t elementNumber = 0;  // 0-based
    TFldDesc desc{};
};

// The own field of that name as given (blank padded, not upper-cased): its reference, or -1
// with the record untouched.
int32_t FindField(const TPrgData& program, std::string_view name, GridFieldRecord& out);
// The first own field of that name upper-cased; true, with its entry, when it is defined.
bool FindFieldEntry(const TPrgData& program, std::string_view name, TFieldEntry& out);
// A name with an optional "[index]" (a number from 1, or a field that gives it). The field
// reference, or -1 after a box that says what was wrong with the index.
int32_t LookupField(TPrgData& program, std::string_view name, GridFieldRecord& out);

// ---- Temporary memory ----------------------------------------------------------------------

// `size` bytes of the current statement's temporary memory; nil after the fatal "No temp
// memory remaining" when the area cannot hold them.
VAddr TempAlloc(TPrgData& program, int32_t size);

}  // namespace qel
