// What the program object needs from other subsystems, and nothing more.
//
// The loader reads programs from the file-manager table and deciphers ".RWN" images; the end
// of a program closes its files, rolls back its transaction, ends its printing, releases its
// forms and hands control to the next program. Those belong to the data layer, printing,
// forms, the character screen and the main window; the core reaches them only through the
// two interfaces here, so it builds and tests without them.
//
// Invariants: the installed services (core/shared/runtime_services.h) are always live;
// until one is installed, the null service answers "not found" / "refused" and
// does nothing, which is the sound behaviour for a runtime with none of those parts yet.
// Deciphering is the core's own: every service, the null one included, deciphers with the
// runtime's keys unless it overrides DecipherProgram.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

class TPrgData;

// A program image found in the file-manager table: its memo and the entry's type.
struct ProgramStream {
    std::vector<uint8_t> bytes;
    std::string type;  // "RWN" means enciphered
};

class ProgramServices {
public:
    virtual ~ProgramServices() = default;

    // ---- Loader ----
    // The file-manager table's entry for a file name (a program, or a source the compiler
    // includes); nullopt when absent.
    virtual std::optional<ProgramStream> FindProgramStream(std::string_view name) = 0;
    // The deciphered image of an enciphered program; nullopt when it cannot be deciphered
    // (wrong key, no key configured). `keyArgument` is the loader's 8-letter argument, which
    // the decipherer ignores. By default the runtime's program key, with a warning that says
    // why when no key file is usable.
    virtual std::optional<std::vector<uint8_t>> DecipherProgram(std::span<const uint8_t> image,
                                                                std::string_view keyArgument);

    // ---- End of a program ----
    // Rolls back the program's open transaction. The answer is what a failed rollback has to
    // say ("" when it did not fail), which the program's end shows once it is over: a box
    // shown while it is torn down would let a person act on a program half gone.
    virtual std::string RollbackTransaction(TPrgData& program) = 0;
    virtual void EndPrinterJob(TPrgData& program) = 0;
    // The "List to Screen" viewer over the program's closed spool file.
    virtual void ShowSpoolViewer(TPrgData& program, int32_t pageCount) = 0;
    // Closes the program's files, rolling back a transaction still open; the answer as
    // RollbackTransaction's.
    virtual std::string CloseProgramFiles(TPrgData& program) = 0;
    // Closes one open-file slot (a legacy sequential file being replaced).
    virtual void CloseFile(int32_t handle) = 0;
    // The last character-screen program has ended: the character-screen form goes.
    virtual void FreeCharacterScreen() = 0;
    virtual void ReleaseInstanceSlot() = 0;
    // A form program takes over again after a program it chained to ended: bring its forms
    // to the front, refresh them and resume at the position CHAIN saved.
    virtual void ResumeFormProgram(TPrgData& program, int32_t position) = 0;
    // A character-screen program takes over again: screen to the front, entry controls
    // redisplayed, the entry control focused again when it was waiting in a field entry.
    virtual void ResumeCharacterProgram(TPrgData& program, bool refocusEntry) = 0;
    // The main window's running-programs menu: activate the entry of this program.
    virtual void ActivateRunningProgram(TPrgData& program) = 0;
    // The main window closes and the runtime ends.
    virtual void CloseRuntime() = 0;
};

// Does nothing and finds nothing: the services before any layer installs its own, and the
// base of a layer that provides only some of them.
class NullProgramServices : public ProgramServices {
public:
    std::optional<ProgramStream> FindProgramStream(std::string_view) override { return {}; }
    std::string RollbackTransaction(TPrgData&) override { return {}; }
    void EndPrinterJob(TPrgData&) override { }
    void ShowSpoolViewer(TPrgData&, int32_t) override { }
    std::string CloseProgramFiles(TPrgData&) override { return {}; }
    void CloseFile(int32_t) override { }
    void FreeCharacterScreen() override { }
    void ReleaseInstanceSlot() override { }
    void ResumeFormProgram(TPrgData&, int32_t) override { }
    void ResumeCharacterProgram(TPrgData&, bool) override { }
    void ActivateRunningProgram(TPrgData&) override { }
    void CloseRuntime() override { }
};

// Designed forms are opaque ids to the core.
using FormId = uint32_t;

struct TFldDesc;

// A published property read by name: its kind letter ('I' an integer or an enumeration
// other than Boolean, 'C' a character, 'B' a Boolean, 'S' a text, 0 any other type, which
// fills nothing) and its value.
struct TProperty {
    char kind = 0;
    std::string text;   // 'S', in code page 1252
    int32_t value = 0;  // 'I'; the character or 0 / 1 in the low byte for 'C' and 'B'
};

// What ObjectPropStatus holds after a lookup.
inline constexpr int32_t kPropertyFound = 0;
inline constexpr int32_t kNoSuchProperty = 1;
inline constexpr int32_t kNoSuchObject = 2;
inline constexpr int32_t kNoCurrentForm = 3;

// What kind of list a list argument names (STRINGS): a string list object (only such a list
// is sorted and searched), a control's own lines that read as empty past their end (a
// memo's), or a control's items that refuse to (a list box's).
enum class ListKind { Plain, Lines, Items };

// What a status bar's panel lookup found (STATUS_BAR).
enum class StatusPanelFound { Found, NoBar, NoPanel };

// What became of a menu item added to the current form (SYSOPS 7).
enum class MenuItemAdded { Added, NoParent, Refused };

class FormServices {
public:
    virtual ~FormServices() = default;
    virtual std::string FormName(FormId form) = 0;
    virtual bool FormVisible(FormId form) = 0;
    virtual void ShowForm(FormId form) = 0;
    virtual void BringFormToFront(FormId form) = 0;
    virtual void ReleaseForm(FormId form) = 0;
    // The width in pixels of a cp1252 text in the form's font; 0 where nothing is measured.
    virtual int32_t TextWidth(FormId /*form*/, std::string_view /*text*/) { return 0; }
    // The caret of the memo control named `name` on a form of the program (its current form,
    // or a form handle the handle registry found live): its line (`line`) or column, counted
    // from 1; 0 when the form has no memo of that name.
    virtual int32_t MemoCaret(TPrgData& /*program*/, FormId /*form*/, std::string_view /*name*/,
                              bool /*line*/)
    {
        return 0;
    }

    // LOAD_MODAL_FORM's form: the form file `name` loaded for the program, shown modally and
    // released; its modal result. `name` comes back empty (and the result is -1) when no
    // form loaded. The caller keeps the program's traps and current form around it.
    virtual int32_t RunModalForm(TPrgData& /*program*/, std::string& name)
    {
        name.clear();
        return -1;
    }

    // ---- Properties by name on the program's current form ----
    // The object is a component of the current form found by name without regard to case,
    // or the form itself for a name its Name begins with (the empty name too); a dotted
    // property reaches one level into an object property ("Font.Color"). Each sets the
    // program's objectPropStatus and answers whether the object and property were found;
    // without forms there is no current form.
    virtual bool GetObjectProperty(TPrgData& program, std::string_view object,
                                   std::string_view property, TProperty& out);
    // Sets the property from the value as its type reads it (an integer, a real or a text).
    virtual bool SetPropertyFromValue(TPrgData& program, std::string_view object,
                                      std::string_view property, const TFldDesc& value);
    virtual bool SetPropertyInt(TPrgData& program, std::string_view object,
                                std::string_view property, int32_t value);

    // ---- List arguments (EMAIL, X_CHARGE, STRINGS) ----
    // The lines (cp1252) of the list that property `property` of the object named `object`
    // holds: a memo's lines, a list box's items, a string list. The object is a component of
    // the program's current form, or the form itself by the beginning of its name, found as
    // FindObjectProperty finds it (which sets the program's ObjectPropStatus); nothing when
    // there is no such object, or its property is no object property holding a list. Each
    // call looks the list up again, so a list is never kept across a message.
    virtual std::optional<std::vector<std::string>> ListLines(TPrgData& /*program*/,
                                                              std::string_view /*object*/,
                                                              std::string_view /*property*/)
    {
        return std::nullopt;
    }
    // Replaces the lines of that list; false when there is no such list.
    virtual bool SetListLines(TPrgData& /*program*/, std::string_view /*object*/,
                              std::string_view /*property*/,
                              std::span<const std::string> /*lines*/)
    {
        return false;
    }
    // The kind of that list, which exists.
    virtual ListKind ListKindOf(TPrgData& /*program*/, std::string_view /*object*/,
                                std::string_view /*property*/)
    {
        return ListKind::Lines;
    }

    // ---- Menus of the program's current form (SYSOPS 7, 8, 9) ----
    // A menu item named `name` with its caption and, when `shortcut` is not empty, the key
    // that text names ("Ctrl+S"), owned by the form and clicked as the items of a designed
    // menu are, under the pop-up menu or menu item named `parent`. NoParent when the form
    // has no such menu (or there is no current form); Refused when the form refuses the name.
    virtual MenuItemAdded AddMenuItem(TPrgData& /*program*/, std::string_view /*parent*/,
                                      std::string_view /*name*/, std::string_view /*caption*/,
                                      std::string_view /*shortcut*/)
    {
        return MenuItemAdded::NoParent;
    }
    // The pop-up menu named `popup` becomes the drop-down menu of the tool button named
    // `button`; false when either is missing or of another kind.
    virtual bool SetToolButtonMenu(TPrgData& /*program*/, std::string_view /*button*/,
                                   std::string_view /*popup*/)
    {
        return false;
    }
    // A new pop-up menu of that name on the current form; false when the form refuses it.
    virtual bool AddPopupMenu(TPrgData& /*program*/, std::string_view /*name*/) { return false; }

    // ---- Controls of the program's current form (STATUS_BAR, LAST_OBJ, DUAL_LIST_EXEC) ----
    // The cp1252 text of panel `index` (from 0) of the status bar named `bar`, put in `text`
    // before `newText`, when given, replaces it. NoBar without a current form or such a
    // status bar; NoPanel when the bar has no panel of that index (nothing changes).
    virtual StatusPanelFound StatusPanelText(TPrgData& /*program*/, std::string_view /*bar*/,
                                             int32_t /*index*/, const std::string* /*newText*/,
                                             std::string& /*text*/)
    {
        return StatusPanelFound::NoBar;
    }
    // The name of the control that has the keyboard focus in the application; nothing when
    // no control has it.
    virtual std::optional<std::string> FocusedControlName() { return std::nullopt; }
    // Runs the dual-list dialog component named `name` on the current form; true when the
    // user confirmed, and the lists it holds then are the lists the user left. False for no
    // such component or one of another kind.
    virtual bool RunDualList(TPrgData& /*program*/, std::string_view /*name*/) { return false; }

    // ---- Validation on the program's current form (VALID_CHECK, GRID_VALID_CHECK) ----
    // Every bound control passes its valid expression; without forms nothing can fail.
    virtual bool ValidateFormFields(TPrgData& /*program*/) { return true; }
    // Every checked column of the named data grid passes; a missing form or grid is a
    // warning and passes.
    virtual bool ValidateGridColumns(TPrgData& program, std::string_view grid);
};

// No forms: the services before the forms install theirs, and the base of a layer that
// provides only some of them.
class NullFormServices : public FormServices {
public:
    std::string FormName(FormId) override { return {}; }
    bool FormVisible(FormId) override { return false; }
    void ShowForm(FormId) override { }
    void BringFormToFront(FormId) override { }
    void ReleaseForm(FormId) override { }
};

// The null services, installed until others are.
ProgramServices& DefaultProgramServices();
FormServices& DefaultFormServices();

}  // namespace qel
