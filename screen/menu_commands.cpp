// The menu statements. See menu_commands.h.
#include "screen/menu_commands.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "core/output/visual_control.h"
#include "core/program/opcodes.h"
#include "core/program/program.h"
#include "core/program/run_error_numbers.h"
#include "core/program/run_errors.h"
#include "core/program/screen_layouts.h"
#include "core/runtime/program_control_state.h"
#include "core/runtime/sys_data.h"
#include "core/shared/runtime_services.h"
#include "core/shared/runtime_settings.h"
#include "core/values/values.h"
#include "core/vm/loop_seams.h"
#include "core/vm/operands.h"
#include "platform/address_space.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/help_viewer.h"
#include "platform/message_queue.h"
#include "platform/paths.h"
#include "platform/window_messages.h"
#include "screen/character_screen.h"
#include "screen/menus.h"

namespace qel::screen {
namespace {

// Carries out the menu, pop-up menu, help and line-setting statements, each reached through its
// opcode's slot in the command table. The handlers read operands from the statement's record and
// test the stop flag before they act on them. The two window menus fill a common options struct,
// save the screen and the field entry state, run a menu object, and put both back once that object
// is gone; a trap left by the menu is raised last. The pop-up statement only leaves a request in
// the screen state and posts a message, while help is passed to the viewer.
bool Given(const TPrgData& p, std::size_t offset)
{
    return GetOperand(p, offset).type != 0;
}

// Older programs' NMENU records end before RETURN_VAL, SUB_MENU and NO_ESC; the operand
// buffer past a record still holds the previous statement's bytes, which are not this one's.
bool GivenInRecord(const TPrgData& p, std::size_t offset)
{
    constexpr int32_t kShortRecord = 125;
    const int32_t length = p.run.loadedOperandLength;
    // The length is tested before the operand is read: a 125-byte record fails whatever the
    // offset, and a longer one must still reach past the offset asked for.
    return length > kShortRecord && static_cast<std::size_t>(length) > offset && Given(p, offset);
}

// Returns 0 for an operand that was not given, which no letter can be mistaken for. The cast to
// unsigned char is needed because toupper is undefined for negative values, as characters above
// 127 can be.
char UpperLetter(TPrgData& p, std::size_t offset)
{
    return Given(p, offset) ? static_cast<char>(std::toupper(static_cast<unsigned char>(OperandChar(p, offset))))
                            : 0;
}

std::string TrimmedText(std::string text)
{
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!text.empty() && blank(static_cast<unsigned char>(text.back()))) text.pop_back();
    // An all-blank text is already empty by now, so the search gives end() and the result is an
    // empty string.
    const auto first = std::find_if_not(text.begin(), text.end(), blank);
    return {first, text.end()};
}

// Element n (1-based) of an array value, as its own value.
std::optional<TFldDesc> Element(const TFldDesc& array, int32_t n)
{
    // A count of 0 marks a plain value, which is treated as an array of one: n = 1 gives the value
    // itself, n = 2 gives nothing.
    if (array.elemCount <= 0) {
        if (n != 1 || array.type == kTypeNone) return std::nullopt;
        return array;
    }
    std::optional<TFldDesc> element = ArrayElementOf(array, n);
    if (!element) return std::nullopt;
    // With the array fields cleared, the copy counts as a single value and no longer as part of an
    // array.
    element->elemCount = 0;
    element->elemIndex = 0;
    return element;
}

// Must follow the same rule as Element, a plain value counting as one, because callers check this
// count before they ask for elements.
int32_t ElementCount(const TFldDesc& array)
{
    if (array.type == kTypeNone) return 0;
    return array.elemCount > 0 ? array.elemCount : 1;
}

// The array a list operand names: its first operand's value.
TFldDesc ListArray(TPrgData& p, std::size_t offset)
{
    const std::vector<Operand> list = OperandList(p, offset);
    TFldDesc array{};
    if (!list.empty()) ResolveOperand(p, list.front(), array);
    return array;
}

// Where the menu opens and its size, as both statements give them.
void ReadPlace(TPrgData& p, TMenuOps& ops, std::size_t at, std::size_t length, std::size_t width)
{
    // Without the operand, column and row keep the defaults of TMenuOps; the size is read either
    // way.
    if (Given(p, at)) {
        const auto cell = OperandIntPair(p, at);
        ops.column = cell[0];
        ops.row = cell[1];
    }
    ops.rows = OperandInt(p, length);
    ops.columns = OperandInt(p, width);
}

// Only reads operands and shows nothing. An operand that fails sets the stop flag, which the
// caller has to test before it uses the result.
TMenuOps NewMenuOps(TPrgData& p)
{
    TMenuOps ops;
    ReadPlace(p, ops, NmenuRecord::kAt, NmenuRecord::kLength, NmenuRecord::kWidth);
    ops.counter = GetOperand(p, NmenuRecord::kCounter);
    ops.choiceCount = OperandInt(p, NmenuRecord::kCount);
    ops.titlePlace = UpperLetter(p, NmenuRecord::kTitlePlace);
    ops.title = OperandText(p, NmenuRecord::kTitle);
    ops.box = UpperLetter(p, NmenuRecord::kBox);
    ops.shadow = UpperLetter(p, NmenuRecord::kShadow);
    ops.help = GetOperand(p, NmenuRecord::kHelp);
    ops.onMove = GetOperand(p, NmenuRecord::kOnMove);
    // The labels are taken as raw dwords from the record, not evaluated as values.
    ops.leftLabel = static_cast<int32_t>(OperandDword(p, NmenuRecord::kLeftLabel));
    ops.rightLabel = static_cast<int32_t>(OperandDword(p, NmenuRecord::kRightLabel));
    ops.autoChoose = OperandIsY(p, NmenuRecord::kAuto);
    ops.useTraps = OperandIsY(p, NmenuRecord::kUseTraps);
    ops.useColors = OperandIsY(p, NmenuRecord::kUseColors);
    // A short record gives false here without OperandBool looking at the stale bytes.
    ops.noEsc = GivenInRecord(p, NmenuRecord::kNoEsc) && OperandBool(p, NmenuRecord::kNoEsc);
    return ops;
}

// NMENU's choices and their values; nothing after a warning.
std::optional<std::vector<MenuEntry>> NewMenuEntries(TPrgData& p, const TMenuOps& ops)
{
    std::vector<MenuEntry> entries;
    // The choices come in two forms: an array with a count, or a list of single operands whose
    // number is the count.
    if (OperandIsY(p, NmenuRecord::kArray)) {
        if (ops.choiceCount <= 0) {
            RunWarningNo(kErrNoChoices);
            return std::nullopt;
        }
        const TFldDesc choices = ListArray(p, NmenuRecord::kChoices);
        const bool valued = GivenInRecord(p, NmenuRecord::kReturnValues);
        const TFldDesc values = valued ? ListArray(p, NmenuRecord::kReturnValues) : TFldDesc{};
        // Tested before the counts, so that an operand that failed to resolve is not also reported
        // as an array that is too short.
        if (p.run.stopFlag) return std::nullopt;
        // Both arrays are measured against the full count the program asked for: 5 choices with
        // only 4 values are refused as a whole, rather than leaving the fifth without a value.
        if (ElementCount(choices) < ops.choiceCount ||
            (valued && ElementCount(values) < ops.choiceCount)) {
            RunWarningNo(kErrArrayTooShort);
            return std::nullopt;
        }
        // No more choices than a window has rows: the rest could not be shown.
        const int32_t n = std::min(ops.choiceCount, kMaxWindowRows);
        for (int32_t i = 1; i <= n; ++i) {
            const std::optional<TFldDesc> text = Element(choices, i);
            if (!text) break;
            MenuEntry entry{ValueToText(*text), 0};
            // The element's own value, whatever its width: an I element is two bytes.
            if (valued)
                if (const std::optional<TFldDesc> value = Element(values, i))
                    entry.value = ValueToInt(*value);
            entries.push_back(std::move(entry));
        }
        return entries;
    }
    const std::vector<Operand> texts = OperandList(p, NmenuRecord::kChoices);
    const std::vector<Operand> values = GivenInRecord(p, NmenuRecord::kReturnValues)
                                            ? OperandList(p, NmenuRecord::kReturnValues)
                                            : std::vector<Operand>{};
    // The values go to the choices in turn; a separator has none.
    std::size_t nextValue = 0;
    for (std::size_t i = 0; i < texts.size() && i < static_cast<std::size_t>(kMaxWindowRows); ++i) {
        MenuEntry entry{ValueText(p, texts[i]), 0};
        // With the texts A, --, B and the values 10, 20, A gets 10, the separator keeps 0 and B
        // gets 20. Choices beyond the last value keep 0 too.
        if (entry.text != "--" && entry.text != "==" && nextValue < values.size())
            entry.value = ValueInt(p, values[nextValue++]);
        // Reading either the text or the value can stop the program, so this is tested for each
        // choice and the half-built list is dropped.
        if (p.run.stopFlag) return std::nullopt;
        entries.push_back(std::move(entry));
    }
    return entries;
}

// The screen saved around a menu and put back afterwards.
class SavedScreen {
public:
    explicit SavedScreen(TPrgData& p) : p_(p), windows_(Windows(p))
    {
        // Has to come before the copy: a weak pointer taken from an empty p.control would count as
        // expired, and Restore would then do nothing.
        ControlState(p);
        alive_ = p.control;
        if (windows_ != nullptr) mark_ = windows_->SaveScreen(true);
    }
    void Restore()
    {
        // The expiry test comes first because p_ is a reference and may no longer be usable. The
        // mark means something only to the window set that made it, so a different one is left
        // alone.
        if (alive_.expired() || windows_ == nullptr || Windows(p_) != windows_) return;
        windows_->RestoreScreen(mark_, true);
        if (TWindow* current = windows_->CurrentWindow()) current->SetActiveLook(true);
    }

private:
    TPrgData& p_;
    TVisualControl* windows_;
    std::weak_ptr<ProgramControlState> alive_;
    int mark_ = 0;
};

}  // namespace

// Ends in one of two ways: with a sub-menu number the menu is set up and kept for later, otherwise
// it runs here and the statement lasts until the menu ends.
void CmdNMENU(TPrgData& p)
{
    if (p.formProgram || Windows(p) == nullptr || TheScreenForm() == nullptr) return;
    TMenuOps ops = NewMenuOps(p);
    if (p.run.stopFlag) return;
    const std::optional<std::vector<MenuEntry>> entries = NewMenuEntries(p, ops);
    if (!entries) return;

    const int32_t subMenu =
        GivenInRecord(p, NmenuRecord::kSubMenu) ? OperandInt(p, NmenuRecord::kSubMenu) : 0;
    if (subMenu != 0) {
        // 0 already means no sub-menu, so the slots start at 1; any other number is turned away
        // before it is used as an index.
        if (subMenu < 1 || subMenu > kMaxSubMenus) return;
        auto menu = std::make_shared<TMenuCmd>(p, ops);
        if (!menu->SetUp(*entries)) return;
        menu->Window()->Show(false);
        // The slot's shared pointer keeps the menu alive after this statement, and a menu stored
        // earlier under the same number is replaced.
        ControlState(p).subMenus[subMenu] = std::move(menu);
        return;
    }

    // A menu can open in the middle of a field entry and uses the same entry state. These flags
    // are put back so that the entry goes on as it was, not as the menu's keys left it.
    const bool entryActive = p.entry.fieldEntry;
    const bool leave = p.entry.leaveField, backwards = p.entry.backwards;
    SavedScreen saved(p);
    bool trap = false;
    {
        // The inner scope destroys the menu before the screen is restored, so what is needed from
        // it is copied out first.
        TMenuCmd menu(p, ops);
        if (menu.SetUp(*entries)) menu.Run();
        // Asked before anything else uses p: on this path neither the screen nor the entry flags
        // are put back.
        if (menu.Lost()) return;
        trap = menu.TrapToRaise();
    }
    saved.Restore();
    p.entry.fieldEntry = entryActive;
    p.entry.leaveField = leave;
    p.entry.backwards = backwards;
    if (entryActive)
        if (TForm2* form = TheScreenForm(); form != nullptr && form->EntryControl() != nullptr)
            form->EntryControl()->setFocus();
    // Comes last, so that whatever the trap runs finds the program's own screen and entry flags in
    // place again.
    if (trap && p.run.trapPending) Services().loopServices->RaisePendingTrap(p);
}

// Differs from NMENU in that the choices come from an array only, their number has a fixed upper
// limit, and the colours are worked out here and passed to the menu.
void CmdMENU(TPrgData& p)
{
    if (p.formProgram || Windows(p) == nullptr || TheScreenForm() == nullptr) return;
    const int32_t count = OperandInt(p, MenuRecord::kCount);
    if (count > kMaxOldMenuChoices) {
        RunWarningNo(kErrTooManyChoices);
        return;
    }
    TMenuOps ops;
    ReadPlace(p, ops, MenuRecord::kAt, MenuRecord::kLength, MenuRecord::kWidth);
    ops.title = OperandText(p, MenuRecord::kTitle);
    // Zero or less becomes 1, so a column holds at least one choice.
    ops.perColumn = std::max(OperandInt(p, MenuRecord::kPerColumn), 1);
    ops.counter = GetOperand(p, MenuRecord::kCounter);
    ops.choiceCount = count;
    ops.captionWidth = OperandInt(p, MenuRecord::kCaptionWidth);
    ops.escLabel = static_cast<int32_t>(OperandDword(p, MenuRecord::kEscLabel));
    ops.helpLabel = static_cast<int32_t>(OperandDword(p, MenuRecord::kHelpLabel));
    // The record is not asked for box, shadow or title place, so they are set here; the shadow
    // depends on the system's shadow width.
    ops.box = 'S';
    ops.shadow = SysData().shadowWidth > 0 ? 'R' : 'N';
    ops.titlePlace = 'L';
    if (count <= 0) {
        RunWarningNo(kErrNoChoices);
        return;
    }
    TFldDesc array{};
    OperandDesc(p, MenuRecord::kChoices, array);
    if (p.run.stopFlag) return;
    // A plain value counts as one element, so it is enough for a count of 1 and too short for 2.
    if (ElementCount(array) < count) {
        RunWarningNo(kErrArrayTooShort);
        return;
    }
    std::vector<std::string> texts;
    // The texts are taken untrimmed, unlike NMENU's array choices, so blanks in an element stay
    // part of its caption.
    for (int32_t i = 1; i <= count; ++i)
        if (const std::optional<TFldDesc> element = Element(array, i))
            texts.push_back(ValueToTextUntrimmed(*element));

    // Colours 0 are the current window's own.
    TWindow* current = Windows(p)->CurrentWindow();
    // The window is looked up before the menu opens one of its own. The cast gives null for a
    // window of another kind, and a colour of 0 then stays 0.
    auto* shown = dynamic_cast<TextWindow*>(current);
    MenuColors colors{SysData().color(ScreenColor::MenuBkg), SysData().color(ScreenColor::MenuText),
                      SysData().color(ScreenColor::ChoiceBkg),
                      SysData().color(ScreenColor::ChoiceText)};
    if (colors.back == 0 && shown != nullptr) colors.back = shown->ShownBackColor();
    if (colors.text == 0 && shown != nullptr) colors.text = shown->ShownTextColor();

    const bool entryActive = p.entry.fieldEntry;
    // Field entry is switched off while the menu runs; the saved flag goes back after the screen
    // does.
    p.entry.fieldEntry = false;
    SavedScreen saved(p);
    bool trap = false;
    {
        TOldMenuCmd oldMenu(p, ops, colors);
        if (oldMenu.SetUp(texts)) oldMenu.Run();
        if (oldMenu.Lost()) return;
        trap = oldMenu.TrapToRaise();
    }
    saved.Restore();
    p.entry.fieldEntry = entryActive;
    if (trap && p.run.trapPending) Services().loopServices->RaisePendingTrap(p);
}

// Returns without waiting for a choice: the pop-up opens later, when the form handles the posted
// message.
void CmdWMENU(TPrgData& p)
{
    const std::string name = TrimmedText(OperandText(p, WmenuRecord::kName));
    // The test is the reverse of the window menus': this statement works only in a form program,
    // and only with a current form to receive the message.
    if (p.run.stopFlag || name.empty() || !p.formProgram || p.screen.currentForm == 0) return;
    std::array<int32_t, 2> at{0, 0};
    if (Given(p, WmenuRecord::kAt)) at = OperandIntPair(p, WmenuRecord::kAt);
    // The form's handler pops the menu up once it finds a pop-up menu of that name on it.
    p.screen.pendingPopupMenu = name;
    // The request is complete before the message is posted. There is room for one request, so a
    // second one made before the form handles the first overwrites it.
    p.screen.popupX = at[0];
    p.screen.popupY = at[1];
    p.screen.popupPending = true;
    PostedMessages().post(p.screen.currentForm, UM_POPUPMENU);
}

void CmdWHELP(TPrgData& p)
{
    const std::string given = TrimmedText(OperandText(p, WhelpRecord::kFile));
    std::string topic = OperandText(p, WhelpRecord::kTopic);
    while (!topic.empty() && topic.back() == ' ') topic.pop_back();
    const int32_t context =
        Given(p, WhelpRecord::kContext) ? OperandInt(p, WhelpRecord::kContext) : 0;
    if (p.run.stopFlag || given.empty()) return;

    HelpRequest request;
    request.topic = topic;
    request.context = context;
    // The upper-case copy lets the address test ignore case, and it also becomes the file name
    // when the text is no address.
    const std::string upper = UpperCase1252(given);
    // An address keeps its own case: the part after the host is case-sensitive.
    if (upper.starts_with("HTTP://") || upper.starts_with("HTTPS://")) {
        request.kind = HelpRequest::Kind::Page;
        request.url = given;
        request.file = given;
        Help().Show(request);
        return;
    }
    std::string name = upper;
    // "guide" becomes GUIDE.HLP and is shown as compiled help, while "guide.htm" becomes GUIDE.HTM
    // and is shown as a page.
    if (ExtractFileExt(name).empty()) name += ".HLP";
    request.file = name;
    const std::optional<std::filesystem::path> path = ResolvePath(name);
    std::error_code error;
    // The overload with an error code returns false instead of throwing, so a path that cannot be
    // examined ends in the same message as a missing file.
    if (!path || !std::filesystem::is_regular_file(*path, error)) {
        Dialogs().messageBox({"Help File " + TrimmedText(name) + " Does not exist", Settings().caption,
                              MB_OK});
        return;
    }
    const std::string ext = UpperCase1252(ExtractFileExt(name));
    request.kind = ext == ".HTM" || ext == ".HTML" ? HelpRequest::Kind::Page
                                                   : HelpRequest::Kind::Compiled;
    // A full path keeps the viewer independent of the current folder.
    request.path = std::filesystem::absolute(*path, error).string();
    Help().Show(request);
}

void CmdSETLINE(TPrgData& p)
{
    TFldDesc field{};
    OperandDesc(p, SetlineRecord::kField, field);
    // A table-bound field's descriptor names the table's field, not program storage.
    const auto stored = [](const TFldDesc& d) {
        // Each test guards the raw copy below: there must be a value, held in program memory, at a
        // real address and with at least one byte.
        return d.type != kTypeNone && d.type != kTypeTableField && d.data != kNil && d.size > 0;
    };
    if (p.run.stopFlag || !stored(field)) return;
    TFldDesc with{};
    if (Given(p, SetlineRecord::kWith)) OperandDesc(p, SetlineRecord::kWith, with);
    if (p.run.stopFlag) return;
    // By storage size on both sides: a display length may be shorter or longer than the bytes
    // a value holds (numbers, dates), and neither side is read or written past its own.
    std::vector<uint8_t> bytes(static_cast<std::size_t>(field.size), 0);
    // The buffer starts as zeros, so a 3-byte value in an 8-byte field is followed by 5 zero
    // bytes. Without a value, or with one larger than the field, the whole field becomes zeros.
    // Reading everything before writing also lets the two overlap.
    if (stored(with) && with.size <= field.size)
        ProgramMemory().readBytes(with.data, std::span(bytes.data(), static_cast<std::size_t>(with.size)));
    ProgramMemory().writeBytes(field.data, bytes);
}

void InstallMenuCommands(std::span<CommandHandler, kCommandSlots> table)
{
    // The opcode is the index into the table; slots of other statements are left as they are.
    table[kOpcodeMENU] = CmdMENU;
    table[kOpcodeNMENU] = CmdNMENU;
    table[kOpcodeSETLINE] = CmdSETLINE;
    table[kOpcodeWMENU] = CmdWMENU;
    table[kOpcodeWHELP] = CmdWHELP;
}

}  // namespace qel::screen
