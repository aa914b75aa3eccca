// The contract's published properties, in groups that each member's table joins with its
// own: every member has the binding group; most have the rest; a few lack AllowedChrs,
// SelectStart or the group flags.
//
// The contract is a second base beside the control, so its accessors are reached by a
// cross cast from the published object rather than by the plain builders' static cast.
#pragma once

#include <array>
#include <cstddef>

#include "controls/base/mask_edit.h"
#include "controls/base/properties.h"
#include "controls/entry/entry_contract.h"

namespace qel::ui {
namespace entry_detail {

template <auto Get>
PropValue ContractGet(const Persistent& object)
{
    return detail::ToValue((dynamic_cast<const EntryContract&>(object).*Get)());
}

template <auto Set>
bool ContractSet(Persistent& object, const PropValue& value)
{
    using A = detail::Accessor<decltype(Set)>;
    auto& target = dynamic_cast<EntryContract&>(object);
    return detail::WithValue<typename A::Value>(value, [&](const auto& v) { (target.*Set)(v); });
}

template <auto G, auto S>
constexpr PropertyInfo Make(std::string_view name, PropType type, bool reference = false)
{
    PropertyInfo p;
    p.name = name;
    p.type = type;
    p.get = &ContractGet<G>;
    p.set = &ContractSet<S>;
    p.reference = reference;
    return p;
}

}  // namespace entry_detail

// The contract's own properties declare no stream default: a form file stores them all.
namespace entry_prop {
template <auto G, auto S>
constexpr PropertyInfo Integer(std::string_view n)
{
    return entry_detail::Make<G, S>(n, PropType::Integer);
}
template <auto G, auto S>
constexpr PropertyInfo Boolean(std::string_view n)
{
    return entry_detail::Make<G, S>(n, PropType::Boolean);
}
template <auto G, auto S>
constexpr PropertyInfo String(std::string_view n)
{
    return entry_detail::Make<G, S>(n, PropType::String);
}
}  // namespace entry_prop

using EC = EntryContract;

inline constexpr std::array<PropertyInfo, 9> kEntryBindingProperties{
    entry_prop::String<&EC::FieldName, &EC::SetFieldName>("FieldName"),
    entry_prop::Integer<&EC::DispPrgLoc, &EC::SetDispPrgLoc>("DispPrgLoc"),
    entry_prop::Integer<&EC::ClickPrgLoc, &EC::SetClickPrgLoc>("ClickPrgLoc"),
    entry_prop::Integer<&EC::ChangePrgLoc, &EC::SetChangePrgLoc>("ChangePrgLoc"),
    entry_prop::Integer<&EC::PrePrgLoc, &EC::SetPrePrgLoc>("PrePrgLoc"),
    entry_prop::Integer<&EC::PostPrgLoc, &EC::SetPostPrgLoc>("PostPrgLoc"),
    entry_prop::Integer<&EC::ValidPrgLoc, &EC::SetValidPrgLoc>("ValidPrgLoc"),
    entry_prop::String<&EC::ValidMsg, &EC::SetValidMsg>("ValidMsg"),
    entry_prop::String<&EC::DfltValue, &EC::SetDfltValue>("DfltValue"),
};

inline constexpr std::array<PropertyInfo, 3> kEntryGroupProperties{
    entry_prop::Integer<&EC::Group, &EC::SetGroup>("Group"),
    entry_prop::Boolean<&EC::NoClickOn, &EC::SetNoClickOn>("NoClickOn"),
    entry_prop::Boolean<&EC::NoClickOff, &EC::SetNoClickOff>("NoClickOff"),
};

inline constexpr std::array<PropertyInfo, 16> kEntryContractProperties{
    entry_prop::Boolean<&EC::ValidCheckOnExit, &EC::SetValidCheckOnExit>("ValidCheckOnExit"),
    entry_prop::Boolean<&EC::ValidUserEsc, &EC::SetValidUserEsc>("ValidUserEsc"),
    entry_prop::String<&EC::ValidExpr, &EC::SetValidExpr>("ValidExpr"),
    entry_prop::Integer<&EC::ValidExprLoc, &EC::SetValidExprLoc>("ValidExprLoc"),
    entry_detail::Make<&EC::ValidExprTyp, &EC::SetValidExprTyp>("ValidExprTyp", PropType::Char),
    entry_prop::Boolean<&EC::ReturnIsTab, &EC::SetReturnIsTab>("ReturnIsTab"),
    entry_prop::String<&EC::KeyTraps, &EC::SetKeyTraps>("KeyTraps"),
    entry_prop::String<&EC::KeyTrapHint, &EC::SetKeyTrapHint>("KeyTrapHint"),
    entry_detail::Make<&EC::HelpStatusBar, &EC::SetHelpStatusBar>("HelpStatusBar", PropType::Class,
                                                                  true),
    entry_prop::String<&EC::HelpStatusBarMsg, &EC::SetHelpStatusBarMsg>("HelpStatusBarMsg"),
    entry_prop::Boolean<&EC::PreRetFalse, &EC::SetPreRetFalse>("PreRetFalse"),
    entry_prop::String<&EC::FocusOnObject, &EC::SetFocusOnObject>("FocusOnObject"),
    entry_prop::Integer<&EC::EntryBGColor, &EC::SetEntryBGColor>("EntryBGColor"),
    entry_detail::Make<&EC::EntryFont, &EC::SetEntryFont>("EntryFont", PropType::Class),
    entry_prop::Boolean<&EC::EntryUseDflt, &EC::SetEntryUseDflt>("EntryUseDflt"),
    entry_prop::Boolean<&EC::FldModified, &EC::SetFldModified>("FldModified"),
};

inline constexpr std::array<PropertyInfo, 1> kEntryAllowedProperties{
    entry_prop::String<&EC::AllowedChrs, &EC::SetAllowedChrs>("AllowedChrs"),
};

// The caret position of the members on a masked edit; read and written, never stored.
inline constexpr std::array<PropertyInfo, 1> kEntrySelectStartProperties{
    prop::Integer<&MaskEdit::SelStart, &MaskEdit::SetSelStart>("SelectStart").notStored(),
};

// Tables joined in order into one.
template <std::size_t... N>
constexpr auto JoinProperties(const std::array<PropertyInfo, N>&... parts)
{
    std::array<PropertyInfo, (N + ...)> all{};
    std::size_t at = 0;
    ((std::copy(parts.begin(), parts.end(), all.begin() + static_cast<std::ptrdiff_t>(at)),
      at += N),
     ...);
    return all;
}

// The whole contract of the masked-edit members.
inline constexpr auto kEntryEditProperties =
    JoinProperties(kEntryBindingProperties, kEntryGroupProperties, kEntryContractProperties,
                   kEntryAllowedProperties, kEntrySelectStartProperties);

}  // namespace qel::ui
