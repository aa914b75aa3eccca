// TQELSpinEdit: the spin edit with the binding part of the data-entry contract only: no
// traps, hooks, entry colours or mouse messages; every key goes to the spin edit itself.
// SpinType says which of its values the field takes: the whole number (shown in hex for
// sptHex), a real (FloatValue) or a time of day (TimeValue); the spin buttons step the whole
// number only.
#pragma once

#include "controls/base/spin_edit.h"
#include "controls/entry/data_entry.h"

namespace qel::ui {

enum class TSpinType : uint8_t { sptNormal, sptFloat, sptTime, sptDate, sptHex };
extern const EnumInfo kSpinTypeInfo;

class TQELSpinEdit : public DataEntry<SpinEdit> {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit TQELSpinEdit(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }
    QString CurrentValue() const override { return QString::number(Value()); }

    TSpinType SpinType() const { return spinType_; }
    void SetSpinType(TSpinType type);
    double FloatValue() const { return floatValue_; }
    void SetFloatValue(double value) { floatValue_ = value; }
    // A time of day as the fraction of a day.
    double TimeValue() const { return timeValue_; }
    void SetTimeValue(double value) { timeValue_ = value; }
    QString Text() const { return text(); }
    // A hex spin edit takes the digits of a hexadecimal number; anything else changes nothing.
    void SetText(const QString& text);

private:
    TSpinType spinType_ = TSpinType::sptNormal;
    double floatValue_ = 0;
    double timeValue_ = 0;
};

}  // namespace qel::ui
