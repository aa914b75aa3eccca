// The preview window and the Qt report print dialog as a person sees them: a page of a report
// at each zoom, the moves between pages, Print with the page shown, and the print dialog's
// OK. Each view is saved as a picture in the test's output folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QScrollArea>
#include <filesystem>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QTimer>

#include "platform/gui_dialogs.h"
#include "print/report_devices/report_preview_window.h"

namespace qel {
namespace {

std::vector<ReportPage> TwoPages()
{
    std::vector<ReportPage> pages(2);
    for (int i = 0; i < 2; ++i) {
        ReportPage& page = pages[static_cast<std::size_t>(i)];
        page.number = i + 1;
        page.width = 150000;
        page.height = 100000;
        PageText title;
        title.text = "Orders";
        title.font.size = 14;
        title.font.bold = true;
        page.items.push_back({{10000, 10000, 60000, 7000}, title});
        PageText number;
        number.pageVariable = SystemVariableKind::PageNumberOf;
        number.alignment = TextAlignment::Right;
        page.items.push_back({{90000, 10000, 50000, 5000}, number});
        PageText line;
        line.text = i == 0 ? "1001   Ann Archer   1250.50" : "1005   Ed Evans   6250.50";
        page.items.push_back({{10000, 25000, 120000, 5000}, line});
        page.items.push_back({{10000, 80000, 130000, 1000}, PageLine{}});
    }
    return pages;
}

void NeedApplication()
{
    static int argc = 1;
    static char name[] = "report_preview_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

struct WithApplication {
    WithApplication() { NeedApplication(); }
};

// The two pages at the whole-page zoom in a window of 800 by 600 pixels, shown.
struct ShownWholePages : WithApplication {
    const std::vector<ReportPage> pages = TwoPages();
    const PreviewRequest request = WholePagesIn800();
    ReportPreviewWindow window{request};

    ShownWholePages()
    {
        window.show();
        QApplication::processEvents();
    }

    PreviewRequest WholePagesIn800() const
    {
        PreviewRequest r;
        r.pages = &pages;
        r.count = static_cast<int32_t>(pages.size());
        r.zoom = {PreviewZoom::WholePage, 100};
        r.placement.width = 800;
        r.placement.height = 600;
        return r;
    }
};

void Save(QWidget& window, const std::string& name)
{
    const std::filesystem::path folder =
        std::filesystem::read_symlink("/proc/self/exe").parent_path() / "output";
    std::filesystem::create_directories(folder);
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path file =
        folder / (std::string(test->test_suite_name()) + "-" + name + ".png");
    EXPECT_TRUE(window.grab().save(QString::fromStdString(file.string()), "PNG")) << file;
}

QPushButton* Button(QWidget& window, const QString& text)
{
    for (QPushButton* b : window.findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

TEST(ReportPreview, ShowsEachPageAtTheZoomItKeeps)
{
    NeedApplication();
    const std::vector<ReportPage> pages = TwoPages();
    std::vector<int32_t> printed;
    PreviewRequest request;
    request.pages = &pages;
    request.count = 2;
    request.title = "Orders";
    request.zoom = {PreviewZoom::Percentage, 150};
    request.placement.width = 700;
    request.placement.height = 500;
    request.print = [&](int32_t current) { printed.push_back(current); };
    ReportPreviewWindow window(request);
    window.show();
    QApplication::processEvents();
    Save(window, "percent150-page1");

    ASSERT_NE(Button(window, ">"), nullptr);
    Button(window, ">")->click();
    EXPECT_EQ(window.CurrentPage(), 2);
    Button(window, ">")->click();  // no page after the last
    EXPECT_EQ(window.CurrentPage(), 2);
    window.SetZoom({PreviewZoom::WholePage, 150});
    QApplication::processEvents();
    Save(window, "whole-page2");
    Button(window, "&Print")->click();
    EXPECT_EQ(printed, std::vector<int32_t>{2});
    // A text found goes to its page, searching on from the page shown.
    auto* find = window.findChild<QLineEdit*>(QStringLiteral("findText"));
    ASSERT_NE(find, nullptr);
    find->setText(QStringLiteral("ann archer"));
    Q_EMIT find->returnPressed();
    EXPECT_EQ(window.CurrentPage(), 1);
    EXPECT_EQ(FindPageWithText(pages, 2, "Page 2 of", 2), 2);
    EXPECT_EQ(FindPageWithText(pages, 2, "nobody", 1), 0);
    EXPECT_EQ(FindPageWithText(pages, 2, "", 1), 0);
    EXPECT_EQ(window.Zoom().zoom, PreviewZoom::WholePage);
    EXPECT_EQ(window.Zoom().percent, 150);
}

// In a window of 800 pixels the bar shows the zoom's whole text and a find box that can
// hold a name; the page buttons take no more room than their arrows need.
TEST(ReportPreview, ItsBarShowsWhatItHoldsInANarrowWindow)
{
    ShownWholePages shown;
    ReportPreviewWindow& window = shown.window;
    Save(window, "narrow-bar");
    auto* zoom = window.findChild<QComboBox*>();
    ASSERT_NE(zoom, nullptr);
    EXPECT_GE(zoom->width(), zoom->sizeHint().width());
    auto* find = window.findChild<QLineEdit*>(QStringLiteral("findText"));
    ASSERT_NE(find, nullptr);
    EXPECT_GE(find->width(), find->fontMetrics().horizontalAdvance(QStringLiteral("Ann Archer")));
    for (const char* arrow : {"|<", "<", ">", ">|"}) {
        ASSERT_NE(Button(window, arrow), nullptr) << arrow;
        EXPECT_LE(Button(window, arrow)->width(), 60) << arrow;
    }
}

// The whole page fills the room the window gives it, as first shown and after a resize:
// the zoom follows the page area's own size, not the size it had before the window's
// layout placed it.
TEST(ReportPreview, TheWholePageFillsThePageArea)
{
    ShownWholePages shown;
    ReportPreviewWindow& window = shown.window;
    Save(window, "whole-page");
    auto* scroll = window.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    const auto filled = [&] {
        const QSize room = scroll->viewport()->size() - QSize(16, 16);
        const QSize page = scroll->widget()->size();
        return page.width() <= room.width() + 1 && page.height() <= room.height() + 1 &&
               (page.width() >= room.width() - 2 || page.height() >= room.height() - 2);
    };
    EXPECT_TRUE(filled()) << scroll->widget()->width() << "x" << scroll->widget()->height();
    window.resize(600, 900);
    QApplication::processEvents();
    EXPECT_TRUE(filled()) << scroll->widget()->width() << "x" << scroll->widget()->height();
}

TEST(ReportPrintWindow, OkRunsTheChecksAndGivesTheChoice)
{
    NeedApplication();
    ReportPrintRequest request;
    request.printers = {{"Attic", "Ink jet", "Upstairs"}, {"Office", "Laser", "Hall"}};
    request.deviceTypes = {{"PDFFile", "PDF File"}, {"ReportTextFile", "Report Text File"}};
    request.choice.printer = "Office";
    request.choice.copies = 2;
    request.choice.deviceType = "ReportTextFile";
    request.choice.fileName = "ORDERS.TXT";
    int checks = 0;
    request.accept = [&](ReportPrintChoice& c) { return ++checks > 1 && !c.toFile; };
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        Save(*dialog, "print-dialog");
        auto* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        ok->click();  // refused: the dialog stays
        EXPECT_TRUE(dialog->isVisible());
        ok->click();
    });
    const std::optional<ReportPrintChoice> chosen = QtDialogs().reportPrint(request);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(checks, 2);
    EXPECT_EQ(chosen->printer, "Office");
    EXPECT_EQ(chosen->copies, 2);
    EXPECT_EQ(chosen->deviceType, "ReportTextFile");
}

}  // namespace
}  // namespace qel
