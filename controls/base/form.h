// Forms: top-level controls that own the components placed on them.
//
// A form is a window of its own (or a page a frame shows); it finds its components by
// name, may see their keys first (KeyPreview), and is the nearest form that controls post
// their messages to.
//
// Invariants: a form starts hidden, in the button-face colour; its client size is the
// widget's size; ActiveControl is the control that has, or last had, the focus inside it.
#pragma once

#include <QString>
#include <QWidget>

#include "controls/base/control_widget.h"

namespace qel::ui {

class Form : public WidgetControl<QWidget> {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit Form(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& caption) { setWindowTitle(caption); }
    int32_t ClientWidth() const { return width(); }
    void SetClientWidth(int32_t width) { resize(width, height()); }
    int32_t ClientHeight() const { return height(); }
    void SetClientHeight(int32_t height) { resize(width(), height); }
    bool KeyPreview() const { return keyPreview_; }
    void SetKeyPreview(bool preview) { keyPreview_ = preview; }
    Control* ActiveControl() const;
    // What a modal showing of the form ends with; 0 while it goes on.
    int32_t ModalResult() const { return modalResult_; }
    void SetModalResult(int32_t v) { modalResult_ = v; }

protected:
    bool IsWindow() const override { return parentWidget() == nullptr; }

private:
    bool keyPreview_ = false;
    int32_t modalResult_ = 0;
};

// The nearest form among the widget's ancestors (the widget itself not counted).
Form* ParentForm(QWidget* widget);

// Whether a component counts as being designed: it is, or its owner is a form whose Tag is
// negative.
bool IsDesignTimeOwner(const Component& component);

}  // namespace qel::ui
