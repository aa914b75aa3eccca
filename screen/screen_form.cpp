// The screen form. See screen_form.h.
#include "screen/screen_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QWindow>
#include <algorithm>

#include "controls/base/colors.h"
#include "core/output/control_services.h"
#include "core/program/program.h"
#include "core/runtime/instance_table.h"
#include "core/shared/runtime_services.h"
#include "core/shared/runtime_settings.h"
#include "core/vm/traps.h"
#include "platform/codepage.h"
#include "platform/message_queue_links.h"
#include "screen/field_marks.h"
#include "screen/message_window.h"

namespace qel::screen {

namespace {

// The program the keys are for: the current one, when it runs on the character screen.
TPrgData* ScreenProgram()
{
    TPrgData* p = CurrentProgram();
    return p != nullptr && !p->formProgram ? p : nullptr;
}

}  // namespace

QPoint ScreenFormPosition(QSize work, int captionHeight, QSize client)
{
    int x = work.width();
    x = client.width() < x ? x - client.width() : -8;
    int y = work.height() + captionHeight;
    y = client.height() < y ? y - client.height() : 0;
    return {x / 2, y / 2};
}

TForm2::TForm2(const ScreenMetrics& metrics, std::function<InstanceTable*()> instances)
    : metrics_(metrics), instances_(std::move(instances))
{
    setWindowTitle(QString::fromLatin1(kScreenCaption));
    SetKeyPreview(true);
    setFocusPolicy(Qt::StrongFocus);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(metrics.columns * metrics.colPixels, metrics.rows * metrics.rowPixels);
    setAutoFillBackground(true);
    QPalette look = palette();
    look.setColor(QPalette::Window, ui::ToQColor(metrics.formColor));
    look.setColor(QPalette::WindowText, ui::ToQColor(metrics.formTextColor));
    setPalette(look);
    // Presses go to the control under the mouse, not to the form: they are seen on their way.
    qApp->installEventFilter(this);
}

void TForm2::ShowAbout()
{
    Services().screen->ShowAbout();
}

void TForm2::ActivateMainInstance()
{
    InstanceTable* table = instances_ ? instances_() : nullptr;
    if (table != nullptr && table->mainInstance() != 0) ActivateInstance(table->mainInstance());
}

void TForm2::ActivateNextInstance()
{
    InstanceTable* table = instances_ ? instances_() : nullptr;
    if (table != nullptr && table->nextInstance() != 0) ActivateInstance(table->nextInstance());
}

void TForm2::ShowFieldHelp(TPrgData& program) { screen::ShowFieldHelp(program); }

void TForm2::FocusEntryControl()
{
    TPrgData* p = ScreenProgram();
    if (p != nullptr && p->entry.fieldEntry && entryControl_) entryControl_->setFocus();
}

void TForm2::KeyDown(uint16_t& key, ShiftState shift)
{
    if (TPrgData* p = ScreenProgram()) FormKeyDown(*p, key, shift, *this);
    if (key != 0) ui::Form::KeyDown(key, shift);
}

void TForm2::KeyPress(QChar& key)
{
    if (TPrgData* p = ScreenProgram()) FormKeyPress(*p, key);
    if (key != QChar(0)) ui::Form::KeyPress(key);
}

// The form never closes. The program is asked to quit through its ESC trap, which runs when
// the program next waits: raising it here would jump in the middle of a statement.
void TForm2::closeEvent(QCloseEvent* event)
{
    event->ignore();
    TPrgData* p = ScreenProgram();
    if (p == nullptr || !TrapIsSet(*p, kTrapESC)) return;
    p->run.trapPending = true;
    p->run.pendingTrap = kTrapESC;
    p->entry.keyReady = true;
    Settings().quitRequested = true;
}

// A minimised screen minimises the whole runtime, unless the runtime shows its main window
// or was started by another instance.
void TForm2::changeEvent(QEvent* event)
{
    ui::Form::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !isMinimized()) return;
    if (Settings().childInstancePid != 0) return;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != this && top->isVisible()) top->showMinimized();
}

bool TForm2::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    TPrgData* p = ScreenProgram();
    if (p == nullptr || widget->window() != this) return false;
    const QPoint at =
        widget->mapTo(this, static_cast<QMouseEvent*>(event)->position().toPoint());
    p->screen.mouseX = at.x() / std::max(metrics_.colPixels, 1) + 1;
    p->screen.mouseY = at.y() / std::max(metrics_.rowPixels, 1) + 1;
    return false;
}

bool TForm2::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate) FocusEntryControl();
    // The fields stores have marked are loaded before the paint that shows them.
    if (event->type() == QEvent::UpdateRequest) RedisplayMarkedFields();
    return ui::Form::event(event);
}

}  // namespace qel::screen
