// A banded report through the built runtime, to the files a person opens: a master-detail
// orders report laid out on small pages to PDF (read back with pdftotext, its first page saved
// as a picture with pdftoppm) and to text, which must say the same line by line.
#include <gtest/gtest.h>

#include <QPrinterInfo>

#include <cstdio>
#include <string>

#include "tests/support/runtime_process.h"

namespace qel {
namespace {

using namespace test;

// A page of 150 by 100 mm with 10 mm margins: a body of 66 mm between the page header and
// footer, so four orders of two items fill a page.
const char kOrdersTemplate[] =
    "object ppReport1: TppReport\n"
    "  PrinterSetup.DocumentName = 'Orders'\n"
    "  PrinterSetup.mmPaperHeight = 100000\n"
    "  PrinterSetup.mmPaperWidth = 150000\n"
    "  PrinterSetup.mmMarginBottom = 10000\n"
    "  PrinterSetup.mmMarginLeft = 10000\n"
    "  PrinterSetup.mmMarginRight = 10000\n"
    "  PrinterSetup.mmMarginTop = 10000\n"
    "  object ppHeaderBand1: TppHeaderBand\n"
    "    mmHeight = 8000\n"
    "    object lblHead: TppLabel\n"
    "      Caption = 'Orders'\n"
    "      Font.Size = 12\n"
    "      Font.Style = [fsBold]\n"
    "      mmHeight = 6000\n"
    "      mmWidth = 60000\n"
    "    end\n"
    "    object varPage: TppSystemVariable\n"
    "      VarType = vtPageNoDesc\n"
    "      Alignment = taRightJustify\n"
    "      mmLeft = 80000\n"
    "      mmHeight = 5000\n"
    "      mmWidth = 50800\n"
    "    end\n"
    "  end\n"
    "  object ppDetailBand1: TppDetailBand\n"
    "    mmHeight = 6000\n"
    "    object txtOrder: TppDBText\n"
    "      DataField = 'ORDERNO'\n"
    "      mmHeight = 5000\n"
    "      mmWidth = 20320\n"
    "    end\n"
    "    object txtCust: TppDBText\n"
    "      DataField = 'CUSTNAME'\n"
    "      Font.Style = [fsBold]\n"
    "      mmLeft = 25400\n"
    "      mmHeight = 5000\n"
    "      mmWidth = 50800\n"
    "    end\n"
    "    object txtTotal: TppDBText\n"
    "      DataField = 'TOTAL'\n"
    "      mmLeft = 91440\n"
    "      mmHeight = 5000\n"
    "      mmWidth = 38100\n"
    "    end\n"
    "    object subItems: TppSubReport\n"
    "      Tag = 2\n"
    "      mmTop = 6000\n"
    "      mmWidth = 130000\n"
    "      object ppChildReport1: TppChildReport\n"
    "        object ppDetailBand2: TppDetailBand\n"
    "          mmHeight = 5000\n"
    "          object txtItem: TppDBText\n"
    "            DataField = 'ITEM'\n"
    "            mmLeft = 10160\n"
    "            mmHeight = 4500\n"
    "            mmWidth = 50800\n"
    "          end\n"
    "          object txtQty: TppDBText\n"
    "            DataField = 'QTY'\n"
    "            mmLeft = 60960\n"
    "            mmHeight = 4500\n"
    "            mmWidth = 12700\n"
    "          end\n"
    "        end\n"
    "      end\n"
    "    end\n"
    "  end\n"
    "  object ppFooterBand1: TppFooterBand\n"
    "    mmHeight = 6000\n"
    "    object lnFoot: TppLine\n"
    "      Position = lpTop\n"
    "      mmHeight = 1000\n"
    "      mmWidth = 130000\n"
    "    end\n"
    "    object lblFoot: TppLabel\n"
    "      Caption = 'Thank you for your orders'\n"
    "      Font.Size = 8\n"
    "      mmTop = 1500\n"
    "      mmHeight = 4000\n"
    "      mmWidth = 80000\n"
    "    end\n"
    "  end\n"
    "  object ppSummaryBand1: TppSummaryBand\n"
    "    mmHeight = 6000\n"
    "    object lblSum: TppLabel\n"
    "      Caption = 'Grand total'\n"
    "      Font.Style = [fsBold]\n"
    "      mmLeft = 25400\n"
    "      mmHeight = 5000\n"
    "      mmWidth = 50800\n"
    "    end\n"
    "    object calcTotal: TppDBCalc\n"
    "      DataField = 'TOTAL'\n"
    "      DisplayFormat = '#,0.00'\n"
    "      Font.Style = [fsBold]\n"
    "      mmLeft = 91440\n"
    "      mmHeight = 5000\n"
    "      mmWidth = 38100\n"
    "    end\n"
    "  end\n"
    "end\n";

// Groups by region, each on a page of its own with its own total, and a memo in the summary
// that is taller than a page.
const char kRegionsTemplate[] =
    "object ppReport1: TppReport\n"
    "  PrinterSetup.mmPaperHeight = 100000\n"
    "  PrinterSetup.mmPaperWidth = 150000\n"
    "  PrinterSetup.mmMarginBottom = 10000\n"
    "  PrinterSetup.mmMarginLeft = 10000\n"
    "  PrinterSetup.mmMarginRight = 10000\n"
    "  PrinterSetup.mmMarginTop = 10000\n"
    "  object ppDetailBand1: TppDetailBand\n"
    "    mmHeight = 5000\n"
    "    object txtCust: TppDBText\n"
    "      DataField = 'CUSTNAME'\n"
    "      mmLeft = 10160\n"
    "      mmHeight = 4500\n"
    "      mmWidth = 50800\n"
    "    end\n"
    "    object txtTotal: TppDBText\n"
    "      DataField = 'TOTAL'\n"
    "      mmLeft = 60960\n"
    "      mmHeight = 4500\n"
    "      mmWidth = 25400\n"
    "    end\n"
    "  end\n"
    "  object ppSummaryBand1: TppSummaryBand\n"
    "    PrintHeight = phDynamic\n"
    "    mmHeight = 5000\n"
    "    object memNotes: TppMemo\n"
    "      Stretch = True\n"
    "      mmHeight = 4500\n"
    "      mmWidth = 100000\n"
    "      Lines.Strings = (\n"
    "          'Note line 1'\n"
    "          'Note line 2'\n"
    "          'Note line 3'\n"
    "          'Note line 4'\n"
    "          'Note line 5'\n"
    "          'Note line 6'\n"
    "          'Note line 7'\n"
    "          'Note line 8'\n"
    "          'Note line 9'\n"
    "          'Note line 10'\n"
    "          'Note line 11'\n"
    "          'Note line 12'\n"
    "          'Note line 13'\n"
    "          'Note line 14'\n"
    "          'Note line 15'\n"
    "          'Note line 16'\n"
    "          'Note line 17'\n"
    "          'Note line 18'\n"
    "          'Note line 19'\n"
    "          'Note line 20'\n"
    "          'Note line 21'\n"
    "          'Note line 22'\n"
    "          'Note line 23'\n"
    "          'Note line 24'\n"
    "        )\n"
    "    end\n"
    "  end\n"
    "  object ppGroup1: TppGroup\n"
    "    BreakName = 'REGION'\n"
    "    NewPage = True\n"
    "    object ppGroupHeaderBand1: TppGroupHeaderBand\n"
    "      mmHeight = 6000\n"
    "      object txtRegion: TppDBText\n"
    "        DataField = 'REGION'\n"
    "        Font.Style = [fsBold]\n"
    "        mmHeight = 5000\n"
    "        mmWidth = 50800\n"
    "      end\n"
    "    end\n"
    "    object ppGroupFooterBand1: TppGroupFooterBand\n"
    "      mmHeight = 6000\n"
    "      object lblSum: TppLabel\n"
    "        Caption = 'Region total'\n"
    "        mmLeft = 10160\n"
    "        mmHeight = 5000\n"
    "        mmWidth = 50800\n"
    "      end\n"
    "      object calcRegion: TppDBCalc\n"
    "        DataField = 'TOTAL'\n"
    "        ResetGroup = ppGroup1\n"
    "        mmLeft = 60960\n"
    "        mmHeight = 5000\n"
    "        mmWidth = 25400\n"
    "      end\n"
    "    end\n"
    "  end\n"
    "end\n";

// Builds the program that feeds kOrdersTemplate: the fields are defined, buffer 2 is linked under
// buffer 1, and six orders of two items are put out. `printing` goes in just before QUIT, so it
// must be whole program lines, the last one ending in a line break; it finds the buffers already
// full.
std::string OrdersProgram(const std::string& printing)
{
    std::string source =
        "DEFINE ORDERNO,QTY TYPE I SIZE 5\nDEFINE CUSTNAME,ITEM TYPE A SIZE 20\n"
        "DEFINE TOTAL TYPE N SIZE 10 DEC 2\n"
        "SETUP_REPORT_BUFF RB_NUM 1 REPORTNAME 'ORDERS'\nSETUP_REPORT_BUFF RB_NUM 2 LINK_TO 1\n";
    const char* const customers[] = {"Ann Archer", "Bob Baker", "Cy Cooper",
                                     "Di Dyer",    "Ed Evans",  "Flo Fisher"};
    // An order goes to buffer 1 before its items go to buffer 2, since linked rows belong to the
    // master row put out before them.
    for (int order = 1; order <= 6; ++order) {
        // The totals are order * 1250 with .5 appended: order 3 gives 3750.5, shown as 3750.50.
        // All six add up to 1250 * 21 + 6 * 0.5 = 26253, the grand total the report must show.
        source += "ORDERNO = " + std::to_string(1000 + order) + "\nCUSTNAME = '" +
                  customers[order - 1] + "'\nTOTAL = " + std::to_string(order * 1250) +
                  ".5\nOUTPUT_REPORT_DATA RB_NUM 1\n";
        // The quantity is order + item, so order 2 has 3 and 4, and rows of neighbouring orders
        // can share a quantity; the item's name is what tells them apart.
        for (int item = 1; item <= 2; ++item)
            source += "ITEM = 'Item " + std::to_string(order) + "-" + std::to_string(item) +
                      "'\nQTY = " + std::to_string(order + item) + "\nOUTPUT_REPORT_DATA RB_NUM 2\n";
    }
    return source + printing + "QUIT\n";
}

// Runs the command through the shell and returns its standard output. Its exit status is dropped,
// and a pipe that cannot be opened or a tool that is not installed gives an empty text, which then
// shows up as a failed comparison in the caller.
std::string CommandOutput(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        // Output is taken in blocks until fread returns 0; the count is passed to append, so the
        // block needs no terminating zero.
        char buffer[4096];
        while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        // Closed after the reading is done, because pclose waits for the command to end and a
        // command blocked on a full pipe would not.
        pclose(pipe);
    }
    return out;
}

// The words of each line that holds any, one blank apart; a page break is a line "\f". The
// PDF's text comes back with its own spacing, so the two files are compared by their words.
std::string Words(const std::string& text)
{
    std::string out, line;
    // Ends the line gathered so far. An empty one adds nothing, which is how blank lines vanish
    // from the comparison.
    const auto endLine = [&] {
        if (!line.empty()) out += line + "\n";
        line.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n' || c == '\f') {
            endLine();
            // A break that is the last character is left out: pdftotext ends every page with one,
            // the last page too, while the text report has breaks only between pages.
            if (c == '\f' && i + 1 < text.size()) out += "\f\n";
        } else if (c == ' ' || c == '\r') {
            // A blank is added only when a word stands before it on the line and the next
            // character is neither a blank nor part of a line end. In "Item   2" the first two
            // blanks see another blank and are skipped, and the third sees the 2 and is kept,
            // giving "Item 2". Leading blanks find the line empty and are dropped too.
            if (!line.empty() && line.back() != ' ' && i + 1 < text.size() && text[i + 1] != ' ' &&
                text[i + 1] != '\r' && text[i + 1] != '\n')
                line += ' ';
        } else {
            line += c;
        }
    }
    // Text that ends without a line break still has its last line waiting here.
    endLine();
    return out;
}

class ReportOutput : public RuntimeFolderTest { };

// One run prints the same data five times, so a print must leave the buffers as they were. An
// order takes 6 mm plus two items of 5 mm, 16 mm in all: four take 64 of the 66 mm, and the fifth
// starts page 2. There the two orders and the summary leave room, and the footer still stands at
// the foot of the page, after the blank lines.
TEST_F(ReportOutput, AnOrdersReportGoesToPdfAndTextAlike)
{
    WriteText(data_ / "ORDERS.RTM", kOrdersTemplate);
    const std::string stderr_ = RunMain(OrdersProgram(
        "PRINT_REPORT PRINT_TO_FILE 2 NAME 'ORDERS'\nPRINT_REPORT PRINT_TO_FILE 9 NAME 'ORDERS'\n"
        "PRINT_REPORT PRINT_TO_FILE 4 NAME 'ORDERS'\nPRINT_REPORT PRINT_TO_FILE 11 NAME 'ORDERS'\n"
        "PRINT_REPORT PRINT_TO_FILE 1 NAME 'ORDERS'\n"));
    // These are ASSERTs because the checks below read both files; the program's messages are shown
    // if one is missing.
    ASSERT_TRUE(fs::exists(data_ / "ORDERS.PDF")) << stderr_;
    ASSERT_TRUE(fs::exists(data_ / "ORDERS.TXT")) << stderr_;

    // Ten characters and six lines to the inch: the rows of a text file do not meet every
    // band, so some bands are a blank line apart.
    const std::string expected =
        "\r\n\r\n"
        "    Orders                                  Page 1 of 2\r\n\r\n"
        "       1001   Ann Archer                       1250.50\r\n\r\n"
        "        Item 1-1               2\r\n"
        "        Item 1-2               3\r\n"
        "       1002   Bob Baker                        2500.50\r\n"
        "        Item 2-1               3\r\n\r\n"
        "        Item 2-2               4\r\n"
        "       1003   Cy Cooper                        3750.50\r\n"
        "        Item 3-1               4\r\n"
        "        Item 3-2               5\r\n\r\n"
        "       1004   Di Dyer                          5000.50\r\n"
        "        Item 4-1               5\r\n"
        "        Item 4-2               6\r\n\r\n"
        "    Thank you for your orders\r\n"
        "\f\r\n\r\n"
        "    Orders                                  Page 2 of 2\r\n\r\n"
        "       1005   Ed Evans                         6250.50\r\n\r\n"
        "        Item 5-1               6\r\n"
        "        Item 5-2               7\r\n"
        "       1006   Flo Fisher                       7500.50\r\n"
        "        Item 6-1               7\r\n\r\n"
        "        Item 6-2               8\r\n"
        "              Grand total                     26,253.00\r\n"
        "\r\n\r\n\r\n\r\n\r\n\r\n\r\n"
        "    Thank you for your orders\r\n";
    // The comparison is exact, blanks included. The columns follow from the template: a customer
    // starts 10 mm of margin plus 25.4 mm in, which at ten characters to the inch is 13.9, so
    // fourteen blanks or digits stand before the name.
    const std::string text = ReadAll(data_ / "ORDERS.TXT");
    EXPECT_EQ(text, expected);

    const fs::path pdf = data_ / "ORDERS.PDF";
    // The option -layout keeps the fields of one row on one line, as the text report has them, and
    // the final dash sends the result to standard output. The path is in single quotes for the
    // shell, so it must hold none itself.
    const std::string pdfText = CommandOutput("pdftotext -layout '" + pdf.string() + "' -");
    // The PDF is held against the text file rather than against `expected`, so this compares the
    // two outputs with each other, page breaks included.
    EXPECT_EQ(Words(pdfText), Words(text));

    // The same pages as rich text and HTML, and as one picture a page.
    const std::string rtf = ReadAll(data_ / "ORDERS.RTF");
    // The code page is named in the header, because RTF needs it to read characters beyond ASCII.
    EXPECT_TRUE(rtf.starts_with("{\\rtf1\\ansi\\ansicpg1252"));
    // The row has the same column spacing as in the text file, with a paragraph mark in place of
    // the line end.
    EXPECT_NE(rtf.find("       1001   Ann Archer                       1250.50\\par"), std::string::npos);
    EXPECT_NE(rtf.find("\\page"), std::string::npos);
    const std::string html = ReadAll(data_ / "ORDERS.HTM");
    // The closing tag right after the text shows that a field is an element of its own, holding
    // nothing but its value.
    EXPECT_NE(html.find(">Flo Fisher</div>"), std::string::npos);
    EXPECT_NE(html.find(">Page 2 of 2</div>"), std::string::npos);
    // The first picture carries no number and the second carries a 2. The absence of a third
    // matches the "of 2" in the page header.
    EXPECT_TRUE(fs::exists(data_ / "ORDERS.BMP"));
    EXPECT_TRUE(fs::exists(data_ / "ORDERS2.BMP"));
    EXPECT_FALSE(fs::exists(data_ / "ORDERS3.BMP"));

    KeepPdfPage(pdf, "ReportOutput-orders-page1");
}

// Buffer 1 alone feeds this report. It covers three things at once: a group that asks for a new
// page must not leave an empty one in front of the first region, each total must start again from
// zero, and a memo taller than a page must be split.
TEST_F(ReportOutput, GroupsStartPagesAndALongMemoGoesOnOverPages)
{
    WriteText(data_ / "REGIONS.RTM", kRegionsTemplate);
    std::string source =
        "DEFINE REGION,CUSTNAME TYPE A SIZE 20\nDEFINE TOTAL TYPE N SIZE 10 DEC 2\n"
        "SETUP_REPORT_BUFF RB_NUM 1 REPORTNAME 'REGIONS'\n";
    // Rows of one region stand together, so each region makes one group. The totals can be told
    // apart: 10 + 20.5 = 30.50 for East and 5 + 1 = 6.00 for West, where a total that was not
    // reset would read 36.50.
    const char* const rows[][3] = {{"East", "Ann", "10"}, {"East", "Bob", "20.5"},
                                   {"West", "Cy", "5"},   {"West", "Di", "1"}};
    for (const auto& row : rows)
        source += std::string("REGION = '") + row[0] + "'\nCUSTNAME = '" + row[1] +
                  "'\nTOTAL = " + row[2] + "\nOUTPUT_REPORT_DATA RB_NUM 1\n";
    const std::string stderr_ =
        RunMain(source + "PRINT_REPORT PRINT_TO_FILE 9 NAME 'REGIONS' NOPRINTWHRDIALOG\nQUIT\n");
    // Written in the form Words gives: one blank between words, no blank lines, and "\f" on a line
    // of its own for a page break.
    std::string expected =
        "East\n"
        "Ann 10.00\n"
        "Bob 20.50\n"
        "Region total 30.50\n"
        "\f\n"
        "West\n"
        "Cy 5.00\n"
        "Di 1.00\n"
        "Region total 6.00\n"
        // Too tall for what is left of the page: on a new one, and on over the next.
        "\f\n";
    for (int line = 1; line <= 24; ++line) {
        if (line == 21) expected += "\f\n";
        expected += "Note line " + std::to_string(line) + "\n";
    }
    // Only words are compared, so the test does not depend on how the rows fall between the bands.
    EXPECT_EQ(Words(ReadAll(data_ / "REGIONS.TXT")), expected) << stderr_;
}

// A sub-report printed as a section starts a page of its own for each master record.
TEST_F(ReportOutput, ASectionSubReportStartsItsOwnPage)
{
    // The sub-report sits 50 mm into its band, while its item has no left position of its own.
    // That distance is what tells a section, which starts at the margin, from a sub-report printed
    // in place.
    WriteText(data_ / "SECTIONS.RTM",
              "object ppReport1: TppReport\n"
              "  object ppDetailBand1: TppDetailBand\n"
              "    mmHeight = 5000\n"
              "    object txtName: TppDBText\n"
              "      DataField = 'CUSTNAME'\n"
              "      mmHeight = 4500\n"
              "      mmWidth = 50800\n"
              "    end\n"
              "    object subItems: TppSubReport\n"
              "      Tag = 2\n"
              "      PrintBehavior = pbSection\n"
              "      mmLeft = 50000\n"
              "      object ppChildReport1: TppChildReport\n"
              "        object ppDetailBand2: TppDetailBand\n"
              "          mmHeight = 5000\n"
              "          object txtItem: TppDBText\n"
              "            DataField = 'ITEM'\n"
              "            mmHeight = 4500\n"
              "            mmWidth = 50800\n"
              "          end\n"
              "        end\n"
              "      end\n"
              "    end\n"
              "  end\n"
              "end\n");
    // Each item is put out right after its master, so Pen belongs to Ann and Ink to Bob.
    const std::string stderr_ = RunMain(
        "DEFINE CUSTNAME,ITEM TYPE A SIZE 20\nSETUP_REPORT_BUFF RB_NUM 1 REPORTNAME 'SECTIONS'\n"
        "SETUP_REPORT_BUFF RB_NUM 2 LINK_TO 1\n"
        "CUSTNAME = 'Ann'\nOUTPUT_REPORT_DATA RB_NUM 1\nITEM = 'Pen'\nOUTPUT_REPORT_DATA RB_NUM 2\n"
        "CUSTNAME = 'Bob'\nOUTPUT_REPORT_DATA RB_NUM 1\nITEM = 'Ink'\nOUTPUT_REPORT_DATA RB_NUM 2\n"
        "PRINT_REPORT PRINT_TO_FILE 9 NAME 'SECTIONS' NOPRINTWHRDIALOG\nQUIT\n");
    const std::string text = ReadAll(data_ / "SECTIONS.TXT");
    // Two masters give four pages: the section takes a new page, and the master after it does not
    // continue on the section's page but starts another.
    EXPECT_EQ(Words(text), "Ann\n\f\nPen\n\f\nBob\n\f\nInk\n") << stderr_;
    // At the page's margin, not under the sub-report's place in its band.
    EXPECT_NE(text.find("\r\n   Pen\r\n"), std::string::npos) << text;
}

// Lengths and sizes a template may hold that no page has: the run still ends, in seconds,
// with pages written.
TEST_F(ReportOutput, ATemplateOfAbsurdSizesIsLaidOutAndEnds)
{
    // Several lengths are the largest 32-bit value or its negative, so adding two of them as plain
    // ints would overflow. The memo is a thousandth of a millimetre wide with a font of 900
    // points, so not one letter fits: a wrap that waited for room would never move on, and the
    // layout has to advance all the same.
    WriteText(data_ / "WILD.RTM",
              "object ppReport1: TppReport\n"
              "  PrinterSetup.mmPaperHeight = 2147483647\n"
              "  PrinterSetup.mmPaperWidth = -5\n"
              "  PrinterSetup.mmMarginTop = 2147483647\n"
              "  PrinterSetup.mmMarginBottom = -2147483647\n"
              "  object ppHeaderBand1: TppHeaderBand\n"
              "    mmHeight = 2147483647\n"
              "    object lblBig: TppLabel\n"
              "      Caption = 'Big'\n"
              "      Font.Size = 2147483647\n"
              "      mmTop = 2147483647\n"
              "      mmLeft = -2147483647\n"
              "      mmHeight = 2147483647\n"
              "      mmWidth = 2147483647\n"
              "    end\n"
              "  end\n"
              "  object ppDetailBand1: TppDetailBand\n"
              "    PrintHeight = phDynamic\n"
              "    mmHeight = -100\n"
              "    object memo: TppDBMemo\n"
              "      DataField = 'CUSTNAME'\n"
              "      Stretch = True\n"
              "      Font.Size = 900\n"
              "      mmWidth = 1\n"
              "    end\n"
              "  end\n"
              "end\n");
    // Text and pictures are both printed, since they turn the same lengths into different units,
    // characters in one and pixels in the other.
    const std::string stderr_ = RunMain(
        "DEFINE CUSTNAME TYPE A SIZE 60\nSETUP_REPORT_BUFF RB_NUM 1 REPORTNAME 'WILD'\n"
        "CUSTNAME = 'A long name of many words'\nOUTPUT_REPORT_DATA RB_NUM 1\n"
        "PRINT_REPORT PRINT_TO_FILE 9 NAME 'WILD' NOPRINTWHRDIALOG\n"
        "PRINT_REPORT PRINT_TO_FILE 11 NAME 'WILD' NOPRINTWHRDIALOG\nQUIT\n");
    // Only the presence of the files is checked, as no layout of such sizes could be called the
    // right one.
    EXPECT_TRUE(fs::exists(data_ / "WILD.TXT")) << stderr_;
    EXPECT_TRUE(fs::exists(data_ / "WILD.BMP")) << stderr_;
}

// Enter in the preview's find box finds, and nothing else: it does not print the report.
TEST_F(ReportOutput, EnterInThePreviewsFindBoxFindsAndDoesNotPrint)
{
    WriteText(data_ / "ORDERS.RTM", kOrdersTemplate);
    // No destination is given, so PRINT_REPORT opens the preview, which the keys below then drive.
    WriteText(data_ / "MAIN.QEL", OrdersProgram("PRINT_REPORT\n"));
    Compile("MAIN.QEL", "MAIN.RUN");
    WriteText(data_ / "QELPRO.INI", "[Setup]\nDfltRunPrg=MAIN.RUN\nMainMenu=0\n");
    // Flo Fisher is the sixth order and stands on page 2, so a successful find has to turn the
    // page. The picture is taken before ESC closes the preview.
    RunWithKeys("click findText\ntype Flo Fisher\nkey ENTER\nsnap found\nkey ESC\n");
    EXPECT_TRUE(Shows("found-dialog", "dialog \"Orders\"\n"));
    // The page box reading 2 is the proof that the find worked, because the preview opens on page
    // 1.
    EXPECT_TRUE(Shows("found-dialog", "edit \"2\"\ntext \"of 2\"\n"));
    // Enter going on to a print button would leave a message, whether or not the machine has a
    // printer. The word "printed" also occurs in the refusals, which end in "the report was not
    // printed."
    EXPECT_EQ(runStderr_.find("cannot be reached"), std::string::npos) << runStderr_;
    EXPECT_EQ(runStderr_.find("printed"), std::string::npos) << runStderr_;
    KeepPicture("found-dialog");
}

// PgDn and PgUp page the preview, wherever the focus is: on the window's first button, in
// the page box, and on the page itself, whose scroll area would take them to scroll.
TEST_F(ReportOutput, PageDownAndPageUpTurnThePreviewsPages)
{
    WriteText(data_ / "ORDERS.RTM", kOrdersTemplate);
    WriteText(data_ / "MAIN.QEL", OrdersProgram("PRINT_REPORT\n"));
    Compile("MAIN.QEL", "MAIN.RUN");
    WriteText(data_ / "QELPRO.INI", "[Setup]\nDfltRunPrg=MAIN.RUN\nMainMenu=0\n");
    // From page 1 the pages go 2, 2, 1, then 2 from the find box and 1 from the page itself. Each
    // step starts where the last one ended, so a step added or left out changes what the later
    // pictures must show.
    RunWithKeys("key PGDN\nsnap next\nkey PGDN\nsnap still\nkey PGUP\nsnap prior\n"
                "click findText\nkey PGDN\nsnap fromfind\nclick page\nkey PGUP\nsnap frompage\n"
                "key ESC\n");
    EXPECT_TRUE(Shows("next-dialog", "edit \"2\"\ntext \"of 2\"\n"));
    // A second PgDn on the last page stays there and does not go round to the first.
    EXPECT_TRUE(Shows("still-dialog", "edit \"2\"\ntext \"of 2\"\n"));
    EXPECT_TRUE(Shows("prior-dialog", "edit \"1\"\ntext \"of 2\"\n"));
    // The prior step left page 1, so a 2 here means the key got through while the find box had the
    // focus.
    EXPECT_TRUE(Shows("fromfind-dialog", "edit \"2\"\ntext \"of 2\"\n"));
    EXPECT_TRUE(Shows("frompage-dialog", "edit \"1\"\ntext \"of 2\"\n"));
    // Turning pages must not set off a print, nor an attempt at one that is refused.
    EXPECT_EQ(runStderr_.find("printed"), std::string::npos) << runStderr_;
    for (const char* name : {"next-dialog", "prior-dialog"}) KeepPicture(name);
}

// With no printer installed, printing to the default printer says that there is none, not
// that a printer of no name cannot be reached.
TEST_F(ReportOutput, PrintingWithNoPrinterInstalledSaysSo)
{
    // The outcome depends on the machine, so the test is skipped where a printer exists; otherwise
    // the run could also send it a real page.
    if (!QPrinterInfo::availablePrinters().isEmpty()) GTEST_SKIP() << "a printer is installed";
    WriteText(data_ / "ORDERS.RTM", kOrdersTemplate);
    // With NOPRINTWHRDIALOG there is no question to answer, so 'ASK' comes down to the default
    // printer.
    const std::string stderr_ =
        RunMain(OrdersProgram("PRINT_REPORT USE_PRINTER 'ASK' NOPRINTWHRDIALOG\n"));
    // The quotation marks are part of the search, so the message must be exactly this sentence
    // with nothing before or after it.
    EXPECT_NE(stderr_.find("\"There is no printer to print to: the report was not printed.\""),
              std::string::npos)
        << stderr_;
}

// One run covers both halves: the first print opens the preview and uses the zoom settings, and
// the second names a printer that does not exist. The program must carry on after that failure,
// since the error number is traced by the lines that follow it.
TEST_F(ReportOutput, ThePreviewKeepsItsZoomAndAMissingPrinterIsNamed)
{
    WriteText(data_ / "ORDERS.RTM", kOrdersTemplate);
    // The file lies beside the data folder, and the runtime learns of it only through
    // QELPRO_SETTINGS in the environment below.
    const fs::path settings = folder_ / "settings.ini";
    WriteText(settings, "[Software\\Dunvale\\QEL Pro\\PrintSettings]\nZoomSetting=3\nZoomPercent=150\n");
    // The trace is started ahead of the text from OrdersProgram, and the lines passed as
    // `printing` stop it, which puts TRACE STOP before the QUIT that OrdersProgram adds.
    WriteText(data_ / "MAIN.QEL",
              "DEFINE LINE TYPE A SIZE 60\nDEFINE N TYPE R\nTRACE START 'OUT.TXT'\n" +
                  OrdersProgram("PRINT_REPORT\n"
                                "PRINT_REPORT USE_PRINTER 'Nowhere'\n"
                                "LINE = 'PERR:' - STR(PERR(), 4, 0)\nTRACE WRITE LINE\n"
                                "TRACE STOP\n"));
    Compile("MAIN.QEL", "MAIN.RUN");
    WriteText(data_ / "QELPRO.INI", "[Setup]\nDfltRunPrg=MAIN.RUN\nMainMenu=0\n");
    Runtime runtime(data_, {"."}, {system_, keys_, "QELPRO_SETTINGS=" + settings.string()});
    // Wait comes before the messages and files are read, as the settings are written back during
    // the run. A run that fails or takes over 20 seconds stops the test here.
    ASSERT_EQ(runtime.Wait(20s), 0) << runtime.Stderr();
    const std::string stderr_ = runtime.Stderr();
    // No keys are sent in this run, so the preview has to close without them for the program to go
    // on.
    EXPECT_NE(stderr_.find("report preview: 2 pages -> closed"), std::string::npos) << stderr_;
    // The zoom is read before the preview and written back after it.
    const std::string kept = ReadAll(settings);
    // These are the values the test put in, so they show that writing back neither loses the zoom
    // nor resets it to a default.
    EXPECT_NE(kept.find("ZoomSetting=3"), std::string::npos) << kept;
    EXPECT_NE(kept.find("ZoomPercent=150"), std::string::npos) << kept;
    // The program says 'Nowhere', and the message gives the name in capitals.
    EXPECT_NE(stderr_.find("The printer NOWHERE cannot be reached: the report was not printed."),
              std::string::npos)
        << stderr_;
    // The filter drops the trace header and any other line. STR is given a width of 4, which 1003
    // fills exactly, so no padding stands between the label and the number.
    EXPECT_EQ(WrittenLines("OUT.TXT", [](const std::string& l) { return l.starts_with("PERR:"); }),
              "PERR:1003\n");
}

}  // namespace
}  // namespace qel
