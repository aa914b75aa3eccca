/*
 * Keeps one editor control of each kind, built hidden over the grid's viewport and loaded afresh
 * for the cell being edited. The grid calls Open to fill and show a control and Close to take its
 * value back. The plain text editor instead follows the model's editor state through
 * SyncTextEditor. Keys typed in the other controls pass EditorKey first, which may confirm the
 * value, close the control, hand the key to the grid or run a column's key trap. Open, Close and
 * the key code share the open control, its cell and a cancel flag.
 */
#include "controls/grid/grid_editors.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLocale>
#include <QRegularExpression>
#include <initializer_list>
#include <utility>

#include "controls/base/errors.h"
#include "core/vm/key_names.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/window_messages.h"

namespace qel::ui {

namespace {

// A key counts as unmodified when none of these three bits is set; other bits in a ShiftState are
// masked off before the comparison.
constexpr ShiftState kShifts = ssShift | ssCtrl | ssAlt;

// The keys of the editors' key table, one bit each.
enum KeyBit : uint32_t {
    kTab = 1, kEnter = 2, kEsc = 4, kPgUp = 8, kPgDn = 16, kEnd = 32, kHome = 64,
    kLeft = 128, kRight = 256, kUp = 512, kDown = 1024,
};

uint32_t BitOf(uint16_t key)
{
    switch (key) {
    case VK_TAB: return kTab;
    case VK_RETURN: return kEnter;
    case VK_ESCAPE: return kEsc;
    case VK_PRIOR: return kPgUp;
    case VK_NEXT: return kPgDn;
    case VK_END: return kEnd;
    case VK_HOME: return kHome;
    case VK_LEFT: return kLeft;
    case VK_RIGHT: return kRight;
    case VK_UP: return kUp;
    case VK_DOWN: return kDown;
    // Zero matches no rule mask, so a key outside the table passes by the navigation rules in
    // EditorKey.
    default: return 0;
    }
}

// `navigation` keys close the editor. Of those, `confirming` keys first write the value to the
// cell and run the end-edit check, and `handedOn` keys are replayed to the grid after the close.
// The last two masks are consulted only once `navigation` has matched, so a bit set in them alone
// has no effect.
struct KeyRules {
    uint32_t navigation = 0, confirming = 0, handedOn = 0;
};

// ASCII letters only: NameCase leaves an accented letter as it was typed, though it still ends the
// start of the word.
bool IsLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Besides the space, punctuation inside a name starts a new word, so "o'brien-smith" becomes
// "O'Brien-Smith". A digit does not, and "3rd" keeps its small r.
bool StartsWord(QChar c)
{
    return c == u' ' || c == u'\'' || c == u',' || c == u'-' || c == u'.';
}

// The spin editor: PgUp, PgDn, End and Home step it, each step and its buttons tell the grid.
class GridSpin : public SpinEdit {
public:
    explicit GridSpin(GridCellEditors& editors) : editors_(editors) { }
    // Up, Down, Enter and Esc are taken by EditorKey while the spin is open, so the arrows leave
    // the cell here instead of stepping the value. The paging keys are not in the spin's rules and
    // arrive below.
    void KeyDown(uint16_t& key, ShiftState shift) override
    {
        if (editors_.EditorKey(*this, key, shift)) return;
        if ((shift & kShifts) == 0) {
            int value = Value();
            bool up = false;
            switch (key) {
            case VK_PRIOR:
                up = true;
                value = SpinPageStep(value, singleStep(), minimum(), maximum(), true);
                break;
            case VK_NEXT: value = SpinPageStep(value, singleStep(), minimum(), maximum(), false); break;
            case VK_END: value = minimum(); break;
            case VK_HOME:
                up = true;
                value = maximum();
                break;
            default: SpinEdit::KeyDown(key, shift); return;
            }
            // Reported even when the value stayed the same, as it does for a page step that does
            // not fit. Clearing the key marks it as used.
            stepped(value, up);
            key = 0;
            return;
        }
        SpinEdit::KeyDown(key, shift);
    }
    void KeyPress(QChar& ch) override
    {
        const int limit = editors_.Grid().EditLimit();
        // A limit of 0 means no limit. Backspace passes at the limit, or a full field could not be
        // shortened.
        if (ch == QChar(13) || (limit > 0 && ch != QChar(8) && cleanText().size() >= limit)) {
            ch = QChar(0);
            return;
        }
        SpinEdit::KeyPress(ch);
    }
    // Qt steps the value through this for the buttons. A step past the end is clamped here, while
    // PgUp and PgDn refuse it: with a maximum of 100 and a step of 10, 95 goes to 100 by the
    // button and stays 95 by PgUp.
    void stepBy(int steps) override
    {
        stepped(std::clamp(Value() + steps * singleStep(), minimum(), maximum()), steps > 0);
    }

private:
    void stepped(int value, bool up)
    {
        SetValue(value);
        TQELDataGrid& grid = editors_.Grid();
        if (editors_.OnSpinClick) editors_.OnSpinClick(grid.Grid().Col(), grid.Grid().Row(), value, up);
    }
    GridCellEditors& editors_;
};

// An editor control whose keys run the grid's key pattern before its own; with
// `kNoEnter` a typed Enter is dropped (its key-down has closed the editor).
template <class Base, bool kNoEnter = false>
class GridEditor : public Base {
public:
    explicit GridEditor(GridCellEditors& editors) : editors_(editors) { }
    void KeyDown(uint16_t& key, ShiftState shift) override
    {
        // True means the key has been used and the control may already be closed, so the base
        // class must not act on it.
        if (editors_.EditorKey(*this, key, shift)) return;
        Base::KeyDown(key, shift);
    }
    void KeyPress(QChar& ch) override
    {
        if (kNoEnter && ch == QChar(13))
            ch = QChar(0);
        else
            Base::KeyPress(ch);
    }

protected:
    GridCellEditors& editors_;
};

using GridCombo = GridEditor<ComboBox>;
using GridDatePicker = GridEditor<DateEdit>;
using GridCheckBox = GridEditor<CheckBox>;
using GridEditNumber = GridEditor<NumberEdit, true>;

// The edit with a "..." button, which runs the column's Click event.
class GridEditBtn : public GridEditor<ComboEdit, true> {
public:
    explicit GridEditBtn(GridCellEditors& editors) : GridEditor(editors)
    {
        Button().setText(QStringLiteral("..."));
    }
    void ButtonClick() override
    {
        TQELDataGrid& grid = editors_.Grid();
        grid.CellClicked();
        // The Click event may have changed the cell, so its text is loaded again, but not if the
        // event closed this control or opened another.
        if (editors_.OpenControl() == this)
            SetText(grid.Grid().Cell(grid.Grid().Col(), grid.Grid().Row()));
    }
};

// The time editor, with the grid's keys in place of the entry control's.
class GridTimeEdit : public TQELTimeEnter {
public:
    explicit GridTimeEdit(GridCellEditors& editors) : editors_(editors) { SetReturnIsTab(false); }
    void KeyDown(uint16_t& key, ShiftState shift) override
    {
        if (editors_.EditorKey(*this, key, shift)) return;
        // Calls MaskEdit directly, stepping over the key-down of TQELTimeEnter, so that the grid
        // decides what the navigation keys do.
        MaskEdit::KeyDown(key, shift);
    }
    void KeyPress(QChar& ch) override
    {
        if (ch == QChar(13)) ch = QChar(0);
        else TQELTimeEnter::KeyPress(ch);
    }

private:
    GridCellEditors& editors_;
};

// Being a child of the viewport lets the control be placed with the model's cell rectangles, and
// makes the focus code count it as part of the grid. It stays disabled until it is opened.
template <class Control>
Control* Hidden(Control* control, QWidget& viewport)
{
    control->setParent(&viewport);
    control->hide();
    control->setEnabled(false);
    return control;
}

}  // namespace

// ---- Text rules ----

QString NameCase(const QString& text)
{
    // Changes letters in place and never the length, so the positions used by the later passes
    // stay valid.
    QString out = text;
    bool wordStart = true;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out[i];
        if (StartsWord(c)) {
            wordStart = true;
            continue;
        }
        if (IsLetter(c)) out[i] = wordStart ? c.toUpper() : c.toLower();
        wordStart = false;
    }
    auto capitalAt = [&](qsizetype i) {
        if (i >= 0 && i < out.size() && IsLetter(out[i])) out[i] = out[i].toUpper();
    };
    // Needs the casing pass before it: "mcdonald" is "Mcdonald" by now and becomes "McDonald".
    // Within the text, the first " Mc" after a space is treated the same way.
    if (out.startsWith(QLatin1String("Mc"))) capitalAt(2);
    if (const qsizetype at = out.indexOf(QLatin1String(" Mc")); at >= 0) capitalAt(at + 3);
    // " I" or " II" among the last three characters: the letter after it is a numeral too.
    const qsizetype n = out.size();
    // Starts at most four characters from the end, and at 0 for shorter text. "John Smith Iii" has
    // 14 characters, so start is 10, the space: the letter at 12 is raised, and because it is an
    // I, the one at 13 too, giving "John Smith III". "Henry Iv" becomes "Henry IV" by the first
    // step alone.
    for (qsizetype start = std::max<qsizetype>(n - 4, 0); start + 1 < n; ++start) {
        if (out[start] != u' ' || out[start + 1] != u'I') continue;
        capitalAt(start + 2);
        if (start + 2 < n && out[start + 2] == u'I') capitalAt(start + 3);
    }
    return out;
}

// Backspace, Tab and Enter pass, being no text. A digit is refused only in front of a leading
// minus, where 3 before "-5" would give "3-5".
bool IntegerEditorTakes(const QString& text, int caret, int selected, QChar ch)
{
    if (ch == QChar(8) || ch == QChar(9) || ch == QChar(13)) return true;
    if (ch >= u'0' && ch <= u'9') return !(caret == 0 && selected == 0 && text.startsWith(u'-'));
    if (ch != u'-' || caret != 0) return false;
    // The caret is 0 here, so a selection begins at 0 and cutting `selected` characters leaves
    // what will remain. With "-1" selected in "-12" the rest is "2", and a new minus is accepted.
    const QString rest = text.mid(selected);
    return !rest.contains(u'-');
}

// Reduces a formatted cell to a plain signed number. "(1,250.00)" is negative by its brackets; the
// scan starts at the 1 and stops at the closing bracket, giving "-1,250.00". Commas are kept as
// grouping unless the comma is the decimal sign.
QString NumberOpeningText(const QString& cell, QChar decimal)
{
    const QString text = cell.trimmed();
    bool negative = text.startsWith(u'(') && text.endsWith(u')');
    // Whatever stands before the number (a currency sign, say) is not part of it, but a
    // minus among it is the number's sign: "-$5" and "$-5" alike.
    qsizetype first = 0;
    for (; first < text.size() && !text[first].isDigit() && text[first] != decimal; ++first)
        negative = negative || text[first] == u'-';
    qsizetype end = first;
    while (end < text.size() && (text[end].isDigit() || text[end] == decimal ||
                                 (text[end] == u',' && decimal != u',')))
        ++end;
    QString number = text.mid(first, end - first);
    // A trailing minus ("5.00-") is a sign too; other text after the number is not part of it.
    negative = negative || text.mid(end).trimmed().startsWith(u'-');
    if (number.startsWith(decimal)) number.prepend(u'0');
    // Text without a number gives an empty string, never a lone minus: "-" and "(none)" both
    // return empty.
    return negative && !number.isEmpty() ? QStringLiteral("-") + number : number;
}

// A step that would pass the limit is not taken at all, rather than cut short: with a step of 10
// and a maximum of 100, 85 becomes 95 and then stays there.
int SpinPageStep(int value, int step, int min, int max, bool up)
{
    if (up) return value + step > max ? value : value + step;
    return value - step < min ? value : value - step;
}

// ---- The text editor ----

GridTextEditor::GridTextEditor(GridCellEditors& editors) : editors_(editors)
{
    SetBorderStyle(EditBorderStyle::bsNone);
}

// The branches are tried in order, and one that uses the key clears it and returns. Since plain
// Esc and the grid's navigation keys come before runTrap, a key trap on them is not reached from
// this editor.
void GridTextEditor::KeyDown(uint16_t& key, ShiftState shift)
{
    TQELDataGrid& grid = editors_.Grid();
    StringGridModel& model = grid.Grid();
    const ShiftState shifts = shift & kShifts;
    if (key == VK_ESCAPE && shifts == 0) {
        // Back to the text editing began with, in the cell too (a paste has gone there),
        // so that closing writes nothing new into the cell.
        model.SetCell(model.Col(), model.Row(), grid.SavedCellText());
        model.SetEditorText(grid.SavedCellText());
        editors_.Cancel();
        key = 0;
        return;
    }
    if ((key == VK_LEFT || key == VK_RIGHT) && shifts == 0 && !hasSelectedText() &&
        grid.Navigation.CursorWalkEditor) {
        const bool forward = key == VK_RIGHT;
        // The arrow leaves the cell only from the end it points to. In "abc" Right moves on with
        // the caret at 3, but at 2 it just moves the caret.
        if ((forward && cursorPosition() == text().size()) || (!forward && cursorPosition() == 0)) {
            // The model must have the latest text before the close, and the close must come before
            // AdvanceCell, so that the cell left already holds what was typed.
            model.SetEditorText(text());
            grid.HideCellEditor();
            grid.AdvanceCell(model.Col(), model.Row(), forward, true);
            if (grid.FocusView) grid.FocusView();
            key = 0;
            return;
        }
    }
    // Home and End are excepted because they move the caret within the text.
    if (IsGridNavigationKey(key) && shifts == 0 && key != VK_HOME && key != VK_END) {
        model.SetEditorText(text());
        grid.HideCellEditor();
        if (grid.FocusView) grid.FocusView();
        grid.GridKeyDown(key, 0);
        key = 0;
        return;
    }
    // Paste is taken from the base edit so that PasteText can check integers, apply the column's
    // case and update the cell. The key is used up even when the clipboard holds no text.
    if ((key == 'V' && shifts == ssCtrl) || (key == VK_INSERT && shifts == ssShift)) {
        const QString clip = QApplication::clipboard()->text();
        if (!clip.isEmpty()) PasteText(clip);
        key = 0;
        return;
    }
    if (editors_.runTrap(*this, key, shift)) return;
    MaskEdit::KeyDown(key, shift);
}

void GridTextEditor::KeyPress(QChar& key)
{
    TQELDataGrid& grid = editors_.Grid();
    // The key-down has already cancelled the edit; its character must not reach the text.
    if (key == QChar(27)) {
        key = QChar(0);
        return;
    }
    if (key == QChar(13)) {
        key = QChar(0);
        Confirm();
        return;
    }
    // With a selection, its start is passed as the caret, because the typed character will land
    // there whichever end the caret is at.
    if (grid.EditingKind() == TEditorType::edInteger &&
        !IntegerEditorTakes(text(), hasSelectedText() ? selectionStart() : cursorPosition(),
                            static_cast<int>(selectedText().size()), key)) {
        Dialogs().beep(0);
        key = QChar(0);
        return;
    }
    // Takes the key by reference, so the grid may replace the character or refuse it; the base
    // edit then inserts what the grid left.
    if (!grid.GridKeyPress(key)) {
        key = QChar(0);
        return;
    }
    MaskEdit::KeyPress(key);
}

void GridTextEditor::BaseKeyPress(QKeyEvent* event)
{
    // The base goes first so that the tests below see the new character. Keys such as the arrows
    // carry no text, so walking the caret to the end of a filled mask confirms nothing, and a
    // space still in the text means the mask is not full.
    MaskEdit::BaseKeyPress(event);
    const QString t = text();
    // A filled mask moves on by itself.
    if (editors_.Grid().Navigation.AdvanceAuto && IsMasked() && !event->text().isEmpty() &&
        !t.contains(u' ') && cursorPosition() == t.size())
        Confirm();
}

// False means the end-edit check refused the text; EndCellEdit has then put the cell right and
// kept an editor on it, so nothing moves on and the focus stays.
bool GridTextEditor::Confirm()
{
    TQELDataGrid& grid = editors_.Grid();
    StringGridModel& model = grid.Grid();
    model.SetEditorText(text());
    // In the cell before Enter moves on: the Post event and the row's save read the cell.
    model.SetCell(model.Col(), model.Row(), text());
    // Writing the cell beforehand does not hide the change, since EndCellEdit compares with the
    // text remembered earlier, not with the cell.
    if (!grid.EndCellEdit(text())) return false;
    QChar enter(13);
    grid.GridKeyPress(enter);
    // The Enter just handed to the grid may have moved the cursor and closed the editor already.
    if (model.EditorShowing()) grid.HideCellEditor();
    if (grid.FocusView) grid.FocusView();
    return true;
}

void GridTextEditor::PasteText(const QString& clip)
{
    TQELDataGrid& grid = editors_.Grid();
    StringGridModel& model = grid.Grid();
    const int at = hasSelectedText() ? selectionStart() : cursorPosition();
    const auto replaced = static_cast<int>(selectedText().size());
    // The clip replaces the selection or goes in at the caret: in "1250" with "25" selected, at is
    // 1 and replaced is 2, so pasting "9" gives "1" + "9" + "0".
    const QString result = text().left(at) + clip + text().mid(at + replaced);
    // Tests the whole result, not the clip alone, so "-" pasted in front of "12" is fine. A result
    // that is no whole number, or too big for 64 bits, drops the paste and leaves everything as it
    // was.
    if (grid.EditingKind() == TEditorType::edInteger) {
        bool whole = false;
        result.toLongLong(&whole);
        if (!whole) return;
    }
    const TQELDGItem* column = grid.Columns.GetItem(model.Col());
    const TEditCase charCase = column ? column->Settings().CharCase : TEditCase::ecNormal;
    const QString shown = charCase == TEditCase::ecUpperCase   ? result.toUpper()
                          : charCase == TEditCase::ecLowerCase ? result.toLower()
                                                               : NameCase(result);
    setText(shown);
    model.SetEditorText(shown);
    model.SetCell(model.Col(), model.Row(), result);
    // A paste over a selection leaves the pasted part selected; a plain insertion puts the caret
    // behind it.
    if (replaced > 0)
        setSelection(at, static_cast<int>(clip.size()));
    else
        setCursorPosition(at + static_cast<int>(clip.size()));
}

// ---- The editor set ----

GridCellEditors::GridCellEditors(TQELDataGrid& grid, QWidget& viewport)
    : QObject(nullptr), grid_(grid), viewport_(viewport)
{
    text_ = Hidden(new GridTextEditor(*this), viewport);
    spin_ = Hidden<SpinEdit>(new GridSpin(*this), viewport);
    combo_ = Hidden<ComboBox>(new GridCombo(*this), viewport);
    button_ = Hidden<ComboEdit>(new GridEditBtn(*this), viewport);
    number_ = Hidden<NumberEdit>(new GridEditNumber(*this), viewport);
    number_->SetButtonWidth(0);
    date_ = Hidden<DateEdit>(new GridDatePicker(*this), viewport);
    check_ = Hidden<CheckBox>(new GridCheckBox(*this), viewport);
    time_ = Hidden<TQELTimeEnter>(new GridTimeEdit(*this), viewport);
    for (MaskEdit* edit : {static_cast<MaskEdit*>(button_), static_cast<MaskEdit*>(number_),
                           static_cast<MaskEdit*>(date_), static_cast<MaskEdit*>(time_)})
        edit->SetBorderStyle(EditBorderStyle::bsNone);
    for (QWidget* editor : std::initializer_list<QWidget*>{text_, spin_, combo_, button_, number_,
                                                            date_, check_, time_}) {
        editor->installEventFilter(this);
        // In a compound control such as the spin or combo, an inner line edit may hold the focus
        // and get the key, so the parts are watched as well as the control.
        for (QWidget* part : editor->findChildren<QWidget*>()) part->installEventFilter(this);
    }
    // SyncTextEditor only shows and hides this one and never enables it, so it must be enabled
    // from the start.
    text_->setEnabled(true);
    text_->OnChange = [this](Component*) {
        // SyncTextEditor also sets the text; without this test, loading a cell would count as
        // typing and go back to the model.
        if (syncing_ || !text_->isVisible()) return;
        grid_.Grid().SetEditorText(text_->text());
        // POST is usable at once, before the cell is left, as for a form's own field.
        grid_.CellTyped();
    };
    combo_->OnChange = [this](Component*) {
        // Open fills the list before it sets open_, so the changes made while loading a cell are
        // not reported.
        if (OnComboChange && open_ == combo_)
            OnComboChange(col_, row_, combo_->ItemIndex(),
                          combo_->ItemIndex() >= 0 ? combo_->Text() : combo_->currentText());
    };
    grid_.SetEditors(this);
    // The text editor goes when the viewport goes, which may be before this object; the grid must
    // then stop calling on the editors.
    QObject::connect(text_, &QObject::destroyed, this, [this] { grid_.SetEditors(nullptr); });
}

GridCellEditors::~GridCellEditors()
{
    // Detached before the controls are deleted, so the grid no longer reaches them while they go.
    grid_.SetEditors(nullptr);
    delete text_;
    delete spin_;
    delete combo_;
    delete button_;
    delete number_;
    delete date_;
    delete check_;
    delete time_;
}

// Catches Tab before the control or Qt's own focus chain can use it. Without goTabs, or with Ctrl
// or Alt held, the key goes its normal way.
bool GridCellEditors::eventFilter(QObject*, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !grid_.Grid().HasOption(goTabs)) return false;
    const auto* press = static_cast<QKeyEvent*>(event);
    const bool tab = press->key() == Qt::Key_Tab, backTab = press->key() == Qt::Key_Backtab;
    if ((!tab && !backTab) || (press->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    // Qt reports Shift+Tab as a key of its own, Key_Backtab, so both forms are turned into a
    // shifted Tab.
    const ShiftState shift = backTab || press->modifiers().testFlag(Qt::ShiftModifier) ? ssShift : 0;
    Guarded([&] {
        StringGridModel& model = grid_.Grid();
        if (model.EditorShowing() && text_) model.SetEditorText(text_->text());
        // The cell is closed and the focus given back before the grid moves, so the move starts
        // from a finished cell and the focus call cannot take the focus from an editor opened by
        // it.
        grid_.HideCellEditor();
        if (grid_.FocusView) grid_.FocusView();
        grid_.GridKeyDown(VK_TAB, shift);
    });
    // Used up whatever the grid made of it, so Tab never leaves the grid through an editor.
    return true;
}

SpinEdit& GridCellEditors::Spin() { return *spin_; }
ComboBox& GridCellEditors::Combo() { return *combo_; }
ComboEdit& GridCellEditors::EditButton() { return *button_; }
NumberEdit& GridCellEditors::Number() { return *number_; }
DateEdit& GridCellEditors::Date() { return *date_; }
CheckBox& GridCellEditors::Check() { return *check_; }
TQELTimeEnter& GridCellEditors::Time() { return *time_; }

TQELDGItem* GridCellEditors::column() const
{
    // The text editor never sets col_, and Close resets it to -1; the model's current column
    // stands in then.
    return grid_.Columns.GetItem(col_ >= 0 ? col_ : grid_.Grid().Col());
}

// With `ownHeight` the control takes the height it asks for instead of the row's, as the date and
// time editors do.
void GridCellEditors::place(QWidget& control, int col, int row, int extraHeight, bool ownHeight)
{
    const CellRect rect = grid_.Grid().CellRectOf(col, row);
    control.setGeometry(rect.left, rect.top, rect.width,
                        ownHeight ? control.sizeHint().height() : rect.height + extraHeight);
}

// Loads the control first and sets the shared state after the switch, so a refusal leaves that
// state alone. False means no control stands over the cell: read-only cells get none for the
// combo, date and time kinds, while spin, button and number editors open but take no typing.
bool GridCellEditors::Open(TEditorType kind, int col, int row)
{
    TQELDGItem* item = grid_.Columns.GetItem(col);
    if (!item || !text_) return false;
    const ColumnSettings& s = item->Settings();
    const QString cell = grid_.Grid().Cell(col, row);
    const bool readOnly = grid_.CellReadOnly(col, row);
    QWidget* control = nullptr;
    int extra = 0;
    bool ownHeight = false;
    switch (kind) {
    case TEditorType::edSpinEdit: {
        // `whole` starts true so that an empty cell passes as 0; text such as "12.5" clears it,
        // and the user gets a message instead of an editor.
        bool whole = true;
        const int value = cell.trimmed().isEmpty() ? 0 : cell.trimmed().toInt(&whole);
        if (!whole) {
            ShowException("Cell does not contain integer value");
            return false;
        }
        // Minimum and maximum both 0 stand for no range, and 0 to 100 is used. The range goes in
        // before the value, which would otherwise be clamped to the range of the cell edited
        // before.
        const bool noRange = s.SpinMin == 0 && s.SpinMax == 0;
        spin_->setRange(noRange ? 0 : s.SpinMin, noRange ? 100 : s.SpinMax);
        spin_->setSingleStep(s.SpinStep > 0 ? s.SpinStep : 1);
        spin_->SetValue(value);
        spin_->setReadOnly(readOnly);
        control = spin_;
        break;
    }
    case TEditorType::edComboEdit:
    case TEditorType::edComboList: {
        if (readOnly) return false;
        combo_->setEditable(kind == TEditorType::edComboEdit);
        combo_->Items().SetLines(s.ComboItems);
        combo_->SetCharCase(s.CharCase);
        const int index = static_cast<int>(s.ComboItems.indexOf(cell));
        // A plain list cannot show text that is not among its items, so it starts on the first
        // item, or on none when the list is empty.
        if (kind == TEditorType::edComboList)
            combo_->SetItemIndex(index >= 0 ? index : (s.ComboItems.isEmpty() ? -1 : 0));
        else
            combo_->SetText(cell);
        control = combo_;
        extra = 0;
        break;
    }
    case TEditorType::edEditBtn:
        button_->SetCharCase(s.CharCase);
        button_->SetText(cell);
        button_->SetReadOnly(readOnly);
        control = button_;
        break;
    case TEditorType::edCheckBox:
        check_->setText(cell);
        check_->setChecked(false);
        control = check_;
        break;
    case TEditorType::edDateEdit: {
        if (readOnly) return false;
        const int32_t width = item->FieldRecord.desc.dispLen;
        // The year's length follows the field's display width: 8 gives two digits, 10 gives four.
        date_->SetYearDigits(width == 5 || width == 8 ? YearDigits::dyTwo : YearDigits::dyFour);
        date_->SetBlanksChar(u'0');
        date_->SetDefaultToday(true);
        date_->UpdateFormat();
        date_->SetText(cell);
        control = date_;
        ownHeight = true;
        break;
    }
    case TEditorType::edTimeEdit: {
        if (readOnly) return false;
        // A Pre event may have set it up already; a cell without one is set up here.
        PrepareTime(col, cell);
        // Read back from the control rather than taken from the cell, so a difference that comes
        // only from the control's formatting does not count as an edit in Close.
        timeOnEntry_ = time_->EditText();
        control = time_;
        ownHeight = true;
        break;
    }
    case TEditorType::edNumeric: {
        if (!s.EditMask.isEmpty()) number_->SetDisplayFormat(s.EditMask);
        number_->SetDecimalPlaces(s.DecimalChrs);
        number_->SetMaxLength(s.EditLength);
        number_->SetFormatOnEditing(s.FormatOnEnter);
        const QString opening = NumberOpeningText(cell, u'.');
        number_->SetValue(QLocale::c().toDouble(opening));
        number_->SetReadOnly(readOnly);
        control = number_;
        break;
    }
    default:
        return false;
    }
    kind_ = kind;
    col_ = col;
    row_ = row;
    // A cancel left over from before must not discard this cell's value.
    cancelled_ = false;
    place(*control, col, row, extra, ownHeight);
    // Set before the control is shown and focused, because the focus change is reported at once
    // and its handler asks which control is open. The control must also be enabled before
    // setFocus, since a disabled widget takes no focus.
    open_ = control;
    control->setEnabled(true);
    control->show();
    control->raise();
    control->setFocus(Qt::OtherFocusReason);
    if (control == combo_ && grid_.MouseActions.DirectComboDrop) combo_->showPopup();
    return true;
}

// Sets the control up without showing it. SelectCell calls this ahead of the Pre event, so the
// column's edit mask already matches the time field when the event runs; Open repeats it with the
// text the cell has by then.
void GridCellEditors::PrepareTime(int col, const QString& text)
{
    TQELDGItem* item = grid_.Columns.GetItem(col);
    if (!item || !time_) return;
    const ColumnSettings& s = item->Settings();
    time_->SetElapsedTime(s.ElapsedTime);
    time_->SetTimeFieldType(s.TimeFieldType);
    time_->SetAMString(s.AMString.isEmpty() ? QStringLiteral("AM") : s.AMString);
    time_->SetPMString(s.PMString.isEmpty() ? QStringLiteral("PM") : s.PMString);
    time_->SetTimeWidth(item->FieldRecord.desc.dispLen);
    item->Edit().EditMask = time_->EditMask();
    // Emptied first so that nothing typed for the last cell remains under the new text.
    time_->SetEditText(QString());
    time_->SetText(text);
}

QString GridCellEditors::valueOf(QWidget& editor) const
{
    if (&editor == text_) return text_->text();
    if (&editor == spin_) return QString::number(spin_->Value());
    if (&editor == combo_) return combo_->currentText();
    if (&editor == button_) return button_->Text();
    if (&editor == number_) return number_->text();
    if (&editor == date_) return date_->EditText();
    if (&editor == time_) return time_->EditText();
    return check_->text();
}

// The way back from valueOf, used when the end-edit check refused a value and the control must
// show the cell's text again. The check box has no branch because its keys never confirm a value.
void GridCellEditors::setValue(QWidget& editor, const QString& text)
{
    if (&editor == text_) {
        text_->setText(text);
        grid_.Grid().SetEditorText(text);
    } else if (&editor == spin_) {
        spin_->SetValue(text.trimmed().toInt());
    } else if (&editor == combo_) {
        combo_->SetText(text);
    } else if (&editor == button_) {
        button_->SetText(text);
        button_->end(false);
    } else if (&editor == number_) {
        number_->SetValue(QLocale::c().toDouble(NumberOpeningText(text, u'.')));
    } else if (&editor == date_) {
        date_->SetText(text);
    } else if (&editor == time_) {
        time_->SetText(text);
    }
}

// The result tells whether `text` is to be written; on false the cell keeps what it has.
bool GridCellEditors::Close(QString& text)
{
    if (!open_) return false;
    QWidget* control = open_;
    // Cleared before the message box and the focus move below, either of which may lead to another
    // close; that one then finds nothing open and returns false.
    open_ = nullptr;
    // Reading the flag also clears it, so one cancel discards one value.
    bool store = !std::exchange(cancelled_, false);
    if (store) {
        switch (kind_) {
        case TEditorType::edCheckBox:
            store = false;
            break;
        case TEditorType::edDateEdit:
            // Three outcomes: a valid date is stored; one with no digit from 1 to 9, such as
            // "00/00/0000", empties the cell, as blanks are shown as zeros; anything else, such as
            // a month 13, is reported and not stored.
            if (date_->Date().isValid()) {
                text = date_->EditText();
            } else if (!date_->EditText().contains(QRegularExpression(QStringLiteral("[1-9]")))) {
                text.clear();  // no date at all: the cell is empty
            } else {
                Dialogs().messageBox({To1252(QStringLiteral("EditDate: ") + date_->EditText()), "",
                                      MB_OK | MB_ICONERROR});
                store = false;
            }
            break;
        case TEditorType::edTimeEdit:
            text = time_->EditText();
            // Only a time that differs from the one at opening marks the record as edited, and
            // never in list mode.
            if (text != timeOnEntry_ && !grid_.ListMode())
                grid_.Host().RecordEdited(grid_.GridFileHandle(), 1);
            break;
        default:
            text = valueOf(*control);
            break;
        }
    }
    // The focus must go before the control is hidden, while it still has the focus to give.
    keepFocusInGrid(*control);
    control->hide();
    control->setEnabled(false);
    col_ = row_ = -1;
    return store;
}

void GridCellEditors::keepFocusInGrid(QWidget& control)
{
    // Hiding a focused widget hands the focus to the next one of the window, which may lie
    // outside the grid: the grid would be left and entered again (its Post, exit, enter and
    // Pre events) only because an editor closed.
    QWidget* focus = QApplication::focusWidget();
    // Moves the focus only if this control has it. When the close came from a click on another
    // field, the focus is already there and must not be pulled back.
    if (focus && (focus == &control || control.isAncestorOf(focus)) && grid_.FocusView)
        grid_.FocusView();
}

// The flag makes Close give no value. It is cleared again afterwards because with the text editor
// no control is open, so Close returns before using it up. SuppressPost holds just for the close,
// and the focus request is posted so that it runs after the current key is done.
void GridCellEditors::Cancel()
{
    cancelled_ = true;
    grid_.SuppressPost = true;
    grid_.HideCellEditor();
    grid_.SuppressPost = false;
    cancelled_ = false;
    PostMessageTo(&grid_, UM_GRIDFOCUS);
}

// True means the key is used up. On false the caller passes it on to the control as an ordinary
// key, which also happens when a trap exists but the cell could not be committed.
bool GridCellEditors::runTrap(QWidget& editor, uint16_t& key, ShiftState shift)
{
    TQELDGItem* item = column();
    const ShiftState shifts = shift & kShifts;
    if (!item || !item->HasTraps || key == 0) return false;
    if (key == VK_F1 && shifts == ssAlt && !item->Settings().KeyTrapHint.isEmpty()) {
        Dialogs().messageBox({To1252(item->Settings().KeyTrapHint), "Current Key Trap Hints",
                              MB_OK | MB_ICONINFORMATION});
        key = 0;
        return true;
    }
    const KeyTrapSlot* slot = item->KeyTrapTable.find(KeyTrapNumber(key, shifts));
    if (!slot || slot->kind != kKeyTrapSet) return false;
    StringGridModel& model = grid_.Grid();
    const int col = model.Col(), row = model.Row();
    const QString old = model.Cell(col, row);
    const bool writes = &editor == combo_ || &editor == button_;
    // CommitCell works from the cell, so the editor's value has to be there first; the old text is
    // kept to put back if the commit is refused.
    if (writes) model.SetCell(col, row, valueOf(editor));
    if (&editor == text_) model.SetCell(col, row, text_->text());
    if (!grid_.CommitCell()) {
        if (writes || &editor == text_) model.SetCell(col, row, old);
        return false;
    }
    // The trap is posted, not run here, so the editor is closed and this key finished before it
    // starts.
    PostMessageTo(&grid_, UM_GRIDRUNTRAP, slot->location);
    if (key == VK_ESCAPE && shifts == 0 && item->Settings().ValidCheckOnExit)
        item->Edit().ValidUserEsc = true;
    grid_.HideCellEditor();
    if (&editor == text_) grid_.GridExited();
    key = 0;
    return true;
}

void GridCellEditors::closeAndHandOn(QWidget& editor, uint16_t key, bool handOn)
{
    // For these two the focus passing back to the view must not run the grid's exit and enter.
    const bool suppress = &editor == combo_ || &editor == spin_;
    if (suppress) grid_.SuppressEnterExit = true;
    grid_.HideCellEditor();
    if (grid_.FocusView) grid_.FocusView();
    StringGridModel& model = grid_.Grid();
    if (handOn) {
        // The editor is closed by now, so the grid treats the key as one typed on the cell. If it
        // does not take Left or Right, the cursor is moved here, as the view does for its own
        // keys.
        if (!grid_.GridKeyDown(key, 0)) {
            if (key == VK_LEFT) model.MoveTo(model.Col() - 1, model.Row());
            if (key == VK_RIGHT) model.MoveTo(model.Col() + 1, model.Row());
        }
    } else if (key == VK_RETURN && grid_.PostAccepted) {
        grid_.AdvanceCell(model.Col(), model.Row(), true, false);
    }
    // Reset for the next key, so that a refusal holds back this one move and no later one.
    grid_.PostAccepted = true;
    grid_.SuppressEnterExit = false;
}

// Runs before a control's own key handling. True means the key was used and cleared; on false the
// control handles it itself.
bool GridCellEditors::EditorKey(QWidget& editor, uint16_t& key, ShiftState shift)
{
    KeyRules rules;
    if (&editor == combo_) {
        // With a plain list or an open drop-down, Up and Down belong to the list, so Left and
        // Right leave the cell. In a closed editable combo it is the reverse, as Left and Right
        // move the caret.
        if (!combo_->isEditable() || combo_->DroppedDown())
            rules = {kTab | kEnter | kEsc | kPgUp | kPgDn | kEnd | kHome | kLeft | kRight, kEnter,
                     kTab | kLeft | kRight};
        else
            rules = {kTab | kEnter | kEsc | kPgUp | kPgDn | kEnd | kHome | kUp | kDown,
                     kEnter | kUp | kDown, kTab | kUp | kDown};
    } else if (&editor == spin_) {
        rules = {kEnter | kEsc | kUp | kDown, kEnter | kUp | kDown, kUp | kDown};
    } else if (&editor == button_) {
        rules = {kEnter | kEsc | kPgUp | kPgDn | kUp | kDown, kEnter | kUp | kDown, kUp | kDown};
    } else if (&editor == number_) {
        rules = {kEnter | kPgUp | kPgDn | kUp | kDown, kEnter | kUp | kDown, kUp | kDown};
    } else if (&editor == date_) {
        // Nothing confirms here: the date reaches the cell through Close, which checks it, without
        // the end-edit check.
        rules = {kEnter | kPgUp | kPgDn | kEnd | kHome | kUp | kDown, 0, kUp | kDown};
    } else if (&editor == time_) {
        rules = {kEnter | kEsc | kPgUp | kPgDn | kEnd | kHome | kUp | kDown, 0, kUp | kDown};
    } else if (&editor == check_) {
        rules = {kEnter | kPgUp | kPgDn | kEnd | kHome | kLeft | kUp | kRight | kDown, 0, 0};
    }
    const uint32_t bit = BitOf(key);
    // Only for the control that is really open and for a key without modifiers; Shift+Down, say,
    // goes on to the traps and then to the control.
    if ((shift & kShifts) == 0 && (rules.navigation & bit) != 0 && open_ == &editor) {
        StringGridModel& model = grid_.Grid();
        if ((rules.confirming & bit) != 0) {
            const QString value = valueOf(editor);
            model.SetCell(model.Col(), model.Row(), value);
            if (!grid_.EndCellEdit(value)) {
                // Refused: EndCellEdit has put the old or a corrected text in the cell, so the
                // control is loaded from it and stays open, and the key goes no further.
                setValue(editor, model.Cell(model.Col(), model.Row()));
                editor.update();
                key = 0;
                return true;
            }
        }
        // Taking the cell's text back through the control is not exact (a spin clamps, a
        // list shows only its items), so a cancelled control simply gives no value.
        if (key == VK_ESCAPE) cancelled_ = true;
        closeAndHandOn(editor, key, (rules.handedOn & bit) != 0);
        key = 0;
        return true;
    }
    // Reached by the number, date and check box editors, whose rules do not list Esc.
    if (key == VK_ESCAPE && (shift & kShifts) == 0 && open_ == &editor) {
        Cancel();
        key = 0;
        return true;
    }
    // Traps come last, so a key taken by the rules above never starts one.
    return runTrap(editor, key, shift);
}

// Brings the text editor in line with the model's EditorShowing and does nothing when they agree,
// so text being typed is not overwritten. The syncing_ flag stops both a second run, when a step
// here changes the model again, and the editor's OnChange.
void GridCellEditors::SyncTextEditor()
{
    if (syncing_ || !text_) return;
    syncing_ = true;
    StringGridModel& model = grid_.Grid();
    if (model.EditorShowing() && !text_->isVisible()) {
        const int col = model.Col(), row = model.Row();
        const TQELDGItem* item = grid_.Columns.GetItem(col);
        const ColumnSettings* s = item ? &item->Settings() : nullptr;
        // One widget serves all text cells, so its settings are renewed at each opening, with
        // defaults where the column is missing; the password character is reset for other kinds.
        text_->SetCharCase(s ? s->CharCase : TEditCase::ecNormal);
        text_->SetPasswordChar(grid_.EditingKind() == TEditorType::edPassword ? grid_.PasswordChar()
                                                                               : QChar());
        text_->SetAlignment(grid_.CellAlignment(col, row) == TAlignment::taRightJustify
                                ? TAlignment::taRightJustify
                                : TAlignment::taLeftJustify);
        text_->SetEditMask(grid_.EditMask(col, row));
        text_->SetMaxLength(grid_.EditLimit());
        // After the mask and length, so the text is loaded under this cell's rules and not those
        // of the cell before.
        text_->SetText(model.EditorText());
        place(*text_, col, row, 0, false);
        text_->show();
        text_->raise();
        text_->setFocus(Qt::OtherFocusReason);
    } else if (!model.EditorShowing() && text_->isVisible()) {
        // The model's editor is already closed, so the focus handler does not take this move for a
        // reason to close it again.
        keepFocusInGrid(*text_);
        text_->hide();
    }
    syncing_ = false;
}

}  // namespace qel::ui
