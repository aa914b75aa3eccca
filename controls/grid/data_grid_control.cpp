// The data grid placed on a form. See data_grid_control.h.
#include "controls/grid/data_grid_control.h"

#include "controls/grid/grid_edit_view.h"

namespace qel::ui {
namespace {

using G = DataGridControl;

// The defaults of Anchors, TabOrder, TabStop and Visible repeat the member initialisers in the
// header. Change both together, or a form file that leaves one out no longer means what a new grid
// has.
const PropertyInfo kGridControlProperties[] = {
    prop::Integer<&G::Left, &G::SetLeft>("Left"),
    prop::Integer<&G::Top, &G::SetTop>("Top"),
    prop::Integer<&G::Width, &G::SetWidth>("Width"),
    prop::Integer<&G::Height, &G::SetHeight>("Height"),
    prop::Enum<&G::GetAlign, &G::SetAlign>("Align", kAlignInfo, 0),
    prop::SetOf<&G::GetAnchors, &G::SetAnchors>("Anchors", kAnchorInfo, akLeft | akTop),
    prop::Boolean<&G::Enabled, &G::SetEnabled>("Enabled", true),
    prop::String<&G::Hint, &G::SetHint>("Hint"),
    prop::Integer<&G::TabOrder, &G::SetTabOrder>("TabOrder", -1),
    prop::Boolean<&G::TabStop, &G::SetTabStop>("TabStop", true),
    prop::Boolean<&G::Visible, &G::SetVisible>("Visible", true),
};

}  // namespace

// Carries the same class name as its base's ClassInfo, which has no creator; this one supplies
// Create, so a grid made by name comes with its view.
const ClassInfo DataGridControl::kClass{"TQELDataGrid", &TQELDataGrid::kClass,
                                        kGridControlProperties, &DataGridControl::Create};

Component* DataGridControl::Create(Component* owner)
{
    return new DataGridControl(owner);
}

DataGridControl::DataGridControl(Component* owner)
    : TQELDataGrid(owner), view_(new DataGridView(*this))
{
    // The view has no parent yet, and Qt holds back a hidden widget's resize event until it is
    // shown, so the viewport is synced by hand after the size is set.
    view_->resize(320, 120);
    view_->SyncViewport();
    new GridEditingView(*this, *view_);  // the grid's child, freed with it
}

// Runs before the TQELDataGrid part is destroyed, so the view's reference to the grid is still
// good while it goes. If a parent freed the view first, the pointer is null and the delete does
// nothing.
DataGridControl::~DataGridControl()
{
    delete view_.data();
}

void DataGridControl::PlaceIn(QWidget* parent)
{
    if (!view_) return;
    // The view goes by the grid's name, so that what names controls on a window (a key
    // script's click, a snapshot) names the grid too.
    view_->setObjectName(Name());
    // setParent hides the widget, so visibility has to be set after it. Without a parent the view
    // stays hidden, since Qt would show it as a window of its own.
    view_->setParent(parent);
    view_->setVisible(visible_ && parent != nullptr);
}

int32_t DataGridControl::Left() const
{
    return view_ ? view_->x() : 0;
}

void DataGridControl::SetLeft(int32_t v)
{
    if (view_) view_->move(v, view_->y());
}

int32_t DataGridControl::Top() const
{
    return view_ ? view_->y() : 0;
}

void DataGridControl::SetTop(int32_t v)
{
    if (view_) view_->move(view_->x(), v);
}

int32_t DataGridControl::Width() const
{
    return view_ ? view_->width() : 0;
}

void DataGridControl::SetWidth(int32_t v)
{
    if (!view_) return;
    // A negative width becomes 0, and the height is kept.
    view_->resize(std::max(v, 0), view_->height());
    view_->SyncViewport();
}

int32_t DataGridControl::Height() const
{
    return view_ ? view_->height() : 0;
}

void DataGridControl::SetHeight(int32_t v)
{
    if (!view_) return;
    view_->resize(view_->width(), std::max(v, 0));
    view_->SyncViewport();
}

// Before PlaceIn the value is only remembered; PlaceIn applies it.
void DataGridControl::SetVisible(bool v)
{
    visible_ = v;
    if (view_ && view_->parentWidget() != nullptr) view_->setVisible(v);
}

bool DataGridControl::Enabled() const
{
    return view_ ? view_->isEnabled() : true;
}

void DataGridControl::SetEnabled(bool v)
{
    if (view_) view_->setEnabled(v);
}

QString DataGridControl::Hint() const
{
    return view_ ? view_->toolTip() : QString();
}

void DataGridControl::SetHint(const QString& v)
{
    if (view_) view_->setToolTip(v);
}

}  // namespace qel::ui
