// The masked edit. See mask_edit.h.
#include "controls/base/mask_edit.h"

#include <QClipboard>
#include <QGuiApplication>

#include "controls/base/errors.h"
#include "core/values/locale_settings.h"
#include "platform/dialogs.h"

namespace qel::ui {
namespace {

// Implements a line edit that works freely or under a mask. While masked, an editing key takes a
// snapshot with State(), lets mask_ change it and writes it back with Show(). Unmasked keys go to
// QLineEdit, recased where needed. Text() and SetText() convert between the value and the text on
// the line. oldEditText_ holds what Reset() restores and is renewed on entry and by the text
// setters. The line's modified flag marks user changes, and QLineEdit::setText clears it.
constexpr std::string_view kCharCaseNames[] = {"ecNormal", "ecUpperCase", "ecLowerCase"};
// Follows the order of EditBorderStyle, so bsSingle is entry 1. A new enum value needs its name at
// the same position.
constexpr std::string_view kBorderStyleNames[] = {"bsNone", "bsSingle"};

const PropertyInfo kMaskEditProperties[] = {
    prop::Enum<&MaskEdit::Alignment, &MaskEdit::SetAlignment>("Alignment", kAlignmentInfo, 0),
    prop::Boolean<&MaskEdit::AutoSelect, &MaskEdit::SetAutoSelect>("AutoSelect", true),
    prop::Enum<&MaskEdit::BorderStyle, &MaskEdit::SetBorderStyle>("BorderStyle", kBorderStyleInfo,
                                                                  1),
    prop::Enum<&MaskEdit::CharCase, &MaskEdit::SetCharCase>("CharCase", kEditCharCaseInfo, 0),
    prop::Boolean<&MaskEdit::Ctl3D, &MaskEdit::SetCtl3D>("Ctl3D", true),
    prop::String<&MaskEdit::EditMask, &MaskEdit::SetEditMask>("EditMask"),
    prop::Integer<&MaskEdit::MaxLength, &MaskEdit::SetMaxLength>("MaxLength", 0),
    prop::Char<&MaskEdit::PasswordChar, &MaskEdit::SetPasswordChar>("PasswordChar", 0),
    prop::Boolean<&MaskEdit::ReadOnly, &MaskEdit::SetReadOnly>("ReadOnly", false),
    prop::Boolean<&Control::TabStop, &Control::SetTabStop>("TabStop", true),
    prop::String<&MaskEdit::Text, &MaskEdit::SetText>("Text"),
};

// Given to the line when MaxLength is 0, because QLineEdit takes a limit of 0 literally and would
// accept no text.
constexpr int kUnlimited = 32767;

bool Printable(const QString& text)
{
    return !text.isEmpty() && text[0].unicode() >= 32 && text[0].unicode() != 127;
}

}  // namespace

const EnumInfo kEditCharCaseInfo{"TEditCharCase", kCharCaseNames};
const EnumInfo kBorderStyleInfo{"TBorderStyle", kBorderStyleNames};
const ClassInfo MaskEdit::kClass{"TMaskEdit", &Control::kClass, kMaskEditProperties,
                                 &MaskEdit::Create};

Component* MaskEdit::Create(Component* owner)
{
    return new MaskEdit(owner);
}

MaskEdit::MaskEdit(Component* owner) : WidgetControl<QLineEdit>(owner)
{
    SetTabStop(true);
    setMaxLength(kUnlimited);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    // textChanged comes for typing and for setText alike, so OnChange also runs when code changes
    // the text.
    QObject::connect(this, &QLineEdit::textChanged, this,
                     [this] { Guarded([this] { Change(); }); });
}

void MaskEdit::Change()
{
    if (OnChange) OnChange(this);
}

void MaskEdit::SetEditMask(const QString& mask)
{
    if (mask == maskText_) return;
    // Read before mask_ is replaced, since Text() needs the old mask to take the value out of the
    // line.
    const QString value = Text();
    maskText_ = mask;
    mask_ = ui::EditMask(mask, QChar(Locale().dateSeparator), u':');
    // The free edit's own context menu would paste past the mask.
    setContextMenuPolicy(IsMasked() ? Qt::NoContextMenu : Qt::DefaultContextMenu);
    // The limit is set before the text goes back in, as setText cuts what is too long. With
    // MaxLength 3, a mask of ten positions would otherwise lose seven.
    setMaxLength(IsMasked() ? mask_.length() : (maxLength_ > 0 ? maxLength_ : kUnlimited));
    SetText(value);
}

QString MaskEdit::Text() const
{
    return IsMasked() ? mask_.textFrom(text()) : text();
}

void MaskEdit::SetText(const QString& value)
{
    if (IsMasked()) {
        setText(mask_.editTextFrom(value));
        setCursorPosition(0);  // at the end no position would take a character
    } else {
        switch (charCase_) {
        case EditCharCase::ecUpperCase:
            setText(value.toUpper());
            break;
        case EditCharCase::ecLowerCase:
            setText(value.toLower());
            break;
        case EditCharCase::ecNormal:
            setText(value);
            break;
        }
    }
    // Read back from the line, not taken from value, because the mask, the case or the length
    // limit may have altered it.
    oldEditText_ = text();
}

void MaskEdit::SetEditText(const QString& editText)
{
    if (IsMasked()) {
        setText(mask_.conformed(editText));
        setCursorPosition(0);
        oldEditText_ = text();
    } else
        SetText(editText);
}

void MaskEdit::SetBorderStyle(EditBorderStyle style)
{
    borderStyle_ = style;
    setFrame(style == EditBorderStyle::bsSingle);
}

void MaskEdit::SetAlignment(TextAlignment alignment)
{
    alignment_ = alignment;
    switch (alignment) {
    case TextAlignment::taRightJustify:
        setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        break;
    case TextAlignment::taCenter:
        setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        break;
    case TextAlignment::taLeftJustify:
        setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        break;
    }
}

void MaskEdit::SetMaxLength(int32_t maxLength)
{
    maxLength_ = std::max(0, maxLength);
    // While masked the number is only stored, and SetEditMask applies it when the mask is removed.
    // A negative length counts as 0, which means no limit.
    if (!IsMasked()) setMaxLength(maxLength_ > 0 ? maxLength_ : kUnlimited);
}

void MaskEdit::SetCharCase(EditCharCase charCase)
{
    charCase_ = charCase;
    // Setting the text again recases what is already there, and also makes it the new text for
    // Reset(). Going back to ecNormal leaves the letters as they are.
    if (!IsMasked()) SetText(text());
}

void MaskEdit::SetPasswordChar(QChar c)
{
    passwordChar_ = c;
    setEchoMode(c.isNull() ? QLineEdit::Normal : QLineEdit::Password);
}

int32_t MaskEdit::SelStart() const
{
    // QLineEdit gives -1 as the selection start when nothing is selected, so the cursor stands in
    // for it.
    return hasSelectedText() ? selectionStart() : cursorPosition();
}

void MaskEdit::SetSelStart(int32_t start)
{
    // Moving the cursor drops any selection, so set the start first and the length after it.
    setCursorPosition(start);
}

void MaskEdit::SetSelLength(int32_t length)
{
    const int start = SelStart();
    if (length > 0)
        setSelection(start, length);
    else
        setCursorPosition(start);
}

QChar MaskEdit::Cased(QChar c) const
{
    switch (charCase_) {
    case EditCharCase::ecUpperCase:
        return c.toUpper();
    case EditCharCase::ecLowerCase:
        return c.toLower();
    case EditCharCase::ecNormal:
        break;
    }
    return c;
}

MaskEditState MaskEdit::State() const
{
    MaskEditState s;
    s.text = text();
    s.cursor = cursorPosition();
    s.selStart = hasSelectedText() ? selectionStart() : s.cursor;
    s.selLength = static_cast<int>(selectedText().size());
    return s;
}

void MaskEdit::Show(const MaskEditState& state)
{
    // An unchanged text is not set again, so a mere cursor move leaves the modified flag alone.
    // After setText the flag has to be set again and the cursor put back, since setText clears the
    // one and moves the other to the end.
    if (state.text != text()) {
        setText(state.text);
        setModified(true);
    }
    if (state.selLength > 0)
        setSelection(state.selStart, state.selLength);
    else
        setCursorPosition(state.cursor);
}

void MaskEdit::Reset()
{
    // Does nothing unless the line was modified, so the cursor and selection then stay put.
    if (!isModified()) return;
    setText(oldEditText_);
    setModified(false);
}

void MaskEdit::DoEnter()
{
    oldEditText_ = text();
    if (!autoSelect_)
        deselect();
    else if (!(QGuiApplication::mouseButtons() & Qt::LeftButton))
        selectAll();
    Control::DoEnter();
}

bool MaskEdit::CanExit()
{
    // An incomplete line that was not modified may be left, so a user can pass through a blank
    // masked edit.
    if (!IsMasked() || !isModified() || mask_.isComplete(text())) return true;
    ShowException("Invalid input value.  Use escape key to abandon changes");
    return false;
}

void MaskEdit::BaseKeyPress(QKeyEvent* event)
{
    // A read-only masked line also goes to QLineEdit, which still moves and copies but refuses
    // changes itself.
    if (!IsMasked() || isReadOnly()) {
        if (!IsMasked() && !isReadOnly() && charCase_ != EditCharCase::ecNormal &&
            Printable(event->text())) {
            // The case is changed by building a new event with the recased character. Backspace
            // and Ctrl+letter carry control characters as text, fail Printable and go on
            // unchanged.
            QKeyEvent cased(QEvent::KeyPress, event->key(), event->modifiers(),
                            QString(Cased(event->text()[0])));
            QLineEdit::keyPressEvent(&cased);
            return;
        }
        QLineEdit::keyPressEvent(event);
        return;
    }

    MaskEditState s = State();
    const bool command = (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) != 0;
    if (event->matches(QKeySequence::Paste)) {
        mask_.paste(s, QGuiApplication::clipboard()->text());
    } else if (event->matches(QKeySequence::Cut)) {
        // Without a selection the clipboard keeps its content. selectedText() still reads the old
        // line, because the engine works on s and nothing shows before Show().
        if (s.selLength > 0) QGuiApplication::clipboard()->setText(selectedText());
        mask_.clearSelection(s);
    } else if (event->key() == Qt::Key_Escape) {
        Reset();
        // Must return here: s was taken before Reset(), and Show(s) would bring the abandoned text
        // back.
        return;
    } else if (event->key() == Qt::Key_Backspace && !command) {
        mask_.deleteBack(s);
    } else if (event->key() == Qt::Key_Delete && !command) {
        mask_.deleteForward(s);
    } else if (!command && Printable(event->text())) {
        // A refused character leaves the line as it was, with a beep and no Show().
        if (!mask_.typeChar(s, event->text()[0])) {
            Dialogs().beep(0);
            return;
        }
    } else {
        // Moving, selecting and copying; whatever would change the text is undone.
        const QString before = text();
        QLineEdit::keyPressEvent(event);
        // Ctrl+Backspace, for example, comes here because command is set. QLineEdit would remove a
        // whole word, literals included, and break the mask's layout.
        if (text() != before) setText(before);
        return;
    }
    Show(s);
}

}  // namespace qel::ui
