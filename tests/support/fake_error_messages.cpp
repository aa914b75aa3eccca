#include "tests/support/fake_error_messages.h"

namespace qel {

std::optional<std::string> FakeErrorMessages::Text(int number)
{
    asked_.push_back(number);
    const auto found = texts_.find(number);
    if (found == texts_.end()) return std::nullopt;
    return found->second;
}

ScopedErrorMessages::ScopedErrorMessages() : previous_(InstallErrorMessages(this)) { }

ScopedErrorMessages::~ScopedErrorMessages()
{
    InstallErrorMessages(previous_);
}

}  // namespace qel
