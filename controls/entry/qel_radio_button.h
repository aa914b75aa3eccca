// TQELRadioButton: the radio button with a reduced data-entry contract: no key traps, no
// trap hint, no Enter hook and no attached grid. Enter (while ReturnIsTab, which starts
// false) becomes a Tab; Space inverts the check, so a checked button can be unchecked from
// the keyboard. Its entry value is the check state.
#pragma once

#include "controls/base/radio_button.h"
#include "controls/entry/data_entry.h"

namespace qel::ui {

class TQELRadioButton : public DataEntry<RadioButton> {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit TQELRadioButton(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }
    QString CurrentValue() const override
    {
        return Checked() ? QStringLiteral("1") : QStringLiteral("0");
    }

protected:
    void OwnKeyDown(uint16_t& key, ShiftState shift) override;
    void OwnKeyPress(QChar& ch) override;
};

}  // namespace qel::ui
