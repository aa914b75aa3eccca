// The date edit. See date_edit.h.
#include "controls/base/date_edit.h"

#include <QCalendarWidget>

#include "controls/base/errors.h"
#include "core/values/locale_settings.h"

namespace qel::ui {
namespace {

// One pattern, built by DateFormat from the locale's order and separator, drives everything here:
// the mask is made from it character by character, SetDate writes with it and Date reads the text
// back by position against it. Changing the year digits therefore means reading the date first,
// then renewing the mask and writing the date again. The calendar is created at the first button
// click, kept until the destructor, and hands its choice over as text in the same pattern.
constexpr std::string_view kYearDigitsNames[] = {"dyDefault", "dyFour", "dyTwo"};
// Monday comes first and the order matches DayOfWeekName; ButtonClick relies on it to turn a value
// into a Qt day.
constexpr std::string_view kDayNames[] = {"Mon", "Tue", "Wed", "Thu",
                                          "Fri", "Sat", "Sun", "dowLocaleDefault"};

// The 7 and the 0 are the ordinals of dowLocaleDefault and dyDefault, the values the members start
// with.
const PropertyInfo kDateEditProperties[] = {
    prop::Boolean<&DateEdit::DefaultToday, &DateEdit::SetDefaultToday>("DefaultToday", false),
    prop::Char<&DateEdit::BlanksChar, &DateEdit::SetBlanksChar>("BlanksChar", ' '),
    prop::Enum<&DateEdit::StartOfWeek, &DateEdit::SetStartOfWeek>("StartOfWeek", kDayOfWeekInfo, 7),
    prop::Enum<&DateEdit::GetYearDigits, &DateEdit::SetYearDigits>("YearDigits", kYearDigitsInfo,
                                                                   0),
};

constexpr int kCenturyPivot = 50;  // two-digit years below it are 20xx

}  // namespace

const EnumInfo kYearDigitsInfo{"TYearDigits", kYearDigitsNames};
const EnumInfo kDayOfWeekInfo{"TDayOfWeekName", kDayNames};
const ClassInfo DateEdit::kClass{"TDateEdit", &ComboEdit::kClass, kDateEditProperties,
                                 &DateEdit::Create};

Component* DateEdit::Create(Component* owner)
{
    return new DateEdit(owner);
}

DateEdit::DateEdit(Component* owner) : ComboEdit(owner)
{
    Button().setText(QStringLiteral("\u25BE"));
    UpdateFormat();
}

DateEdit::~DateEdit()
{
    // The calendar has no Qt parent, so nothing else deletes it; it is still null if the button
    // was never clicked.
    delete calendar_;
}

QString DateEdit::DateFormat() const
{
    // dyDefault counts as four digits; only dyTwo shortens the year.
    const QString year =
        yearDigits_ == ui::YearDigits::dyTwo ? QStringLiteral("yy") : QStringLiteral("yyyy");
    const QChar sep = QChar(Locale().dateSeparator);
    // Any order other than 'D' or 'Y' puts the month first. The month is written MM because mm
    // means minutes in a Qt pattern.
    switch (Locale().dateOrder) {
    case 'D':
        return QStringLiteral("dd") + sep + QStringLiteral("MM") + sep + year;
    case 'Y':
        return year + sep + QStringLiteral("MM") + sep + QStringLiteral("dd");
    default:
        return QStringLiteral("MM") + sep + QStringLiteral("dd") + sep + year;
    }
}

QString DateEdit::DefaultEditMask() const
{
    // Each pattern character yields one mask character: MM/dd/yyyy with a space as blank gives
    // "!99/99/9999;1; ". A separator becomes '/' in the mask whatever the locale uses.
    QString mask = QStringLiteral("!");
    for (QChar c : DateFormat()) mask += c.isLetter() ? QChar(u'9') : QChar(u'/');
    return mask + QStringLiteral(";1;") + blanksChar_;
}

void DateEdit::UpdateFormat()
{
    SetEditMask(DefaultEditMask());
}

void DateEdit::SetYearDigits(ui::YearDigits digits)
{
    if (digits == yearDigits_) return;
    // Must be read before yearDigits_ changes, because Date() matches the text against the current
    // pattern: ten characters of text against an eight-character pattern would give no date.
    const QDate date = Date();
    yearDigits_ = digits;
    UpdateFormat();
    if (date.isValid()) SetDate(date);
}

void DateEdit::SetBlanksChar(QChar c)
{
    blanksChar_ = c;
    UpdateFormat();
}

QDate DateEdit::Date() const
{
    const QString format = DateFormat();
    const QString shown = EditText();
    // Rejects empty text and also keeps shown[i] in range below.
    if (shown.size() != format.size()) return {};
    int day = 0, month = 0, year = 0, yearDigits = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar f = format[i];
        if (!f.isLetter()) continue;
        // A position still blank makes the whole date invalid; separators are skipped without
        // being compared.
        if (!shown[i].isDigit()) return {};
        const int digit = shown[i].digitValue();
        // Digits gather by pattern letter, so the order of the parts does not matter: 03/15/2024
        // under MM/dd/yyyy gives month 3, day 15, year 2024.
        if (f == u'd') day = day * 10 + digit;
        if (f == u'M') month = month * 10 + digit;
        if (f == u'y') year = year * 10 + digit, ++yearDigits;
    }
    // The count comes from the pattern, not from the value: under yy, 49 becomes 2049 and 50
    // becomes 1950, while 0049 under yyyy stays year 49.
    if (yearDigits == 2) year += year < kCenturyPivot ? 2000 : 1900;
    return QDate(year, month, day);  // invalid when it is no real date
}

void DateEdit::SetDate(const QDate& date)
{
    SetText(date.isValid() ? date.toString(DateFormat()) : QString());
}

void DateEdit::AcceptValue(const QString& text)
{
    SetText(text);  // the change event comes from the text itself
    // Set after the text, so that a text setter which clears the flag cannot undo it.
    setModified(true);
}

void DateEdit::ButtonClick()
{
    ComboEdit::ButtonClick();
    // Made and connected once; later clicks reuse it, so the connections do not pile up.
    if (calendar_ == nullptr) {
        calendar_ = new QCalendarWidget;
        calendar_->setWindowFlag(Qt::Popup);
        const auto take = [this](QDate d) {
            // Hidden first, so the popup is gone before the change event runs. The guard keeps an
            // exception from passing through Qt's signal code.
            calendar_->hide();
            Guarded([&] { AcceptValue(d.toString(DateFormat())); });
        };
        QObject::connect(calendar_, &QCalendarWidget::activated, calendar_, take);
        QObject::connect(calendar_, &QCalendarWidget::clicked, calendar_, take);
    }
    // Qt counts Monday as 1 and Sunday as 7, hence the + 1: Sun is 6 here and becomes 7.
    // dowLocaleDefault would become 8, which is no day, so it leaves the calendar's setting alone.
    if (startOfWeek_ != DayOfWeekName::dowLocaleDefault)
        calendar_->setFirstDayOfWeek(
            static_cast<Qt::DayOfWeek>(static_cast<int>(startOfWeek_) + 1));
    const QDate date = Date();
    // Today is only preselected in the calendar; the text stays as it is until a date is picked.
    calendar_->setSelectedDate(date.isValid() ? date : QDate::currentDate());
    calendar_->move(mapToGlobal(QPoint(0, height())));
    calendar_->show();
}

}  // namespace qel::ui
