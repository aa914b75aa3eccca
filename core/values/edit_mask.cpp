// The edit-mask engine. See edit_mask.h for the language and the invariants.
#include "core/values/edit_mask.h"

#include <algorithm>

namespace qel::ui {
namespace {

// The mask part ends at the first ";" that no "\" escapes.
qsizetype MaskPartEnd(QStringView mask)
{
    // An escaping backslash takes the next character with it, so in "0\;0;0" the part ends at
    // index 4, not 2. A lone backslash at the end steps past the size and the whole mask is
    // returned.
    for (qsizetype i = 0; i < mask.size(); ++i) {
        if (mask[i] == u'\\')
            ++i;
        else if (mask[i] == u';')
            return i;
    }
    return mask.size();
}

MaskSlot Input(MaskCharKind kind, bool required, MaskCase charCase)
{
    return MaskSlot{kind, required, charCase, QChar()};
}

MaskSlot Literal(QChar c)
{
    return MaskSlot{MaskCharKind::Literal, false, MaskCase::None, c};
}

// The input characters: each class by the character that must be filled and the one that
// may be left blank ("#" is never required).
struct InputChar {
    char16_t required, optional;
    MaskCharKind kind;
};
constexpr InputChar kInputChars[] = {
    {u'L', u'l', MaskCharKind::Letter},   {u'A', u'a', MaskCharKind::LetterOrDigit},
    {u'C', u'c', MaskCharKind::Any},      {u'0', u'9', MaskCharKind::Digit},
    {0, u'#', MaskCharKind::DigitOrSign},
};

// The slot of a mask character that is no instruction: an input or, else, itself.
MaskSlot InputOrLiteral(QChar c, MaskCase charCase)
{
    for (const InputChar& input : kInputChars) {
        // "#" has 0 as its required character; without the test against 0 a null character in the
        // mask would match that row.
        const bool required = input.required != 0 && c == input.required;
        if (required || c == input.optional) return Input(input.kind, required, charCase);
    }
    return Literal(c);
}

}  // namespace

EditMask::EditMask(QStringView mask, QChar dateSeparator, QChar timeSeparator)
{
    const qsizetype end = MaskPartEnd(mask);
    if (end < mask.size()) {
        // With "00/00;0;*" the fields are "0;*": the literals are not saved and "*" is the blank.
        // An empty field keeps its default.
        const QStringView fields = mask.mid(end + 1);
        const qsizetype second = fields.indexOf(u';');
        const QStringView save = second < 0 ? fields : fields.left(second);
        if (!save.isEmpty()) saveLiterals_ = save[0] != u'0';
        if (second >= 0 && second + 1 < fields.size()) blank_ = fields[second + 1];
    }

    MaskCase charCase = MaskCase::None;
    for (qsizetype i = 0; i < end; ++i) {
        const QChar c = mask[i];
        switch (c.unicode()) {
        case u'!':
            // Applies to the whole mask wherever it stands. Like the case marks it adds no slot,
            // so slot positions can fall behind mask indexes.
            trimsFront_ = true;
            break;
        case u'>':
            charCase = MaskCase::Upper;
            break;
        case u'<':
            // Both characters are consumed here; otherwise the ">" would be read next and switch
            // upper case on.
            if (i + 1 < end && mask[i + 1] == u'>') {
                charCase = MaskCase::None;
                ++i;
            } else {
                charCase = MaskCase::Lower;
            }
            break;
        case u'\\':
            // The escaped character skips the switch, so "\0" gives a literal zero; a backslash
            // that ends the mask adds nothing.
            if (++i < end) slots_.push_back(Literal(mask[i]));
            break;
        case u':':
            slots_.push_back(Literal(timeSeparator));
            break;
        case u'/':
            slots_.push_back(Literal(dateSeparator));
            break;
        case u'_':
            slots_.push_back(Literal(u' '));
            break;
        default:
            slots_.push_back(InputOrLiteral(c, charCase));
            break;
        }
    }
}

bool EditMask::isInput(int position) const
{
    // The range test comes first because slot() indexes without a check; cased() and accepts()
    // rely on this for positions outside the mask.
    return position >= 0 && position < length() && slot(position).kind != MaskCharKind::Literal;
}

QChar EditMask::cased(int position, QChar c) const
{
    if (!isInput(position)) return c;
    switch (slot(position).charCase) {
    case MaskCase::Upper:
        return c.toUpper();
    case MaskCase::Lower:
        return c.toLower();
    case MaskCase::None:
        break;
    }
    return c;
}

// Judges the character as given, without applying the case rule, so callers pass it through
// cased() first.
bool EditMask::accepts(int position, QChar c) const
{
    if (!isInput(position)) return false;
    // Digits are ASCII only, while isLetter() takes letters of any script.
    const bool digit = c >= u'0' && c <= u'9';
    switch (slot(position).kind) {
    case MaskCharKind::Letter:
        return c.isLetter();
    case MaskCharKind::LetterOrDigit:
        return c.isLetter() || digit;
    case MaskCharKind::Any:
        return c.unicode() >= 32 && c.unicode() != 127;
    case MaskCharKind::Digit:
        return digit;
    case MaskCharKind::DigitOrSign:
        return digit || c == u'+' || c == u'-';
    case MaskCharKind::Literal:
        break;
    }
    return false;
}

QString EditMask::emptyEditText() const
{
    QString text;
    text.reserve(length());
    for (const MaskSlot& s : slots_) text += s.kind == MaskCharKind::Literal ? s.literal : blank_;
    return text;
}

// A blank leaves the position empty; so does a character the position refuses.
void EditMask::put(QString& editText, int position, QChar c) const
{
    // The position must be an input inside the edit text: a literal accepts nothing and would be
    // overwritten with the blank.
    const QChar shown = cased(position, c);
    editText[position] = c != u' ' && accepts(position, shown) ? shown : blank_;
}

QString EditMask::editTextFrom(QStringView text) const
{
    QString edit = emptyEditText();
    if (saveLiterals_) {
        // Position by position; "!" puts a short text at the end.
        const int shift =
            trimsFront_ ? std::max<int>(0, length() - static_cast<int>(text.size())) : 0;
        for (int i = 0; i < length(); ++i) {
            const int from = i - shift;
            if (isInput(i) && from >= 0 && from < text.size()) put(edit, i, text[from]);
        }
        return edit;
    }
    // The text has no literals here, so its characters are matched to inputs by count: "00/00;0"
    // shows "1231" as "12/31".
    std::vector<int> inputs;
    for (int i = 0; i < length(); ++i)
        if (isInput(i)) inputs.push_back(i);
    const int count = static_cast<int>(inputs.size());
    // The shift counts inputs, not positions: "!00/00;0" with "123" has four inputs, shift 1, and
    // shows "_1/23".
    const int shift = trimsFront_ ? std::max<int>(0, count - static_cast<int>(text.size())) : 0;
    for (int k = 0; k < count; ++k) {
        const int from = k - shift;
        if (from >= 0 && from < text.size())
            put(edit, inputs[static_cast<std::size_t>(k)], text[from]);
    }
    return edit;
}

QString EditMask::textFrom(QStringView editText) const
{
    QString text;
    for (int i = 0; i < length(); ++i) {
        // An edit text shorter than the mask reads as if its missing positions were empty.
        const QChar c = i < editText.size() ? editText[i] : blank_;
        if (isInput(i))
            text += c == blank_ ? QChar(u' ') : c;
        else if (saveLiterals_)
            text += slot(i).literal;
    }
    // Returned untrimmed, so its characters keep the positions that editTextFrom() reads them back
    // from.
    if (saveLiterals_) return text;
    if (trimsFront_) {
        qsizetype first = 0;
        while (first < text.size() && text[first] == u' ') ++first;
        return text.mid(first);
    }
    // One end is trimmed and inner blanks stay: "1_/3_" without literals gives "1 3", which loads
    // back into the same positions.
    qsizetype last = text.size();
    while (last > 0 && text[last - 1] == u' ') --last;
    return text.left(last);
}

QString EditMask::conformed(QStringView editText) const
{
    QString edit = emptyEditText();
    // Blanks are skipped because the case rule could change them: a blank "x" under ">" would
    // become a filled "X".
    for (int i = 0; i < length() && i < editText.size(); ++i)
        if (isInput(i) && editText[i] != blank_) put(edit, i, editText[i]);
    return edit;
}

bool EditMask::isComplete(QStringView editText) const
{
    for (int i = 0; i < length(); ++i) {
        if (!isInput(i) || !slot(i).required) continue;
        // A position past the end of the edit text counts as unfilled, and so does a plain space.
        if (i >= editText.size() || editText[i] == blank_ || editText[i] == u' ') return false;
    }
    return true;
}

int EditMask::inputAtOrAfter(int position) const
{
    for (int i = std::max(position, 0); i < length(); ++i)
        if (isInput(i)) return i;
    return -1;
}

int EditMask::inputBefore(int position) const
{
    for (int i = std::min(position, length()) - 1; i >= 0; --i)
        if (isInput(i)) return i;
    return -1;
}

void EditMask::clearSelection(MaskEditState& state) const
{
    if (state.selLength <= 0) return;
    // Both ends are clamped, so a selection may reach outside the mask, but state.text must have
    // the mask's full length.
    const int from = std::clamp(state.selStart, 0, length());
    const int to = std::clamp(state.selStart + state.selLength, 0, length());
    for (int i = from; i < to; ++i)
        if (isInput(i)) state.text[i] = blank_;
    state.cursor = from;
    state.selStart = from;
    state.selLength = 0;
}

bool EditMask::typeChar(MaskEditState& state, QChar c) const
{
    // A selection is replaced from its start, wherever the caret stands.
    const int start = state.selLength > 0 ? state.selStart : state.cursor;
    const int at = inputAtOrAfter(start);
    if (at < 0) return false;
    const bool blankTyped = c == u' ' && !slot(at).required;
    // Tested before the selection is cleared, so a refused character leaves text, caret and
    // selection as they were.
    if (!blankTyped && !accepts(at, cased(at, c))) return false;
    clearSelection(state);
    put(state.text, at, c);
    // In "00/00" a digit typed at 1 moves the caret to 3, past the separator. After the last input
    // it rests at the end, where further typing is refused.
    const int next = inputAtOrAfter(at + 1);
    state.cursor = next < 0 ? length() : next;
    state.selStart = state.cursor;
    return true;
}

void EditMask::deleteBack(MaskEditState& state) const
{
    if (state.selLength > 0) {
        clearSelection(state);
        return;
    }
    // Literals are stepped over: with the caret at 3 in "00/00", position 1 is blanked and the
    // caret lands there.
    const int at = inputBefore(state.cursor);
    if (at < 0) return;
    state.text[at] = blank_;
    state.cursor = state.selStart = at;
}

void EditMask::deleteForward(MaskEditState& state) const
{
    if (state.selLength > 0) {
        clearSelection(state);
        return;
    }
    // The caret stays put, so a repeated call blanks the same position again.
    const int at = inputAtOrAfter(state.cursor);
    if (at >= 0) state.text[at] = blank_;
}

bool EditMask::paste(MaskEditState& state, QStringView text) const
{
    bool took = false;
    // typeChar() stands left of the "||" so that it runs for every character even after one was
    // taken. Refused ones are skipped: "12/31" pasted into an empty "00/00" loses its "/" and
    // still fills all four digits.
    for (const QChar c : text) took = typeChar(state, c) || took;
    return took;
}

QString FormatMaskText(QStringView mask, QStringView value, QChar dateSeparator,
                       QChar timeSeparator)
{
    const EditMask m(mask, dateSeparator, timeSeparator);
    // A mask without slots, such as "!" alone, counts as no mask and the value is shown unchanged.
    return m.isMasked() ? m.editTextFrom(value) : value.toString();
}

}  // namespace qel::ui
