// The preview window. See report_preview_window.h.
#include "print/report_devices/report_preview_window.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "platform/codepage.h"
#include "platform/gui_activation.h"
#include "print/report_devices/page_devices.h"

namespace qel {

// Shows one page of a report at a time as a picture in a scroll area, with controls for page,
// zoom, search and printing. The buttons, the page box, the keys and the search all end in
// ShowPage, and the zoom controls in SetZoom; both store the new state and call render, which
// draws the current page afresh. The window keeps a reference to the request, so the request must
// outlive it. WindowPreviewer runs the window modally and hands back its last zoom.
ReportPreviewWindow::ReportPreviewWindow(const PreviewRequest& request, QWidget* parent)
    : QDialog(parent), request_(request), zoom_(request.zoom)
{
    setWindowTitle(
        QStringFrom1252(request.title.empty() ? std::string("Print Preview") : request.title));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    auto* print = new QPushButton(QStringLiteral("&Print"), this);
    zoomBox_ = new QComboBox(this);
    zoomBox_->addItems({QStringLiteral("Whole Page"), QStringLiteral("Page Width"),
                        QStringLiteral("100%"), QStringLiteral("Percentage")});
    percent_ = new QSpinBox(this);
    percent_->setRange(10, 1000);
    percent_->setSuffix(QStringLiteral("%"));
    auto* first = new QPushButton(QStringLiteral("|<"), this);
    auto* prior = new QPushButton(QStringLiteral("<"), this);
    pageBox_ = new QLineEdit(this);
    pageBox_->setMaximumWidth(60);
    auto* of =
        new QLabel(QStringLiteral("of %1").arg(request.pages ? request.pages->size() : 0), this);
    auto* next = new QPushButton(QStringLiteral(">"), this);
    auto* last = new QPushButton(QStringLiteral(">|"), this);
    auto* find = new QLineEdit(this);
    find->setObjectName(QStringLiteral("findText"));
    find->setPlaceholderText(QStringLiteral("<FindText>"));
    find->setMaximumWidth(160);
    auto* notFound = new QLabel(this);
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    for (QWidget* w : std::initializer_list<QWidget*>{print, zoomBox_, percent_, first, prior,
                                                      pageBox_, of, next, last})
        bar->addWidget(w);
    // In a narrow window the page buttons give up room before the zoom's text and the find
    // box do: a push button's least width would take four times what its arrow needs.
    const int arrowWidth = fontMetrics().horizontalAdvance(QStringLiteral(">|")) + 24;
    for (QPushButton* button : {first, prior, next, last}) button->setMaximumWidth(arrowWidth);
    zoomBox_->setMinimumWidth(zoomBox_->sizeHint().width());
    find->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("<FindText>")) + 40);
    bar->addWidget(find);
    bar->addWidget(notFound);
    bar->addStretch();
    bar->addWidget(close);
    layout->addLayout(bar);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("page"));
    scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll_->setBackgroundRole(QPalette::Dark);
    picture_ = new QLabel(scroll_);
    scroll_->setWidget(picture_);
    scroll_->viewport()->installEventFilter(this);
    // The scroll area is watched for page keys and its viewport for size changes; eventFilter
    // tells the two apart.
    scroll_->installEventFilter(this);
    layout->addWidget(scroll_, 1);

    const auto count = [this] {
        return request_.pages ? static_cast<int32_t>(request_.pages->size()) : 0;
    };
    connect(first, &QPushButton::clicked, this, [this] { ShowPage(1); });
    // No check for the first or last page is needed here, as ShowPage limits the number.
    connect(prior, &QPushButton::clicked, this, [this] { ShowPage(current_ - 1); });
    connect(next, &QPushButton::clicked, this, [this] { ShowPage(current_ + 1); });
    connect(last, &QPushButton::clicked, this, [this, count] { ShowPage(count()); });
    // This also fires when the box loses focus, so a typed number takes effect without Enter. Text
    // that is no number reads as 0 and shows page 1.
    connect(pageBox_, &QLineEdit::editingFinished, this,
            [this] { ShowPage(pageBox_->text().toInt()); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(find, &QLineEdit::returnPressed, this, [this, find, notFound] {
        // The search starts after the current page, so pressing Enter again moves on to the next
        // page with the text.
        const int32_t page = request_.pages ? FindPageWithText(*request_.pages, request_.count,
                                                               To1252(find->text()), current_)
                                            : 0;
        notFound->setText(page ? QString() : QStringLiteral("Not found"));
        // The search returns the page's own number while ShowPage counts positions in the list, so
        // pages must be numbered from 1 in list order.
        if (page) ShowPage(page);
    });
    connect(print, &QPushButton::clicked, this, [this] {
        if (request_.print) request_.print(current_);
    });
    // The signal `activated` comes only from the user's choice, not from setCurrentIndex. The
    // percentage is carried along, so it survives a change to another zoom and back.
    connect(zoomBox_, &QComboBox::activated, this, [this](int index) {
        SetZoom({static_cast<PreviewZoom>(index), percent_->value()});
    });
    connect(percent_, &QSpinBox::valueChanged, this, [this](int value) {
        SetZoom({PreviewZoom::Percentage, value});
    });
    // The lower limits keep the window usable when the stored size is zero or tiny.
    resize(std::max(request.placement.width, 200), std::max(request.placement.height, 150));
    // Puts the stored zoom into the controls, which until now show their defaults.
    SetZoom(zoom_);
    ShowPage(1);
}

void ReportPreviewWindow::SetZoom(PreviewZoomSetting zoom)
{
    zoom_ = zoom;
    // Without the blocker, setValue would fire valueChanged, whose handler calls SetZoom again
    // with Percentage and so overrides a zoom such as Whole Page.
    const QSignalBlocker blockBox(zoomBox_), blockPercent(percent_);
    zoomBox_->setCurrentIndex(static_cast<int>(zoom.zoom));
    percent_->setValue(zoom.percent);
    percent_->setEnabled(zoom.zoom == PreviewZoom::Percentage);
    render();
}

void ReportPreviewWindow::ShowPage(int32_t number)
{
    const int32_t count = request_.pages ? static_cast<int32_t>(request_.pages->size()) : 0;
    // With five pages, 0 gives 1 and 9 gives 5. The upper limit is at least 1, because clamp needs
    // its bounds in order even when there are no pages.
    current_ = std::clamp(number, 1, std::max(count, 1));
    // Rewrites what was typed, so the box shows the page really reached.
    pageBox_->setText(QString::number(current_));
    render();
}

bool ReportPreviewWindow::TurnPage(const QKeyEvent& event)
{
    // PgUp and PgDn on the numeric keypad carry the keypad modifier, which must not count as a
    // modified key.
    if (event.modifiers() & ~Qt::KeypadModifier) return false;
    if (event.key() == Qt::Key_PageUp) {
        ShowPage(current_ - 1);
        // True even on the first page, where nothing moves, so that the key is not passed on to
        // scroll the page.
        return true;
    }
    if (event.key() == Qt::Key_PageDown) {
        ShowPage(current_ + 1);
        return true;
    }
    return false;
}

void ReportPreviewWindow::keyPressEvent(QKeyEvent* event)
{
    // The buttons and boxes leave PgUp and PgDn to the window; the zoom's list and the
    // percentage keep their own meaning of them.
    if (TurnPage(*event)) {
        event->accept();
        return;
    }
    // Enter in the page and find boxes has done their own work; passed on, the dialog would
    // press its default button as well, Print, and print the report. On a button it presses
    // that button.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        qobject_cast<QLineEdit*>(focusWidget()) != nullptr) {
        event->accept();
        return;
    }
    // The rest is the dialog's own, such as Escape, which closes the window; Show returns the zoom
    // however it was closed.
    QDialog::keyPressEvent(event);
}

bool ReportPreviewWindow::eventFilter(QObject* watched, QEvent* event)
{
    // On the page itself PgUp and PgDn turn pages as everywhere else in the window, rather
    // than scroll it: the arrows and the wheel scroll.
    if (watched == scroll_ && event->type() == QEvent::KeyPress &&
        TurnPage(*static_cast<QKeyEvent*>(event)))
        return true;
    // The page area's own size, once the layout has placed it: the window's resize comes
    // before its children's, when the area still has its old size.
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize &&
        (zoom_.zoom == PreviewZoom::WholePage || zoom_.zoom == PreviewZoom::PageWidth))
        render();
    return QDialog::eventFilter(watched, event);
}

// Turns the zoom into a resolution and draws the page at it. Page sizes are in thousandths of a
// millimetre, 25400 to the inch: 210000 by 297000 is about 8.27 by 11.69 inches.
void ReportPreviewWindow::render()
{
    if (!request_.pages || request_.pages->empty()) {
        picture_->clear();
        return;
    }
    const ReportPage& page = (*request_.pages)[static_cast<std::size_t>(current_ - 1)];
    const double screenDpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    // The margin of 16 pixels keeps a page fitted to the area smaller than the area itself.
    const QSize room = scroll_->viewport()->size() - QSize(16, 16);
    const double widthInches = page.width / 25400.0, heightInches = page.height / 25400.0;
    double dpi = screenDpi;
    switch (zoom_.zoom) {
    case PreviewZoom::WholePage:
        // The smaller ratio lets both sides fit: in a room of 800 by 600 that page allows about
        // 96.8 across but 51.3 down, so 51.3 is used.
        dpi = std::min(room.width() / widthInches, room.height() / heightInches);
        break;
    case PreviewZoom::PageWidth:
        dpi = room.width() / widthInches;
        break;
    case PreviewZoom::Percent100:
        break;
    case PreviewZoom::Percentage:
        dpi = screenDpi * zoom_.percent / 100.0;
        break;
    }
    // The clamp also catches the negative result of an area narrower than the margin. PictureDpi
    // comes last, as it may lower the resolution further for a large page.
    dpi = PictureDpi(page, std::clamp(dpi, 8.0, 1200.0));
    QImage image(std::max(1, static_cast<int>(std::lround(widthInches * dpi))),
                 std::max(1, static_cast<int>(std::lround(heightInches * dpi))),
                 QImage::Format_RGB32);
    // DrawReportPage scales lengths and fonts by the painter's logical resolution, which an image
    // takes from its dots per metre; they must be set before the painter starts.
    const int perMeter = static_cast<int>(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(perMeter);
    image.setDotsPerMeterY(perMeter);
    {
        // The block ends the painter before the image is turned into a pixmap.
        QPainter painter(&image);
        DrawReportPage(painter, page, request_.count);
    }
    picture_->setPixmap(QPixmap::fromImage(image));
    // The scroll area does not resize its widget here, so the label must take the picture's size
    // itself for the scroll range to be right.
    picture_->resize(image.size());
}

PreviewZoomSetting WindowPreviewer::Show(const PreviewRequest& request)
{
    ReportPreviewWindow window(request, QApplication::activeWindow());
    // Above the program's own windows, as its print dialog is.
    window.setWindowFlag(Qt::WindowStaysOnTopHint);
    if (request.placement.windowState == "wsMaximized") window.setWindowState(Qt::WindowMaximized);
    {
        // Lives exactly as long as the modal loop, and is gone before the zoom is returned.
        ActivationKept active;
        window.exec();
    }
    return window.Zoom();
}

void InstallPreviewWindow()
{
    // Static because InstallPreviewer keeps only the pointer.
    static WindowPreviewer previewer;
    InstallPreviewer(&previewer);
}

}  // namespace qel
