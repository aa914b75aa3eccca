// The panel: a plain container with a caption drawn in its middle (or aligned), the base
// of the painted panels. A class that paints its own face overrides paintEvent.
#pragma once

#include <QFrame>

#include "controls/base/control_widget.h"
#include "controls/base/text_layout.h"

namespace qel::ui {

class Panel : public WidgetControl<QFrame> {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit Panel(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }

    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    ui::Alignment GetAlignment() const { return alignment_; }
    void SetAlignment(ui::Alignment alignment);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString caption_;
    ui::Alignment alignment_ = ui::Alignment::taCenter;
};

}  // namespace qel::ui
