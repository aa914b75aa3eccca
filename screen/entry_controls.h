// The entry controls that show program fields on a text window: the factory that lays a
// field's control on a cell, the control names by which a field finds its control again,
// and the redisplay of the controls from their fields.
//
// Invariants:
//  - A control's name is 14 characters (value type, operand type, reference and element, each
//    number "_"-padded and cut to 6 digits), kept for the programs and tools that read
//    names. The full key is also stored on the control, and look-ups match on that key, so
//    references or elements of more than 6 digits never take another field's control.
//  - One window never holds two controls of one name: a second control for the same field
//    and element is refused and the first stays.
//  - Redisplay touches only the controls of the current window, never runs inside itself,
//    and changes nothing while the program's automatic redisplay is off.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "core/program/fld_desc.h"
#include "core/vm/assignment_commands.h"

namespace qel::ui {
class Control;
}

namespace qel::screen {

class TextWindow;

// Where a control goes: the field's operand and its cell (0-based).
struct EntryPosition {
    char operandType = 0;
    uint32_t ref = 0;
    int column = 0;
    int row = 0;
};

// What a control's name says of its field.
struct EntryKey {
    char valueType = 0;
    char operandType = 0;
    uint32_t ref = 0;
    int32_t element = 0;  // 1-based, 0 for a field that is not an array element
    friend bool operator==(const EntryKey&, const EntryKey&) = default;
};

QString EntryControlName(const EntryKey& key);
std::optional<EntryKey> ParseEntryControlName(const QString& name);
// The key stored on a control the factory made; nullopt for any other control.
std::optional<EntryKey> EntryKeyOf(const ui::Control& control);

// The edit masks and formats the factory gives its controls (empty: none of its own).
QString DateEditMask(char orderLetter, int displayLength, char separator);
QString TimeEditMask(int displayLength);
QString NumericDisplayFormat(uint32_t flags, int decimals, const QString& currency);
// The numeric edit flags a field's display format carries; 0 when its format is none, or
// a format text (PICT) rather than flags.
uint32_t NumericEditFlagsOf(const TFldDesc& field);
// The text whose width in the control's font sizes a control of the field: `type` the
// control kind's letter, `length` the cells it shows.
QString EntrySampleText(char type, int length, bool upperCase, bool no3d);

// The field's text as an edit control shows it: its value text with every NUL a blank, as
// screen output writes it, so an unset field shows blanks and no glyph of a NUL.
QString ControlText(const TFldDesc& field);

// Lays the field's control on the window's cell; nullptr (nothing made) when the window
// already holds a control of that name, or the field has no kind of control.
ui::Control* CreateEntryControl(TPrgData& program, const EntryPosition& at,
                                const TFldDesc& field, TextWindow& window);

// Frees every entry control on the window (what the factory laid there); other controls stay.
void FreeEntryControls(TextWindow& window);

// Redisplays every entry control of the current window from its field, at once (after the
// marked ones, field_marks.h).
void RefreshScreenFields(TPrgData& program);
// Redisplays the first entry control of the current window made for that operand and
// element (1-based, 0 for none), at once.
void RefreshScreenField(TPrgData& program, char operandType, uint32_t ref, int32_t element);

// The assignment hooks of the character screen: a store into a field shown in an entry
// control marks it for redisplay (field_marks.h); the data part is the inner hooks'.
// NeedsRefresh is true exactly for the fields some live entry control shows, on any window,
// so an answer of false is never wrong while the version stands. A redisplay only marks
// where no check box shows the field: loading a check box clicks it, and its click handler
// looks into the running entry, so a check box is loaded at once.
class ScreenAssignmentHooks : public AssignmentHooks {
public:
    explicit ScreenAssignmentHooks(AssignmentHooks& data);
    ~ScreenAssignmentHooks() override;

    void RefreshScreenFields(TPrgData& program) override;
    void RefreshScreenField(TPrgData& program, char kind, uint32_t ref,
                            int32_t element) override;
    bool NeedsRefresh(const TPrgData& program, char kind, uint32_t ref) override;
    bool NeedsRefreshAll(const TPrgData& program) override;
    bool RedisplayOnlyMarks(const TPrgData& program, char kind, uint32_t ref) override;
    bool RedisplayAllOnlyMarks(const TPrgData& program) override;
    void SetFormProperty(TPrgData& program, std::string_view target,
                         const TFldDesc& value) override;
    std::optional<RecordBufferView> RecordBuffer(int32_t fileHandle) override;
    bool CopyTableRecord(int32_t fromHandle, int32_t toHandle) override;
    std::optional<RecordBufferView> TableFieldBytes(const TFldDesc& field) override;

    // The set of shown fields changed: answers kept by callers no longer stand.
    void ShownFieldsChanged() { RefreshAnswersChanged(); }

private:
    AssignmentHooks& data_;
};

// The installed screen hooks; nullptr while none are.
ScreenAssignmentHooks* InstalledScreenHooks();

}  // namespace qel::screen
