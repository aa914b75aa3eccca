// TQELTimeEnter: the masked time edit with the data-entry contract. The mask follows
// TimeFieldType, named after the field width it serves (5 "hh:mm", 7 "hh:mm" with an AM/PM
// marker or four-digit hours, 8 "hh:mm:ss", 10 that with a marker or four-digit hours, 11
// "hh:mm:ss.ms", 13 that with a marker or four-digit hours). ElapsedTime gives the
// four-digit hours; otherwise the marker, which Space swaps. Enter is taken on key down.
//
// Invariants: SwapAmPm rebuilds the mask and flips the AM/PM state of the marker formats,
// so the first call shows AMString and each later one the other marker; the marker takes
// its place by mask position, whatever the lengths of AMString and PMString.
#pragma once

#include "controls/base/mask_edit.h"
#include "controls/entry/data_entry.h"

namespace qel::ui {

enum class TimeType : uint8_t { tf_5, tf_7, tf_8, tf10, tf11, tf13 };
extern const EnumInfo kTimeTypeInfo;

class TQELTimeEnter : public DataEntry<MaskEdit> {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit TQELTimeEnter(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }
    QString CurrentValue() const override { return EditText(); }

    TimeType TimeFieldType() const { return timeFieldType_; }
    // Outside loading, puts the format's pattern ("hh:mm" ...) into the text.
    void SetTimeFieldType(TimeType type);
    bool ElapsedTime() const { return elapsedTime_; }
    void SetElapsedTime(bool on);
    QString AMString() const { return amString_; }
    void SetAMString(const QString& s) { amString_ = s; }
    QString PMString() const { return pmString_; }
    void SetPMString(const QString& s) { pmString_ = s; }

    void SwapAmPm();
    // Width 5, 7, 8, 10, 11 or 13 chooses the type; any width empties the text and
    // rebuilds the mask.
    void SetTimeWidth(int32_t width);

protected:
    void OwnKeyPress(QChar& ch) override;

private:
    bool HasMarker() const;

    TimeType timeFieldType_ = TimeType::tf_5;
    bool elapsedTime_ = false;
    QString amString_ = QStringLiteral("AM");
    QString pmString_ = QStringLiteral("PM");
    bool pmNext_ = false;
};

}  // namespace qel::ui
