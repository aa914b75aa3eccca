// TQELForm: the class of every designed form, the root object of every form file.
//
// It adds to the base form the published properties the form designer edits (the form's
// labels, its placement rules, the source that travels with it, automatic resizing) and
// the window properties form files hold (border, position, state, style, menus), and is
// known to programs by a handle of the handle registry (its FormId), which is also its
// target in the posted-message queue. Through it a form program runs: the form turns its
// own keys and mouse actions into the program's traps (form_input.cpp), handles the
// messages that run labels, refresh, chain and end programs (form_messages.cpp), keeps its
// placement in the settings store (form_placement.h) and is minimised and restored with the
// main program form (form_group.h).
//
// Each form belongs to one program, which its loader gives it; every handler works on that
// program, made current for the handler's length, and never on a program that has ended.
// Invariants:
//  - A form's handle is live from its construction to its destruction, never longer.
//  - While a form file is read into it the form does not show: Visible read from the file
//    is kept, and the form shows only when it is shown after loading.
//  - A new form has what the original's form resource gave every instance before a file
//    was read into it: KeyPreview on, Position poDefault, Scaled off, WindowState
//    wsMinimized and the font Arial.
//  - With AutoReSize the form's resizer (form_resizer.h) takes the designed state once the
//    file is read, and scales the controls on every resize after the align code has laid
//    them out; its minimum size is AutoResizeMinHeight and AutoResizeMinWidth, a third of
//    the designed height and width for one below 1.
#pragma once

#include <QPointer>
#include <QString>
#include <cstdint>
#include <memory>

#include "controls/base/form.h"
#include "core/program/program_services.h"
#include "platform/handles.h"

namespace qel {
class TPrgData;
struct ProgramControlState;
}

namespace qel::ui {
class TQELNavigator;
}

namespace qel::forms {

class TFormResizer;

enum class TQELPos : uint8_t {
    tpDesigned,
    tpScreenCenter,
    tpDesktopCenter,
    tpMainFormCenter,
    tpSpecified
};
enum class TBorderStyle : uint8_t {
    bsNone,
    bsSingle,
    bsSizeable,
    bsDialog,
    bsToolWindow,
    bsSizeToolWin
};
enum class TPosition : uint8_t {
    poDesigned,
    poDefault,
    poDefaultPosOnly,
    poDefaultSizeOnly,
    poScreenCenter,
    poDesktopCenter,
    poMainFormCenter,
    poOwnerFormCenter,
};
enum class TWindowState : uint8_t { wsNormal, wsMinimized, wsMaximized };
enum class TFormStyle : uint8_t { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
using TBorderIcons = uint8_t;
inline constexpr TBorderIcons biSystemMenu = 0x01;
inline constexpr TBorderIcons biMinimize = 0x02;
inline constexpr TBorderIcons biMaximize = 0x04;
inline constexpr TBorderIcons biHelp = 0x08;

class TQELForm : public ui::Form {
public:
    static const ui::ClassInfo kClass;
    static constexpr HandleKind kHandleKind = HandleKind::Form;
    static ui::Component* Create(ui::Component* owner);

    explicit TQELForm(ui::Component* owner = nullptr);
    ~TQELForm() override;

    const ui::ClassInfo& classInfo() const override { return kClass; }
    FormId Id() const { return id_; }
    // The live form of a handle, or null.
    static TQELForm* Find(FormId id) { return Handles().find<TQELForm>(id); }

    // The published properties of designed forms.
    QString OnStart() const { return onStart_; }
    void SetOnStart(const QString& v) { onStart_ = v; }
    QString OpenFiles() const { return openFiles_; }
    void SetOpenFiles(const QString& v) { openFiles_ = v; }
    QString OnDisplayScreen() const { return onDisplayScreen_; }
    void SetOnDisplayScreen(const QString& v) { onDisplayScreen_ = v; }
    QString OnClose() const { return onClose_; }
    void SetOnClose(const QString& v) { onClose_ = v; }
    TQELPos ScreenPos() const { return screenPos_; }
    void SetScreenPos(TQELPos v) { screenPos_ = v; }
    int32_t SpecifiedTop() const { return specifiedTop_; }
    void SetSpecifiedTop(int32_t v) { specifiedTop_ = v; }
    int32_t SpecifiedLeft() const { return specifiedLeft_; }
    void SetSpecifiedLeft(int32_t v) { specifiedLeft_ = v; }
    QString SourceFile() const { return sourceFile_; }
    void SetSourceFile(const QString& v) { sourceFile_ = v; }
    bool RememberSize() const { return rememberSize_; }
    void SetRememberSize(bool v) { rememberSize_ = v; }
    double RememberSizeDate() const { return rememberSizeDate_; }
    void SetRememberSizeDate(double v) { rememberSizeDate_ = v; }
    bool SourceAttached() const { return sourceAttached_; }
    void SetSourceAttached(bool v) { sourceAttached_ = v; }
    QString AttachedSourceCode() const { return attachedSourceCode_; }
    void SetAttachedSourceCode(const QString& v) { attachedSourceCode_ = v; }
    bool AutoReSize() const { return autoReSize_; }
    void SetAutoReSize(bool v) { autoReSize_ = v; }
    int32_t AutoResizeMinHeight() const { return autoResizeMinHeight_; }
    void SetAutoResizeMinHeight(int32_t v) { autoResizeMinHeight_ = v; }
    int32_t AutoResizeMinWidth() const { return autoResizeMinWidth_; }
    void SetAutoResizeMinWidth(int32_t v) { autoResizeMinWidth_ = v; }
    bool No_Refresh() const { return noRefresh_; }
    void SetNo_Refresh(bool v) { noRefresh_ = v; }

    // Window properties, kept for the parts that act on them.
    TBorderIcons BorderIcons() const { return borderIcons_; }
    void SetBorderIcons(TBorderIcons v) { borderIcons_ = v; }
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle v) { borderStyle_ = v; }
    TPosition Position() const { return position_; }
    void SetPosition(TPosition v) { position_ = v; }
    TWindowState WindowState() const { return windowState_; }
    void SetWindowState(TWindowState v) { windowState_ = v; }
    TFormStyle FormStyle() const { return formStyle_; }
    void SetFormStyle(TFormStyle v) { formStyle_ = v; }
    bool Scaled() const { return scaled_; }
    void SetScaled(bool v) { scaled_ = v; }
    QString HelpFile() const { return helpFile_; }
    void SetHelpFile(const QString& v) { helpFile_ = v; }
    ui::Component* Menu() const { return dynamic_cast<ui::Component*>(menu_.data()); }
    void SetMenu(ui::Component* v) { menu_ = v ? &v->object() : nullptr; }
    ui::Component* PopupMenu() const { return dynamic_cast<ui::Component*>(popupMenu_.data()); }
    void SetPopupMenu(ui::Component* v) { popupMenu_ = v ? &v->object() : nullptr; }

    // The stream's own bookkeeping, kept so that a form written again holds it.
    int32_t PixelsPerInch() const { return pixelsPerInch_; }
    void SetPixelsPerInch(int32_t v) { pixelsPerInch_ = v; }
    int32_t TextHeight() const { return textHeight_; }
    void SetTextHeight(int32_t v) { textHeight_ = v; }
    bool OldCreateOrder() const { return oldCreateOrder_; }
    void SetOldCreateOrder(bool v) { oldCreateOrder_ = v; }

    // Visible as the form file says; while loading it only remembers.
    bool FileVisible() const { return IsLoading() ? visibleAfterLoad_ : Visible(); }
    void SetFileVisible(bool v);

    // ---- The program the form belongs to, as its loader and binder set it ----
    void SetProgram(TPrgData* program);
    // The program while it runs; null once it has ended.
    TPrgData* Program() const;
    // The location of the OnClose label (-1: none).
    int32_t CloseLocation() const { return closeLocation_; }
    void SetCloseLocation(int32_t location) { closeLocation_ = location; }
    // The base names of the program file and the form file, which name its placement.
    void SetPlacementNames(const QString& programName, const QString& formName);
    // The program's main form: closing it ends the program.
    bool MainFormFlag() const { return mainForm_; }
    void SetMainFormFlag(bool on) { mainForm_ = on; }
    QString ProgramName() const { return programName_; }
    QString FormName() const { return formName_; }
    // The navigator that F3..F12 drive while their traps have no setting at all.
    void SetStdKeyNavigator(ui::TQELNavigator* navigator);
    ui::TQELNavigator* StdKeyNavigator() const;

    // Set while the form runs a trap's label, and while it is hidden with its group.
    bool SuspendMark() const { return suspendMark_; }
    void SetSuspendMark(bool on) { suspendMark_ = on; }
    // The automatic resizing: it scales the controls on every resize while it is active.
    TFormResizer& Resizer() const { return *resizer_; }
    bool ResizerActive() const { return resizerActive_; }
    void SetResizerActive(bool on) { resizerActive_ = on; }
    bool MinimizedByCommand() const { return minimizedByCommand_; }

    // The form of the stand-alone program that the runtime's other forms follow when it is
    // minimised or restored; null for none.
    static TQELForm* MainProgramForm();
    static void SetMainProgramForm(TQELForm* form);

    // The window's own settings, once, before it first shows: the automatic resizing's
    // smallest size (a third of the form's when not set) and the window flags of its border.
    void CreateParams();

    // What the form does with a help request: a compiled help file (".CHM") gets its
    // context, index or keyword; true when the form served it, false for the default help.
    enum class HelpCommand : uint8_t { Context, Keyword };
    bool FormHelp(HelpCommand command, int32_t context, const QString& keyword);

    // Messages, keys and mouse.
    void handleMessage(const PostedMessage& message) override;
    void KeyDown(uint16_t& key, ShiftState shift) override;
    void KeyPress(QChar& ch) override;
    void MouseDown(ui::MouseButton button, ShiftState shift, int x, int y) override;
    void MouseUp(ui::MouseButton button, ShiftState shift, int x, int y) override;
    void MouseMove(ShiftState shift, int x, int y) override;

    // The window is made with CreateParams' settings the first time it shows.
    void setVisible(bool visible) override;
    void Loaded() override;

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    friend class FormGroup;
    void RunLocation(const PostedMessage& message);
    void FieldPre(int64_t control);
    void EndProgram();
    void ChainProgram(int64_t kind);
    void PopUpMenu();
    void MouseTrap(int trap, int x, int y);
    // The resizer's smallest size from AutoResizeMinHeight and AutoResizeMinWidth.
    void TakeResizeMinimum();

    TPrgData* program_ = nullptr;
    std::weak_ptr<ProgramControlState> programAlive_;
    int32_t closeLocation_ = -1;
    bool mainForm_ = false;
    QString programName_, formName_;
    QPointer<QWidget> stdKeyNavigator_;
    bool suspendMark_ = false;
    bool minimizedByCommand_ = false;
    bool paramsCreated_ = false;
    bool swallowCharacter_ = false;

private:
    FormId id_ = 0;
    QString onStart_, openFiles_, onDisplayScreen_, onClose_, sourceFile_, attachedSourceCode_;
    TQELPos screenPos_ = TQELPos::tpDesigned;
    int32_t specifiedTop_ = 0, specifiedLeft_ = 0;
    bool rememberSize_ = false;
    double rememberSizeDate_ = 0;
    bool sourceAttached_ = false;
    bool autoReSize_ = false;
    int32_t autoResizeMinHeight_ = 0, autoResizeMinWidth_ = 0;
    bool noRefresh_ = false;
    TBorderIcons borderIcons_ = biSystemMenu | biMinimize | biMaximize;
    TBorderStyle borderStyle_ = TBorderStyle::bsSizeable;
    TPosition position_ = TPosition::poDefault;
    TWindowState windowState_ = TWindowState::wsMinimized;
    TFormStyle formStyle_ = TFormStyle::fsNormal;
    bool scaled_ = false;
    QString helpFile_;
    QPointer<QObject> menu_, popupMenu_;
    int32_t pixelsPerInch_ = 96;
    int32_t textHeight_ = 13;
    bool oldCreateOrder_ = false;
    bool visibleAfterLoad_ = false;
    std::unique_ptr<TFormResizer> resizer_;
    bool resizerActive_ = false;
};

}  // namespace qel::forms
