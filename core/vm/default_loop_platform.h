// The loop platform in place until the application installs its own: Qt (when a
// QCoreApplication exists) is pumped at most every few milliseconds, and the posted-message
// queue's 0xB000..0xFFFF messages are dispatched after every statement. The pump delivers
// the key receiver's Esc while the program's INT trap is set to jump (the character screen
// previews it and raises INT); all other user input waits until the program waits for it.
//
// Invariants:
//  - During a pump no user input but that Esc and the key receiver's close runs: a click, a
//    close or any other key is held and posted again after the pump, so it is never lost,
//    never runs program code between two statements and never types into a control whose
//    entry is over; the keys held before an Esc that interrupts go with it.
//  - Without a key receiver no user input is delivered by the pump at all.
//  - The clock is read at most once every kStatementsPerPumpCheck polls; the count towards
//    that look is the same whether each poll is asked or counted as quiet in a budget.
//  - A poll is quiet only when no application message waits and no pump is due.
#pragma once

#include <chrono>
#include <functional>
#include <utility>

#include "core/vm/loop_seams.h"

class QEvent;
class QObject;

namespace qel {

class MessageQueue;

class ClockedLoopPlatform final : public LoopPlatform {
public:
    // Statements between two looks at the clock for painting: reading it costs more than most
    // statements, and at any pace a statement can run, this many take well under the interval.
    static constexpr int kStatementsPerPumpCheck = 32;

    QueueStatus LookAtQueue() override;
    std::optional<KeyMessage> TakeKeyMessage() override { return std::nullopt; }
    void PumpScreen() override;
    // Window-manager commands reach Qt's own windows through the pump.
    void DispatchSystemCommands() override { }
    void DispatchApplicationMessages() override;
    void EndLook() override { }

    // The general steps as they come out here, without their virtual calls: this look never
    // reports keys and always asks for a paint, which the clock count limits.
    void PollBetweenStatements(TPrgData& program) override;
    bool QuietPoll() override;
    int QuietPollBudget() override;
    void SpendQuietPolls(int used) override { untilPumpCheck_ -= used; }

    // Whether a key or close event for `receiver` is for the key receiver; empty: none.
    using KeyReceiver = std::function<bool(const QObject* receiver)>;
    // Whether a key event for the key receiver interrupts the program (it is delivered).
    using InterruptKey = std::function<bool(const QEvent& key)>;
    void SetKeyReceiver(KeyReceiver accepts, InterruptKey interrupts = {})
    {
        keyReceiver_ = std::move(accepts);
        interruptKey_ = std::move(interrupts);
    }

    // The polls left before the next look at the clock.
    int PollsBeforeClockLook() const { return untilPumpCheck_; }
    void SetPollsBeforeClockLook(int polls) { untilPumpCheck_ = polls; }

private:
    using Clock = std::chrono::steady_clock;
    MessageQueue& Queue();
    bool PumpedLately(Clock::time_point now) const;

    Clock::time_point lastPump_{};
    int untilPumpCheck_ = 0;
    MessageQueue* queue_ = nullptr;
    KeyReceiver keyReceiver_;
    InterruptKey interruptKey_;
};

// The one default platform of the runtime.
ClockedLoopPlatform& DefaultLoopPlatform();

}  // namespace qel
