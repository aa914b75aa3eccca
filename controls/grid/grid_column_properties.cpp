// The published properties of grid columns and column templates.
//
// A column and a template publish mostly the same settings (ColumnSettings), so both tables
// take those from one list of fields; what has a side effect (a column's width and title
// go into the grid, its field name is upper-cased, an empty ValidExpr forgets its compiled
// form, a change of look repaints) goes through the class's own setter.
#include "controls/grid/grid_column.h"

#include <array>

#include "controls/grid/member_properties.h"

namespace qel::ui {
namespace {

// Indexed by the enum's value, so the order must follow TEditorType: edCheckBox is value 5 and the
// sixth name. A new editor type needs its name at the same place.
constexpr std::string_view kEditorTypeNames[] = {
    "edDefault",  "edSpinEdit", "edComboEdit", "edComboList", "edEditBtn", "edCheckBox",
    "edDateEdit", "edTimeEdit", "edInteger",   "edNumeric",   "edPassword",
};
// One name per bit, lowest first: cbTop is 0x01 and cbBottom 0x08, so a Borders value of 0x05
// means cbTop and cbRight.
constexpr std::string_view kCellBorderNames[] = {"cbTop", "cbLeft", "cbRight", "cbBottom"};

}  // namespace

// These two stand outside the unnamed namespace because grid_column.h declares them extern for
// other sources; the name arrays they refer to can stay private.
const EnumInfo kEditorTypeInfo{"TEditorType", kEditorTypeNames};
const EnumInfo kCellBorderInfo{"TCellBorders", kCellBorderNames};

namespace {

// This pair of overloads lets the same accessor templates serve columns and templates. Both hand
// out the stored struct itself, so a write through them calls no setter and repaints nothing.
ColumnSettings& SettingsOf(TQELDGItem& item) { return item.Edit(); }
ColumnSettings& SettingsOf(TQELDGColTemplate& templ) { return templ.Settings; }

// Naming a member through an object reference yields a reference type; this strips it to the plain
// value type that WithValue is asked for.
template <class T>
using FieldType = std::remove_cvref_t<T>;

// A plain data member of the settings (the class's own are member_prop::Own).
template <class C, auto Member>
PropValue GetSetting(const Persistent& object)
{
    // The const_cast is needed because SettingsOf takes a non-const object; the member is only
    // read. The downcast is unchecked, so a row made for class C belongs in the table of C alone.
    return detail::ToValue(SettingsOf(const_cast<C&>(static_cast<const C&>(object))).*Member);
}
template <class C, auto Member>
bool SetSetting(Persistent& object, const PropValue& value)
{
    ColumnSettings& target = SettingsOf(static_cast<C&>(object));
    using T = FieldType<decltype(target.*Member)>;
    // The member is written only inside the callback, and the caller gets WithValue's own result.
    return detail::WithValue<T>(value, [&](const T& v) { target.*Member = v; });
}

// The help status bar is kept as a guarded QObject pointer and published as a component.
template <class C>
PropValue GetHelpBar(const Persistent& object)
{
    const ColumnSettings& s = SettingsOf(const_cast<C&>(static_cast<const C&>(object)));
    // The guarded pointer turns null once the bar is destroyed, and dynamic_cast also gives null
    // for an object that is not a Component, so the property then reads as no component.
    return static_cast<Persistent*>(dynamic_cast<Component*>(s.HelpStatusBar.data()));
}
template <class C>
bool SetHelpBar(Persistent& object, const PropValue& value)
{
    ColumnSettings& s = SettingsOf(static_cast<C&>(object));
    // Stores the component's QObject, since that is what QPointer can watch; a null component
    // clears the setting.
    return detail::WithValue<Component*>(
        value, [&](Component* bar) { s.HelpStatusBar = bar ? &bar->object() : nullptr; });
}

using member_prop::Field;
using member_prop::Own;

// Builds one table row. The member is a template argument, so each row gets its own pair of plain
// functions and the tables can be built at compile time. An omitted default stays empty, which is
// not the same as a default of 0.
template <class C, auto Member>
constexpr PropertyInfo Setting(std::string_view name, PropType type,
                               std::optional<int32_t> def = {}, const EnumInfo* info = nullptr)
{
    return Field(name, type, info, def, &GetSetting<C, Member>, &SetSetting<C, Member>);
}

template <class C>
constexpr PropertyInfo HelpBar()
{
    PropertyInfo p = Field("HelpStatusBar", PropType::Class, nullptr, std::nullopt,
                           &GetHelpBar<C>, &SetHelpBar<C>);
    // The setter keeps only a pointer to a bar that lives elsewhere, unlike Font and BorderPen,
    // which are copied by value.
    p.reference = true;
    return p;
}

using S = ColumnSettings;
using I = TQELDGItem;
using T = TQELDGColTemplate;
constexpr PropType kInt = PropType::Integer, kBool = PropType::Boolean, kText = PropType::String;

// The settings both publish without a side effect, for class C.
template <class C>
constexpr auto SharedSettings()
{
    // The numbers are defaults and have to agree with the initialisers in ColumnSettings:
    // DecimalChrs is 2 and FormatOnEnter is 1 (true) in both places. A setting whose column setter
    // does more than store must not be listed here, because these rows bypass the setters.
    return std::array{
        Setting<C, &S::Editor>("Editor", PropType::Enum, 0, &kEditorTypeInfo),
        Setting<C, &S::ReadOnly>("ReadOnly", kBool, 0),
        Setting<C, &S::ComboItems>("ComboItems", PropType::List),
        Setting<C, &S::ComboItemsSort>("ComboItemsSort", kBool, 0),
        Setting<C, &S::SpinMin>("SpinMin", kInt, 0),
        Setting<C, &S::SpinMax>("SpinMax", kInt, 0),
        Setting<C, &S::SpinStep>("SpinStep", kInt, 0),
        Setting<C, &S::EditMask>("EditMask", kText),
        Setting<C, &S::EditLength>("EditLength", kInt, 0),
        Setting<C, &S::CharCase>("CharCase", PropType::Enum, 0, &kEditCharCaseInfo),
        Setting<C, &S::ValidMsg>("ValidMsg", kText),
        Setting<C, &S::DfltValue>("DfltValue", kText),
        Setting<C, &S::BlankValue>("BlankValue", kText),
        Setting<C, &S::AllowedChrs>("AllowedChrs", kText),
        Setting<C, &S::DecimalChrs>("DecimalChrs", kInt, 2),
        Setting<C, &S::FormatOnEnter>("FormatOnEnter", kBool, 1),
        Setting<C, &S::KeyTrapHint>("KeyTrapHint", kText),
        HelpBar<C>(),
        Setting<C, &S::HelpStatusBarMsg>("HelpStatusBarMsg", kText),
        Setting<C, &S::ValidCheckOnExit>("ValidCheckOnExit", kBool, 0),
        Setting<C, &S::ValidUserEsc>("ValidUserEsc", kBool, 0),
        Setting<C, &S::ValidExprLoc>("ValidExprLoc", kInt, 0),
        Setting<C, &S::ValidExprTyp>("ValidExprTyp", PropType::Char, 0),
        Setting<C, &S::TimeFieldType>("TimeFieldType", PropType::Enum, 0, &kTimeTypeInfo),
        Setting<C, &S::ElapsedTime>("ElapsedTime", kBool, 0),
        Setting<C, &S::AMString>("AMString", kText),
        Setting<C, &S::PMString>("PMString", kText),
    };
}

// Puts b's rows after a's, keeping the order within each. For columns, 19 rows of their own and 27
// shared ones give 46, with the first shared row at index 19.
template <std::size_t A, std::size_t B>
constexpr std::array<PropertyInfo, A + B> Join(const std::array<PropertyInfo, A>& a,
                                               const std::array<PropertyInfo, B>& b)
{
    std::array<PropertyInfo, A + B> out{};
    for (std::size_t i = 0; i < A; ++i) out[i] = a[i];
    for (std::size_t i = 0; i < B; ++i) out[A + i] = b[i];
    return out;
}

// Rows with a setter come from the class itself, so setting a property reaches the grid just as a
// call in code does. A column publishes label locations such as PrePrgLoc, where a template
// publishes label names. Setting an empty ValidExpr after ValidExprLoc and ValidExprTyp resets
// both; in this table it stands before them.
constexpr auto kColumnProperties = Join(std::array{
    prop::Integer<&I::Width, &I::SetWidth>("Width", 50),
    prop::Enum<&I::Alignment, &I::SetAlignment>("Alignment", kAlignmentInfo, 0),
    prop::String<&I::Header, &I::SetHeader>("Header"),
    prop::String<&I::FieldName, &I::SetFieldName>("FieldName"),
    prop::Object<&I::Font, &I::SetFont>("Font"),
    prop::Object<&I::BorderPen, &I::SetBorderPen>("BorderPen"),
    prop::Integer<&I::Color, &I::SetColor>("Color"),
    prop::Boolean<&I::Fixed, &I::SetFixed>("Fixed", false),
    prop::Boolean<&I::Password, &I::SetPassword>("Password", false),
    prop::SetOf<&I::Borders, &I::SetBorders>("Borders", kCellBorderInfo, 0),
    prop::String<&I::Name, &I::SetName>("Name"),
    prop::String<&I::ValidExpr, &I::SetValidExpr>("ValidExpr"),
    prop::String<&I::KeyTraps, &I::SetKeyTraps>("KeyTraps"),
    Own<I, &I::PrePrgLoc>("PrePrgLoc", kInt, 0),
    Own<I, &I::PostPrgLoc>("PostPrgLoc", kInt, 0),
    Own<I, &I::ValidPrgLoc>("ValidPrgLoc", kInt, 0),
    Own<I, &I::ClickPrgLoc>("ClickPrgLoc", kInt, 0),
    Own<I, &I::HeaderClickLoc>("HeaderClickLoc", kInt, -1),
    Own<I, &I::ChangePrgLoc>("ChangePrgLoc", kInt, 0),
}, SharedSettings<I>());

// A template has no grid, so even Width, Header and KeyTraps are stored directly here and
// FieldName keeps its case. ValidExpr still needs its setter, which resets the location and type
// when the text is empty.
constexpr auto kTemplateProperties = Join(std::array{
    Setting<T, &S::Color>("Color", kInt),
    prop::Object<&T::Font, &T::SetFont>("Font"),
    Setting<T, &S::Width>("Width", kInt, 50),
    Setting<T, &S::Alignment>("Alignment", PropType::Enum, 0, &kAlignmentInfo),
    Setting<T, &S::Header>("Header", kText),
    Setting<T, &S::Password>("Password", kBool, 0),
    Setting<T, &S::Borders>("Borders", PropType::Set, 0, &kCellBorderInfo),
    Setting<T, &S::BorderPen>("BorderPen", PropType::Class),
    Setting<T, &S::FieldName>("FieldName", kText),
    prop::String<&T::ColName, &T::SetColName>("ColName"),
    Setting<T, &S::PreLabel>("PreLabel", kText),
    Setting<T, &S::PostLabel>("PostLabel", kText),
    Setting<T, &S::ValidLabel>("ValidLabel", kText),
    Setting<T, &S::OnChangeLabel>("OnChangeLabel", kText),
    Setting<T, &S::OnClickLabel>("OnClickLabel", kText),
    Setting<T, &S::KeyTraps>("KeyTraps", kText),
    prop::String<&T::ValidExpr, &T::SetValidExpr>("ValidExpr"),
}, SharedSettings<T>());

}  // namespace

// Columns have no creating function here, unlike the template below: they are made by their
// collection, through AddItem.
const ClassInfo TQELDGItem::kClass{"TQELDGItem", nullptr, kColumnProperties, nullptr};
const ClassInfo TQELDGCollection::kClass{"TQELDGCollection", nullptr, {}, nullptr};

// The template's creating function for its class entry; the owner goes on to the Component
// constructor.
Component* MakeColumnTemplate(Component* owner)
{
    return new TQELDGColTemplate(owner);
}

const ClassInfo TQELDGColTemplate::kClass{"TQELDGColTemplate", &Component::kClass,
                                          kTemplateProperties, &MakeColumnTemplate};

}  // namespace qel::ui
