// The per-program record of the screen's objects and the click that becomes a key. See
// screen_objects.h.
#include "screen/screen_objects.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "core/output/visual_control.h"
#include "core/program/opcodes.h"
#include "core/program/program.h"
#include "core/runtime/program_control.h"
#include "core/vm/key_names.h"
#include "core/vm/operands.h"
#include "platform/address_space.h"
#include "screen/character_screen.h"
#include "screen/key_buttons.h"
#include "screen/pictures.h"
#include "screen/screen_clock.h"
#include "screen/screen_metrics.h"

namespace qel::screen {
namespace {

constexpr std::size_t kMaxKeyName = 9;
constexpr uint16_t kEnterCode = 269;
// With the cursor-key mapping on, Insert and Delete reach a list window as these codes.
constexpr uint16_t kInsertCode = 338, kDeleteCode = 339;
constexpr uint16_t kMappedInsert = 994, kMappedDelete = 995;
// Far enough off any screen to hide an object, near enough to keep the pixels in range.
constexpr int32_t kLimit = 4096;

// The key of row `keyIndex` as the screen form gets it from a click.
void SendClickKey(TPrgData& p, TForm2& form, int keyIndex, ClickTarget target)
{
    const auto table = KeyNameTable();
    if (keyIndex <= 0 || keyIndex > static_cast<int>(table.size())) {
        uint16_t key = VK_RETURN;
        FormKeyDown(p, key, 0, form);
        if (target != ClickTarget::HotSpot) p.entry.keyCode = kEnterCode;
        return;
    }
    const KeyName& row = table[static_cast<std::size_t>(keyIndex - 1)];
    uint16_t key = static_cast<uint16_t>(row.virtualKey);
    FormKeyDown(p, key, row.shiftState, form);
    p.entry.keyCode = row.code < 32 ? static_cast<uint16_t>(row.code + 256) : row.code;
    if (target == ClickTarget::Button && p.entry.cursorKeyMapping) {
        if (row.code == kInsertCode) p.entry.lastKey = kMappedInsert;
        if (row.code == kDeleteCode) p.entry.lastKey = kMappedDelete;
    }
}

}  // namespace

int KeyIndexOf(std::string_view name)
{
    std::string key(name.substr(0, std::min(name.find('\0'), name.size())));
    while (!key.empty() && key.back() == ' ') key.pop_back();
    if (key.size() > kMaxKeyName) key.resize(kMaxKeyName);
    if (key.empty()) return 0;
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto table = KeyNameTable();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].name == key) return static_cast<int>(i) + 1;
    return 0;
}

TPrgData* ClickProgram()
{
    TPrgData* p = CurrentProgram();
    return p != nullptr && !p->formProgram ? p : nullptr;
}

void ClickKey(int keyIndex, ClickTarget target)
{
    TPrgData* p = ClickProgram();
    TForm2* form = TheScreenForm();
    if (p == nullptr || form == nullptr) return;
    // The press gave the focus to the screen form (the nearest widget that takes it); the
    // running entry gets it back, so the keys typed next reach it.
    form->FocusEntryControl();
    if (target != ClickTarget::HotSpot && TakeModalFlag(*p)) return;
    SendClickKey(*p, *form, keyIndex, target);
}

QRect CellRect(const ScreenMetrics& m, int32_t column, int32_t row, int32_t rows, int32_t columns)
{
    const auto cells = [](int32_t v) { return std::clamp<int32_t>(v, -kLimit, kLimit); };
    return {(cells(column) - 1) * m.colPixels, (cells(row) - 1) * m.rowPixels,
            std::clamp<int32_t>(columns, 0, kLimit) * m.colPixels,
            std::clamp<int32_t>(rows, 0, kLimit) * m.rowPixels};
}

void StoreWhole(TPrgData& p, Operand field, int32_t value)
{
    if (field.type == 0) return;
    const VAddr at = TempAlloc(p, 4);
    if (at == kNil) return;
    ProgramMemory().writeI32(at, value);
    StoreToOperand(p, field.type, field.ref, MakeFldDesc(kTypeLong, at, 10, 4, 0));
}

QWidget* ObjectParent(TPrgData& p)
{
    TVisualControl* windows = Windows(p);
    auto* base = windows != nullptr ? dynamic_cast<TextWindow*>(windows->BaseWindow()) : nullptr;
    if (base != nullptr && base->Panel() != nullptr) return base->Panel();
    return TheScreenForm();
}

ScreenObjects::ScreenObjects()
{
    buttonSets.push_back(std::make_unique<KeyButtonSet>());
    current = buttonSets.back().get();
}

ScreenObjects::~ScreenObjects()
{
    delete clock.data();
    for (const QPointer<TKeyPicture>& picture : pictures) delete picture.data();
    for (const QPointer<THotSpot>& spot : hotSpots) delete spot.data();
}

ScreenObjects& ScreenObjectsOf(TPrgData& p)
{
    std::unique_ptr<ScreenObjectsBase>& slot = ControlState(p).screenObjects;
    if (!slot) slot = std::make_unique<ScreenObjects>();
    return static_cast<ScreenObjects&>(*slot);
}

void InstallScreenObjectCommands(std::span<CommandHandler, kCommandSlots> table)
{
    table[kOpcodeCLOCK] = CmdCLOCK;
    table[kOpcodeBUTTON] = CmdBUTTON;
    table[kOpcodeLOAD_PICTURE] = CmdLOAD_PICTURE;
    table[kOpcodeHOT_SPOT] = CmdHOT_SPOT;
    table[kOpcodePICTURE] = CmdPICTURE;
}

}  // namespace qel::screen
