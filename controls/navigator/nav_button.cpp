// The navigator's buttons. See nav_button.h.
#include "controls/navigator/nav_button.h"

#include <QMouseEvent>
#include <QPointer>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

#include "controls/base/errors.h"
#include "controls/navigator/nav_glyphs.h"
#include "controls/navigator/record_navigator.h"

namespace qel::ui {

// Turns mouse presses and timer ticks into navigator clicks and draws the focus mark. A plain
// button reaches Click through Qt's clicked signal; a repeating one leaves that signal unconnected
// and calls Click from the press and from each tick that finds it still down. Click hands the
// button number to the navigator under Guarded.
TNavButton::TNavButton(TQELNavigator& navigator, int index, bool autoRepeat)
    : QToolButton(&navigator), navigator_(navigator), index_(index), autoRepeat_(autoRepeat)
{
    setFocusPolicy(Qt::NoFocus);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIcon(NavGlyph(index));
    if (!autoRepeat_) connect(this, &QAbstractButton::clicked, this, [this] { Click(); });
}

// A click may close the form and so free this button: the caller asks the pointer.
void TNavButton::Click()
{
    bool clicked = false;
    QPointer<TNavButton> self(this);
    Guarded([&] {
        navigator_.BtnClick(static_cast<TNavigateBtn>(index_));
        clicked = true;
    });
    // clicked is still false if BtnClick threw. self is tested before timer_, because timer_ is a
    // member of the button that may be gone.
    if (!clicked && self && timer_) timer_->stop();
}

void TNavButton::mousePressEvent(QMouseEvent* e)
{
    const bool left = e->button() == Qt::LeftButton;
    if (left) Guarded([&] { navigator_.BtnMouseDown(static_cast<TNavigateBtn>(index_)); });
    QToolButton::mousePressEvent(e);
    if (!autoRepeat_ || !left || !isDown()) return;
    if (!timer_) {
        timer_ = std::make_unique<QTimer>();
        connect(timer_.get(), &QTimer::timeout, this, [this] { RepeatTick(); });
    }
    // Started before the click, so that a throwing click finds a running timer to stop and no
    // member is touched after Click, which may free the button.
    timer_->start(kRepeatFirstPause);
    Click();
}

void TNavButton::mouseReleaseEvent(QMouseEvent* e)
{
    if (timer_) timer_->stop();
    QToolButton::mouseReleaseEvent(e);
}

void TNavButton::RepeatTick()
{
    if (!timer_) return;
    // A button disabled under the press sees no release; nothing is left to repeat.
    if (!isEnabled()) {
        timer_->stop();
        return;
    }
    timer_->setInterval(kRepeatPause);
    // While the pointer is dragged off the button it is not down: the ticks go on without
    // clicking, and click again once the pointer returns.
    if (isDown()) Click();
}

bool TNavButton::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip && !navigator_.ShowHint()) {
        e->ignore();
        return true;
    }
    return QToolButton::event(e);
}

QRect TNavButton::FocusRect() const
{
    if (!navigator_.hasFocus() || navigator_.FocusedButton() != index_) return {};
    QRect r = rect().adjusted(3, 3, -3, -3);
    if (isDown()) r.translate(1, 1);
    return r;
}

void TNavButton::paintEvent(QPaintEvent* e)
{
    QToolButton::paintEvent(e);
    const QRect r = FocusRect();
    if (r.isEmpty()) return;
    QStylePainter painter(this);
    QStyleOptionFocusRect option;
    // initFrom puts the whole widget's rectangle in the option, so r has to be set after it.
    option.initFrom(this);
    option.rect = r;
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}

}  // namespace qel::ui
