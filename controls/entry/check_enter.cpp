// TQELCheckBox. See check_enter.h.
#include "controls/entry/check_enter.h"

#include "controls/entry/entry_properties.h"

namespace qel::ui {
namespace {

// Joins the check box to the data-entry steps, with Space handled in two halves: key down toggles,
// and the character step swallows the blank that follows. Navigation keys stay with the box
// because gridKeys is off.
constexpr EntryRules kRules{.enter = EnterStep::KeyDownNoHook, .gridKeys = false, .escRule = false};
constexpr auto kProperties =
    JoinProperties(kEntryBindingProperties, kEntryGroupProperties, kEntryContractProperties);

}  // namespace

const ClassInfo TQELCheckBox::kClass{"TQELCheckBox", &CheckBox::kClass, kProperties,
                                     &TQELCheckBox::Create};

Component* TQELCheckBox::Create(Component* owner)
{
    return new TQELCheckBox(owner);
}

TQELCheckBox::TQELCheckBox(Component* owner) : DataEntry<CheckBox>(owner, kRules)
{
    SetEntryFont(Font());
    OnClick = [this](Component* sender) { CheckForOnChange(sender); };
}

void TQELCheckBox::CheckForOnChange(Component* sender)
{
    // Without the focus test, a click reported while the user is elsewhere would also reach
    // OnChange.
    if (!IsDesignTimeOwner(*this) && OnChange && hasFocus()) OnChange(sender);
}

void TQELCheckBox::OwnKeyDown(uint16_t& key, ShiftState)
{
    if (key != VK_SPACE) return;
    Toggle();
    // A zero key makes DataEntry::KeyDown return before the trap lookup and the base.
    key = 0;
}

// The key-down step toggled already; the box's own Space would toggle it back.
void TQELCheckBox::OwnKeyPress(QChar& ch)
{
    if (ch == u' ') ch = QChar(0);
}

}  // namespace qel::ui
