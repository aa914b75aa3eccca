// The record navigator's published properties and its class. See record_navigator.h.
#include "controls/base/class_registry.h"
#include "controls/navigator/record_navigator.h"

namespace qel::ui {
namespace {

// Describes the navigator through static tables: the button names feed the enum info that the
// VisibleButtons entry uses, and the property table and factory feed the class info that
// RegisterNavigatorClass adds to the registry. The names stand in TNavigateBtn order, because the
// navigator's constructor picks each button's object name from them by number.
constexpr std::string_view kNavigateBtnNames[] = {
    "nbFirst", "nbPrior", "nbNext", "nbLast", "nbInsert",
    "nbDelete", "nbEdit", "nbPost", "nbCancel", "nbRefresh",
};

}  // namespace

// Outside the unnamed namespace because record_navigator.h declares it extern and the constructor
// in record_navigator.cpp reads it.
const EnumInfo kNavigateBtnInfo{"TNavigateBtn", kNavigateBtnNames};

namespace {

using N = TQELNavigator;
// Each entry names a getter and a setter, so the setter's effects come with a write: ClickBtn
// performs a click, and AttachGridActive is ignored until a grid is attached. Where an entry ends
// in a default, it repeats the member's initial value in the header, such as -1 for ChangePrgLoc,
// so change both together.
const PropertyInfo kNavigatorProperties[] = {
    prop::SetOf<&N::VisibleButtons, &N::SetVisibleButtons>("VisibleButtons", kNavigateBtnInfo,
                                                           kDefaultVisibleButtons),
    prop::Boolean<&N::Flat, &N::SetFlat>("Flat", false),
    prop::List<&N::Hints, &N::SetHints>("Hints"),
    prop::Integer<&N::UseFile, &N::SetUseFile>("UseFile", 0),
    prop::Integer<&N::UseKeyNum, &N::SetUseKeyNum>("UseKeyNum", 0),
    prop::Boolean<&N::ConfirmDelete, &N::SetConfirmDelete>("ConfirmDelete", true),
    prop::Boolean<&N::ConfirmSave, &N::SetConfirmSave>("ConfirmSave", true),
    prop::Boolean<&N::ClearRecOnSave, &N::SetClearRecOnSave>("ClearRecOnSave", false),
    prop::String<&N::ConfirmDeleteMsg, &N::SetConfirmDeleteMsg>("ConfirmDeleteMsg"),
    prop::String<&N::ConfirmSaveMsg, &N::SetConfirmSaveMsg>("ConfirmSaveMsg"),
    prop::Integer<&N::DelPrgLoc, &N::SetDelPrgLoc>("DelPrgLoc", 0),
    prop::Integer<&N::SavePrgLoc, &N::SetSavePrgLoc>("SavePrgLoc", 0),
    prop::Integer<&N::ChangePrgLoc, &N::SetChangePrgLoc>("ChangePrgLoc", -1),
    prop::Integer<&N::CancelPrgLoc, &N::SetCancelPrgLoc>("CancelPrgLoc", -1),
    prop::Integer<&N::RefreshPrgLoc, &N::SetRefreshPrgLoc>("RefreshPrgLoc", -1),
    prop::Integer<&N::EditPrgLoc, &N::SetEditPrgLoc>("EditPrgLoc", 0),
    prop::Integer<&N::AfterChgPrgLoc, &N::SetAfterChgPrgLoc>("AfterChgPrgLoc", -1),
    prop::Reference<&N::AttachGrid, &N::SetAttachGrid>("AttachGrid"),
    prop::Boolean<&N::AttachGridActive, &N::SetAttachGridActive>("AttachGridActive", false),
    prop::Reference<&N::AfterActionFocus, &N::SetAfterActionFocus>("AfterActionFocus"),
    prop::Boolean<&N::StdKeyTraps, &N::SetStdKeyTraps>("StdKeyTraps", false),
    prop::Integer<&N::ClickBtn, &N::SetClickBtn>("ClickBtn", 0),
    prop::Boolean<&N::Ctl3D, &N::SetCtl3D>("Ctl3D", true),
    prop::Boolean<&N::ParentCtl3D, &N::SetParentCtl3D>("ParentCtl3D", true),
    prop::Boolean<&N::ParentShowHint, &N::SetParentShowHint>("ParentShowHint", true),
};

}  // namespace

const ClassInfo TQELNavigator::kClass{"TQELNavigator", &Control::kClass, kNavigatorProperties,
                                      &TQELNavigator::Create};

void RegisterNavigatorClass()
{
    Classes().add(TQELNavigator::kClass);
}

}  // namespace qel::ui
