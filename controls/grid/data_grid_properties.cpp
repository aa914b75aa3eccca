// The data grid's published properties: what form files and programs reach by name.
//
// The stream default of each is the value a new grid has, so a form file that leaves one
// out gets what a new grid has; Options defaults to the four line options with row
// selection, and a form file writes any other set. Navigation and MouseActions are the
// grid's own objects, read and written option by option.
#include "controls/grid/data_grid.h"
#include "controls/grid/member_properties.h"

namespace qel::ui {
namespace {

constexpr std::string_view kGridOptionNames[] = {
    "goFixedVertLine", "goFixedHorzLine", "goVertLine",  "goHorzLine",
    "goRangeSelect",   "goDrawFocusSelected", "goRowSizing", "goColSizing",
    "goRowMoving",     "goColMoving",     "goEditing",   "goTabs",
    "goRowSelect",     "goAlwaysShowEditor", "goThumbTracking",
};

}  // namespace

const EnumInfo kGridOptionInfo{"TGridOption", kGridOptionNames};

namespace {

constexpr std::string_view kAdvanceDirectionNames[] = {"adLeftRight", "adTopBottom"};
constexpr std::string_view kInsertPositionNames[] = {"pInsertBefore", "pInsertAfter"};
const EnumInfo kAdvanceDirectionInfo{"TAdvanceDirection", kAdvanceDirectionNames};
const EnumInfo kInsertPositionInfo{"TInsertPosition", kInsertPositionNames};

using member_prop::Own;
using N = TNavigation;
using M = TMouseActions;
constexpr PropType kBool = PropType::Boolean;

// All false, or the first value, in a new grid.
const PropertyInfo kNavigationProperties[] = {
    Own<N, &N::AllowInsertRow>("AllowInsertRow", kBool, 0),
    Own<N, &N::AllowDeleteRow>("AllowDeleteRow", kBool, 0),
    Own<N, &N::AdvanceOnEnter>("AdvanceOnEnter", kBool, 0),
    Own<N, &N::AdvanceAtEnd>("AdvanceAtEnd", kBool, 0),
    Own<N, &N::AdvanceDirection>("AdvanceDirection", PropType::Enum, 0, &kAdvanceDirectionInfo),
    Own<N, &N::AdvanceAuto>("AdvanceAuto", kBool, 0),
    Own<N, &N::InsertPosition>("InsertPosition", PropType::Enum, 0, &kInsertPositionInfo),
    Own<N, &N::CursorWalkEditor>("CursorWalkEditor", kBool, 0),
    Own<N, &N::AllowAddRecListF>("AllowAddRecListF", kBool, 0),
};

const PropertyInfo kMouseActionProperties[] = {
    Own<M, &M::ColSelect>("ColSelect", kBool, 0),
    Own<M, &M::RowSelect>("RowSelect", kBool, 0),
    Own<M, &M::DirectEdit>("DirectEdit", kBool, 0),
    Own<M, &M::DirectComboDrop>("DirectComboDrop", kBool, 0),
    Own<M, &M::CaretPositioning>("CaretPositioning", kBool, 0),
};

}  // namespace

const ClassInfo TNavigation::kClass{"TNavigation", nullptr, kNavigationProperties, nullptr};
const ClassInfo TMouseActions::kClass{"TMouseActions", nullptr, kMouseActionProperties, nullptr};

namespace {

const PropertyInfo kDataGridProperties[] = {
    prop::SetOf<&TQELDataGrid::Options, &TQELDataGrid::SetOptions>(
        "Options", kGridOptionInfo, static_cast<int32_t>(kDataGridOptions)),
    prop::Integer<&TQELDataGrid::RowCount, &TQELDataGrid::SetRowCount>("RowCount", 2),
    prop::Integer<&TQELDataGrid::FixedCols, &TQELDataGrid::SetFixedCols>("FixedCols", 0),
    prop::Integer<&TQELDataGrid::FixedRows, &TQELDataGrid::SetFixedRows>("FixedRows", 1),
    prop::Integer<&TQELDataGrid::DefaultRowHeight, &TQELDataGrid::SetDefaultRowHeight>(
        "DefaultRowHeight", 18),
    prop::Integer<&TQELDataGrid::ColCount, &TQELDataGrid::SetColCount>("ColCount", 1),
    // After ColCount, so that each column's width and title reach a grid that has it.
    prop::Collection<&TQELDataGrid::ColumnItems>("Columns"),
    prop::Integer<&TQELDataGrid::PrePrgLoc, &TQELDataGrid::SetPrePrgLoc>("PrePrgLoc", -1),
    prop::Integer<&TQELDataGrid::PostPrgLoc, &TQELDataGrid::SetPostPrgLoc>("PostPrgLoc", -1),
    prop::Integer<&TQELDataGrid::GridFileHandle, &TQELDataGrid::SetGridFileHandle>(
        "GridFileHandle", 0),
    prop::Integer<&TQELDataGrid::GridFileKeyNum, &TQELDataGrid::SetGridFileKeyNum>(
        "GridFileKeyNum", 0),
    prop::String<&TQELDataGrid::FastSearchFld, &TQELDataGrid::SetFastSearchFld>("FastSearchFld"),
    prop::Boolean<&TQELDataGrid::NoAutoUpdate, &TQELDataGrid::SetNoAutoUpdate>("NoAutoUpdate",
                                                                              false),
    prop::Boolean<&TQELDataGrid::StartAtEnd, &TQELDataGrid::SetStartAtEnd>("StartAtEnd", false),
    prop::Boolean<&TQELDataGrid::UpCase, &TQELDataGrid::SetUpCase>("UpCase", false),
    prop::Integer<&TQELDataGrid::MaxRows>("MaxRows").notStored(),
    prop::Boolean<&TQELDataGrid::AltColorRows, &TQELDataGrid::SetAltColorRows>("AltColorRows",
                                                                              true),
    prop::Char<&TQELDataGrid::PasswordChar, &TQELDataGrid::SetPasswordChar>("PasswordChar",
                                                                           '*'),
    prop::Integer<&TQELDataGrid::CurrentRow, &TQELDataGrid::SetCurrentRow>("CurrentRow")
        .notStored(),
    prop::Integer<&TQELDataGrid::CurrentCol, &TQELDataGrid::SetCurrentCol>("CurrentCol")
        .notStored(),
    prop::Integer<&TQELDataGrid::VisibleRows>("VisibleRows").notStored(),
    prop::Integer<&TQELDataGrid::SelectionColor, &TQELDataGrid::SetSelectionColor>(
        "SelectionColor", clHighlight),
    prop::Integer<&TQELDataGrid::SelectionTextColor, &TQELDataGrid::SetSelectionTextColor>(
        "SelectionTextColor", clHighlightText),
    prop::Boolean<&TQELDataGrid::SelectionRectangle, &TQELDataGrid::SetSelectionRectangle>(
        "SelectionRectangle", false),
    prop::Object<&TQELDataGrid::FixedFont, &TQELDataGrid::SetFixedFont>("FixedFont"),
    prop::Object<&TQELDataGrid::GetNavigation>("Navigation"),
    prop::Object<&TQELDataGrid::GetMouseActions>("MouseActions"),
    prop::Enum<&TQELDataGrid::VAlignmentValue, &TQELDataGrid::SetVAlignment>(
        "VAlignment", kVertAlignmentInfo, static_cast<int32_t>(TVertAlignment::vtaTop)),
    prop::Boolean<&TQELDataGrid::HoveringValue, &TQELDataGrid::SetHovering>("Hovering", false),
    prop::Boolean<&TQELDataGrid::EnhRowColMoveValue, &TQELDataGrid::SetEnhRowColMove>(
        "EnhRowColMove", false),
    prop::Integer<&TQELDataGrid::HintColorValue, &TQELDataGrid::SetHintColor>("HintColor",
                                                                              clYellow),
};

}  // namespace

// The form binder and the grid's control register the class; a grid is made with its view.
const ClassInfo TQELDataGrid::kClass{"TQELDataGrid", &Component::kClass, kDataGridProperties,
                                     nullptr};

}  // namespace qel::ui
