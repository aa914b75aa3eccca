// TQELStrList: a non-visual holder of lines. The run-time compiler keeps its source in one,
// and a tree view takes its lines from one that a program finds by name.
#pragma once

#include "controls/base/non_visual.h"
#include "controls/base/string_list.h"

namespace qel::ui {

class TQELStrList : public NonVisualComponent {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit TQELStrList(Component* owner = nullptr) : NonVisualComponent(owner) { }

    const ClassInfo& classInfo() const override { return kClass; }

    const StringList& Lines() const { return lines_; }
    StringList& Lines() { return lines_; }
    void SetLines(const StringList& lines) { lines_.Assign(lines); }

private:
    StringList lines_;
};

}  // namespace qel::ui
