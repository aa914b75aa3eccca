// TDateLabel. See date_label.h.
#include "controls/components/date_label.h"

#include "core/values/date_time_format.h"
#include "platform/calendar.h"
#include "platform/codepage.h"

namespace qel::ui {
namespace {

// Version can be written without effect, since SetVersion ignores its argument; the value read is
// computed from VersionNumber.
const PropertyInfo kDateLabelProperties[] = {
    prop::String<&TDateLabel::DateTimeFormat, &TDateLabel::SetDateTimeFormat>("DateTimeFormat"),
    prop::String<&TDateLabel::Version, &TDateLabel::SetVersion>("Version"),
    prop::Integer<&TDateLabel::RefreshInterval, &TDateLabel::SetRefreshInterval>(
        "RefreshInterval"),
    prop::Boolean<&TDateLabel::RefreshEnabled, &TDateLabel::SetRefreshEnabled>("RefreshEnabled"),
};

QString Formatted(std::string_view pattern)
{
    return QStringFrom1252(FormatDateTime(pattern, Now()));
}

}  // namespace

const ClassInfo TDateLabel::kClass{"TDateLabel", &Label::kClass, kDateLabelProperties,
                                   &TDateLabel::Create};

Component* TDateLabel::Create(Component* owner)
{
    return new TDateLabel(owner);
}

TDateLabel::TDateLabel(Component* owner) : Label(owner)
{
    // The cast to a whole number drops the time of day from Now(). This first caption uses the
    // short date format and not format_, which comes into play at the first Tick.
    SetCaption(QStringFrom1252(FormatDateTime(CurrentDateTimeFormat().shortDateFormat,
                                       static_cast<DateTime>(static_cast<int64_t>(Now())))));
    // The handler captures this, which holds because the timer is a member and goes away with the
    // label.
    timer_.OnTimer = [this](Component*) { Tick(); };
}

QString TDateLabel::Version() const
{
    const uint32_t v = VersionNumber();
    // The highest byte comes first: 0x01010000 gives 1.1.0.0. VersionNumber is virtual, so a
    // derived class changes this text by overriding it.
    return QStringLiteral("%1.%2.%3.%4")
        .arg(v >> 24)
        .arg((v >> 16) & 0xFF)
        .arg((v >> 8) & 0xFF)
        .arg(v & 0xFF);
}

void TDateLabel::SetDateTimeFormat(const QString& format)
{
    format_ = format;
    // A designer sees the new format at once; at run time the caption changes with the next tick.
    if (IsDesigning()) Tick();
}

void TDateLabel::Loaded()
{
    Label::Loaded();
    if (IsDesigning()) Tick();
}

// Passes the interval on without switching the timer on. Set it before RefreshEnabled, because
// enabling with an interval of 0 leaves the timer off.
void TDateLabel::SetRefreshInterval(int32_t interval)
{
    refreshInterval_ = interval;
    timer_.SetInterval(interval);
}

void TDateLabel::SetRefreshEnabled(bool enabled)
{
    refreshEnabled_ = enabled;
    // Switched off first in every case, so that false, or an interval of 0 or less, leaves it
    // stopped.
    timer_.SetEnabled(false);
    if (refreshInterval_ > 0 && enabled) timer_.SetEnabled(true);
}

void TDateLabel::Tick()
{
    SetCaption(Formatted(To1252(format_)));
}

}  // namespace qel::ui
