// TQELWeb: a web page view that programs drive through its properties.
//
// The page is shown by a WebBackend. The one installed here is a text browser: it shows
// HTML files of the disk itself and hands web addresses (http, https, ftp, mailto) to the
// user's own browser; it is never busy. Tests install a fake through SetWebBackendFactoryForTest.
//
// Invariants:
//  - "BLANK:" (or an empty text) is no address: navigating to it does nothing.
//  - A failure of the backend while navigating for GotoURL or URLDirection goes no
//    further; the properties stay as written.
//  - MenuOff is one flag for every web view of the runtime: while it is set no view shows
//    a context menu and right clicks on the page are swallowed.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "controls/base/control_widget.h"

namespace qel::ui {

class WebBackend {
public:
    virtual ~WebBackend() = default;
    // The widget that shows the page; the web view takes it as its child.
    virtual QWidget& View() = 0;
    virtual bool Busy() const = 0;
    // May throw; the web view swallows what it throws.
    virtual void Navigate(const QString& address) = 0;
    virtual void Stop() = 0;
    virtual void GoBack() = 0;
    virtual void GoForward() = 0;
    virtual void Refresh() = 0;
};

using WebBackendFactory = std::function<std::unique_ptr<WebBackend>()>;
// Null puts the text browser back.
void SetWebBackendFactoryForTest(WebBackendFactory factory);

class TQELWeb : public WidgetControl<QWidget> {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit TQELWeb(Component* owner = nullptr);
    ~TQELWeb() override;

    const ClassInfo& classInfo() const override { return kClass; }

    QString SetHome() const { return home_; }
    void SetSetHome(const QString& home);
    QString GotoURL() const { return gotoUrl_; }
    void SetGotoURL(const QString& address);
    // 1 go to GotoURL, 2 stop, 3 back, 4 forward, 5 go home, 6 refresh; reads 0.
    int32_t URLDirection() const { return 0; }
    void SetURLDirection(int32_t command);
    QString UserAgent() const { return userAgent_; }
    void SetUserAgent(const QString& agent) { userAgent_ = agent; }
    static bool MenuOff();
    static void SetMenuOff(bool off);
    bool GetMenuOff() const { return MenuOff(); }
    void SetMenuOffFlag(bool off) { SetMenuOff(off); }

    void QELGoHome();

    WebBackend& Backend() { return *backend_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void NavigateTo(const QString& address);
    void ApplyMenuPolicy();

    std::unique_ptr<WebBackend> backend_;
    QString home_ = QStringLiteral("BLANK:");
    QString gotoUrl_;
    QString userAgent_;
};

}  // namespace qel::ui
