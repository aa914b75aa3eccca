// TQELNumEnter: the number edit with the data-entry contract. Enter is taken on key down
// (the hook, or Tab with the Tab trap looked up); the characters 9 to 12 are never typed; a
// click that gives it the focus goes no further unless NoFocusOnClick is set. It has no
// side button until ButtonWidthNum is given a width.
#pragma once

#include "controls/base/combo_edit.h"
#include "controls/entry/data_entry.h"

namespace qel::ui {

// The value type a grid's search field searches with: N, R, I, B.
enum class TFSTypes : uint8_t { fsNum, fsRec, fsInt, fsByte };
extern const EnumInfo kFSTypesInfo;

class TQELNumEnter : public DataEntry<NumberEdit> {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit TQELNumEnter(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }
    QString CurrentValue() const override { return QString::number(Value(), 'g', 17); }

    TFSTypes FastSearchType() const { return fastSearchType_; }
    void SetFastSearchType(TFSTypes type) { fastSearchType_ = type; }
    int32_t ButtonWidthNum() const { return buttonWidthNum_; }
    void SetButtonWidthNum(int32_t width);
    bool NoFocusOnClick = false;

protected:
    void OwnKeyPress(QChar& ch) override;
    bool ActivateOnClick(bool hadFocus) override;

private:
    TFSTypes fastSearchType_ = TFSTypes::fsNum;
    int32_t buttonWidthNum_ = 0;
};

}  // namespace qel::ui
