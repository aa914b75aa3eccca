// The loop platform in place until the application installs its own: keys are never seen as
// arriving, Qt (when a QCoreApplication exists) is pumped at most every few milliseconds, and
// the posted-message queue's 0xB000..0xFFFF messages are dispatched after every statement.
//
// Invariants:
//  - The clock is read at most once every kStatementsPerPumpCheck polls; the count towards
//    that look is the same whether each poll is asked or counted as quiet in a budget.
//  - A poll is quiet only when no application message waits and no pump is due.
#pragma once

#include <chrono>

#include "core/vm/loop_seams.h"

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
};

// The one default platform of the runtime.
ClockedLoopPlatform& DefaultLoopPlatform();

}  // namespace qel
