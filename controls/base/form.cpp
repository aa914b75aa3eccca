// Forms. See form.h.
#include "controls/base/form.h"

#include "controls/base/colors.h"
#include "controls/base/focus.h"

namespace qel::ui {
namespace {

// Publishes the form's properties to the class table and builds each form hidden, in the
// button-face colour, with helpers that walk widget parents or component owners to find a form.
const PropertyInfo kFormProperties[] = {
    prop::String<&Form::Caption, &Form::SetCaption>("Caption"),
    prop::Integer<&Form::ClientHeight, &Form::SetClientHeight>("ClientHeight"),
    prop::Integer<&Form::ClientWidth, &Form::SetClientWidth>("ClientWidth"),
    prop::Boolean<&Form::KeyPreview, &Form::SetKeyPreview>("KeyPreview", false),
    prop::Boolean<&Control::Visible, &Control::SetVisible>("Visible", false),
};

}  // namespace

const ClassInfo Form::kClass{"TForm", &Control::kClass, kFormProperties, &Form::Create};

Component* Form::Create(Component* owner)
{
    return new Form(owner);
}

Form::Form(Component* owner) : WidgetControl<QWidget>(owner)
{
    setWindowFlag(Qt::Window);
    InitColor(clBtnFace);
    // Hidden is also the value the table gives for Visible, so construction and table have to
    // agree.
    SetVisible(false);
}

Control* Form::ActiveControl() const
{
    return ActiveControlOf(const_cast<Form*>(this));
}

Form* ParentForm(QWidget* widget)
{
    for (QWidget* w = widget != nullptr ? widget->parentWidget() : nullptr; w != nullptr;
         w = w->parentWidget())
        if (Form* form = dynamic_cast<Form*>(w)) return form;
    return nullptr;
}

bool IsDesignTimeOwner(const Component& component)
{
    const Form* owner = dynamic_cast<const Form*>(component.Owner());
    // Without a form as owner the answer is false, even for a component that is designing; under
    // one, a Tag of -1 is enough.
    return owner != nullptr && (component.IsDesigning() || owner->Tag() < 0);
}

}  // namespace qel::ui
