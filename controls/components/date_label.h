// TDateLabel: a label that shows the date, and the current date and time in
// DateTimeFormat every RefreshInterval milliseconds while RefreshEnabled.
//
// It starts showing today's date in the short date format; its own timer runs from the
// start at one second, as a new timer does, and RefreshEnabled stops or restarts it.
#pragma once

#include "controls/base/label.h"
#include "controls/base/timer.h"

namespace qel::ui {

class TDateLabel : public Label {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit TDateLabel(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }

    QString DateTimeFormat() const { return format_; }
    void SetDateTimeFormat(const QString& format);
    // The four byte-sized parts of VersionNumber in decimal, joined by dots.
    QString Version() const;
    void SetVersion(const QString&) { }
    virtual uint32_t VersionNumber() const { return 0x01010000; }
    int32_t RefreshInterval() const { return refreshInterval_; }
    void SetRefreshInterval(int32_t interval);
    bool RefreshEnabled() const { return refreshEnabled_; }
    void SetRefreshEnabled(bool enabled);
    void Loaded() override;

    const Timer& RefreshTimer() const { return timer_; }
    // One tick of the timer: the caption shows the current date and time.
    void Tick();

private:
    Timer timer_;
    QString format_ = QStringLiteral("d/m/yyyy");
    int32_t refreshInterval_ = 0;
    bool refreshEnabled_ = false;
};

}  // namespace qel::ui
