// A designed form's own keys, mouse, window state and help: what reaches the form before its
// controls (it previews their keys) becomes the program's traps. See qel_form.h.
//
// Nothing here runs program code: a trap's label is posted to the program's current form and
// runs after the key or mouse event has ended.
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QWindowStateChangeEvent>

#include "controls/navigator/record_navigator.h"
#include "core/output/control_services.h"
#include "core/program/program.h"
#include "core/shared/runtime_services.h"
#include "core/vm/key_names.h"
#include "core/vm/traps.h"
#include "forms/form_group.h"
#include "forms/qel_form.h"
#include "platform/codepage.h"
#include "platform/help_viewer.h"
#include "platform/message_queue.h"

namespace qel::forms {
namespace {

constexpr ShiftState kShiftKeys = ssShift | ssAlt | ssCtrl;
constexpr int kTrapPercent = 129;  // "%", Shift with 5

// F3..F8, F10 and F12, which a navigator with standard key traps acts on while unset.
bool IsNavigatorKeyTrap(int trap)
{
    return (trap >= 3 && trap <= 8) || trap == 10 || trap == 16;
}

// Posts the trap's label to the program's current form; false when the trap is not set.
bool PostTrap(TPrgData& p, int trap)
{
    if (trap == 0 || !TrapIsSet(p, trap)) return false;
    if (const std::optional<int32_t> location = TrapLocation(p, trap))
        PostedMessages().post(p.screen.currentForm, UM_RUNLABEL, *location);
    return true;
}

}  // namespace

void TQELForm::KeyDown(uint16_t& key, ShiftState shift)
{
    swallowCharacter_ = false;
    TPrgData* p = Program();
    if (p == nullptr || key == 0) return Form::KeyDown(key, shift);
    const ShiftState shifts = shift & kShiftKeys;
    // The grid handles Esc while it works.
    if (key == VK_ESCAPE && p->screen.gridActionDepth > 0) return;
    if (key == VK_RETURN && shifts == kShiftKeys) {
        key = 0;
        swallowCharacter_ = true;
        Services().screen->ShowAbout();
        return;
    }
    const int trap = KeyTrapNumber(key, shifts);
    if (PostTrap(*p, trap)) {
        // "%" is a character as well: the trap takes both halves of the key.
        if (trap == kTrapPercent) {
            key = 0;
            swallowCharacter_ = true;
        }
    } else if (IsNavigatorKeyTrap(trap) && TrapUnset(*p, trap)) {
        if (ui::TQELNavigator* navigator = StdKeyNavigator();
            navigator != nullptr && navigator->StdKeyTraps())
            navigator->StdKeyTrapClick(trap);
    } else if (key == VK_F1 && shifts == 0 && TrapUnset(*p, 1)) {
        const ui::Control* active = ActiveControl();
        FormHelp(HelpCommand::Context, active != nullptr ? active->HelpContext() : HelpContext(), {});
    }
    Form::KeyDown(key, shift);
}

void TQELForm::KeyPress(QChar& ch)
{
    // The Enter of the about box's keys types nothing either.
    if (swallowCharacter_) {
        swallowCharacter_ = false;
        ch = QChar(0);
        return;
    }
    Form::KeyPress(ch);
}

void TQELForm::MouseDown(ui::MouseButton button, ShiftState shift, int x, int y)
{
    Form::MouseDown(button, shift, x, y);
    if (button == ui::MouseButton::mbLeft) MouseTrap(122, x, y);
    if (button == ui::MouseButton::mbRight) MouseTrap(124, x, y);
}

void TQELForm::MouseUp(ui::MouseButton button, ShiftState shift, int x, int y)
{
    Form::MouseUp(button, shift, x, y);
    if (button == ui::MouseButton::mbLeft) MouseTrap(123, x, y);
    if (button == ui::MouseButton::mbRight) MouseTrap(125, x, y);
}

void TQELForm::MouseMove(ShiftState shift, int x, int y)
{
    Form::MouseMove(shift, x, y);
    MouseTrap(121, x, y);
}

void TQELForm::changeEvent(QEvent* event)
{
    Form::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        FormGroup::WindowStateChanged(*this, static_cast<QWindowStateChangeEvent*>(event)->oldState());
    if (event->type() == QEvent::WindowIconChange && this == MainProgramForm() &&
        !windowIcon().isNull())
        QGuiApplication::setWindowIcon(windowIcon());
}

bool TQELForm::FormHelp(HelpCommand command, int32_t context, const QString& keyword)
{
    helpFile_ = helpFile_.toUpper();
    if (QFileInfo(helpFile_).suffix() != QStringLiteral("CHM")) return false;
    HelpRequest request;
    request.kind = HelpRequest::Kind::Compiled;
    request.file = To1252(helpFile_);
    if (command == HelpCommand::Context)
        request.context = context;
    else
        request.topic = To1252(keyword).substr(0, To1252(keyword).find_last_not_of(' ') + 1);
    Help().Show(request);
    return true;
}

}  // namespace qel::forms
