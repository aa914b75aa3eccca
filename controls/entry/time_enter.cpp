// TQELTimeEnter. See time_enter.h.
#include "controls/entry/time_enter.h"

#include "controls/entry/entry_properties.h"

namespace qel::ui {
namespace {

constexpr std::string_view kTimeTypeNames[] = {"tf_5", "tf_7", "tf_8", "tf10", "tf11", "tf13"};

constexpr EntryRules kRules{.enter = EnterStep::KeyDown, .focusOnClick = true};

// One row for each TimeType: width is what SetTimeWidth matches, mask goes into the edit mask and
// pattern is the placeholder text. Mask and pattern cover the bare time; the marker or the two
// extra hour digits are added by the code that uses them.
struct TimeFormat {
    int width;
    const char16_t* mask;
    const char16_t* pattern;
};
// By TimeType.
constexpr TimeFormat kFormats[] = {
    {5, u"99:99", u"hh:mm"},
    {7, u"99:99", u"hh:mm"},
    {8, u"99:99:99", u"hh:mm:ss"},
    {10, u"99:99:99", u"hh:mm:ss"},
    {11, u"99:99:99.99", u"hh:mm:ss.ms"},
    {13, u"99:99:99.99", u"hh:mm:ss.ms"},
};

// The type is the index and is not checked, so kFormats must keep one entry for each enumerator,
// in enum order.
const TimeFormat& FormatOf(TimeType type)
{
    return kFormats[static_cast<int>(type)];
}

// The characters that mean something in a mask, which a marker's letters must not.
bool IsMaskChar(QChar c)
{
    return QStringView(u"LlAaCc09#:/!><\\_;").contains(c);
}

}  // namespace

const EnumInfo kTimeTypeInfo{"TimeType", kTimeTypeNames};

namespace {

constexpr std::array<PropertyInfo, 4> kOwn{
    prop::Enum<&TQELTimeEnter::TimeFieldType, &TQELTimeEnter::SetTimeFieldType>("TimeFieldType",
                                                                                kTimeTypeInfo),
    prop::Boolean<&TQELTimeEnter::ElapsedTime, &TQELTimeEnter::SetElapsedTime>("ElapsedTime"),
    prop::String<&TQELTimeEnter::AMString, &TQELTimeEnter::SetAMString>("AMString"),
    prop::String<&TQELTimeEnter::PMString, &TQELTimeEnter::SetPMString>("PMString"),
};
constexpr auto kProperties = JoinProperties(kEntryBindingProperties, kEntryContractProperties,
                                            kEntrySelectStartProperties, kOwn);

}  // namespace

const ClassInfo TQELTimeEnter::kClass{"TQELTimeEnter", &MaskEdit::kClass, kProperties,
                                      &TQELTimeEnter::Create};

Component* TQELTimeEnter::Create(Component* owner)
{
    return new TQELTimeEnter(owner);
}

TQELTimeEnter::TQELTimeEnter(Component* owner) : DataEntry<MaskEdit>(owner, kRules) { }

// Tells which formats have room for a marker, whatever ElapsedTime says; callers must test
// elapsedTime_ as well, because it puts hour digits there instead.
bool TQELTimeEnter::HasMarker() const
{
    return timeFieldType_ == TimeType::tf_7 || timeFieldType_ == TimeType::tf10 ||
           timeFieldType_ == TimeType::tf13;
}

void TQELTimeEnter::SetTimeFieldType(TimeType type)
{
    timeFieldType_ = type;
    if (IsLoading()) return;
    QString pattern = QString::fromUtf16(FormatOf(type).pattern);
    // For tf_7 the text becomes "hhhh:mm" with ElapsedTime on and "hh:mm AM" with it off. The mask
    // is left as it is; SwapAmPm is what sets it.
    if (HasMarker())
        pattern = elapsedTime_ ? QStringLiteral("hh") + pattern : pattern + u' ' + amString_;
    SetText(pattern);
}

void TQELTimeEnter::SetElapsedTime(bool on)
{
    elapsedTime_ = on;
    // Setting the same type again rewrites the placeholder text for the new hour form.
    SetTimeFieldType(timeFieldType_);
}

void TQELTimeEnter::SwapAmPm()
{
    // The text is read before the mask changes and written back after it.
    QString shown = EditText();
    QString mask = QString::fromUtf16(FormatOf(timeFieldType_).mask);
    if (HasMarker()) {
        if (elapsedTime_) {
            mask = QStringLiteral("99") + mask;
        } else {
            const QString& marker = pmNext_ ? pmString_ : amString_;
            const qsizetype at = mask.size() + 1;  // after the time and its blank
            mask += QStringLiteral(" ");
            for (qsizetype i = 0; i < marker.size(); ++i) {
                // A backslash makes the next character a literal. For tf_7 and "AM" the mask grows
                // from "99:99" to "99:99 \AM": A would otherwise ask for a letter, M has no
                // meaning in a mask.
                if (i == 0 || IsMaskChar(marker[i])) mask += u'\\';
                mask += marker[i];
            }
            // Keeps the time part only, fills it up with zeros on the right and adds the new
            // marker: with tf_7, "09:3" becomes "09:30 PM".
            if (!shown.isEmpty())
                shown = shown.left(at - 1).leftJustified(at - 1, u'0') + u' ' + marker;
            pmNext_ = !pmNext_;
        }
    }
    SetEditMask(QStringLiteral("!") + mask + QStringLiteral(";1;0"));
    if (!shown.isEmpty()) SetEditText(shown);
}

void TQELTimeEnter::SetTimeWidth(int32_t width)
{
    // Sets the field directly, not through SetTimeFieldType, so no placeholder text is written. A
    // width not in the table keeps the present type.
    for (int i = 0; i < static_cast<int>(std::size(kFormats)); ++i)
        if (kFormats[i].width == width) timeFieldType_ = static_cast<TimeType>(i);
    SetText(QString());
    SwapAmPm();
}

void TQELTimeEnter::OwnKeyPress(QChar& ch)
{
    if (ch != u' ') return;
    // Space is swallowed in every format, but swaps the marker only where one is shown; other
    // characters pass untouched.
    if (HasMarker() && !elapsedTime_) SwapAmPm();
    ch = QChar(0);
}

}  // namespace qel::ui
