// The combo box. See combo_box.h.
#include "controls/base/combo_box.h"

#include <QAbstractItemView>
#include <QLineEdit>

#include "platform/window_messages.h"

namespace qel::ui {
namespace {

// Keeps an editable Qt combo box in step with its own string list and puts its text into the
// chosen letter case. A change to items_ rebuilds the Qt list through ItemsChanged. Text set from
// code goes through SetText, which selects an item of that text if there is one. OnChange is fed
// by two signals, one for the selected index and one for typing.
constexpr std::string_view kComboBoxStyleNames[] = {"csDropDown", "csSimple", "csDropDownList",
                                                   "csOwnerDrawFixed", "csOwnerDrawVariable"};

const PropertyInfo kComboBoxProperties[] = {
    prop::Enum<&ComboBox::Style, &ComboBox::SetStyle>("Style", kComboBoxStyleInfo, 0),
    prop::Enum<&ComboBox::CharCase, &ComboBox::SetCharCase>("CharCase", kEditCharCaseInfo, 0),
    prop::Integer<&ComboBox::ItemIndex, &ComboBox::SetItemIndex>("ItemIndex", -1),
    prop::Object<static_cast<const StringList& (ComboBox::*)() const>(&ComboBox::Items),
                 &ComboBox::SetItems>("Items"),
    prop::Boolean<&Control::TabStop, &Control::SetTabStop>("TabStop", true),
    prop::String<&ComboBox::Text, &ComboBox::SetText>("Text"),
};

}  // namespace

const EnumInfo kComboBoxStyleInfo{"TComboBoxStyle", kComboBoxStyleNames};

const ClassInfo ComboBox::kClass{"TComboBox", &Control::kClass, kComboBoxProperties,
                                 &ComboBox::Create};

Component* ComboBox::Create(Component* owner)
{
    return new ComboBox(owner);
}

ComboBox::ComboBox(Component* owner) : WidgetControl<QComboBox>(owner)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    SetTabStop(true);
    InitColor(clWindow);
    items_.OnChange = [this] { ItemsChanged(); };
    // Properties read from a form file move the index too, so OnChange stays quiet until Loaded
    // clears the loading state.
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        if (!IsLoading() && OnChange) Guarded([&] { OnChange(this); });
    });
    FollowEditLine();
}

// The connection belongs to one QLineEdit, so it must be made again for each new one. textEdited
// reports only the user's typing, so text set from code does not run OnChange this way.
void ComboBox::FollowEditLine()
{
    if (QLineEdit* edit = lineEdit())
        connect(edit, &QLineEdit::textEdited, this, [this] {
            if (OnChange) Guarded([&] { OnChange(this); });
        });
}

void ComboBox::SetStyle(TComboBoxStyle style)
{
    style_ = style;
    const bool editable = style != TComboBoxStyle::csDropDownList;
    // Only csDropDownList has no edit line, so a change such as csDropDown to csSimple just stores
    // the style. Qt deletes the edit line on setEditable(false) and makes a new one on
    // setEditable(true).
    if (editable == isEditable()) return;
    setEditable(editable);
    if (editable) {
        setInsertPolicy(QComboBox::NoInsert);
        FollowEditLine();
    }
}

void ComboBox::ItemsChanged()
{
    // clear and addItems move the current index, which would run OnChange though the user chose
    // nothing.
    const QSignalBlocker quiet(this);
    const QString text = currentText();
    clear();
    addItems(items_.Lines());
    // Qt selects the first item when an empty list is filled; this undoes it.
    setCurrentIndex(-1);
    setEditText(text);
}

void ComboBox::SetItemIndex(int32_t index)
{
    // With 3 items, 3 or -5 both end as -1, no selection.
    setCurrentIndex(index >= 0 && index < count() ? index : -1);
}

void ComboBox::SetText(const QString& text)
{
    const QString cased = Cased(text);
    // The search runs on the cased text: under ecUpperCase "abc" finds an item "ABC" but not an
    // item "abc".
    const int found = findText(cased, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (found >= 0)
        setCurrentIndex(found);
    else {
        // Clearing the index empties the edit line, so it must come before the new text is
        // written.
        setCurrentIndex(-1);
        setEditText(cased);
    }
}

void ComboBox::SetCharCase(EditCharCase charCase)
{
    charCase_ = charCase;
    if (charCase_ != EditCharCase::ecNormal) SetText(currentText());
}

QString ComboBox::Cased(const QString& text) const
{
    switch (charCase_) {
    case EditCharCase::ecUpperCase:
        return text.toUpper();
    case EditCharCase::ecLowerCase:
        return text.toLower();
    case EditCharCase::ecNormal:
        break;
    }
    return text;
}

int32_t ComboBox::SelStart() const
{
    return lineEdit() != nullptr ? lineEdit()->cursorPosition() : 0;
}

void ComboBox::SetSelStart(int32_t start)
{
    if (lineEdit() != nullptr) lineEdit()->setCursorPosition(start);
}

bool ComboBox::DroppedDown() const
{
    return view() != nullptr && view()->isVisible();
}

void ComboBox::KeyPress(QChar& key)
{
    WidgetControl<QComboBox>::KeyPress(key);
    // The base class runs first, so a key its handler set to 0 stays swallowed, and Backspace and
    // other control characters pass unchanged.
    if (key.unicode() >= 32) key = Cased(QString(key)).at(0);
}

void ComboBox::showPopup()
{
    // Runs before the list opens, so a handler can still fill Items for it.
    if (OnDropDown) Guarded([&] { OnDropDown(this); });
    QComboBox::showPopup();
}

void ComboBox::handleMessage(const PostedMessage& message)
{
    if (message.message != CB_SHOWDROPDOWN) return Control::handleMessage(message);
    if (message.wParam != 0)
        showPopup();
    else
        hidePopup();
}

}  // namespace qel::ui
