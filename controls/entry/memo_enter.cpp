// TQELMemo and TQELRTFMemo. See memo_enter.h.
#include "controls/entry/memo_enter.h"

#include "controls/entry/entry_properties.h"

namespace qel::ui {
namespace {

constexpr EntryRules kRules{.gridKeys = false};

constexpr std::array<PropertyInfo, 1> kMemoOwn{
    prop::Boolean<&TQELMemo::DoSelectAll, &TQELMemo::SetDoSelectAll>("DoSelectAll"),
};
constexpr std::array<PropertyInfo, 1> kRtfOwn{
    prop::Boolean<&TQELRTFMemo::DoSelectAll, &TQELRTFMemo::SetDoSelectAll>("DoSelectAll"),
};
constexpr auto kMemoProperties =
    JoinProperties(kEntryBindingProperties, kEntryGroupProperties, kEntryContractProperties,
                   kEntryAllowedProperties, kMemoOwn);
constexpr auto kRtfProperties =
    JoinProperties(kEntryBindingProperties, kEntryGroupProperties, kEntryContractProperties,
                   kEntryAllowedProperties, kRtfOwn);

}  // namespace

const ClassInfo TQELMemo::kClass{"TQELMemo", &Memo::kClass, kMemoProperties, &TQELMemo::Create};

Component* TQELMemo::Create(Component* owner)
{
    return new TQELMemo(owner);
}

TQELMemo::TQELMemo(Component* owner) : DataEntry<Memo>(owner, kRules)
{
    SetEntryFont(Font());
}

void TQELMemo::DoEnter()
{
    DataEntry<Memo>::DoEnter();
    if (doSelectAll_) selectAll();
}

const ClassInfo TQELRTFMemo::kClass{"TQELRTFMemo", &RichEdit::kClass, kRtfProperties,
                                    &TQELRTFMemo::Create};

Component* TQELRTFMemo::Create(Component* owner)
{
    return new TQELRTFMemo(owner);
}

TQELRTFMemo::TQELRTFMemo(Component* owner) : DataEntry<RichEdit>(owner, kRules) {}

void TQELRTFMemo::DoEnter()
{
    DataEntry<RichEdit>::DoEnter();
    if (doSelectAll_) selectAll();
}

}  // namespace qel::ui
