// Redisplays of shown fields marked by their stores and made when the screen next looks.
//
// Invariants: see field_marks.h. The controls of the window last marked are kept in a list
// with their keys (and, for a plain own field, its value as it resolves), standing while the
// program, its current window, the set of entry controls and the field table's version do,
// so a store into a shown field finds its control and its bytes without a look at the window.
#include "screen/field_marks.h"

#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "controls/base/control.h"
#include "controls/entry/check_enter.h"
#include "core/output/visual_control.h"
#include "core/program/program.h"
#include "core/runtime/program_control_state.h"
#include "platform/address_space.h"
#include "screen/entry_control_values.h"
#include "screen/text_window.h"

namespace qel::screen {
namespace {

// A control marked, and what it shows once loaded.
struct Mark {
    QPointer<QWidget> widget;
    QWidget* marked = nullptr;  // the widget it was made for, while the marks stand
    ui::Control* control = nullptr;
    std::weak_ptr<ProgramControlState> alive;
    TPrgData* program = nullptr;
    TFldDesc value{};  // as it resolved when marked
    bool fixedWidth = false;  // the program's text rule when it was marked
    // The bytes the last store left at value.data: a number's in place, a text's beside.
    std::size_t width = 0;
    std::array<uint8_t, 8> small{};
    std::vector<uint8_t> large;

    const uint8_t* Bytes() const { return width <= small.size() ? small.data() : large.data(); }
    void Keep(const uint8_t* at, std::size_t n)
    {
        width = n;
        if (n <= small.size())
            std::memcpy(small.data(), at, n);
        else
            large.assign(at, at + n);
    }
};

// An entry control of the window last marked.
// Its widget lives while the list stands: the list goes whenever an entry control goes.
struct Shown {
    QWidget* widget = nullptr;
    ui::Control* control = nullptr;
    EntryKey key;
    bool checkBox = false;
    // A plain own field resolves the same while the field table's version stands, and keeps
    // `width` bytes (0: it is loaded at once).
    bool fixed = false;
    TFldDesc value{};
    std::size_t width = 0;
    // Its place among the marks, while no load has emptied them since (`generation`).
    uint32_t generation = 0;
    std::size_t mark = 0;
};

struct WindowControls {
    TPrgData* program = nullptr;
    TVisualControl* windows = nullptr;  // the program's, which live as long as its controls
    TWindow* window = nullptr;
    TextWindow* text = nullptr;
    uint32_t controls = 0;
    uint32_t fields = 0;
    bool checkBoxes = false;
    std::vector<Shown> shown;
    std::size_t last = 0;  // the control marked alone last, looked at first
};

struct Marks {
    std::vector<Mark> marks;
    uint32_t generation = 1;  // moves on each time the marks are loaded
    WindowControls window;
};

// Never destroyed: controls may go after every static.
Marks& marks = *new Marks;

Marks& State()
{
    return marks;
}



// Whether the key names an own field whose value the field table's version decides.
bool FixedKey(const TPrgData& p, const EntryKey& key)
{
    if (key.operandType != 'F' || p.fieldEntrySize <= 0 ||
        key.ref % static_cast<uint32_t>(p.fieldEntrySize) != 0)
        return false;
    const std::size_t index = key.ref / static_cast<uint32_t>(p.fieldEntrySize);
    if (index < p.header.firstOwnField || index >= p.Fields().size()) return false;
    const TFieldEntry& e = p.Fields()[index];
    return e.defined && e.resolveType == 0 && !e.tableBound;
}

// The bytes a value's text or number is made from, when it is a plain scalar in program
// memory; 0 for any other value, which is loaded at once.
std::size_t KeptWidth(const TFldDesc& v)
{
    if (v.data == kNil) return 0;
    switch (v.type) {
    case kTypeAlpha:
        return v.dispLen > 0 && ProgramMemory().valid(v.data, static_cast<std::size_t>(v.dispLen))
                   ? static_cast<std::size_t>(v.dispLen)
                   : 0;
    case kTypeByte:
    case kTypeShort:
    case kTypeLong:
    case kTypeUnsigned:
    case kTypeReal:
    case kTypeLogical:
    case kTypeDate:
    case kTypeTime: {
        const auto n = static_cast<std::size_t>(StorageWidth(v.type, v.dispLen));
        return ProgramMemory().valid(v.data, n) ? n : 0;
    }
    default:
        return 0;
    }
}

// The controls of the program's current window, found again when anything they stand on
// has moved; nullptr when no redisplay may run.
WindowControls* ControlsOf(TPrgData& p)
{
    WindowControls& w = State().window;
    if (p.run.stopFlag || !p.screen.autoRedisplay) return nullptr;
    if (w.program == &p && w.controls == EntryControlsVersion() &&
        w.fields == p.fieldsVersion && w.windows != nullptr && w.windows->CurrentWindow() == w.window)
        [[likely]]
        return w.text != nullptr ? &w : nullptr;
    TVisualControl* windows = Windows(p);
    TWindow* current = windows != nullptr ? windows->CurrentWindow() : nullptr;
    if (current == nullptr) return nullptr;
    w = WindowControls{};
    w.program = &p;
    w.windows = windows;
    w.window = current;
    w.text = RedisplayWindow(p);
    w.controls = EntryControlsVersion();
    w.fields = p.fieldsVersion;
    if (w.text == nullptr) return nullptr;
    ForEachEntryControl(*w.text, [&](ui::Control& control, const EntryKey& key) {
        Shown& s = w.shown.emplace_back();
        s.widget = &control.widget();
        s.control = &control;
        s.key = key;
        s.checkBox = dynamic_cast<ui::TQELCheckBox*>(&control) != nullptr;
        w.checkBoxes = w.checkBoxes || s.checkBox;
        s.fixed = FixedKey(p, key) && ResolveEntryValue(p, key, s.value);
        if (s.fixed) s.width = KeptWidth(s.value);
        return true;
    });
    return &w;
}

// Keeps the current program's text rule as it was when a mark was made, and makes the
// marking program current, while its control is loaded.
class MarkedProgram {
public:
    explicit MarkedProgram(const Mark& m) : before_(CurrentProgram())
    {
        SetCurrentProgram(m.program);
        fixedWidth_ = std::exchange(m.program->run.fixedWidthText, m.fixedWidth);
    }
    ~MarkedProgram()
    {
        CurrentProgram()->run.fixedWidthText = fixedWidth_;
        SetCurrentProgram(before_);
    }
    MarkedProgram(const MarkedProgram&) = delete;
    MarkedProgram& operator=(const MarkedProgram&) = delete;

private:
    TPrgData* before_;
    bool fixedWidth_ = false;
};

struct Busy {
    Busy() { RefreshBusy() = true; }
    ~Busy() { RefreshBusy() = false; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;
};

// A control loaded at once, after the marks made before.
void LoadNow(TPrgData& p, Shown& s)
{
    RedisplayMarkedFields();
    // Loading the marks may have run a check box's click, which may free controls.
    if (s.control == nullptr || EntryControlsVersion() != State().window.controls) return;
    TFldDesc value{};
    const Busy busy;
    if (ResolveEntryValue(p, s.key, value)) ShowEntryValue(*s.control, value);
}

// A control's first mark since the marks were loaded.
[[gnu::noinline]] void MarkNew(TPrgData& p, Shown& s, const TFldDesc& value, std::size_t width)
{
    Marks& state = State();
    // A paint to come loads what is marked from now on.
    if (state.marks.empty()) s.widget->update();
    s.generation = state.generation;
    s.mark = state.marks.size();
    Mark& m = state.marks.emplace_back();
    m.widget = s.widget;
    m.marked = s.widget;
    m.control = s.control;
    m.alive = WatchProgram(p);
    m.program = &p;
    m.value = value;
    m.fixedWidth = p.run.fixedWidthText;
    m.Keep(ProgramMemory().view().bytes(value.data, width), width);
}

// A field not kept as bytes, loaded by the general way of resolving it.
[[gnu::noinline]] void MarkResolved(TPrgData& p, Shown& s)
{
    TFldDesc value{};
    if (!ResolveEntryValue(p, s.key, value)) return;
    const std::size_t width = KeptWidth(value);
    if (width == 0) return LoadNow(p, s);
    Marks& state = State();
    if (s.generation == state.generation && s.mark < state.marks.size() &&
        state.marks[s.mark].marked == s.widget && state.marks[s.mark].program == &p) {
        Mark& m = state.marks[s.mark];
        m.value = value;
        m.fixedWidth = p.run.fixedWidthText;
        m.Keep(ProgramMemory().view().bytes(value.data, width), width);
        return;
    }
    MarkNew(p, s, value, width);
}

void MarkShown(TPrgData& p, Shown& s)
{
    if (s.checkBox || (s.fixed && s.width == 0)) [[unlikely]]
        return LoadNow(p, s);
    if (!s.fixed) [[unlikely]]
        return MarkResolved(p, s);
    // A plain own field: its bytes where it resolved.
    Marks& state = State();
    if (s.generation == state.generation && s.mark < state.marks.size()) [[likely]] {
        Mark& m = state.marks[s.mark];
        if (m.marked == s.widget && m.program == &p) {
            m.fixedWidth = p.run.fixedWidthText;
            m.Keep(ProgramMemory().view().bytes(s.value.data, s.width), s.width);
            return;
        }
    }
    MarkNew(p, s, s.value, s.width);
}

// The value a mark shows: the field while it holds the kept bytes, else a copy of them.
class KeptValue {
public:
    explicit KeptValue(const Mark& m) : value_(m.value)
    {
        const std::size_t n = m.width;
        if (std::memcmp(ProgramMemory().view().bytes(m.value.data, n), m.Bytes(), n) == 0) return;
        copy_ = ProgramMemory().allocate(n, false);
        if (copy_ == kNil) return;  // no room: the field as it is now
        ProgramMemory().writeBytes(copy_, std::span(m.Bytes(), n));
        value_.data = copy_;
    }
    ~KeptValue()
    {
        if (copy_ != kNil) ProgramMemory().free(copy_);
    }
    KeptValue(const KeptValue&) = delete;
    KeptValue& operator=(const KeptValue&) = delete;
    const TFldDesc& value() const { return value_; }

private:
    TFldDesc value_;
    VAddr copy_ = kNil;
};

}  // namespace

void MarkScreenField(TPrgData& p, char operandType, uint32_t ref, int32_t element)
{
    if (RefreshBusy()) return;
    WindowControls* w = ControlsOf(p);
    if (w == nullptr) return;
    const int32_t wanted = std::max(element, 0);
    const auto is = [&](const Shown& s) {
        return s.key.ref == ref && s.key.element == wanted && s.key.operandType == operandType;
    };
    if (w->last < w->shown.size() && is(w->shown[w->last])) [[likely]]
        return MarkShown(p, w->shown[w->last]);
    for (std::size_t i = 0; i < w->shown.size(); ++i) {
        if (!is(w->shown[i])) continue;
        w->last = i;
        return MarkShown(p, w->shown[i]);
    }
}

void MarkScreenFields(TPrgData& p)
{
    if (RefreshBusy()) return;
    WindowControls* w = ControlsOf(p);
    if (w == nullptr) return;
    if (w->checkBoxes) {
        // Every control at once, in the window's order, as a check box's click may look at
        // any of them.
        RefreshScreenFields(p);
        return;
    }
    for (std::size_t i = 0; i < w->shown.size(); ++i) {
        MarkShown(p, w->shown[i]);
        // A control loaded at once may have run anything: the list may be gone.
        if (&State().window != w || w->program != &p || w->controls != EntryControlsVersion() ||
            p.run.stopFlag)
            return;
    }
}

void RedisplayMarkedFields()
{
    Marks& state = State();
    if (state.marks.empty() || RefreshBusy()) return;
    const Busy busy;
    // Off the list before the first is loaded: a load that throws leaves none to load again.
    std::vector<Mark> marks = std::exchange(state.marks, {});
    ++state.generation;
    for (const Mark& m : marks) {
        if (!m.widget || m.alive.expired()) continue;
        const MarkedProgram program(m);
        const KeptValue kept(m);
        ShowEntryValue(*m.control, kept.value());
    }
    // The list's room is kept for the next marks.
    if (state.marks.empty()) {
        marks.clear();
        state.marks = std::move(marks);
    }
}

bool FieldsMarked()
{
    return !State().marks.empty();
}

}  // namespace qel::screen
