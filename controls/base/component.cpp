// Components, their owner and their names. See component.h.
#include "controls/base/component.h"

#include <QObject>
#include <algorithm>

namespace qel::ui {
namespace {

// Ties each component to an owner for its lifetime and lets the owner find it by name. The
// constructor enters it in the owner's list and the destructor takes it out, which is what lets
// DestroyComponents loop until the list is empty. Names live in the QObject, and SetName checks
// them against the owner's list.
const PropertyInfo kComponentProperties[] = {
    prop::String<&Component::Name, &Component::SetName>("Name").notStored(),
    prop::Integer<&Component::Tag, &Component::SetTag>("Tag", 0),
};

}  // namespace

const ClassInfo Component::kClass{"TComponent", nullptr, kComponentProperties, nullptr};

Component::Component(QObject& self, Component* owner) : self_(self), owner_(owner)
{
    if (owner_ != nullptr) owner_->components_.push_back(this);
}

Component::~Component()
{
    DestroyComponents();
    if (owner_ != nullptr) std::erase(owner_->components_, this);
}

void Component::DestroyComponents()
{
    state_ |= csDestroying;
    // Each destruction takes the component, and any it destroys with it, off the list.
    while (!components_.empty()) delete &components_.back()->object();
}

QString Component::Name() const
{
    return self_.objectName();
}

void Component::SetName(const QString& name)
{
    // A change of case alone, "Edit1" to "EDIT1", skips the search, which would find the component
    // itself and throw.
    if (name.compare(self_.objectName(), Qt::CaseInsensitive) != 0 && owner_ != nullptr &&
        owner_->FindComponent(name) != nullptr)
        throw ComponentError("A component named " + name.toStdString() + " already exists");
    self_.setObjectName(name);
}

Component* Component::FindComponent(QStringView name) const
{
    // Unnamed components never match, so one owner may hold several of them.
    if (name.isEmpty()) return nullptr;
    for (Component* c : components_)
        if (c->Name().compare(name, Qt::CaseInsensitive) == 0) return c;
    return nullptr;
}

void Component::SetDesigning(bool designing)
{
    if (designing)
        state_ |= csDesigning;
    else
        state_ &= static_cast<ComponentState>(~csDesigning);
}

void Component::Loaded()
{
    state_ &= static_cast<ComponentState>(~csLoading);
}

}  // namespace qel::ui
