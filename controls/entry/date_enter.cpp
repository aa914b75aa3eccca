// TQELDateEdit. See date_enter.h.
#include "controls/entry/date_enter.h"

#include "controls/entry/entry_properties.h"

namespace qel::ui {
namespace {

// Adapts the date edit to data entry: it shows zeros for blanks, turns its date into a comparable
// text and fills blanks in an accepted date before the base takes it.
constexpr EntryRules kRules{.enter = EnterStep::KeyDown, .focusOnClick = true};
constexpr int kDateTextLength = 10;

constexpr std::array<PropertyInfo, 1> kOwn{
    prop::Integer<&TQELDateEdit::StartPostion, &TQELDateEdit::SetStartPostion>("StartPostion"),
};
constexpr auto kProperties =
    JoinProperties(kEntryBindingProperties, kEntryGroupProperties, kEntryContractProperties, kOwn);

}  // namespace

const ClassInfo TQELDateEdit::kClass{"TQELDateEdit", &DateEdit::kClass, kProperties,
                                     &TQELDateEdit::Create};

Component* TQELDateEdit::Create(Component* owner)
{
    return new TQELDateEdit(owner);
}

TQELDateEdit::TQELDateEdit(Component* owner) : DataEntry<DateEdit>(owner, kRules)
{
    SetBlanksChar(u'0');
}

QString TQELDateEdit::CurrentValue() const
{
    const QDate date = Date();
    // The text is the Julian day number, so 1 January 2000 reads as "2451545" whatever the display
    // format; an invalid date gives an empty string.
    return date.isValid() ? QString::number(date.toJulianDay()) : QString();
}

void TQELDateEdit::AcceptValue(const QString& text)
{
    QString entered = text.left(kDateTextLength);
    // The limit is the smaller of MaxLength and the text's size, and never negative. With
    // MaxLength 10, " 1/ 2/2024" becomes "01/02/2024"; with 0 nothing is replaced.
    const qsizetype zeroed = std::min<qsizetype>(std::max(0, MaxLength()), entered.size());
    for (qsizetype i = 0; i < zeroed; ++i)
        if (entered[i] == u' ') entered[i] = u'0';
    DateEdit::AcceptValue(entered);
}

bool TQELDateEdit::ActivateOnClick(bool hadFocus)
{
    if (IsDesignTimeOwner(*this)) return false;
    // The eaten press still clicks; a press that goes on clicks on its release, once.
    const bool eaten = DataEntry<DateEdit>::ActivateOnClick(hadFocus);
    // An eaten press never reaches the base's mousePressEvent, so the click is run here.
    if (eaten && OnClick) OnClick(this);
    return eaten;
}

}  // namespace qel::ui
