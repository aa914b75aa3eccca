// The report print dialog as a person answers it (the scripted dialog service): the checks of
// OK, the extension a file gets, the overwrite question, the page text and the copies box.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "print/report/report_layout.h"
#include "print/report_devices/report_print_dialog.h"
#include "tests/support/scripted_dialogs.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

// Drives the print dialog's loop without a window. A test queues what a person does in order: a
// reportPrintAnswer entry for each time the dialog opens and an answer entry for each message box,
// then calls Execute and checks the returned choice and the boxes shown. A queued function edits
// the choice and stands for OK, while std::nullopt stands for Cancel. The later tests call the
// text parsers and the page filter directly and need no queue.
class ReportPrintDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run side by side out of each other's folder,
        // which TearDown deletes whole.
        folder_ = fs::temp_directory_path() / ("report_print_dialog_" + std::to_string(::getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // An empty name stays empty: joined to the folder it would become the folder's own path, and
    // the check for a missing name would have nothing to refuse.
    ReportPrintChoice ToFile(const std::string& name) const
    {
        ReportPrintChoice choice;
        choice.toFile = true;
        choice.deviceType = "PDFFile";
        choice.fileName = name.empty() ? name : (folder_ / name).string();
        return choice;
    }

    // The texts come in the order shown, and tests compare the whole list, so a box too many fails
    // as surely as a missing one.
    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> texts;
        for (const BoxRequest& box : dialogs_->boxes()) texts.push_back(box.text);
        return texts;
    }

    ScopedDialogs dialogs_;
    fs::path folder_;
    // Neither sorted nor free of "Screen", so a list passed on unchanged cannot pass the sorting
    // test.
    std::vector<ReportPrinter> printers_{
        {"Office", "Laser", "Hall"}, {"Screen", "", ""}, {"Attic", "Ink", ""}};
};

TEST_F(ReportPrintDialog, OffersThePrintersSortedWithoutTheScreen)
{
    TppPrintDialog dialog(printers_, true);
    // Cancel makes Execute return nothing, but the request the dialog was given is still recorded,
    // and the checks below read that.
    dialogs_->reportPrintAnswer(std::nullopt);
    ReportPrintChoice first;
    first.printer = "Nowhere";
    EXPECT_FALSE(dialog.Execute(first));
    const ReportPrintRequest& shown = dialogs_->records().at(0).reportPrint;
    ASSERT_EQ(shown.printers.size(), 2u);
    EXPECT_EQ(shown.printers[0].name, "Attic");
    EXPECT_EQ(shown.printers[1].name, "Office");
    // A printer that is not there gives way to the first one.
    EXPECT_EQ(shown.choice.printer, "Attic");
    EXPECT_FALSE(shown.choice.toFile);
}

TEST_F(ReportPrintDialog, PagesPrintWithoutTheFileNameCheck)
{
    TppPrintDialog dialog(printers_, true);
    dialogs_->reportPrintAnswer([](ReportPrintChoice& c) {
        c.range = ReportPageRange::Pages;
        c.pages = "1,3,5-7";
    });
    // The choice goes to a file with no name, yet choosing a page range lets OK through without a
    // box. "1,3,5-7" is expanded into five numbers, both ends of the range included.
    const auto chosen = dialog.Execute(ToFile(""));
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(chosen->toFile);
    EXPECT_EQ(dialog.Pages(), (std::vector<int32_t>{1, 3, 5, 6, 7}));
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(ReportPrintDialog, AFileWithoutANameIsRefusedUntilOneIsGiven)
{
    TppPrintDialog dialog(printers_, true);
    // The first OK leaves the name empty, so a box appears and IDOK closes it. The dialog then
    // opens again and takes the second answer, whose "OUT" gains ".pdf" from the device type
    // PDFFile.
    dialogs_->reportPrintAnswer([](ReportPrintChoice&) {});
    dialogs_->answer(IDOK);
    dialogs_->reportPrintAnswer(
        [&](ReportPrintChoice& c) { c.fileName = (folder_ / "OUT").string(); });
    const auto chosen = dialog.Execute(ToFile(""));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Please specify file name before continuing."});
    EXPECT_EQ(chosen->fileName, (folder_ / "OUT.pdf").string());
}

TEST_F(ReportPrintDialog, ANameGetsItsTypesExtension)
{
    // A name ending in a dot gets no second dot, and an extension already there wins over the
    // type's. An empty name stays empty instead of turning into ".pdf", which would pass for a
    // name.
    EXPECT_EQ(WithDefaultExtension("OUT", "pdf"), "OUT.pdf");
    EXPECT_EQ(WithDefaultExtension("OUT.", "pdf"), "OUT.pdf");
    EXPECT_EQ(WithDefaultExtension("OUT.TXT", "pdf"), "OUT.TXT");
    EXPECT_EQ(WithDefaultExtension("", "pdf"), "");
}

TEST_F(ReportPrintDialog, AnExistingFileIsReplacedOnlyAfterYes)
{
    // The temporary stream closes at the end of this statement, so the file is on disk before the
    // dialog looks for it.
    std::ofstream(folder_ / "OLD.pdf") << "kept";
    TppPrintDialog dialog(printers_, true);
    // No keeps the dialog open with what was chosen; the next OK asks again.
    dialogs_->reportPrintAnswer([](ReportPrintChoice& c) { c.copies = 3; });
    dialogs_->answer(IDNO);
    dialogs_->reportPrintAnswer([](ReportPrintChoice& c) { EXPECT_EQ(c.copies, 3); });
    dialogs_->answer(IDYES);
    // The name without its extension is asked about as the file it will write.
    const auto chosen = dialog.Execute(ToFile("OLD"));
    ASSERT_TRUE(chosen);
    const std::string question =
        (folder_ / "OLD.pdf").string() + " already exists.\r\nDo you want to replace it?";
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{question, question}));
    // Nothing left in the queue shows that both IDNO and IDYES were asked for, so the second OK
    // did repeat the question.
    EXPECT_EQ(dialogs_->unusedAnswers(), 0u);
}

TEST_F(ReportPrintDialog, PrintingNeedsAPrinter)
{
    // With no printers and a choice that does not go to a file, OK brings the box and then the
    // dialog again. The nullopt queued last is what ends the loop.
    TppPrintDialog none({}, true);
    dialogs_->reportPrintAnswer([](ReportPrintChoice&) {});
    dialogs_->answer(IDOK);
    dialogs_->reportPrintAnswer(std::nullopt);
    EXPECT_FALSE(none.Execute(ReportPrintChoice{}));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{std::string(kNoPrintersText)});
}

TEST_F(ReportPrintDialog, PageTexts)
{
    const struct {
        const char* text;
        std::vector<int32_t> pages;  // empty: refused
        // Compared as a prefix, so the empty text of the accepted rows matches whatever the parser
        // leaves in the message.
        const char* message;
    } cases[] = {
        {"1,3,5-12", {1, 3, 5, 6, 7, 8, 9, 10, 11, 12}, ""},
        {" 2 , 4-4", {2, 4}, ""},
        {"", {}, "No pages entered."},
        {"0", {}, "\"0\" is no page or page range."},
        {"5-3", {}, "\"5-3\" is no page or page range."},
        {"1,x", {}, "\"x\" is no page or page range."},
        {"1-", {}, "\"1-\" is no page or page range."},
        {"1-99999999", {}, "\"1-99999999\" is no page or page range."},
    };
    // One bad part refuses the whole text, and the message quotes just that part: "1,x" gives no
    // pages and names "x". A refusal is turned into an empty list so that it can be compared with
    // the row.
    for (const auto& c : cases) {
        std::string message;
        const auto pages = ParsePageList(c.text, message);
        EXPECT_EQ(pages.value_or(std::vector<int32_t>{}), c.pages) << c.text;
        EXPECT_TRUE(message.starts_with(c.message)) << c.text << ": " << message;
    }
}

TEST_F(ReportPrintDialog, ThePagesPrintedAreThoseChosen)
{
    const struct {
        ReportPageRange range;
        ReportPageParity parity;
        std::vector<int32_t> pages;
        std::vector<int32_t> printed;
    } cases[] = {
        {ReportPageRange::All, ReportPageParity::All, {}, {1, 2, 3, 4, 5}},
        {ReportPageRange::All, ReportPageParity::Odd, {}, {1, 3, 5}},
        {ReportPageRange::All, ReportPageParity::Even, {}, {2, 4}},
        {ReportPageRange::CurrentPage, ReportPageParity::All, {}, {3}},
        {ReportPageRange::Pages, ReportPageParity::All, {5, 2, 9}, {2, 5}},
        {ReportPageRange::Pages, ReportPageParity::Odd, {5, 2}, {5}},
    };
    for (const auto& c : cases) {
        PageList printed;
        ReportPrintChoice choice;
        choice.range = c.range;
        choice.parity = c.parity;
        // The 3 is the current page, which decides the CurrentPage row. Pages arrive in the order
        // 1 to 5 and are passed on or dropped one by one, so {5, 2, 9} prints 2 and then 5, and 9
        // never comes. Parity narrows the range further: {5, 2} with Odd leaves 5.
        ChosenPages chosen(printed, choice, c.pages, 3);
        for (int32_t n = 1; n <= 5; ++n) {
            ReportPage page;
            page.number = n;
            chosen.Page(page, 5);
        }
        std::vector<int32_t> numbers;
        for (const ReportPage& page : printed.pages) numbers.push_back(page.number);
        EXPECT_EQ(numbers, c.printed);
    }
}

TEST_F(ReportPrintDialog, TheCopiesBoxHoldsOneToNineHundredNinetyNine)
{
    // Text that is no number, or is below 1, becomes 1, and anything above 999 becomes 999, so the
    // result can always be used as a count.
    EXPECT_EQ(CopiesOfText("abc"), 1);
    EXPECT_EQ(CopiesOfText(""), 1);
    EXPECT_EQ(CopiesOfText("0"), 1);
    EXPECT_EQ(CopiesOfText(" 12"), 12);
    EXPECT_EQ(CopiesOfText("9999"), 999);
}

}  // namespace
}  // namespace qel
