// TQELNumEnter. See num_enter.h.
#include "controls/entry/num_enter.h"

#include "controls/entry/entry_properties.h"

namespace qel::ui {
namespace {

// Defines the number edit's published table, its side button and its key and click rules. The
// table joins two properties of its own to the binding, group and contract groups, leaving out
// AllowedChrs and SelectStart. The constructor goes through SetButtonWidthNum, so the button and
// the stored width agree from the start.
constexpr std::string_view kFSTypesNames[] = {"fsNum", "fsRec", "fsInt", "fsByte"};

constexpr EntryRules kRules{.enter = EnterStep::KeyDown, .focusOnClick = true};

}  // namespace

const EnumInfo kFSTypesInfo{"TFSTypes", kFSTypesNames};

namespace {

constexpr std::array<PropertyInfo, 2> kOwn{
    prop::Enum<&TQELNumEnter::FastSearchType, &TQELNumEnter::SetFastSearchType>("FastSearchType",
                                                                                kFSTypesInfo),
    prop::Integer<&TQELNumEnter::ButtonWidthNum, &TQELNumEnter::SetButtonWidthNum>(
        "ButtonWidthNum"),
};
constexpr auto kProperties =
    JoinProperties(kEntryBindingProperties, kEntryGroupProperties, kEntryContractProperties, kOwn);

}  // namespace

const ClassInfo TQELNumEnter::kClass{"TQELNumEnter", &NumberEdit::kClass, kProperties,
                                     &TQELNumEnter::Create};

Component* TQELNumEnter::Create(Component* owner)
{
    return new TQELNumEnter(owner);
}

TQELNumEnter::TQELNumEnter(Component* owner) : DataEntry<NumberEdit>(owner, kRules)
{
    SetButtonWidthNum(0);
}

void TQELNumEnter::SetButtonWidthNum(int32_t width)
{
    // A width of 24 shows a button captioned "..."; 0 removes both its icon and its caption.
    SetButtonWidth(width);
    if (width == 0) Button().setIcon({});
    Button().setText(width > 0 ? QStringLiteral("...") : QString());
    buttonWidthNum_ = width;
}

void TQELNumEnter::OwnKeyPress(QChar& ch)
{
    // Enter is 13, just outside the range, so it passes through here unchanged.
    if (ch.unicode() >= 9 && ch.unicode() <= 12) ch = QChar(0);
}

bool TQELNumEnter::ActivateOnClick(bool hadFocus)
{
    // With NoFocusOnClick set the base step is not run at all, because the test stops at the first
    // operand.
    return !NoFocusOnClick && DataEntry<NumberEdit>::ActivateOnClick(hadFocus);
}

}  // namespace qel::ui
