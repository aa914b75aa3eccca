// The label: a caption that takes no focus, aligned and laid out in its box, transparent or
// in its colour.
#pragma once

#include <QLabel>

#include "controls/base/control_widget.h"
#include "controls/base/text_layout.h"

namespace qel::ui {

class Label : public WidgetControl<QLabel> {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit Label(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }

    QString Caption() const { return text(); }
    void SetCaption(const QString& caption);
    ui::Alignment GetAlignment() const { return alignment_; }
    void SetAlignment(ui::Alignment alignment);
    TextLayout Layout() const { return layout_; }
    void SetLayout(TextLayout layout);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool transparent);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool autoSize);

private:
    void ApplyAlignment();

    ui::Alignment alignment_ = ui::Alignment::taLeftJustify;
    TextLayout layout_ = TextLayout::tlTop;
    bool transparent_ = false;
    bool autoSize_ = true;
};

}  // namespace qel::ui
