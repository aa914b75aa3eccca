// The combo box: an edit line with a drop-down list of items.
//
// Invariants: the drop-down list always holds exactly the lines of Items; ItemIndex is -1
// when no item is selected; typed text and Text set from code follow CharCase.
// CB_SHOWDROPDOWN posted to it opens (wParam 1) or closes (0) the list. In the drop-down-list
// style it has no edit line: its text is always the selected item's.
#pragma once

#include <QComboBox>

#include "controls/base/control_widget.h"
#include "controls/base/mask_edit.h"
#include "controls/base/string_list.h"

namespace qel::ui {

enum class TComboBoxStyle : uint8_t {
    csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable
};
extern const EnumInfo kComboBoxStyleInfo;

class ComboBox : public WidgetControl<QComboBox> {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit ComboBox(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }

    const StringList& Items() const { return items_; }
    StringList& Items() { return items_; }
    void SetItems(const StringList& items) { items_.Assign(items); }
    int32_t ItemIndex() const { return currentIndex(); }
    void SetItemIndex(int32_t index);
    QString Text() const { return currentText(); }
    void SetText(const QString& text);
    TComboBoxStyle Style() const { return style_; }
    void SetStyle(TComboBoxStyle style);
    EditCharCase CharCase() const { return charCase_; }
    void SetCharCase(EditCharCase charCase);
    int32_t SelStart() const;
    void SetSelStart(int32_t start);
    bool DroppedDown() const;

    // Runs when the list is about to drop down.
    NotifyEvent OnDropDown;
    NotifyEvent OnChange;

    void KeyPress(QChar& key) override;
    void handleMessage(const PostedMessage& message) override;
    void showPopup() override;

private:
    QString Cased(const QString& text) const;
    void ItemsChanged();
    void FollowEditLine();

    StringList items_;
    EditCharCase charCase_ = EditCharCase::ecNormal;
    TComboBoxStyle style_ = TComboBoxStyle::csDropDown;
};

}  // namespace qel::ui
