// The message panel of MSG NOWAIT. See message_panel.h.
#include "screen/message_panel.h"

#include <QLabel>
#include <QVBoxLayout>

#include "core/output/visual_control.h"
#include "core/program/program.h"
#include "core/runtime/program_control_state.h"
#include "platform/codepage.h"
#include "screen/character_screen.h"
#include "screen/screen_form.h"
#include "screen/text_window.h"

namespace qel {

// Shows a program's message in a white panel on its base window without waiting. ShowMessagePanel
// frees the old panel, builds a widget as a child of the window's panel and stores a MessagePanel
// holder in the program's screen state. Resetting that holder deletes the widget, unless the
// window has already done so.
MessagePanel::MessagePanel(screen::MessagePanelWidget* widget) : widget_(widget) { }

MessagePanel::~MessagePanel()
{
    // The QPointer is null once the widget has gone, and deleting null does nothing.
    delete widget_.data();
}

}  // namespace qel

namespace qel::screen {

MessagePanelWidget::MessagePanelWidget(QWidget* parent, std::string message)
    : QFrame(parent), message_(std::move(message))
{
    setObjectName(QStringLiteral("MessagePanel"));
    // Without this Qt would not paint a child widget's background from the palette.
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    setPalette(white);
    // The line break keeps the text off the panel's top edge.
    auto* label = new QLabel(QStringLiteral("\n") + QStringFrom1252(message_), this);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label);
}

void ShowMessagePanel(TPrgData& p, std::string_view message)
{
    // Done before the checks, so the old message goes even when the new one cannot be shown.
    FreeMessagePanel(p);
    TVisualControl* windows = Windows(p);
    auto* base = windows != nullptr ? dynamic_cast<TextWindow*>(windows->BaseWindow()) : nullptr;
    const TForm2* form = TheScreenForm();
    if (base == nullptr || base->Panel() == nullptr || form == nullptr) return;
    const ScreenMetrics& m = form->Metrics();
    auto* widget = new MessagePanelWidget(base->Panel(), std::string(message));
    // On a screen of 80 columns and 25 rows the panel is 70 columns wide and starts 10 rows down.
    widget->setGeometry(5 * m.colPixels, (m.rows / 2 - 2) * m.rowPixels,
                        std::max(m.columns - 10, 1) * m.colPixels, 4 * m.rowPixels);
    widget->raise();
    // A child added to a window already visible stays hidden until it is shown.
    widget->show();
    p.screen.messagePanel = std::make_shared<MessagePanel>(widget);
}

void FreeMessagePanel(TPrgData& p)
{
    p.screen.messagePanel.reset();
}

}  // namespace qel::screen
