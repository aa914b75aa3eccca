// Failures inside event handling end at the event: what a handler throws is shown in the
// box the original showed for an exception nobody caught, and the event loop goes on.
//
// Invariant: nothing thrown inside Guarded() leaves it.
#pragma once

#include <exception>
#include <string_view>

namespace qel::ui {

// The error box: the message, ended with a full stop when it has none, under the
// application's title.
void ShowException(std::string_view message);

template <class F>
void Guarded(F&& work) noexcept
{
    try {
        work();
    } catch (const std::exception& e) {
        ShowException(e.what());
    } catch (...) {
        ShowException("Unknown error");
    }
}

}  // namespace qel::ui
