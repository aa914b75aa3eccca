// The classes of designed forms in the registry. See form_classes.h.
#include "forms/form_classes.h"

#include "controls/base/class_registry.h"
#include "controls/base/form_properties.h"
#include "controls/base/non_visual.h"
#include "controls/components/component_classes.h"
#include "controls/grid/grid_classes.h"
#include "controls/navigator/record_navigator.h"
#include "forms/qel_form.h"

namespace qel::forms {
namespace {

using namespace ui;

// Skins are a platform's look; the component only keeps what the file says.
class TWinSkinForm : public NonVisualComponent, public KeptProperties {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner) { return new TWinSkinForm(owner); }
    explicit TWinSkinForm(Component* owner) : NonVisualComponent(owner) { }
    const ClassInfo& classInfo() const override { return kClass; }
};

const ClassInfo TWinSkinForm::kClass{"TWinSkinForm", &Component::kClass, {}, &TWinSkinForm::Create};

}  // namespace

void RegisterFormClasses()
{
    RegisterComponentClasses();
    RegisterGridClasses();
    RegisterNavigatorClass();
    Classes().add(TQELForm::kClass);
    Classes().add(TWinSkinForm::kClass);
}

}  // namespace qel::forms
