// TQELTreeView and TQELTreeNodeTemplate. See tree_view.h.
#include "controls/components/tree_view.h"

#include <QTreeWidgetItemIterator>

namespace qel::ui {
namespace {

using NT = TQELTreeNodeTemplate;
// Each entry ties a property name to a getter and setter pair of the template. These are the same
// five values that AddNode and AddNodeUnder read to build a tree item.
const PropertyInfo kNodeProperties[] = {
    prop::String<&NT::Text, &NT::SetText>("Text"),
    prop::Integer<&NT::StateIndex, &NT::SetStateIndex>("StateIndex"),
    prop::Integer<&NT::ImageIndex, &NT::SetImageIndex>("ImageIndex"),
    prop::Integer<&NT::SelectedIndex, &NT::SetSelectedIndex>("SelectedIndex"),
    prop::Integer<&NT::Level, &NT::SetLevel>("Level"),
};

// Numbers above Qt::UserRole are left to the application, so the three indexes do not collide with
// the roles Qt itself uses for text or icons. Storing them draws no picture.
constexpr int kStateRole = Qt::UserRole + 1;
constexpr int kImageRole = Qt::UserRole + 2;
constexpr int kSelectedRole = Qt::UserRole + 3;

}  // namespace

const ClassInfo TQELTreeNodeTemplate::kClass{"TQELTreeNodeTemplate", &Component::kClass,
                                             kNodeProperties, &TQELTreeNodeTemplate::Create};
const ClassInfo TQELTreeView::kClass{"TQELTreeView", &Control::kClass, {}, &TQELTreeView::Create};

const ClassInfo TQELListView::kClass{"TQELListView", &Control::kClass, {}, &TQELListView::Create};

Component* TQELListView::Create(Component* owner)
{
    return new TQELListView(owner);
}

TQELListView::TQELListView(Component* owner) : WidgetControl<QTreeWidget>(owner)
{
    // Drops the expand marks and their space in front of top items, so the tree widget looks like
    // a flat list.
    setRootIsDecorated(false);
    setHeaderHidden(true);
    SetTabStop(true);
    InitColor(clWindow);
}

Component* TQELTreeNodeTemplate::Create(Component* owner)
{
    return new TQELTreeNodeTemplate(owner);
}

Component* TQELTreeView::Create(Component* owner)
{
    return new TQELTreeView(owner);
}

TQELTreeView::TQELTreeView(Component* owner) : WidgetControl<QTreeWidget>(owner)
{
    setHeaderHidden(true);
    SetTabStop(true);
    InitColor(clWindow);
}

// Clears the weak pointer and nothing more. The view does not own the line source and must not
// delete it.
TQELTreeView::~TQELTreeView()
{
    lines_ = nullptr;
}

// Level 0 or below gives a top node. A level deeper than the tree reaches is not refused: the node
// goes under the deepest last child found.
QTreeWidgetItem* TQELTreeView::AddNode(const TQELTreeNodeTemplate& node)
{
    QTreeWidgetItem* parent = nullptr;
    if (node.Level() > 0) {
        // The last node at the level above, walking down the last children.
        QTreeWidgetItem* at = topLevelItemCount() > 0 ? topLevelItem(topLevelItemCount() - 1) : nullptr;
        // `level` is the depth that the children of `at` have. With A holding B, a node of level 2
        // moves `at` from A to B and stops. A node of level 3 also stops at B, because B has no
        // children, and so lands one level higher than asked.
        for (int level = 1; at != nullptr && level < node.Level() && at->childCount() > 0; ++level)
            at = at->child(at->childCount() - 1);
        parent = at;
    }
    return AddNodeUnder(parent, node);
}

QTreeWidgetItem* TQELTreeView::AddNodeUnder(QTreeWidgetItem* parent, const TQELTreeNodeTemplate& node)
{
    // The constructor given a parent or the tree appends the item there at once, and that parent
    // then owns it. Callers may use the returned pointer but do not have to free it.
    auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, node.Text());
    item->setData(0, kStateRole, node.StateIndex());
    item->setData(0, kImageRole, node.ImageIndex());
    item->setData(0, kSelectedRole, node.SelectedIndex());
    return item;
}

// Walks the whole tree from the top and counts until it meets the current item, so the cost grows
// with the tree. Nodes under a closed branch count too: with A holding B and C, followed by D, D
// is number 4.
int32_t TQELTreeView::SelectedNumber() const
{
    const QTreeWidgetItem* current = currentItem();
    if (current == nullptr) return 0;
    int32_t n = 0;
    // The iterator takes a non-const tree, hence the cast; the loop changes nothing.
    for (QTreeWidgetItemIterator it(const_cast<TQELTreeView*>(this)); *it != nullptr; ++it) {
        ++n;
        if (*it == current) return n;
    }
    return 0;
}

QString TQELTreeView::SelectedText() const
{
    const QTreeWidgetItem* current = currentItem();
    return current != nullptr ? current->text(0) : QString();
}

}  // namespace qel::ui
