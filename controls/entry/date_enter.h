// TQELDateEdit: the date edit with the data-entry contract. Enter is taken on key down (the
// hook, or Tab); empty positions show '0'; a click that gives it the focus goes no further
// but still runs its OnClick, so every click on it clicks once. A date taken from the
// calendar gets '0' for the blanks among its first MaxLength characters.
#pragma once

#include "controls/base/date_edit.h"
#include "controls/entry/data_entry.h"

namespace qel::ui {

class TQELDateEdit : public DataEntry<DateEdit> {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit TQELDateEdit(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }
    // The date as a day count; an incomplete or impossible date reads as none.
    QString CurrentValue() const override;

    // The caret position the field-enter handler gives the control (-1: none).
    int32_t StartPostion() const { return startPostion_; }
    void SetStartPostion(int32_t position) { startPostion_ = position; }
    // Puts in the mask of the date format after the binder changed YearDigits.
    void UpdateDateFormat() { UpdateFormat(); }

protected:
    void AcceptValue(const QString& text) override;
    bool ActivateOnClick(bool hadFocus) override;

private:
    int32_t startPostion_ = -1;
};

}  // namespace qel::ui
