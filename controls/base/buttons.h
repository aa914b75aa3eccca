// The standard buttons form files hold besides the bitmap button: the push button, the
// speed button (a flat button that takes no focus, grouped by GroupIndex), the tool bar
// and its tool buttons.
//
// Invariants: a speed button and a tool button never take the focus; among speed buttons
// of one parent with the same GroupIndex above 0 at most one is Down, and with AllowAllUp
// off one stays Down once one was. A tool button's drop-down menu is held weakly: a freed
// menu leaves the button without one.
#pragma once

#include <QByteArray>
#include <QPushButton>
#include <QToolButton>

#include "controls/base/control_widget.h"
#include "controls/base/panel.h"

namespace qel::ui {

class TButton : public WidgetControl<QPushButton> {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit TButton(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }

    QString Caption() const { return text(); }
    void SetCaption(const QString& caption) { setText(caption); }
    bool Default() const { return isDefault(); }
    void SetDefault(bool v) { setDefault(v); }
    bool Cancel() const { return cancel_; }
    void SetCancel(bool v) { cancel_ = v; }
    int32_t ModalResult() const { return modalResult_; }
    void SetModalResult(int32_t v) { modalResult_ = v; }

    // A click gives the button's form its ModalResult before the click's own handler runs,
    // so that the handler may still take it back.
    void Click() override;
    // Enter clicks the focused button, or the Default one when no button has the focus;
    // Esc clicks the Cancel button. A disabled or hidden button takes neither.
    bool DialogKey(uint16_t key, const Control& focused) override;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    bool cancel_ = false;
    bool releasing_ = false;  // the mouse path clicks by itself
    int32_t modalResult_ = 0;
};

class TSpeedButton : public WidgetControl<QToolButton> {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit TSpeedButton(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }

    QString Caption() const { return text(); }
    void SetCaption(const QString& caption) { setText(caption); }
    bool Flat() const { return autoRaise(); }
    void SetFlat(bool v) { setAutoRaise(v); }
    int32_t GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int32_t v);
    bool Down() const { return isChecked(); }
    void SetDown(bool v);
    bool AllowAllUp() const { return allowAllUp_; }
    void SetAllowAllUp(bool v) { allowAllUp_ = v; }
    QByteArray GlyphData() const { return glyph_; }
    void SetGlyphData(const QByteArray& data);
    int32_t NumGlyphs() const { return numGlyphs_; }
    void SetNumGlyphs(int32_t v) { numGlyphs_ = v; }

    void Click() override;

private:
    int32_t groupIndex_ = 0;
    bool allowAllUp_ = false;
    QByteArray glyph_;
    int32_t numGlyphs_ = 1;
};

// A panel aligned to the top that lays nothing out itself (its tool buttons keep the
// places the file gives them) and shows no caption.
class TToolBar : public Panel {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit TToolBar(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }

    int32_t ButtonHeight() const { return buttonHeight_; }
    void SetButtonHeight(int32_t v) { buttonHeight_ = v; }
    int32_t ButtonWidth() const { return buttonWidth_; }
    void SetButtonWidth(int32_t v) { buttonWidth_ = v; }
    bool Flat() const { return flat_; }
    void SetFlat(bool v) { flat_ = v; }
    bool ShowCaptions() const { return showCaptions_; }
    void SetShowCaptions(bool v) { showCaptions_ = v; }
    Component* Images() const { return dynamic_cast<Component*>(images_.data()); }
    void SetImages(Component* v) { images_ = v ? &v->object() : nullptr; }

private:
    int32_t buttonHeight_ = 22, buttonWidth_ = 23;
    bool flat_ = false, showCaptions_ = false;
    QPointer<QObject> images_;

protected:
    void paintEvent(QPaintEvent* e) override { QFrame::paintEvent(e); }
};

enum class TToolButtonStyle : uint8_t {
    tbsButton,
    tbsCheck,
    tbsDropDown,
    tbsSeparator,
    tbsDivider
};

class TToolButton : public WidgetControl<QToolButton> {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit TToolButton(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }

    QString Caption() const { return text(); }
    void SetCaption(const QString& caption) { setText(caption); }
    int32_t ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int32_t v) { imageIndex_ = v; }
    TToolButtonStyle Style() const { return style_; }
    void SetStyle(TToolButtonStyle v);
    bool Down() const { return isChecked(); }
    void SetDown(bool v) { setChecked(v); }
    bool Grouped() const { return grouped_; }
    void SetGrouped(bool v) { grouped_ = v; }
    bool Wrap() const { return wrap_; }
    void SetWrap(bool v) { wrap_ = v; }
    // The pop-up menu a click drops down under the button; nothing when it has none.
    Component* DropdownMenu() const { return dynamic_cast<Component*>(dropdownMenu_.data()); }
    void SetDropdownMenu(Component* v) { dropdownMenu_ = v ? &v->object() : nullptr; }

private:
    void DropDown();

    QPointer<QObject> dropdownMenu_;
    int32_t imageIndex_ = -1;
    TToolButtonStyle style_ = TToolButtonStyle::tbsButton;
    bool grouped_ = false, wrap_ = false;
};

}  // namespace qel::ui
