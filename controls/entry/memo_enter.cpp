// TQELMemo and TQELRTFMemo. See memo_enter.h.
#include "controls/entry/memo_enter.h"

#include "controls/entry/entry_properties.h"

namespace qel::ui {
namespace {

template <class M>
constexpr auto MemoProperties()
{
    constexpr std::array<PropertyInfo, 2> own{
        prop::Boolean<&M::DoSelectAll, &M::SetDoSelectAll>("DoSelectAll"),
        prop::Integer<&M::SelectStart, &M::SetSelectStart>("SelectStart").notStored(),
    };
    return JoinProperties(kEntryBindingProperties, kEntryGroupProperties, kEntryContractProperties,
                          kEntryAllowedProperties, own);
}
constexpr auto kMemoProperties = MemoProperties<MemoEntry<Memo>>();
constexpr auto kRtfProperties = MemoProperties<MemoEntry<RichEdit>>();

}  // namespace

const ClassInfo TQELMemo::kClass{"TQELMemo", &Memo::kClass, kMemoProperties, &TQELMemo::Create};

Component* TQELMemo::Create(Component* owner)
{
    return new TQELMemo(owner);
}

// The plain memo's entry font starts as a default font, not as a copy of its own.
TQELMemo::TQELMemo(Component* owner) : MemoEntry<Memo>(owner)
{
    SetEntryFont(Font());
}

const ClassInfo TQELRTFMemo::kClass{"TQELRTFMemo", &RichEdit::kClass, kRtfProperties,
                                    &TQELRTFMemo::Create};

Component* TQELRTFMemo::Create(Component* owner)
{
    return new TQELRTFMemo(owner);
}

}  // namespace qel::ui
