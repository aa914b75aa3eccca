// The list properties of a current form, for tests: named lists of lines that stand for the
// lines a memo or list box of the form holds (a memo's, unless given another kind). Object
// and property names are found without regard to case, as the form services find them.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/program/program_services.h"
#include "platform/codepage.h"

namespace qel::test {

class FakeFormLists final : public NullFormServices {
public:
    // The list of that object and property, made empty when it does not exist yet.
    std::vector<std::string>& List(std::string_view object, std::string_view property)
    {
        return lists_[Key(object, property)];
    }
    bool Has(std::string_view object, std::string_view property) const
    {
        return lists_.contains(Key(object, property));
    }
    void SetKind(std::string_view object, std::string_view property, ListKind kind)
    {
        kinds_[Key(object, property)] = kind;
    }

    std::optional<std::vector<std::string>> ListLines(TPrgData&, std::string_view object,
                                                      std::string_view property) override
    {
        const auto found = lists_.find(Key(object, property));
        if (found == lists_.end()) return std::nullopt;
        return found->second;
    }
    bool SetListLines(TPrgData&, std::string_view object, std::string_view property,
                      std::span<const std::string> lines) override
    {
        const auto found = lists_.find(Key(object, property));
        if (found == lists_.end()) return false;
        found->second.assign(lines.begin(), lines.end());
        return true;
    }
    ListKind ListKindOf(TPrgData&, std::string_view object, std::string_view property) override
    {
        const auto found = kinds_.find(Key(object, property));
        return found != kinds_.end() ? found->second : ListKind::Lines;
    }

private:
    static std::string Key(std::string_view object, std::string_view property)
    {
        return UpperAscii(object) + "." + UpperAscii(property);
    }
    std::map<std::string, std::vector<std::string>> lists_;
    std::map<std::string, ListKind> kinds_;
};

}  // namespace qel::test
