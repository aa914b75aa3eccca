/*
 * Answers message numbers from a table the test fills, and lets the scoped form take the place of
 * the installed source for a while.
 */
#include "tests/support/fake_error_messages.h"

#include <utility>

#include "core/shared/runtime_services.h"

namespace qel {

std::optional<std::string> FakeErrorMessages::Text(int number)
{
    // Noted before the lookup, so numbers without a text are listed too.
    asked_.push_back(number);
    const auto found = texts_.find(number);
    if (found == texts_.end()) return std::nullopt;
    return found->second;
}

ScopedErrorMessages::ScopedErrorMessages()
    : previous_(std::exchange(Services().errorMessages, this))
{
}

ScopedErrorMessages::~ScopedErrorMessages()
{
    // Nested objects must end in reverse order, or a dead source is put back.
    Services().errorMessages = previous_;
}

}  // namespace qel
