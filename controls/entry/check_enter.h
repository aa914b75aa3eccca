// TQELCheckBox: the check box with the data-entry contract. Enter always becomes a Tab (there
// is no hook); Space toggles the box before the trap lookup, so a trapped Space still
// toggles and its trap is not looked up; a trapped Esc is only a trap. Its OnClick is
// CheckForOnChange, which passes the click on to OnChange while the box has the focus.
#pragma once

#include "controls/base/check_box.h"
#include "controls/entry/data_entry.h"

namespace qel::ui {

class TQELCheckBox : public DataEntry<CheckBox> {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit TQELCheckBox(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }
    QString CurrentValue() const override
    {
        return Checked() ? QStringLiteral("1") : QStringLiteral("0");
    }

    // The change notification the binder or the character screen sets.
    NotifyEvent OnChange;
    void CheckForOnChange(Component* sender);

protected:
    void OwnKeyDown(uint16_t& key, ShiftState shift) override;
    void OwnKeyPress(QChar& ch) override;
};

}  // namespace qel::ui
