// Bringing a window to the front. See window_front.h.
#include "controls/base/window_front.h"

#include <QGuiApplication>
#include <QWidget>

namespace qel::ui {

bool PlatformStacksWindows()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void BringToFront(QWidget& window)
{
    if (PlatformStacksWindows()) window.raise();
    window.activateWindow();
}

}  // namespace qel::ui
