// TQELRadioButton. See qel_radio_button.h.
#include "controls/entry/qel_radio_button.h"

#include <algorithm>

#include "controls/entry/entry_properties.h"

namespace qel::ui {
namespace {

constexpr EntryRules kRules{.enter = EnterStep::KeyDownNoHook, .gridKeys = false, .escRule = false};

// The contract's table without the traps and their hint.
constexpr auto WithoutTraps()
{
    std::array<PropertyInfo, kEntryContractProperties.size() - 2> out{};
    std::copy_if(kEntryContractProperties.begin(), kEntryContractProperties.end(), out.begin(),
                 [](const PropertyInfo& p) { return p.name != "KeyTraps" && p.name != "KeyTrapHint"; });
    return out;
}

constexpr auto kProperties =
    JoinProperties(kEntryBindingProperties, kEntryGroupProperties, WithoutTraps());

}  // namespace

const ClassInfo TQELRadioButton::kClass{"TQELRadioButton", &RadioButton::kClass, kProperties,
                                        &TQELRadioButton::Create};

Component* TQELRadioButton::Create(Component* owner)
{
    return new TQELRadioButton(owner);
}

TQELRadioButton::TQELRadioButton(Component* owner) : DataEntry<RadioButton>(owner, kRules)
{
    SetReturnIsTab(false);
}

void TQELRadioButton::OwnKeyDown(uint16_t& key, ShiftState)
{
    if (key != VK_SPACE) return;
    Toggle();
    key = 0;
}

// The key-down step inverted already; the button's own Space would click it again.
void TQELRadioButton::OwnKeyPress(QChar& ch)
{
    if (ch == u' ') ch = QChar(0);
}

}  // namespace qel::ui
