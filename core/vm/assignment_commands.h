// The statements that change values: assignment and references, counting, filling and array
// updates, byte transfers, text surgery on alpha fields, fields defined at run time and the
// computer's date and time.
//
// Each handler is one command-table slot; it reads the current statement's operands and
// changes fields through the value layer and ProgramMemory(). The screen, the designed forms
// and the data layer are reached only through AssignmentHooks, so this layer builds and tests
// without them.
//
// Invariants:
//  - No statement here writes or reads outside the storage of the fields it names: every
//    byte range is checked against the one live block that holds it (checkBlock), and a byte
//    count beyond a field's storage is cut to it with warning 401.
//  - A field given storage at run time (ADD, ALLOC) owns exactly one block, released by
//    DEALOC or at the end of the program; no other own field keeps an address into a block
//    DEALOC released.
//  - INSERT searches on after each inserted text, so it always ends.
//  - DATE S and TIME S never change the machine's clock.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/program/fld_desc.h"
#include "core/program/operand.h"
#include "core/vm/execute_loop.h"
#include "platform/address_space.h"

namespace qel {

class TPrgData;

// A record buffer of an open file, as the data layer gives it.
struct RecordBufferView {
    VAddr address = kNil;
    uint32_t size = 0;
    int32_t bufferIndex = 0;  // index in the shared-buffer table
};

// The fatal message of a file operand that names no open file.
inline constexpr std::string_view kNoOpenFileMessage =
    "You have tried to access a file that has not been previously opened, or the file number "
    "value (FNUM) passed was 0.";

// What these statements need from the screen, the designed forms and the data layer.
class AssignmentHooks {
public:
    AssignmentHooks() : refreshVersion_(NextRefreshVersion()) { }
    virtual ~AssignmentHooks() = default;
    // Redisplays every entry control of the current text window (in a form program: the
    // form refresh).
    virtual void RefreshScreenFields(TPrgData& program) = 0;
    // Redisplays the entry control of one field: its operand letter, reference and element.
    virtual void RefreshScreenField(TPrgData& program, char kind, uint32_t ref,
                                    int32_t element) = 0;
    // Whether a store into the field an operand names (any element of it) must call
    // RefreshScreenField; false lets the store skip the call. The answer for a field stands
    // while RefreshVersion() does, so a caller may keep it; hooks that cannot tell say true.
    virtual bool NeedsRefresh(const TPrgData& program, char kind, uint32_t ref)
    {
        static_cast<void>(program), static_cast<void>(kind), static_cast<void>(ref);
        return true;
    }
    // Whether RefreshScreenFields has anything to redisplay; false lets a statement skip the
    // call. The answer stands while RefreshVersion() does; hooks that cannot tell say true.
    virtual bool NeedsRefreshAll(const TPrgData& program)
    {
        static_cast<void>(program);
        return true;
    }
    // Whether RefreshScreenField of the field (any element of it) only marks it for the
    // screen's next paint: it runs no program code, polls nothing, posts nothing to the
    // runtime's queue, writes nothing and changes no answer, and marking a field again only
    // gives its mark the later bytes. A run of statements that nothing can look into may then
    // make the marks of its stores later, once for the stores into one field, before anything
    // writes what a mark reads. The answer stands while RefreshVersion() does; by default no.
    virtual bool RedisplayOnlyMarks(const TPrgData& program, char kind, uint32_t ref)
    {
        static_cast<void>(program), static_cast<void>(kind), static_cast<void>(ref);
        return false;
    }
    // The same of RefreshScreenFields.
    virtual bool RedisplayAllOnlyMarks(const TPrgData& program)
    {
        static_cast<void>(program);
        return false;
    }
    // "@object.property" := value on the current form.
    virtual void SetFormProperty(TPrgData& program, std::string_view target,
                                 const TFldDesc& value) = 0;
    // The record buffer of an open file; nullopt for a handle that names none.
    virtual std::optional<RecordBufferView> RecordBuffer(int32_t fileHandle) = 0;
    // Copies the current record of one table into the other's record buffer; false (and
    // nothing copied) unless both handles are valid and both files are tables.
    virtual bool CopyTableRecord(int32_t fromHandle, int32_t toHandle) = 0;
    // The record bytes of a table-bound field (a C descriptor); nullopt when unknown.
    virtual std::optional<RecordBufferView> TableFieldBytes(const TFldDesc& field) = 0;

    // Unique among all hooks of the process at every moment, so that an answer kept for one
    // hooks object is never taken for another's.
    uint32_t RefreshVersion() const { return refreshVersion_; }

protected:
    // Hooks call it whenever an answer of NeedsRefresh or NeedsRefreshAll may have changed.
    void RefreshAnswersChanged() { refreshVersion_ = NextRefreshVersion(); }

private:
    static uint32_t NextRefreshVersion();
    uint32_t refreshVersion_;
};

// The hooks in place until others are installed (core/shared/runtime_services.h): they
// redisplay nothing, set no property, know no file and copy no record.
AssignmentHooks& DefaultAssignmentHooks();

// ---- Text helpers on alpha fields (positions 1-based, over the display length n) --------

// Each works on the text in place and keeps its length. Both do nothing for a position
// below 1 or of n or more, or a count below 1.
// DeleteChars: the count characters at the position go, the rest moves left and the end is
// filled; InsertGap: the characters from the position move right (the last ones are lost)
// and count blanks stand at the position.
void DeleteChars(std::span<uint8_t> text, int32_t position, int32_t count, char fill);
void InsertGap(std::span<uint8_t> text, int32_t position, int32_t count);
// "C" centres, "L" and "R" trim and pad to the text's length; any other mode leaves it.
void JustifyText(std::span<uint8_t> text, char mode);
// Trailing blanks and control characters become NUL; with `printAll` only blanks do, and
// the first other control character stops it. Nothing when the last character is above blank.
void BlankTailToNul(std::span<uint8_t> buffer, bool printAll);
// A std::string's bytes, for the helpers above.
inline std::span<uint8_t> TextBytes(std::string& text)
{
    return {reinterpret_cast<uint8_t*>(text.data()), text.size()};
}

// The edits of the text statements, as each makes it on the field's text: the general way
// (text_commands.cpp) and the accelerator's in place share them. False when the statement
// writes nothing back.
// TRIM: "L" deletes the leading blanks, "T" makes the tail NUL (BlankTailToNul); any other
// mode writes nothing.
bool TrimText(std::span<uint8_t> text, char mode, bool printAll);
// MID: `length` bytes of `source` (all of it for none, or more than it holds) at `start` (0
// is 1), over the text or, with `shift`, moving the rest right; nothing for a start outside
// the text. The source must not overlap the text.
bool MidText(std::span<uint8_t> text, int32_t start, std::span<const uint8_t> source,
             int32_t length, bool shift);

// ---- Statements ---------------------------------------------------------------------------

// Redisplays what a store into `target` changed: every field for an M operand, the element
// an element operand resolved to (`element`, taken right after the target resolved), else
// the field, at element `elemIndex`. The assignment and EQU_MID both end with it.
void RefreshStoredTarget(TPrgData& program, Operand target, const LastElementOperands& element,
                         int32_t elemIndex);

// The store of "=": the source's value into the resolved target by the assignment's rules
// (texts, upper case, table fields, conversions).
void AssignFieldValue(TPrgData& program, const TFldDesc& dest, const TFldDesc& source);

void CmdASSIGN(TPrgData& program);  // 15 "="
void CmdARROW(TPrgData& program);   // 18 "->"
void CmdFILL(TPrgData& program);    // 17
void CmdUPDTA(TPrgData& program);   // 25
void CmdXFER(TPrgData& program);    // 29
void CmdINC(TPrgData& program);     // 41
void CmdMID(TPrgData& program);     // 42
void CmdREDEF(TPrgData& program);   // 44
void CmdREMVA(TPrgData& program);   // 65
void CmdADD(TPrgData& program);     // 82
void CmdDEC(TPrgData& program);     // 95
void CmdDEALOC(TPrgData& program);  // 97
void CmdINSERT(TPrgData& program);  // 100
void CmdALLOC(TPrgData& program);   // 109
void CmdDELC(TPrgData& program);    // 123
void CmdDATE(TPrgData& program);    // 127
void CmdTIME(TPrgData& program);    // 128
void CmdUP(TPrgData& program);      // 135
void CmdTRIM(TPrgData& program);    // 139
void CmdJUST(TPrgData& program);    // 183

// Puts the handlers above into the command table at their statements' opcodes.
void InstallAssignmentCommands(std::span<CommandHandler, kCommandSlots> table);

}  // namespace qel
