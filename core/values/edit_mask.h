// Edit masks: the "mask;save-literals;blank" language of masked edits, as a pure engine.
//
// The mask part is read one character at a time:
//   L l   a letter, required / optional        A a   a letter or digit, required / optional
//   C c   any character, required / optional   0 9   a digit, required / optional
//   #     a digit, "+" or "-", optional         : /   the time and date separators
//   !     empty positions are trimmed from the front of the text, not from its end
//   > <   what follows is upper / lower case; "<>" ends the case rule
//   \     the next character is a literal       _     a blank literal
// and every other character is a literal. The second field "0" keeps the literals out of
// the text (anything else, or no field, keeps them); the third field's first character
// stands for an empty position (default "_"). A ";" escaped with "\" belongs to the mask.
//
// Two texts belong to a masked edit: the edit text, what the control shows (every literal,
// and the blank character in each empty position), and the text, the value it stands for
// (empty positions as blanks; without saved literals only the input positions, trimmed at
// the end, or at the front with "!"). The edit text is the whole state: a typed character
// equal to the blank character reads back as empty, as it always has.
//
// Editing is overwrite-style: a typed character goes into the next input position at or
// after the caret, which then moves past it and any literals; deleting blanks positions
// and never shifts the others.
//
// Invariants: an edit text made or changed here always has the mask's length, literals in
// their places and in each input position the blank character or a character that
// position accepts. Nothing here touches a widget.
#pragma once

#include <QChar>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <vector>

namespace qel::ui {

enum class MaskCharKind : uint8_t { Literal, Letter, LetterOrDigit, Any, Digit, DigitOrSign };
enum class MaskCase : uint8_t { None, Upper, Lower };

struct MaskSlot {
    MaskCharKind kind = MaskCharKind::Literal;
    bool required = false;
    MaskCase charCase = MaskCase::None;
    QChar literal;
};

// What a masked edit holds while it is edited: its edit text, caret and selection.
struct MaskEditState {
    QString text;
    int cursor = 0;
    int selStart = 0;
    int selLength = 0;
};

class EditMask {
public:
    EditMask() = default;  // no mask: the control edits freely
    explicit EditMask(QStringView mask, QChar dateSeparator = u'/', QChar timeSeparator = u':');

    bool isMasked() const { return !slots_.empty(); }
    int length() const { return static_cast<int>(slots_.size()); }
    bool saveLiterals() const { return saveLiterals_; }
    QChar blank() const { return blank_; }
    bool trimsFront() const { return trimsFront_; }
    const MaskSlot& slot(int position) const { return slots_[static_cast<std::size_t>(position)]; }
    bool isInput(int position) const;

    // Whether a character may stand in an input position, after its case rule.
    bool accepts(int position, QChar c) const;
    QChar cased(int position, QChar c) const;

    QString emptyEditText() const;
    // The edit text that shows a text; a character a position refuses leaves it empty.
    QString editTextFrom(QStringView text) const;
    QString textFrom(QStringView editText) const;
    // An edit text given whole, position by position: literals in their places, and what
    // a position refuses left empty.
    QString conformed(QStringView editText) const;
    // Every required position filled: what leaving the control checks.
    bool isComplete(QStringView editText) const;

    // The first input position at or after `position`, the last one before it; -1 for none.
    int inputAtOrAfter(int position) const;
    int inputBefore(int position) const;

    // Editing. typeChar and paste return false when nothing was taken.
    bool typeChar(MaskEditState& state, QChar c) const;
    void deleteBack(MaskEditState& state) const;
    void deleteForward(MaskEditState& state) const;
    void clearSelection(MaskEditState& state) const;
    bool paste(MaskEditState& state, QStringView text) const;

private:
    void put(QString& editText, int position, QChar c) const;

    std::vector<MaskSlot> slots_;
    bool saveLiterals_ = true;
    bool trimsFront_ = false;
    QChar blank_ = u'_';
};

// A value shown through a mask, as a report shows a string field under its edit mask: the
// edit text that a masked edit given this text would show.
QString FormatMaskText(QStringView mask, QStringView value, QChar dateSeparator = u'/',
                       QChar timeSeparator = u':');

}  // namespace qel::ui
