// The "List to Screen" window over a SpoolViewer: a button bar, the page box and a read-only
// text in a fixed-pitch font. It only shows what the viewer holds and passes on the clicks.
#include "print/spool_viewer_window.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/gui_activation.h"
#include "print/spool_viewer.h"

namespace qel {

namespace {

// Puts a modal Qt window around a SpoolViewer and keeps no page state of its own. Clicks call the
// viewer, the viewer calls its changed callback, and that callback redraws the text, the buttons
// and the page label from the viewer's current state. Spool bytes are decoded as Latin-1, one
// character for each byte, so columns keep their places. InstallSpoolViewerWindow has to run
// before ShowSpoolViewer, which shows nothing while no host is installed.
QString Text(std::string_view s)
{
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

// The pages to print; nothing when cancelled. A spool of one page is not asked for pages.
std::optional<std::pair<int32_t, int32_t>> AskPageRange(QWidget* parent, int32_t pageCount)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Print"));
    auto* form = new QFormLayout(&dialog);
    auto* from = new QSpinBox(&dialog);
    auto* to = new QSpinBox(&dialog);
    // The range must come before the value: a spin box stops at 99 by default, so a page count of
    // 250 would be cut to 99. It also lifts the initial 0 of "from" to 1.
    for (QSpinBox* box : {from, to}) box->setRange(1, pageCount);
    to->setValue(pageCount);
    if (pageCount > 1) {
        form->addRow(QStringLiteral("From page"), from);
        form->addRow(QStringLiteral("To page"), to);
    } else {
        // Children of the dialog that are in no layout would still appear in its corner, so they
        // are hidden; their values stay 1 and 1, which selects the single page.
        from->hide();
        to->hide();
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    // The viewer takes the keys again once the dialog is gone.
    const ActivationKept active(parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // A "to" below "from" is raised to it, so 5 and 2 print page 5 alone.
    return std::pair{from->value(), std::max(from->value(), to->value())};
}

void ShowWindow(SpoolViewer& viewer)
{
    QDialog window;
    window.setWindowTitle(Text(kSpoolViewerCaption));
    auto* layout = new QVBoxLayout(&window);
    auto* bar = new QHBoxLayout;
    layout->addLayout(bar);
    // Each call appends to the bar, so the order of the calls below is the order on screen.
    const auto button = [&](const char* text, const char* hint) {
        auto* b = new QToolButton(&window);
        b->setText(QString::fromLatin1(text));
        b->setToolTip(QString::fromLatin1(hint));
        bar->addWidget(b);
        return b;
    };
    QToolButton* previous = button("<", "Previous Page");
    QToolButton* next = button(">", "Next Page");
    QToolButton* begin = button("|<", "First Page");
    QToolButton* end = button(">|", "Last Page");
    QToolButton* zoomIn = button("+", "Zoom In");
    QToolButton* zoomOut = button("-", "Zoom Out");
    QToolButton* print = button("Print", "Print");
    QToolButton* exit = button("Exit", "Exit");
    bar->addWidget(new QLabel(QStringLiteral("Page #: "), &window));
    auto* pageNum = new QLabel(&window);
    bar->addWidget(pageNum);
    auto* pageBox = new QLineEdit(&window);
    bar->addWidget(pageBox);
    auto* go = new QPushButton(QStringLiteral("Goto Page#"), &window);
    // Push buttons in a dialog are auto-default, so Enter would press this one through the dialog
    // as well as through the page box's own connection below.
    go->setAutoDefault(false);
    bar->addWidget(go);
    bar->addStretch();
    auto* text = new QPlainTextEdit(&window);
    text->setReadOnly(true);
    // Without wrapping, each spool line stays one row and long lines scroll sideways.
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(text);

    // Redraws everything on each change, whether the page or only the zoom moved, so no widget can
    // lag behind the viewer.
    const auto show = [&] {
        QFont font(QStringLiteral("Courier New"));
        // The hint makes Qt fall back to another fixed-pitch font where Courier New is not
        // installed; columns would not line up in a proportional one.
        font.setStyleHint(QFont::Monospace);
        font.setPointSize(viewer.FontSize());
        text->setFont(font);
        QStringList lines;
        for (const std::string& line : viewer.Lines()) lines << Text(line);
        text->setPlainText(lines.join(QLatin1Char('\n')));
        previous->setEnabled(viewer.CanGoBack());
        begin->setEnabled(viewer.CanGoBack());
        next->setEnabled(viewer.CanGoOn());
        end->setEnabled(viewer.CanGoOn());
        zoomOut->setEnabled(viewer.CanZoomOut());
        zoomIn->setEnabled(viewer.CanZoomIn());
        pageNum->setText(Text(viewer.PageText()));
    };
    // The viewer stores a copy of the lambda, but its captures still refer to this function's
    // locals, so it must be removed before they go.
    viewer.changed = show;
    QObject::connect(previous, &QToolButton::clicked, [&] { viewer.Previous(); });
    QObject::connect(next, &QToolButton::clicked, [&] { viewer.Next(); });
    QObject::connect(begin, &QToolButton::clicked, [&] { viewer.First(); });
    QObject::connect(end, &QToolButton::clicked, [&] { viewer.Last(); });
    QObject::connect(zoomIn, &QToolButton::clicked, [&] { viewer.ZoomIn(); });
    QObject::connect(zoomOut, &QToolButton::clicked, [&] { viewer.ZoomOut(); });
    QObject::connect(exit, &QToolButton::clicked, &window, &QDialog::accept);
    QObject::connect(go, &QPushButton::clicked, [&] {
        std::string box = pageBox->text().toStdString();
        // GotoPage empties only the local string, so the widget is cleared here when it returns
        // false.
        if (!viewer.GotoPage(box)) pageBox->clear();
    });
    // Enter in the page box goes there, as the button beside it does.
    QObject::connect(pageBox, &QLineEdit::returnPressed, go, &QPushButton::click);
    QObject::connect(print, &QToolButton::clicked, [&] {
        if (const auto range = AskPageRange(&window, viewer.PageCount()))
            viewer.PrintPages(range->first, range->second);
    });
    // The viewer loaded page 1 before the callback was set, so the first drawing has to be asked
    // for.
    show();
    // The page takes the keys first, so that the arrows and Page Up and Down scroll it.
    text->setFocus();
    window.setWindowState(Qt::WindowMaximized);
    window.exec();
    // The viewer belongs to the caller and outlives this window; a later change would otherwise
    // call into destroyed widgets.
    viewer.changed = nullptr;
}

}  // namespace

void InstallSpoolViewerWindow()
{
    InstalledSpoolViewerHost() = ShowWindow;
}

}  // namespace qel
