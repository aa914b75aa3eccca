// The desktop's help viewer. See gui_help_viewer.h.
#include "platform/gui_help_viewer.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>

#include "platform/dialogs.h"
#include "platform/help_viewer.h"

namespace qel {
namespace {

// Show takes the first form of help that applies: a compiled file ends in the box, then a local
// path wins over the URL, so a request holding both opens the path.
class DesktopHelp final : public HelpViewer {
public:
    void Show(const HelpRequest& request) override
    {
        if (request.kind == HelpRequest::Kind::Compiled) {
            Dialogs().messageBox({NoHelpViewerText(request.file), "Help", MB_OK | MB_ICONINFORMATION});
            return;
        }
        if (!request.path.empty()) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(request.path)));
            return;
        }
        // Only the two web schemes; anything else is not opened.
        const QUrl url(QString::fromStdString(request.url), QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        // A malformed URL or another scheme ends here without a message, so the caller cannot tell
        // that nothing opened.
        if (url.isValid() && (scheme == "http" || scheme == "https")) QDesktopServices::openUrl(url);
    }
};

}  // namespace

bool InstallDesktopHelp()
{
    // The cast also yields null for a plain QCoreApplication, so this must run after the
    // QApplication is built.
    if (HeadlessDialogsRequested() || qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return false;
    ReplaceHelp(std::make_unique<DesktopHelp>());
    return true;
}

}  // namespace qel
