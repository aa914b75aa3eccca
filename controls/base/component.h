// Components: the objects a form is made of and finds by name.
//
// Component is a part of a QObject (a visual control or a non-visual component); the QObject
// base comes first in every class, so it exists before the component part and outlives it.
// The owner, a component too, is apart from the visual parent: it owns the component for
// its lifetime and finds it by name, wherever the component sits on the screen.
//
// Invariants:
//  - Name is the QObject's objectName; no two components of one owner share a non-empty
//    name, compared without regard to case.
//  - An owner destroys the components it still owns when it is destroyed, before any part
//    of it that they could reach is gone (its Destroying state set meanwhile); a component leaves its owner's list when it is destroyed, by
//    whatever route, so the list never holds a dead component.
//  - Loading is set while a form file is read into the component; Loaded() ends it, after
//    every property is read and every reference resolved.
#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "controls/base/properties.h"

class QObject;

namespace qel::ui {

// Everything that publishes properties.
class Persistent {
public:
    virtual ~Persistent() = default;
    virtual const ClassInfo& classInfo() const = 0;
};

// A component operation the component refuses, with the text it says so with.
class ComponentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using ComponentState = uint8_t;
inline constexpr ComponentState csLoading = 0x01;
inline constexpr ComponentState csDesigning = 0x02;
inline constexpr ComponentState csDestroying = 0x04;

class Component : public Persistent {
public:
    static const ClassInfo kClass;

    Component(QObject& self, Component* owner);
    ~Component() override;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    const ClassInfo& classInfo() const override { return kClass; }
    QObject& object() const { return self_; }

    QString Name() const;
    // Throws ComponentError when the owner already has a component of that name.
    void SetName(const QString& name);
    int32_t Tag() const { return tag_; }
    void SetTag(int32_t tag) { tag_ = tag; }

    Component* Owner() const { return owner_; }
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    Component* Components(int index) const
    {
        return components_.at(static_cast<std::size_t>(index));
    }
    // The owned component of that name, without regard to case; null for none or "".
    Component* FindComponent(QStringView name) const;

    ComponentState State() const { return state_; }
    bool IsLoading() const { return (state_ & csLoading) != 0; }
    bool IsDesigning() const { return (state_ & csDesigning) != 0; }
    bool IsDestroying() const { return (state_ & csDestroying) != 0; }
    void SetDesigning(bool designing);
    // The form-file reader's two steps around reading the component.
    void BeginLoading() { state_ |= csLoading; }
    virtual void Loaded();

protected:
    // Frees the owned components, Destroying set. A class whose own part they may call back
    // into (a widget's event handlers) does it in its destructor, while that part lives.
    void DestroyComponents();

private:
    QObject& self_;
    Component* owner_ = nullptr;
    std::vector<Component*> components_;
    int32_t tag_ = 0;
    ComponentState state_ = 0;
};

}  // namespace qel::ui
