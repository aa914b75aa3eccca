// The message panel of MSG NOWAIT: a white panel over the middle of the character screen
// that shows a message and waits for nothing. The program keeps it until REDSP frees it, a
// later NOWAIT message takes its place, or the program ends.
//
// Invariants: a program has at most one panel; the program owns it, but the panel lies on
// the program's base window, so it may go with that window first, and freeing it then
// touches nothing.
#pragma once

#include <QFrame>
#include <QPointer>
#include <string>
#include <string_view>

namespace qel {

class TPrgData;

namespace screen {
class MessagePanelWidget;
}

// What the program object holds (ScreenState::messagePanel).
class MessagePanel {
public:
    explicit MessagePanel(screen::MessagePanelWidget* widget);
    ~MessagePanel();
    MessagePanel(const MessagePanel&) = delete;
    MessagePanel& operator=(const MessagePanel&) = delete;

    screen::MessagePanelWidget* Widget() const { return widget_; }

private:
    QPointer<screen::MessagePanelWidget> widget_;
};

}  // namespace qel

namespace qel::screen {

class MessagePanelWidget final : public QFrame {
public:
    MessagePanelWidget(QWidget* parent, std::string message);
    // The message as the program gave it (code page 1252).
    const std::string& Message() const { return message_; }

private:
    std::string message_;
};

// Puts the panel on the program's base window in place of the one it had: 4 rows high,
// Video Cols - 10 columns wide, 5 columns from the left, its top edge Video Rows div 2 - 2
// rows down. Nothing without a base window.
void ShowMessagePanel(TPrgData& program, std::string_view message);
void FreeMessagePanel(TPrgData& program);

}  // namespace qel::screen
