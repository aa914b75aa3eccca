// What the core asks of designed forms (FormServices, core/program/program_services.h),
// answered for the TQELForm a FormId names: its name, showing it, bringing it to the
// front, releasing it, property access by name on the program's current form (the lines of
// its list properties too), and the current form's pop-up menus, tool buttons' drop-down
// menus, status bars and dual-list dialogs.
//
// Invariants: an id that names no live form is answered as "no form" and changes nothing;
// a form is released deferred, since the event running on it may still be under way; an
// error a property's setter raises (a name another component has) is a warning, never an
// exception out of the service; a component is added only under a name that is an
// identifier no other component of the form has.
#pragma once

#include "core/program/program_services.h"

namespace qel::ui {
class TImage;
}

namespace qel::forms {

// The image named `name` (without regard to case) on the program's current form; nullptr
// without a current form or such an image.
ui::TImage* FindFormImage(TPrgData& program, std::string_view name);

class DesignedFormServices : public FormServices {
public:
    std::string FormName(FormId form) override;
    bool FormVisible(FormId form) override;
    void ShowForm(FormId form) override;
    void BringFormToFront(FormId form) override;
    void ReleaseForm(FormId form) override;
    int32_t TextWidth(FormId form, std::string_view text) override;
    int32_t MemoCaret(TPrgData& program, FormId form, std::string_view name, bool line) override;
    int32_t RunModalForm(TPrgData& program, std::string& name) override;

    bool GetObjectProperty(TPrgData& program, std::string_view object, std::string_view property,
                           TProperty& out) override;
    bool SetPropertyFromValue(TPrgData& program, std::string_view object, std::string_view property,
                              const TFldDesc& value) override;
    bool SetPropertyInt(TPrgData& program, std::string_view object, std::string_view property,
                        int32_t value) override;
    std::optional<std::vector<std::string>> ListLines(TPrgData& program, std::string_view object,
                                                      std::string_view property) override;
    bool SetListLines(TPrgData& program, std::string_view object, std::string_view property,
                      std::span<const std::string> lines) override;
    MenuItemAdded AddMenuItem(TPrgData& program, std::string_view parent, std::string_view name,
                              std::string_view caption, std::string_view shortcut) override;
    bool SetToolButtonMenu(TPrgData& program, std::string_view button,
                           std::string_view popup) override;
    bool AddPopupMenu(TPrgData& program, std::string_view name) override;
    StatusPanelFound StatusPanelText(TPrgData& program, std::string_view bar, int32_t index,
                                     const std::string* newText, std::string& text) override;
    std::optional<std::string> FocusedControlName() override;
    bool RunDualList(TPrgData& program, std::string_view name) override;
    bool ValidateFormFields(TPrgData& program) override;
    bool ValidateGridColumns(TPrgData& program, std::string_view grid) override;
};

}  // namespace qel::forms
