// A designed form as a tree. See form_writer.h.
#include "forms/form_writer.h"

#include <map>

#include "controls/base/form_properties.h"
#include "controls/base/menus.h"
#include "controls/base/page_control.h"
#include "controls/grid/data_grid_control.h"

namespace qel::forms {
namespace {

using namespace ui;

QString ClassName(const Component& c)
{
    const std::string_view name = c.classInfo().name;
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

// The component of the form the component was placed in; null for the form itself.
const Component* PlacedIn(const Component& c, const TQELForm& form)
{
    if (const auto* sheet = dynamic_cast<const TabSheet*>(&c); sheet && sheet->GetPageControl())
        return sheet->GetPageControl();
    QWidget* parent = nullptr;
    if (const auto* control = dynamic_cast<const Control*>(&c)) parent = control->Parent();
    if (const auto* grid = dynamic_cast<const DataGridControl*>(&c); grid && grid->View())
        parent = grid->View()->parentWidget();
    if (const auto* item = dynamic_cast<const TMenuItem*>(&c); item && item->Parent()) {
        for (int i = 0; i < form.ComponentCount(); ++i)
            if (const auto* menu = dynamic_cast<const TMenu*>(form.Components(i));
                menu && &menu->Items() == item->Parent())
                return menu;
        return item->Parent();
    }
    for (QWidget* w = parent; w != nullptr && w != &form.widget(); w = w->parentWidget())
        if (const Control* control = Control::Of(w)) return control;
    return nullptr;
}

}  // namespace

FormNode FormTreeOf(const TQELForm& form)
{
    FormNode root;
    root.className = ClassName(form);
    root.name = form.Name();
    root.properties = CollectFormProperties(form);
    // Components come in the form's order, so a parent's node exists before its children's;
    // nodes live in a map by component while the tree is built, then move into place.
    std::map<const Component*, FormNode> nodes;
    std::vector<std::pair<const Component*, const Component*>> placed;  // component, parent
    for (int i = 0; i < form.ComponentCount(); ++i) {
        const Component& c = *form.Components(i);
        FormNode node;
        node.className = ClassName(c);
        node.name = c.Name();
        node.properties = CollectFormProperties(c);
        nodes.emplace(&c, std::move(node));
        const Component* parent = PlacedIn(c, form);
        placed.emplace_back(&c, parent != nullptr && nodes.count(parent) ? parent : nullptr);
    }
    // Children join their parents last first, so that each parent is complete when it moves.
    for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
        FormNode node = std::move(nodes.at(it->first));
        std::vector<FormNode>& into = it->second ? nodes.at(it->second).children : root.children;
        into.insert(into.begin(), std::move(node));
    }
    return root;
}

}  // namespace qel::forms
