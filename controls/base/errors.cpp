// The box for failures inside events. See errors.h.
#include "controls/base/errors.h"

#include <QGuiApplication>
#include <string>

#include "platform/codepage.h"
#include "platform/dialogs.h"

namespace qel::ui {

void ShowException(std::string_view message)
{
    BoxRequest box;
    box.text = std::string(message);
    if (!box.text.empty() && box.text.back() != '.') box.text += '.';
    box.caption = To1252(QGuiApplication::applicationDisplayName());
    box.flags = MB_OK | MB_ICONSTOP;
    try {
        Dialogs().messageBox(box);
    } catch (...) {
        // A box that cannot show has nowhere left to report to.
    }
}

}  // namespace qel::ui
