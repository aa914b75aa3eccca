// A table of numbered message texts standing in for the dictionary's ERRMSG table. The
// scoped form installs itself for its lifetime and puts back what was installed before.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/program/error_messages.h"

namespace qel {

class FakeErrorMessages : public ErrorMessageSource {
public:
    void Set(int number, std::string_view text) { texts_[number] = std::string(text); }
    std::optional<std::string> Text(int number) override;

    // The numbers asked for, in order.
    const std::vector<int>& asked() const { return asked_; }

private:
    std::map<int, std::string> texts_;
    std::vector<int> asked_;
};

class ScopedErrorMessages : public FakeErrorMessages {
public:
    ScopedErrorMessages();
    ~ScopedErrorMessages() override;
    ScopedErrorMessages(const ScopedErrorMessages&) = delete;
    ScopedErrorMessages& operator=(const ScopedErrorMessages&) = delete;

private:
    ErrorMessageSource* previous_;
};

}  // namespace qel
