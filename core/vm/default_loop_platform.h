// The loop platform in place until the application installs its own: Qt (when a
// QCoreApplication exists) is pumped at most every few milliseconds, and the posted-message
// queue's 0xB000..0xFFFF messages are dispatched after every statement. The pump delivers the
// keys meant for the key receiver (the character screen, which previews them and raises INT
// on Esc); all other user input waits until the program stops computing.
//
// Invariants:
//  - During a pump no user input but the key receiver's keys and close runs: a click, a
//    close or a key for another window is held and posted again after the pump, so it is never lost and
//    never runs program code between two statements.
//  - Without a key receiver no user input is delivered by the pump at all.
//  - The clock is read at most once every kStatementsPerPumpCheck polls; the count towards
//    that look is the same whether each poll is asked or counted as quiet in a budget.
//  - A poll is quiet only when no application message waits and no pump is due.
#pragma once

#include <chrono>
#include <functional>
#include <utility>

#include "core/vm/loop_seams.h"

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
    void SetKeyReceiver(KeyReceiver accepts) { keyReceiver_ = std::move(accepts); }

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
};

// The one default platform of the runtime.
ClockedLoopPlatform& DefaultLoopPlatform();

}  // namespace qel
