// KeyTraps texts into trap tables.
#include "forms/key_traps.h"

#include "controls/grid/grid_column.h"
#include "core/program/language_tables.h"
#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "platform/codepage.h"

namespace qel::forms {

namespace {

// The next item of the text, up to the next "|" or its end, upper-cased.
QString NextItem(const QString& text, qsizetype& at)
{
    qsizetype end = text.indexOf(QLatin1Char('|'), at);
    if (end < 0) end = text.size();
    const QString item = text.mid(at, end - at).toUpper();
    // Steps over the bar. With no bar left, end is the text's size, so the position becomes size +
    // 1: "F2|SAVEIT" gives 3 after F2 and 10 after SAVEIT, one more than its 9 characters.
    at = end + 1;
    return item;
}

void Warn(const char* what, const QString& name, const QString& owner)
{
    // The original's text has no blank before "is": programs and their tests rely on it.
    RunWarning(std::string("The trap ") + what + ": " + To1252(name) +
               " in the object: " + To1252(owner) +
               "is not available.  The trap will be ignored.");
}

}  // namespace

int TrapNumberByName(const QString& name)
{
    // Any result below 1 is folded into -1, so callers need only test for a negative number.
    const int number = KeyTrapNumber(To1252(name));
    return number >= 1 ? number : -1;
}

int ParseKeyTraps(const QString& owner, const QString& text, ui::KeyTrapSlots& slots)
{
    slots.clear();
    TPrgData* program = CurrentProgram();
    int count = 0;
    qsizetype at = 0;
    while (at < text.size()) {
        const QString trap = NextItem(text, at);
        // A position beyond the size means the trap name ended the text without a bar; its label
        // is then empty and the pair is refused below.
        const QString label = at <= text.size() ? NextItem(text, at) : QString();
        const int number = TrapNumberByName(trap);
        if (number < 0) {
            Warn("name", trap, owner);
            // The label was already read, so the loop resumes at the next pair.
            continue;
        }
        // Without a current program the location stays -1, so each known trap name is warned about
        // by its label.
        const int32_t location = program != nullptr ? program->FindLabel(To1252(label)) : -1;
        if (label.isEmpty() || location < 0) {
            Warn("label", label, owner);
            continue;
        }
        // A trap named twice keeps its later label but counts twice, so the count can exceed the
        // slots filled.
        slots[number] = {location, ui::kKeyTrapSet};
        ++count;
    }
    return count;
}

void SetupTraps(ui::Component& component)
{
    auto* entry = dynamic_cast<ui::EntryContract*>(&component);
    if (entry == nullptr) return;
    const QString text = entry->KeyTraps();
    if (text.isEmpty()) {
        entry->KeyTrapTable.clear();
        return;
    }
    entry->HasKeyTraps = ParseKeyTraps(component.Name(), text, entry->KeyTrapTable) > 0;
    entry->OnKeyTrapsChanged = [](ui::Control& control) { SetupTraps(control); };
}

void SetupColumnTraps(ui::TQELDGItem& column)
{
    const QString text = column.KeyTraps();
    if (text.isEmpty()) {
        column.KeyTrapTable.clear();
        return;
    }
    column.HasTraps = ParseKeyTraps(column.Name(), text, column.KeyTrapTable) > 0;
    // The hook captures nothing and parses whichever column it is handed.
    column.OnKeyTrapsChanged = [](ui::TQELDGItem& c) { SetupColumnTraps(c); };
}

}  // namespace qel::forms
