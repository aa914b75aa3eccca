// The date edit: a side-button edit whose mask follows the short date format of the locale,
// with a calendar that drops down from the button (or the ClickKey shortcut).
//
// The format is the locale's order and separator with two- or four-digit years
// (YearDigits); the mask keeps its literals and shows BlanksChar in empty positions. A date
// chosen in the calendar goes in through AcceptValue as text, as if typed.
//
// Invariants: Date() is invalid whenever the text is not a whole, real date; two-digit
// years read as 1950 .. 2049.
#pragma once

#include <QDate>

#include "controls/base/combo_edit.h"

class QCalendarWidget;

namespace qel::ui {

enum class YearDigits : uint8_t { dyDefault, dyFour, dyTwo };
extern const EnumInfo kYearDigitsInfo;
enum class DayOfWeekName : uint8_t { Mon, Tue, Wed, Thu, Fri, Sat, Sun, dowLocaleDefault };
extern const EnumInfo kDayOfWeekInfo;

class DateEdit : public ComboEdit {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit DateEdit(Component* owner = nullptr);
    ~DateEdit() override;

    const ClassInfo& classInfo() const override { return kClass; }

    QDate Date() const;
    void SetDate(const QDate& date);
    ui::YearDigits GetYearDigits() const { return yearDigits_; }
    void SetYearDigits(ui::YearDigits digits);
    bool DefaultToday() const { return defaultToday_; }
    void SetDefaultToday(bool on) { defaultToday_ = on; }
    QChar BlanksChar() const { return blanksChar_; }
    void SetBlanksChar(QChar c);
    DayOfWeekName StartOfWeek() const { return startOfWeek_; }
    void SetStartOfWeek(DayOfWeekName day) { startOfWeek_ = day; }

    // The Qt date pattern of the current format ("MM/dd/yyyy") and the mask that edits it.
    QString DateFormat() const;
    QString DefaultEditMask() const;
    // Puts the mask of the current format in.
    void UpdateFormat();

    void ButtonClick() override;
    // The popup calendar, made on first use; null until then.
    QCalendarWidget* Calendar() const { return calendar_; }

protected:
    // A text from the calendar, taken as if typed.
    virtual void AcceptValue(const QString& text);

private:
    ui::YearDigits yearDigits_ = ui::YearDigits::dyDefault;
    bool defaultToday_ = false;
    QChar blanksChar_ = u' ';
    DayOfWeekName startOfWeek_ = DayOfWeekName::dowLocaleDefault;
    QCalendarWidget* calendar_ = nullptr;
};

}  // namespace qel::ui
