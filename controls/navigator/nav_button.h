// TNavButton: one of the navigator's ten record buttons.
//
// The button never takes the keyboard focus itself: the navigator holds it and paints the
// focus rectangle on the button it calls focused. A plain button clicks on release inside
// it. A repeating button (PRIOR and NEXT) clicks at once on the press, then again after
// 400 ms and every 100 ms while it stays pressed, and not on the release, so each click
// the user sees is one record moved.
//
// Invariants:
//  - The repeat timer exists only once a repeating button was pressed, and runs only while
//    that press lasts; whatever a repeated click throws stops it.
//  - The hint shows only while the navigator's ShowHint is set.
#pragma once

#include <QRect>
#include <QTimer>
#include <QToolButton>
#include <memory>

namespace qel::ui {

class TQELNavigator;

inline constexpr int kRepeatFirstPause = 400;
inline constexpr int kRepeatPause = 100;

class TNavButton : public QToolButton {
public:
    TNavButton(TQELNavigator& navigator, int index, bool autoRepeat);

    int Index() const { return index_; }
    bool AutoRepeat() const { return autoRepeat_; }
    // Null until a repeating button was first pressed.
    QTimer* RepeatTimer() const { return timer_.get(); }
    // One expiry of the repeat timer, as the timer raises it.
    void RepeatTick();
    // Where the focus rectangle is drawn; empty while the button shows none.
    QRect FocusRect() const;

protected:
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void Click();

    TQELNavigator& navigator_;
    int index_;
    bool autoRepeat_;
    std::unique_ptr<QTimer> timer_;
};

}  // namespace qel::ui
