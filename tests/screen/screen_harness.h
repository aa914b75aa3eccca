// Drives a running character-screen program as a user would, and never hangs.
//
// Keys are typed at a person's pace: one key each time a wait of the program has handled
// everything that waited and is about to sleep (NullScreenServices::BeforeInput), so a key
// arrives only when something waits for it and what the key before it did is over. A key is
// typed through the window-system queue (platform/gui_window_keys.h), as a real key comes,
// and nothing here processes events: what runs between two keys is what the runtime's own
// waits run. Boxes are answered by the scripted dialogs (tests/support). A deadline ends the
// run: the current program is stopped, the runtime's waits end, and Run() says so, whether
// the program waits or computes.
#pragma once

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <deque>
#include <functional>

#include "core/output/key_wait.h"
#include "core/program/program.h"
#include "core/shared/runtime_settings.h"
#include "platform/gui_window_keys.h"
#include "platform/message_queue.h"
#include "screen/character_screen.h"

namespace qel::screen {

class ScriptedScreen final : public CharacterScreen {
public:
    // The queue drains through Qt's loop as in the runtime, besides in the waits.
    ScriptedScreen() { PostedMessages().setWakeup(ScheduleDispatch); }
    ~ScriptedScreen() override { PostedMessages().setWakeup(nullptr); }
    ScriptedScreen(const ScriptedScreen&) = delete;
    ScriptedScreen& operator=(const ScriptedScreen&) = delete;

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
        return CharacterScreen::PumpOneMessage();
    }

    void BeforeInput() override
    {
        if (keys_.empty()) return;
        const Stroke stroke = keys_.front();
        keys_.pop_front();
        if (stroke.action) {
            stroke.action();
            // What the click did is for the wait to see, not a reason to sleep.
            QAbstractEventDispatcher::instance()->wakeUp();
            return;
        }
        const TypedKey key = stroke.character != 0 ? KeyOfCharacter(stroke.character)
                                                   : KeyOf(stroke.key, stroke.modifiers);
        if (!TypeOnFocusWindow(key, Form() != nullptr ? Form()->windowHandle() : nullptr))
            QAbstractEventDispatcher::instance()->wakeUp();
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
