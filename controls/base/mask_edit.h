// The masked edit: a line edit driven by an edit mask (edit_mask.h), or a plain line edit
// with a character case and a maximum length when it has no mask.
//
// Invariants:
//  - While masked, the line's text is always an edit text of the mask (every change goes
//    through the engine, and a key the line edit would use to edit freely is undone), and
//    its length is the mask's.
//  - Setting Text or EditText from code leaves Modified false; typing sets it.
//  - A changed masked edit whose required positions are not all filled keeps the focus,
//    with the error box; Esc puts back the edit text it had when it was entered or last
//    set from code.
#pragma once

#include <QLineEdit>

#include "controls/base/control_widget.h"
#include "core/values/edit_mask.h"
#include "controls/base/text_layout.h"

namespace qel::ui {

enum class EditCharCase : uint8_t { ecNormal, ecUpperCase, ecLowerCase };
extern const EnumInfo kEditCharCaseInfo;
// A frame or none; the sunken 3-D look (Ctl3D) is drawn only with a frame.
enum class EditBorderStyle : uint8_t { bsNone, bsSingle };
extern const EnumInfo kBorderStyleInfo;
using TextAlignment = Alignment;

class MaskEdit : public WidgetControl<QLineEdit> {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit MaskEdit(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }

    QString EditMask() const { return maskText_; }
    void SetEditMask(const QString& mask);
    bool IsMasked() const { return mask_.isMasked(); }
    const ui::EditMask& Mask() const { return mask_; }

    QString Text() const;
    void SetText(const QString& text);
    QString EditText() const { return text(); }
    void SetEditText(const QString& editText);

    int32_t MaxLength() const { return maxLength_; }
    void SetMaxLength(int32_t maxLength);
    EditCharCase CharCase() const { return charCase_; }
    void SetCharCase(EditCharCase charCase);
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool readOnly) { setReadOnly(readOnly); }
    bool AutoSelect() const { return autoSelect_; }
    void SetAutoSelect(bool autoSelect) { autoSelect_ = autoSelect; }
    QChar PasswordChar() const { return passwordChar_; }
    void SetPasswordChar(QChar c);
    bool Modified() const { return isModified(); }
    void SetModified(bool modified) { setModified(modified); }
    int32_t SelStart() const;
    void SetSelStart(int32_t start);
    int32_t SelLength() const { return static_cast<int32_t>(selectedText().size()); }
    void SetSelLength(int32_t length);
    void SelectAll() { selectAll(); }
    EditBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(EditBorderStyle style);
    bool Ctl3D() const { return ctl3D_; }
    void SetCtl3D(bool on) { ctl3D_ = on; }
    TextAlignment Alignment() const { return alignment_; }
    void SetAlignment(TextAlignment alignment);

    NotifyEvent OnChange;

    bool CanExit() override;
    void DoEnter() override;
    void BaseKeyPress(QKeyEvent* event) override;

protected:
    virtual void Change();

private:
    QChar Cased(QChar c) const;
    MaskEditState State() const;
    void Show(const MaskEditState& state);
    void Reset();

    ui::EditMask mask_;
    QString maskText_;
    QString oldEditText_;
    int32_t maxLength_ = 0;
    EditCharCase charCase_ = EditCharCase::ecNormal;
    EditBorderStyle borderStyle_ = EditBorderStyle::bsSingle;
    bool ctl3D_ = true;
    TextAlignment alignment_ = TextAlignment::taLeftJustify;
    bool autoSelect_ = true;
    QChar passwordChar_;
};

}  // namespace qel::ui
