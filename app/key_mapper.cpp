// The key hook. See key_mapper.h.
#include "app/key_mapper.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>

#include "core/program/program.h"
#include "core/runtime/startup_menus.h"

namespace qel {

std::optional<int> MapEntryKey(TPrgData& p, int qtKey, bool shift, bool checkBoxFocused)
{
    if (p.entry.fieldEntry) {
        if (qtKey == Qt::Key_Tab || qtKey == Qt::Key_Backtab || qtKey == Qt::Key_Return ||
            qtKey == Qt::Key_Enter) {
            p.entry.leaveField = true;
            if (shift || qtKey == Qt::Key_Backtab) p.entry.backwards = true;
        } else if (checkBoxFocused && qtKey == Qt::Key_Up) {
            p.entry.backwards = true;
            p.entry.leaveField = true;
        } else if (checkBoxFocused && qtKey == Qt::Key_Down) {
            p.entry.leaveField = true;
        }
    }
    if (!p.entry.cursorKeyMapping) return std::nullopt;
    switch (qtKey) {
    case Qt::Key_Left:
        return MappedKeyCode(MappedKey::Left);
    case Qt::Key_Up:
        return MappedKeyCode(MappedKey::Up);
    case Qt::Key_Right:
        return MappedKeyCode(MappedKey::Right);
    case Qt::Key_Down:
        return MappedKeyCode(MappedKey::Down);
    case Qt::Key_Insert:
        return MappedKeyCode(MappedKey::Insert);
    case Qt::Key_Delete:
        return MappedKeyCode(MappedKey::Delete);
    default:
        return std::nullopt;
    }
}

bool KeyMapper::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || resending_) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_F4 && (key->modifiers() & Qt::AltModifier) != 0) return true;
    TPrgData* program = CurrentProgram();
    if (!on_ || program == nullptr) return false;
    const bool checkBox = qobject_cast<QCheckBox*>(QApplication::focusWidget()) != nullptr;
    const std::optional<int> code =
        MapEntryKey(*program, key->key(), (key->modifiers() & Qt::ShiftModifier) != 0, checkBox);
    if (!code) return false;
    QKeyEvent mapped(QEvent::KeyPress, *code, key->modifiers(), key->text());
    resending_ = true;
    QCoreApplication::sendEvent(watched, &mapped);
    resending_ = false;
    return true;
}

}  // namespace qel
