// The start-up splash. See splash.h.
#include "app/splash.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/message_queue.h"

namespace qel {

// Shows a small window on top while a timer, started here in the constructor, counts down to the
// default program. The tick only hides the window, so onClose_ does not run then; it runs from
// closeEvent.
StartUpForm::StartUpForm(uint32_t target, int delayMs, std::function<void()> onClose)
    : QDialog(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint),
      target_(target),
      onClose_(std::move(onClose))
{
    setWindowTitle("QEL Professional");
    setFixedSize(228, 181);
    auto* layout = new QVBoxLayout(this);
    auto* picture = new QLabel("QEL Professional", this);
    picture->setAlignment(Qt::AlignCenter);
    // Presses on the picture count as presses on the splash.
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    counter_ = new QLabel(this);
    layout->addWidget(picture, 1);
    layout->addWidget(counter_, 0, Qt::AlignRight);
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, [this] { Timer1Timer(); });
    timer_->start(delayMs);
}

// The QPointer turns null once the timer is deleted after its tick, hence the test before use.
bool StartUpForm::TimerPending() const
{
    return timer_ && timer_->isActive();
}

void StartUpForm::Timer1Timer()
{
    hide();
    PostedMessages().post(target_, UM_RUNDFLTPRG);
    // Once only: the timer goes with its first tick.
    if (timer_) timer_->deleteLater();
}

void StartUpForm::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::RightButton) return;
    ++rightClicks_;
    counter_->setText(QString::number(rightClicks_));
    // The tenth click is the first above 9. Closing hides the dialog without destroying it, so
    // timer_ keeps running.
    if (rightClicks_ > 9) close();
}

void StartUpForm::closeEvent(QCloseEvent* event)
{
    // An empty std::function would throw when called.
    if (onClose_) onClose_();
    QDialog::closeEvent(event);
}

}  // namespace qel
