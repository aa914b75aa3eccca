// The start-up splash. Its one-shot timer is what starts the default program: it hides the
// splash and posts UM_RUNDFLTPRG to the main window. Ten right clicks close it early; the
// timer still fires, so the default program starts either way.
#pragma once

#include <QDialog>
#include <QPointer>
#include <cstdint>
#include <functional>

class QLabel;
class QTimer;

namespace qel {

class StartUpForm : public QDialog {
public:
    static constexpr int kDefaultDelayMs = 1500;

    // `target` is the main window's handle; `onClose` runs when the splash closes (the main
    // window enables its menus then).
    StartUpForm(uint32_t target, int delayMs, std::function<void()> onClose);

    int RightClicks() const { return rightClicks_; }
    bool TimerPending() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Timer1Timer();

    uint32_t target_;
    std::function<void()> onClose_;
    QLabel* counter_ = nullptr;
    QPointer<QTimer> timer_;
    int rightClicks_ = 0;
};

}  // namespace qel
