// Drives a running character-screen program as a user would, and never hangs.
//
// Keys are typed at the program's waits: every wait of the core pumps through the screen
// services, and this screen types the next scripted key (on the focused widget, else on the
// screen form) each time a wait pumps, so a key arrives when something waits for it, as a key
// typed ahead would. Boxes are answered by the scripted dialogs (tests/support). A deadline
// ends the run: the current program is stopped, the runtime's waits end, and Run() says so,
// whether the program waits or computes.
#pragma once

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <deque>
#include <functional>

#include "core/program/program.h"
#include "core/runtime/runtime_settings.h"
#include "screen/character_screen.h"

namespace qel::screen {

class ScriptedScreen final : public CharacterScreen {
public:
    struct Stroke {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        char character = 0;  // typed as this character when set
        std::function<void()> action = {};  // run in place of a key when set (a click)
    };

    ScriptedScreen& Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        keys_.push_back({key, modifiers});
        return *this;
    }
    // Plain letters, digits and blanks.
    ScriptedScreen& Text(std::string_view text)
    {
        for (char c : text) {
            const bool upper = std::isupper(static_cast<unsigned char>(c)) != 0;
            keys_.push_back({Qt::Key_unknown, upper ? Qt::ShiftModifier : Qt::NoModifier, c});
        }
        return *this;
    }
    // Runs `action` at the wait where the next key would be typed, as a user's click.
    ScriptedScreen& Do(std::function<void()> action)
    {
        keys_.push_back({Qt::Key_unknown, Qt::NoModifier, 0, std::move(action)});
        return *this;
    }
    std::size_t KeysLeft() const { return keys_.size(); }
    bool TimedOut() const { return timedOut_; }

    // Runs `run` (which runs the program); true when it ended before the deadline.
    bool Run(const std::function<void()>& run, std::chrono::milliseconds deadline)
    {
        timedOut_ = false;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [this] { Expire(); });
        timer.start(deadline);
        run();
        timer.stop();
        const bool ended = !timedOut_;
        Settings().closingRuntime = false;
        return ended;
    }

    bool PumpOneMessage() override
    {
        if (timedOut_) return false;
        if (!keys_.empty()) {
            const Stroke stroke = keys_.front();
            keys_.pop_front();
            QWidget* target = QApplication::focusWidget();
            if (target == nullptr) target = Form();
            if (stroke.action)
                stroke.action();
            else if (target != nullptr && stroke.character != 0)
                QTest::keyClick(target, stroke.character, stroke.modifiers);
            else if (target != nullptr)
                QTest::keyClick(target, stroke.key, stroke.modifiers);
            QCoreApplication::processEvents();
            return true;
        }
        return CharacterScreen::PumpOneMessage();
    }

private:
    void Expire()
    {
        timedOut_ = true;
        if (TPrgData* p = CurrentProgram()) p->run.stopFlag = true;
        Settings().closingRuntime = true;
    }

    std::deque<Stroke> keys_;
    bool timedOut_ = false;
};

}  // namespace qel::screen
