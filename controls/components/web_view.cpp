// TQELWeb and the text-browser backend. See web_view.h.
#include "controls/components/web_view.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "platform/codepage.h"
#include "platform/paths.h"

namespace qel::ui {
namespace {

const QString kBlank = QStringLiteral("BLANK:");

// Ignores blanks around the text and letter case, so " blank: " counts as no address. The whole
// text has to match: "BLANK:x" is passed on as an address.
bool IsNoAddress(const QString& address)
{
    const QString trimmed = address.trimmed();
    return trimmed.isEmpty() || trimmed.compare(kBlank, Qt::CaseInsensitive) == 0;
}

// Decides by address where a page goes: local files into the embedded browser, web addresses out
// to the desktop. QTextBrowser loads a source within the call, which is why Busy is false and Stop
// has nothing to do.
class TextBrowserBackend : public WebBackend {
public:
    TextBrowserBackend()
    {
        // With its own link handling on, the browser would follow a clicked link itself. Turned
        // off, a click just raises anchorClicked and Open decides what happens.
        browser_.setOpenLinks(false);
        QObject::connect(&browser_, &QTextBrowser::anchorClicked, &browser_,
                         [this](const QUrl& url) { Open(url); });
    }
    QWidget& View() override { return browser_; }
    bool Busy() const override { return false; }
    void Navigate(const QString& address) override
    {
        const QUrl url = QUrl::fromUserInput(address);
        if (url.isLocalFile() || url.scheme().isEmpty()) {
            // A Windows-style name of a file on the disk.
            const auto path = ResolvePath(To1252(url.isLocalFile() ? url.toLocalFile() : address));
            // TQELWeb catches this, so a missing file leaves the page that was showing.
            if (!path) throw ComponentError("No such page: " + To1252(address));
            browser_.setSource(QUrl::fromLocalFile(QString::fromStdString(path->string())));
            return;
        }
        Open(url);
    }
    void Stop() override { }
    void GoBack() override { browser_.backward(); }
    void GoForward() override { browser_.forward(); }
    void Refresh() override { browser_.reload(); }

private:
    void Open(const QUrl& url)
    {
        // A relative link is resolved against the page on show: "b.html" clicked in /docs/a.html
        // opens /docs/b.html. An absolute file address comes through resolved() unchanged.
        if (url.isLocalFile() || url.isRelative()) {
            browser_.setSource(browser_.source().resolved(url));
            return;
        }
        // Only addresses a web browser takes; any other scheme could start some program.
        static const QStringList kWeb{"http", "https", "ftp", "mailto"};
        if (!kWeb.contains(url.scheme().toLower()))
            throw ComponentError("Not a web address: " + url.toString().toStdString());
        QDesktopServices::openUrl(url);
    }

    QTextBrowser browser_;
};

// A function-local static is built at first use, so views created during static initialisation
// elsewhere still find it ready. The same holds for the flag and the list below.
WebBackendFactory& Factory()
{
    static WebBackendFactory factory;
    return factory;
}

bool& MenuOffFlag()
{
    static bool off = false;
    return off;
}

// Holds plain pointers that own nothing. The constructor adds a view and the destructor takes it
// out, which keeps the list free of dangling entries.
std::vector<TQELWeb*>& LiveViews()
{
    static std::vector<TQELWeb*> views;
    return views;
}

using W = TQELWeb;
const PropertyInfo kWebProperties[] = {
    prop::String<&W::SetHome, &W::SetSetHome>("SetHome"),
    prop::String<&W::GotoURL, &W::SetGotoURL>("GotoURL"),
    prop::Integer<&W::URLDirection, &W::SetURLDirection>("URLDirection").notStored(),
    prop::String<&W::UserAgent, &W::SetUserAgent>("UserAgent"),
    prop::Boolean<&W::GetMenuOff, &W::SetMenuOffFlag>("MenuOff", false),
};

}  // namespace

const ClassInfo TQELWeb::kClass{"TQELWeb", &Control::kClass, kWebProperties, &TQELWeb::Create};

// The factory is read when a view is constructed, so views that exist already keep their backend.
void SetWebBackendFactoryForTest(WebBackendFactory factory)
{
    Factory() = std::move(factory);
}

Component* TQELWeb::Create(Component* owner)
{
    return new TQELWeb(owner);
}

TQELWeb::TQELWeb(Component* owner)
    : WidgetControl<QWidget>(owner),
      backend_(Factory() ? Factory()() : std::make_unique<TextBrowserBackend>())
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(&backend_->View());
    // The filter goes on the inner widgets as well, because a scrolling view such as QTextBrowser
    // receives its mouse events in a child, the viewport.
    backend_->View().installEventFilter(this);
    for (QWidget* child : backend_->View().findChildren<QWidget*>()) child->installEventFilter(this);
    LiveViews().push_back(this);
    // The flag may have been set before this view existed, so a new view has to take it over here.
    ApplyMenuPolicy();
}

// Leaves the live list first, so that SetMenuOff can no longer reach this view. The page widget
// belongs to the backend but was made a child by the layout; it is detached before the backend
// goes, so Qt's parent does not delete it too.
TQELWeb::~TQELWeb()
{
    std::erase(LiveViews(), this);
    layout()->removeWidget(&backend_->View());
    backend_->View().setParent(nullptr);
    backend_.reset();
}

// Only stores the address; nothing is shown until QELGoHome or command 5. Blank text is stored as
// "BLANK:", and that is what SetHome then reads.
void TQELWeb::SetSetHome(const QString& home)
{
    home_ = home.trimmed().isEmpty() ? kBlank : home;
}

// The address is stored as given even if the backend is busy. In that case no navigation starts
// and none is queued; command 1 of URLDirection can go there later.
void TQELWeb::SetGotoURL(const QString& address)
{
    gotoUrl_ = address;
    if (!backend_->Busy()) NavigateTo(address.trimmed());
}

void TQELWeb::SetURLDirection(int32_t command)
{
    // Runs before the command is looked at, so even an unknown number interrupts a load.
    if (backend_->Busy()) backend_->Stop();
    try {
        switch (command) {
        case 1:
            if (!gotoUrl_.trimmed().isEmpty()) backend_->Navigate(gotoUrl_.trimmed());
            break;
        case 2:
            if (backend_->Busy()) backend_->Stop();
            break;
        case 3:
            backend_->GoBack();
            break;
        case 4:
            backend_->GoForward();
            break;
        case 5:
            if (!IsNoAddress(home_)) backend_->Navigate(home_);
            break;
        case 6:
            backend_->Refresh();
            break;
        default:
            break;
        }
    } catch (const std::exception&) {
        // A page that cannot be shown is the page's matter, not the program's.
    }
    update();
}

void TQELWeb::QELGoHome()
{
    NavigateTo(home_);
}

void TQELWeb::NavigateTo(const QString& address)
{
    if (IsNoAddress(address)) return;
    try {
        backend_->Navigate(address);
    } catch (const std::exception&) {
    }
}

bool TQELWeb::MenuOff()
{
    return MenuOffFlag();
}

void TQELWeb::SetMenuOff(bool off)
{
    MenuOffFlag() = off;
    for (TQELWeb* view : LiveViews()) view->ApplyMenuPolicy();
}

// With NoContextMenu Qt defers the menu request to the widget's parent. Setting it on one widget
// alone would let another in the chain still show its menu, so the view and its children all get
// it.
void TQELWeb::ApplyMenuPolicy()
{
    const Qt::ContextMenuPolicy policy = MenuOff() ? Qt::NoContextMenu : Qt::DefaultContextMenu;
    backend_->View().setContextMenuPolicy(policy);
    for (QWidget* child : backend_->View().findChildren<QWidget*>())
        child->setContextMenuPolicy(policy);
}

bool TQELWeb::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    // The type tests stand before the cast on purpose: only for these types is the event a
    // QMouseEvent. Returning true ends the event here, while left clicks go on and links keep
    // working.
    if (MenuOff() && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
                      type == QEvent::MouseButtonDblClick) &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
        return true;
    return WidgetControl<QWidget>::eventFilter(watched, event);
}

}  // namespace qel::ui
