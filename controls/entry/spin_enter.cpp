// TQELSpinEdit. See spin_enter.h.
#include "controls/entry/spin_enter.h"

#include "controls/entry/entry_properties.h"

namespace qel::ui {
namespace {

constexpr EntryRules kRules{.enter = EnterStep::None, .gridKeys = false, .contractKeys = false};

// The names stand in the enumerator order of TSpinType, so index 4 is sptHex in both; a new type
// must take the same place in each.
constexpr std::string_view kSpinTypeNames[] = {"sptNormal", "sptFloat", "sptTime", "sptDate",
                                               "sptHex"};

using S = TQELSpinEdit;
constexpr std::array<PropertyInfo, 3> kSpinProperties{
    prop::Enum<&S::SpinType, &S::SetSpinType>("SpinType", kSpinTypeInfo, 0),
    prop::Float<&S::FloatValue, &S::SetFloatValue>("FloatValue"),
    prop::Float<&S::TimeValue, &S::SetTimeValue>("TimeValue"),
};
constexpr auto kProperties =
    JoinProperties(kEntryBindingProperties, kEntryGroupProperties, kSpinProperties);

}  // namespace

const EnumInfo kSpinTypeInfo{"TSpinType", kSpinTypeNames};

const ClassInfo TQELSpinEdit::kClass{"TQELSpinEdit", &SpinEdit::kClass, kProperties,
                                     &TQELSpinEdit::Create};

Component* TQELSpinEdit::Create(Component* owner)
{
    return new TQELSpinEdit(owner);
}

TQELSpinEdit::TQELSpinEdit(Component* owner) : DataEntry<SpinEdit>(owner, kRules) { }

void TQELSpinEdit::SetSpinType(TSpinType type)
{
    // Only the way the whole number is shown and read changes here; the real and the time value
    // keep what they hold. Any type but sptHex brings base 10 back.
    spinType_ = type;
    setDisplayIntegerBase(type == TSpinType::sptHex ? 16 : 10);
}

void TQELSpinEdit::SetText(const QString& text)
{
    bool ok = false;
    // The base follows SpinType: " 1F " gives 31 in a hex edit, while in a decimal one the parse
    // fails, ok stays false and the value is left alone.
    const int value = text.trimmed().toInt(&ok, displayIntegerBase());
    if (ok) SetValue(value);
}

}  // namespace qel::ui
