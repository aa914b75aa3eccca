// The calculator edit: a number in a side-button edit, and a small calculator that drops
// down from the button. The calculator starts from the edit's number; "=" shows the
// result, and Enter or "OK" puts it into the edit as if typed.
//
// Invariants: the calculator works in doubles, left to right, one pending operation; a
// division by zero shows "Error" and puts nothing back.
#pragma once

#include "controls/base/combo_edit.h"

class QFrame;
class QLineEdit;

namespace qel::ui {

// The calculator's arithmetic, apart from its buttons.
class Calculator {
public:
    explicit Calculator(double start = 0) : display_(start), entering_(false) { }
    // A digit, ".", one of "+-*/", "=", "C" (clear) or "±".
    void press(QChar key);
    double value() const { return display_; }
    bool failed() const { return failed_; }
    QString text() const;

private:
    void apply();

    double display_ = 0;
    double held_ = 0;
    QChar pending_;
    QString typed_;
    bool entering_ = false;
    bool failed_ = false;
};

class CalcEdit : public ComboEdit {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit CalcEdit(Component* owner = nullptr);
    ~CalcEdit() override;

    const ClassInfo& classInfo() const override { return kClass; }

    double Value() const { return Text().trimmed().toDouble(); }
    void SetValue(double value) { SetText(QString::number(value, 'g', 15)); }

    void ButtonClick() override;
    QFrame* Popup() const { return popup_; }
    // Takes the calculator's value into the edit and closes it.
    void AcceptCalculator();

private:
    QFrame* popup_ = nullptr;
    QLineEdit* display_ = nullptr;
    Calculator calculator_;
};

}  // namespace qel::ui
