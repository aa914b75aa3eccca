// The edit with a side button, and the number edit on it.
//
// ComboEdit is a masked edit with a button inside its right edge: a click on the button, or
// the ClickKey shortcut, runs ButtonClick (OnButtonClick, or what a class does with it, such
// as opening a popup). A button width of 0 hides the button.
//
// NumberEdit keeps a real Value. While it does not have the focus, or with FormatOnEditing,
// it shows the value in DisplayFormat (the FormatFloat pattern language); while it is
// edited it shows the plain number with at most DecimalPlaces decimals, and leaving it
// reads the typed text back into the value. Only digits, the decimal separator and a minus
// sign can be typed.
//
// Invariants: Value always holds a finite number rounded to DecimalPlaces; the button never
// covers the text (the text margin follows the button's width).
#pragma once

#include <QToolButton>

#include "controls/base/mask_edit.h"

namespace qel::ui {

// A shortcut as the original keeps it: a virtual key with these bits for the shift keys.
using ShortCut = uint16_t;
inline constexpr ShortCut scShift = 0x2000;
inline constexpr ShortCut scCtrl = 0x4000;
inline constexpr ShortCut scAlt = 0x8000;
ShortCut ShortCutOf(uint16_t key, ShiftState shift);

class ComboEdit : public MaskEdit {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit ComboEdit(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }

    int32_t ButtonWidth() const { return buttonWidth_; }
    void SetButtonWidth(int32_t width);
    int32_t ClickKey() const { return clickKey_; }
    void SetClickKey(int32_t key) { clickKey_ = static_cast<ShortCut>(key); }
    QToolButton& Button() { return button_; }

    NotifyEvent OnButtonClick;
    virtual void ButtonClick();

    void KeyDown(uint16_t& key, ShiftState shift) override;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void PlaceButton();

    QToolButton button_;
    int32_t buttonWidth_ = 21;
    ShortCut clickKey_ = scAlt | VK_DOWN;
};

class NumberEdit : public ComboEdit {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit NumberEdit(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }

    double Value() const;
    void SetValue(double value);
    int32_t DecimalPlaces() const { return decimalPlaces_; }
    void SetDecimalPlaces(int32_t places);
    QString DisplayFormat() const { return displayFormat_; }
    void SetDisplayFormat(const QString& format);
    bool FormatOnEditing() const { return formatOnEditing_; }
    void SetFormatOnEditing(bool on);

    void DoEnter() override;
    void DoExit() override;
    void KeyPress(QChar& key) override;

private:
    double Rounded(double value) const;
    void ShowValue(bool editing);
    double TypedValue() const;

    double value_ = 0;
    int32_t decimalPlaces_ = 2;
    QString displayFormat_ = QStringLiteral(",0.00");
    bool formatOnEditing_ = false;
    bool editing_ = false;
};

}  // namespace qel::ui
