// A non-visual component: a component with no widget, owned and found by name like the
// rest. It frees what it owns while its own part still lives.
#pragma once

#include <QObject>

#include "controls/base/component.h"

namespace qel::ui {

class NonVisualComponent : public QObject, public Component {
public:
    explicit NonVisualComponent(Component* owner)
        : QObject(nullptr), Component(static_cast<QObject&>(*this), owner)
    {
    }
    ~NonVisualComponent() override { DestroyComponents(); }
};

}  // namespace qel::ui
