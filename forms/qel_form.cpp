// The designed form: its properties, its program and its window. See qel_form.h.
#include "forms/qel_form.h"

#include <QResizeEvent>

#include "controls/navigator/record_navigator.h"
#include "core/program/program.h"
#include "core/runtime/program_control_state.h"
#include "forms/form_group.h"
#include "forms/form_placement.h"
#include "forms/form_programs.h"
#include "forms/form_resizer.h"
#include "platform/component_messages.h"

namespace qel::forms {
namespace {

using namespace ui;

// Each table lists its names in the order of the matching enumeration, because a name's index
// stands for the enumerator's value: index 1 here is tpScreenCenter. An enumerator added or moved
// in the header needs the same change here.
constexpr std::string_view kQelPosNames[] = {"tpDesigned", "tpScreenCenter", "tpDesktopCenter",
                                             "tpMainFormCenter", "tpSpecified"};
constexpr std::string_view kBorderStyleNames[] = {"bsNone",   "bsSingle",     "bsSizeable",
                                                  "bsDialog", "bsToolWindow", "bsSizeToolWin"};
constexpr std::string_view kPositionNames[] = {
    "poDesigned",     "poDefault",       "poDefaultPosOnly", "poDefaultSizeOnly",
    "poScreenCenter", "poDesktopCenter", "poMainFormCenter", "poOwnerFormCenter"};
constexpr std::string_view kWindowStateNames[] = {"wsNormal", "wsMinimized", "wsMaximized"};
constexpr std::string_view kFormStyleNames[] = {"fsNormal", "fsMDIChild", "fsMDIForm",
                                                "fsStayOnTop"};
// For a set the index is the bit number: biSystemMenu is bit 0 (0x01) and biHelp is bit 3 (0x08).
constexpr std::string_view kBorderIconNames[] = {"biSystemMenu", "biMinimize", "biMaximize",
                                                 "biHelp"};

const EnumInfo kQelPosInfo{"TQELPos", kQelPosNames};
const EnumInfo kBorderStyleInfo{"TFormBorderStyle", kBorderStyleNames};
const EnumInfo kPositionInfo{"TPosition", kPositionNames};
const EnumInfo kWindowStateInfo{"TWindowState", kWindowStateNames};
const EnumInfo kFormStyleInfo{"TFormStyle", kFormStyleNames};
const EnumInfo kBorderIconInfo{"TBorderIcon", kBorderIconNames};

using F = TQELForm;

// Enumeration defaults are given as ordinals, so 2 for BorderStyle is bsSizeable. They need not
// equal what a new form starts with: Position has 0 (poDesigned) here, while the member starts as
// poDefault. "Visible" goes through FileVisible, which holds the value back during loading.
const PropertyInfo kQelFormProperties[] = {
    prop::Integer<&F::ModalResult, &F::SetModalResult>("Modal_Result").notStored(),
    prop::Boolean<&F::No_Refresh, &F::SetNo_Refresh>("No_Refresh", false),
    prop::String<&F::OnStart, &F::SetOnStart>("OnStart"),
    prop::String<&F::OpenFiles, &F::SetOpenFiles>("OpenFiles"),
    prop::String<&F::OnDisplayScreen, &F::SetOnDisplayScreen>("OnDisplayScreen"),
    prop::String<&F::OnClose, &F::SetOnClose>("OnClose"),
    prop::Enum<&F::ScreenPos, &F::SetScreenPos>("ScreenPos", kQelPosInfo, 0),
    prop::Integer<&F::SpecifiedTop, &F::SetSpecifiedTop>("SpecifiedTop", 0),
    prop::Integer<&F::SpecifiedLeft, &F::SetSpecifiedLeft>("SpecifiedLeft", 0),
    prop::String<&F::SourceFile, &F::SetSourceFile>("SourceFile"),
    prop::Boolean<&F::RememberSize, &F::SetRememberSize>("RememberSize", false),
    prop::Float<&F::RememberSizeDate, &F::SetRememberSizeDate>("RememberSizeDate"),
    prop::Boolean<&F::SourceAttached, &F::SetSourceAttached>("SourceAttached", false),
    prop::String<&F::AttachedSourceCode, &F::SetAttachedSourceCode>("AttachedSourceCode"),
    prop::Boolean<&F::AutoReSize, &F::SetAutoReSize>("AutoReSize", false),
    prop::Integer<&F::AutoResizeMinHeight, &F::SetAutoResizeMinHeight>("AutoResizeMinHeight", 0),
    prop::Integer<&F::AutoResizeMinWidth, &F::SetAutoResizeMinWidth>("AutoResizeMinWidth", 0),
    prop::SetOf<&F::BorderIcons, &F::SetBorderIcons>("BorderIcons", kBorderIconInfo,
                                                     biSystemMenu | biMinimize | biMaximize),
    prop::Enum<&F::BorderStyle, &F::SetBorderStyle>("BorderStyle", kBorderStyleInfo, 2),
    prop::Enum<&F::Position, &F::SetPosition>("Position", kPositionInfo, 0),
    prop::Enum<&F::WindowState, &F::SetWindowState>("WindowState", kWindowStateInfo, 0),
    prop::Enum<&F::FormStyle, &F::SetFormStyle>("FormStyle", kFormStyleInfo, 0),
    prop::Boolean<&F::Scaled, &F::SetScaled>("Scaled", true),
    prop::String<&F::HelpFile, &F::SetHelpFile>("HelpFile"),
    prop::Reference<&F::Menu, &F::SetMenu>("Menu"),
    prop::Reference<&F::PopupMenu, &F::SetPopupMenu>("PopupMenu"),
    prop::Boolean<&F::FileVisible, &F::SetFileVisible>("Visible", false),
    prop::Integer<&F::PixelsPerInch, &F::SetPixelsPerInch>("PixelsPerInch"),
    prop::Integer<&F::TextHeight, &F::SetTextHeight>("TextHeight"),
    prop::Boolean<&F::OldCreateOrder, &F::SetOldCreateOrder>("OldCreateOrder"),
};

}  // namespace

const ClassInfo TQELForm::kClass{"TQELForm", &Form::kClass, kQelFormProperties, &TQELForm::Create};

Component* TQELForm::Create(Component* owner)
{
    return new TQELForm(owner);
}

// Members are built in the order the class declares them, so the handle exists before the resizer
// is given the form. The resizer's constructor runs before resizerActive_ is set and before the
// body below.
TQELForm::TQELForm(Component* owner)
    : Form(owner), id_(Handles().add(this)), resizer_(std::make_unique<TFormResizer>(this))
{
    SetKeyPreview(true);
    GetFont().SetName(QStringLiteral("Arial"));
    resizer_->ResizeFonts = true;
    // What the core posts to the form's handle and what controls post to the form itself
    // reach the same handler.
    UseMessageTarget(this, id_);
    // Joining the group comes last, when the form already has its handle and its message target.
    FormGroup::Add(*this);
}

// The order matters. The placement is saved while the window and its components still stand, then
// the resizer is switched off so that a resize during the teardown does not reach it. The handle
// is released before the components go, so Find no longer returns the form while they are
// destroyed.
TQELForm::~TQELForm()
{
    if (rememberSize_) SaveFormPlacement(*this);
    resizerActive_ = false;
    FormGroup::Remove(*this);
    Handles().release(id_);
    // The components go while the form's own part, which they may call, still stands.
    DestroyComponents();
}

// The raw pointer and the weak watch on its control state are replaced together, since Program()
// judges the one by the other. A null program leaves an empty watch.
void TQELForm::SetProgram(TPrgData* program)
{
    program_ = program;
    programAlive_ = program != nullptr ? WatchProgram(*program) : std::weak_ptr<ProgramControlState>();
}

TPrgData* TQELForm::Program() const
{
    // The stored pointer may outlive its program, so it is handed out only after the watch
    // confirms that it still runs. The check holds for this moment only: code that runs something
    // able to end the program must ask again afterwards.
    return StillRuns(program_, programAlive_) ? program_ : nullptr;
}

void TQELForm::SetPlacementNames(const QString& programName, const QString& formName)
{
    programName_ = programName;
    formName_ = formName;
}

void TQELForm::SetStdKeyNavigator(ui::TQELNavigator* navigator)
{
    // Held by a QPointer, so it turns null by itself when the navigator is destroyed before the
    // form.
    stdKeyNavigator_ = navigator;
}

ui::TQELNavigator* TQELForm::StdKeyNavigator() const
{
    return dynamic_cast<ui::TQELNavigator*>(stdKeyNavigator_.data());
}

namespace {

QPointer<TQELForm>& MainForm()
{
    // The guarded pointer clears itself when the main form is destroyed, so MainProgramForm then
    // answers null without anyone resetting it.
    static QPointer<TQELForm> form;
    return form;
}

}  // namespace

TQELForm* TQELForm::MainProgramForm()
{
    return MainForm().data();
}

void TQELForm::SetMainProgramForm(TQELForm* form)
{
    MainForm() = form;
}

void TQELForm::CreateParams()
{
    // Taken again here because the form's size may have changed since Loaded, and a minimum that
    // is not set depends on it.
    TakeResizeMinimum();
    // The border's buttons; a stay-on-top form from the designer keeps to the others' level.
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint;
    // CustomizeWindowHint turns off Qt's default title bar hints, so only the buttons added below
    // are asked for. A form without a border gets none, whatever BorderIcons holds.
    if (borderStyle_ == TBorderStyle::bsNone) {
        flags |= Qt::FramelessWindowHint;
    } else {
        flags |= Qt::WindowTitleHint;
        // These three styles never get minimise or maximise buttons. With the default icons (0x07)
        // a bsDialog form has just the system menu and the close button.
        const bool dialog =
            borderStyle_ == TBorderStyle::bsDialog || borderStyle_ == TBorderStyle::bsToolWindow ||
            borderStyle_ == TBorderStyle::bsSizeToolWin;
        const TQELForm* main = MainProgramForm();
        // The main program form keeps its system menu and close button even when BorderIcons
        // leaves them out. It has to be registered with SetMainProgramForm before it first shows,
        // as setVisible applies the flags only once.
        const bool standAlone = main == this;
        if ((borderIcons_ & biSystemMenu) != 0 || standAlone)
            flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (!dialog && (borderIcons_ & biMinimize) != 0) flags |= Qt::WindowMinimizeButtonHint;
        if (!dialog && (borderIcons_ & biMaximize) != 0) flags |= Qt::WindowMaximizeButtonHint;
        if ((borderIcons_ & biHelp) != 0) flags |= Qt::WindowContextHelpButtonHint;
    }
    if (windowFlags() != flags) {
        // New flags hide a shown window; it is shown again as it was.
        const bool shown = isVisible();
        // Visibility has to be read before this call, which hides the window. The show() after it
        // comes back through setVisible, where paramsCreated_ keeps CreateParams from running a
        // second time.
        setWindowFlags(flags);
        if (shown) show();
    }
}

void TQELForm::setVisible(bool visible)
{
    // Hiding a form that never showed does not use up the one-time setup. The flag is raised
    // before CreateParams runs, and the base class shows the window only after its flags are in
    // place.
    if (visible && !paramsCreated_) {
        paramsCreated_ = true;
        CreateParams();
    }
    Form::setVisible(visible);
}

void TQELForm::TakeResizeMinimum()
{
    // The properties keep what the file says, so that a form written again says the same.
    resizer_->MinHeight = autoResizeMinHeight_ >= 1 ? autoResizeMinHeight_ : Height() / 3;
    // Integer division drops the remainder: a width of 400 with AutoResizeMinWidth 0 gives 133,
    // while any setting from 1 up is taken as it is.
    resizer_->MinWidth = autoResizeMinWidth_ >= 1 ? autoResizeMinWidth_ : Width() / 3;
}

void TQELForm::Loaded()
{
    // The base class finishes loading first, so the minimum and the designed state are taken from
    // the form as read. resizerActive_ is raised last, which keeps resizes before that point from
    // scaling controls against a state not yet recorded. Setting AutoReSize later changes only the
    // stored flag; SetResizerActive is the switch that resizeEvent obeys.
    Form::Loaded();
    TakeResizeMinimum();
    if (autoReSize_) {
        resizer_->Initialise();
        resizerActive_ = true;
    }
}

void TQELForm::resizeEvent(QResizeEvent* e)
{
    Form::resizeEvent(e);
    // A minimised window is skipped so that the controls are not scaled to its size.
    if (!resizerActive_ || isMinimized()) return;
    resizer_->ResizeAll();
    update();
}

void TQELForm::SetFileVisible(bool v)
{
    // During loading the value only waits in visibleAfterLoad_, where FileVisible reads it back.
    // Afterwards the same property shows or hides the form at once.
    if (IsLoading())
        visibleAfterLoad_ = v;
    else
        SetVisible(v);
}

}  // namespace qel::forms
