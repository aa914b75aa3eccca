// The example application (examples/orders) as a person meets it: its dictionary built by
// qeldict from its description, its programs compiled by qelcomp, and qelrun started on a
// copy of its folder, offscreen with its boxes shown, typing the keys of the script a run
// without a display uses (DEMO.KEYS). The script adds, finds, changes and deletes customers,
// takes an order with its first line and adds it a second, and prints the customer list to
// a file and to the "List to Screen" viewer; in the order form (a form program the menu
// starts) it saves an order of two lines, finds one by its number and deletes it, moves
// through every order with the navigator, and prints the orders report to PDF and to the
// preview.
// The test checks the screens and forms at the moments the script keeps, what the data
// files hold afterwards (the table also through dbfread), the printed file, the PDF's text
// (pdftotext), that every order's total is the same in the form, the report and the list,
// and that the run ends by itself in seconds. A second run types into the order form's grid
// of order lines and checks the lines file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "data/recman/record_manager_file.h"
#include "tests/support/runtime_process.h"

namespace qel {
namespace {

using namespace std::chrono_literals;
using namespace test;

class ExampleApplication : public RuntimeFolderTest {
protected:
    // Line `row` (from 0) of a snapshot.
    std::string Row(const std::string& snapshot, int row)
    {
        std::istringstream in(Snapshot(snapshot));
        std::string line;
        for (int i = 0; i <= row && std::getline(in, line); ++i) { }
        return line;
    }
    // What a command printed.
    static std::string CommandOutput(const std::string& command)
    {
        std::string out;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[4096];
            while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
            pclose(pipe);
        }
        return out;
    }
    // What the order form's total field shows in a snapshot, without its leading blanks.
    std::string FormTotal(const std::string& snapshot)
    {
        const std::string text = Snapshot(snapshot);
        const std::string field = "edTotal edit \"";
        const std::size_t at = text.find(field);
        if (at == std::string::npos) return {};
        const std::size_t from = text.find_first_not_of(' ', at + field.size());
        return text.substr(from, text.find('"', from) - from);
    }
    // The text with each run of blanks made one: a PDF's text comes back with its own spacing.
    static std::string OneBlank(const std::string& text)
    {
        std::string out;
        for (const char c : text)
            if (c != ' ' || (!out.empty() && out.back() != ' ' && out.back() != '\n')) out += c;
        return out;
    }
    // Each snapshot's grid (its lines and current cell) and the order's total it shows.
    void ExpectGridsShown(
        const std::vector<std::tuple<std::string, std::string, std::string>>& shown)
    {
        for (const auto& [snapshot, grid, total] : shown) {
            EXPECT_EQ(GridLine(Snapshot(snapshot)), grid)
                << snapshot << ":\n" << Snapshot(snapshot) << runStderr_;
            EXPECT_NE(Snapshot(snapshot).find(total), std::string::npos) << Snapshot(snapshot);
            KeepPicture(snapshot);
        }
    }
    // The lines file, sorted: the order, the line, the item, the quantity and the price of
    // each line.
    std::vector<std::string> LinesHeld()
    {
        std::vector<std::string> held;
        std::unique_ptr<rm::RmFile> lines;
        EXPECT_EQ(rm::RmFile::open((data_ / "ORDLINES.B").string(), true, lines), 0);
        if (!lines) return held;
        std::vector<uint8_t> record;
        uint32_t pos = 0;
        for (int16_t rc = lines->step(rm::Step::First, 0, pos, &record); rc == 0;
             rc = lines->step(rm::Step::Next, pos, pos, &record)) {
            // LORDNO A 6, LINENO A 2, LITEM A 24, LQTY I, LPRICE N.
            EXPECT_GE(record.size(), 42u);
            if (record.size() < 42) break;
            const std::string bytes(record.begin(), record.end());
            int16_t qty = 0;
            double price = 0;
            std::memcpy(&qty, bytes.data() + 32, 2);
            std::memcpy(&price, bytes.data() + 34, 8);
            held.push_back(bytes.substr(0, 8) + " " +
                           bytes.substr(8, bytes.find_last_not_of(' ', 31) - 7) + " " +
                           std::to_string(qty) + " " + std::to_string(price));
        }
        std::sort(held.begin(), held.end());
        return held;
    }
    // The example's folder copied, its dictionary built and its programs compiled.
    void MakeExample()
    {
        const fs::path example = SourceFolder() / "examples" / "orders";
        for (const auto& entry : fs::directory_iterator(example))
            fs::copy_file(entry.path(), data_ / entry.path().filename());
        BuildDictionary("DICTIONARY.TXT", data_ / "DICT");
        for (const char* program : {"MAIN", "SETUP", "CUSTOMER", "ORDERS", "LISTING"})
            Compile(std::string(program) + ".QEL", std::string(program) + ".RUN");
        // The order form is a form program, enciphered with the program key; the compiler
        // reads its form and report in the folder.
        Runtime keys(data_, {"--ensure-keys"}, {keys_});
        ASSERT_EQ(keys.Wait(10s), 0) << keys.Stderr();
        Runtime compiler(data_, {"ORDFORM.QEL", "ORDFORM.RWN", "--main-form", "ORDFORM.DFM"},
                         {keys_}, "qelcomp");
        ASSERT_EQ(compiler.Wait(10s), 0) << compiler.Stderr();
    }
};

TEST_F(ExampleApplication, APersonKeepsCustomersAndOrdersAndPrintsTheList)
{
    MakeExample();
    if (HasFatalFailure()) return;

    const auto start = std::chrono::steady_clock::now();
    Runtime runtime(data_, {"."},
                    {system_, keys_, "QELPRO_HEADLESS=0",
                     "QELPRO_KEY_SCRIPT=" + (data_ / "DEMO.KEYS").string()});
    const int status = runtime.Wait(60s);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(status, 0) << runtime.Stderr();
    EXPECT_LT(took, 20s);

    // The main menu over the application's name, the first choice highlighted.
    EXPECT_NE(Row("menu", 3).find("Customers and Orders"), std::string::npos) << Snapshot("menu");
    for (const auto& [row, text] : std::vector<std::pair<int, std::string>>{
             {8, "Main menu"}, {9, "Customers"}, {10, "Orders"}, {11, "Customer list"},
             {12, "Order form"}, {14, "Quit"}})
        EXPECT_NE(Row("menu", row).find(text), std::string::npos) << text << "\n" << Snapshot("menu");

    // The customers the set-up made, in the order of their names, under the heading.
    const std::vector<std::string> made = {
        "Name                     Number City             Phone             Credit",
        "Berg, Anna               100001 OSLO             +47 2211 2233    5000.00",
        "Dubois, Marc             100002 LYON             +33 472 001122   2500.00",
        "Fischer, Eva             100003 GRAZ             +43 316 123456  10000.00",
        "Moreau, Claire           100004 NANTES                               0.00",
        "Novak, Petr              100005 BRNO             +420 543 2112    7500.00"};
    for (std::size_t i = 0; i < made.size(); ++i)
        EXPECT_EQ(Row("customers", 4 + static_cast<int>(i)).substr(4, made[i].size()), made[i])
            << Snapshot("customers");

    // A field's help over the form being filled in; the refused credit limit's message.
    EXPECT_NE(Snapshot("help").find("\"Svensson, Lars"), std::string::npos) << Snapshot("help");
    EXPECT_NE(Snapshot("help").find("\"MALMO"), std::string::npos) << Snapshot("help");
    EXPECT_EQ(Snapshot("help-dialog"),
              "dialog \"Help\"\ntext \"The phone number, with its country code.\"\n"
              "button \"OK\"\n");
    EXPECT_NE(Snapshot("refused-dialog").find("text \"The credit limit lies between 0 and 50000.\""),
              std::string::npos)
        << Snapshot("refused-dialog");
    EXPECT_NE(Snapshot("asking-dialog")
                  .find("text \"Delete Novak, Petr and the orders of this customer?\""),
              std::string::npos)
        << Snapshot("asking-dialog");

    // The character-screen orders: the new order with its first line, its total below the
    // list; its lines, and the second line added after the first, the total following.
    EXPECT_NE(Row("order", 8).find("200004  "), std::string::npos) << Snapshot("order");
    EXPECT_NE(Row("order", 22).find("Total of order 200004:     299.00"), std::string::npos)
        << Snapshot("order");
    EXPECT_NE(Row("lines", 9).find("Lines of order 200004"), std::string::npos)
        << Snapshot("lines");
    EXPECT_NE(Row("lines", 11).find("Garden bench                 2     149.50"), std::string::npos)
        << Snapshot("lines");
    EXPECT_NE(Row("line", 12).find("Cushion                      2      12.50"), std::string::npos)
        << Snapshot("line");
    EXPECT_NE(Row("line", 22).find("Total of order 200004:     324.00"), std::string::npos)
        << Snapshot("line");

    // The printed list in the viewer, as in the file: the changed, added and deleted
    // customers, the new order counted, what each customer's orders come to from their
    // lines (Berg's two orders 499.00 and 380.00, as the order form shows them below).
    const std::string listed =
        "Name                     Number City             Orders     Credit  Ordered\n"
        "---------------------------------------------------------------------------\n"
        "Berg, Anna               100001 OSLO                  2    5000.00   879.00\n"
        "Dubois, Marc             100002 LYON                  0    2500.00     0.00\n"
        "Fischer, Eva             100003 GRAZ                  1   12500.00   240.00\n"
        "Moreau, Claire           100004 NANTES                0       0.00     0.00\n"
        "Svensson, Lars           100006 MALMO                 1   20000.00   324.00\n"
        "---------------------------------------------------------------------------\n"
        "Customers:     5                         In all:          40000.00  1443.00";
    EXPECT_NE(Snapshot("listing-dialog").find("dialog \"List to Screen\""), std::string::npos);
    EXPECT_NE(Snapshot("listing-dialog").find(listed), std::string::npos)
        << Snapshot("listing-dialog");
    std::string file = ReadAll(data_ / "CUSTLIST.TXT");
    std::erase(file, '\r');
    EXPECT_NE(file.find(listed), std::string::npos) << file;

    // The order form: a new order, numbered after the highest, and its customer's name once
    // the number was typed; its two lines, the second being typed; the saved one; an order
    // found by its number, and deleted after the question; the next new order then; every
    // order through the navigator, each with its lines; the report in the preview; the menu
    // again after Close.
    const std::vector<std::pair<std::string, std::string>> shown = {
        {"form", "window \"Orders\"\nlblOrder text \"Order\"\nedOrder edit \"200005\"\n"},
        {"typed", "edName edit \"Dubois, Marc\"\nlblLines text \"Lines of the order\"\n"
                  "grdLines grid \"Item|Qty|Price each/Writing desk|2|310.50/Desk chair|1| @2,2\"\n"
                  " edit \"89\"\n"},
        {"saved-dialog", "dialog \"Order\"\ntext \"Order 200005 is saved.\"\n"},
        {"found", "edOrder edit \"200002\"\nlblCustomer text \"Customer\"\n"
                  "edCustomer edit \"100001\"\nedName edit \"Berg, Anna\"\n"},
        {"found", " grid \"Item|Qty|Price each/Chairs, set of four|1|380.00 @1,"},
        {"deleting-dialog", "text \"Delete order 200002 and its lines?\"\n"},
        {"deleted", "edOrder edit \"200006\"\n"},
        {"first", "edOrder edit \"200001\"\nlblCustomer text \"Customer\"\n"
                  "edCustomer edit \"100001\"\nedName edit \"Berg, Anna\"\n"},
        {"first", " grid \"Item|Qty|Price each/Oak table|1|450.00/Table cloth|2|24.50 @1,"},
        {"next", "edOrder edit \"200003\"\nlblCustomer text \"Customer\"\n"
                 "edCustomer edit \"100003\"\nedName edit \"Fischer, Eva\"\n"},
        {"third", "edOrder edit \"200004\"\n"},
        {"third", " grid \"Item|Qty|Price each/Garden bench|2|149.50/Cushion|2|12.50 @1,"},
        {"fourth", "edOrder edit \"200005\"\n"},
        {"fourth", " grid \"Item|Qty|Price each/Writing desk|2|310.50/Desk chair|1|89.00 @1,"},
        {"report-dialog", "dialog \"Orders by customer\"\n"},
        {"report-dialog", "text \"of 1\"\n"}};
    for (const auto& [snapshot, text] : shown)
        EXPECT_NE(Snapshot(snapshot).find(text), std::string::npos) << snapshot << ":\n"
                                                                     << Snapshot(snapshot);
    // The total the form showed for each order, in the snapshot of that order.
    const std::vector<std::tuple<std::string, std::string, std::string>> formTotals = {
        {"200001", "first", "499.00"}, {"200002", "found", "380.00"},
        {"200003", "next", "240.00"},  {"200004", "third", "324.00"},
        {"200005", "fourth", "710.00"}};
    for (const auto& [order, snapshot, total] : formTotals)
        EXPECT_EQ(FormTotal(snapshot), total) << order << "\n" << Snapshot(snapshot);
    EXPECT_NE(Row("back", 12).find("Order form"), std::string::npos) << Snapshot("back");

    // The orders report as the PDF says it: by customer in the order of their names, each
    // order with its lines and their total, the saved order in, the deleted one out.
    const fs::path pdf = data_ / "ORDLIST.PDF";
    ASSERT_TRUE(fs::exists(pdf));
    const std::string report = OneBlank(CommandOutput("pdftotext -layout '" + pdf.string() + "' -"));
    for (const char* line :
         {"Orders by customer Page 1 of 1\n", "Order Item Qty Price Amount\n",
          "Berg, Anna 100001 OSLO\n200001 ordered on ",
          "Oak table 1 450.00 450.00\nTable cloth 2 24.50 49.00\nTotal of the order 499.00\n"
          "Orders of the customer 499.00\n",
          "Dubois, Marc 100002 LYON\n200005 ordered on ",
          "Writing desk 2 310.50 621.00\nDesk chair 1 89.00 89.00\n"
          "Total of the order 710.00\nOrders of the customer 710.00\n",
          "Fischer, Eva 100003 GRAZ\n200003 ordered on ",
          "Svensson, Lars 100006 MALMO\n200004 ordered on ",
          "Garden bench 2 149.50 299.00\nCushion 2 12.50 25.00\nTotal of the order 324.00\n",
          "All orders 1,773.00\n", "Customers and Orders\n"})
        EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
    EXPECT_EQ(report.find("Chairs"), std::string::npos) << report;
    EXPECT_EQ(report.find("200002"), std::string::npos) << report;
    // Every order's total in the report is the one the form showed for it.
    for (const auto& [order, snapshot, total] : formTotals) {
        if (order == "200002") continue;  // deleted before the report was printed
        const std::size_t at = report.find(order + " ordered on");
        ASSERT_NE(at, std::string::npos) << order << "\n" << report;
        const std::string label = "Total of the order ";
        const std::size_t sum = report.find(label, at);
        ASSERT_NE(sum, std::string::npos) << order << "\n" << report;
        EXPECT_EQ(report.substr(sum + label.size(), total.size() + 1), total + "\n")
            << order << "\n" << report;
    }

    // The table, read by another dBASE reader.
    EXPECT_EQ(Python("import dbfread, sys\n"
                     "for r in dbfread.DBF(sys.argv[1] + '/CUSTOMER.DBF', encoding='cp1252'):\n"
                     "    print(r['CUSTNO'], r['CNAME'], r['CITY'], r['PHONE'], r['CREDIT'],\n"
                     "          r['SINCE'] is not None, sep='|')\n"),
              "100001|Berg, Anna|OSLO|+47 2211 2233|5000.0|True\n"
              "100002|Dubois, Marc|LYON|+33 472 001122|2500.0|True\n"
              "100003|Fischer, Eva|GRAZ|+43 316 123456|12500.0|True\n"
              "100004|Moreau, Claire|NANTES||0.0|True\n"
              "100006|Svensson, Lars|MALMO|+46 40 123456|20000.0|True\n");

    // The orders: Novak's went with Novak; Svensson's is the new one, numbered after the
    // highest left.
    std::unique_ptr<rm::RmFile> orders;
    ASSERT_EQ(rm::RmFile::open((data_ / "ORDERS.B").string(), true, orders), 0);
    std::map<std::string, std::string> held;
    std::vector<uint8_t> record;
    uint32_t pos = 0;
    for (int16_t rc = orders->step(rm::Step::First, 0, pos, &record); rc == 0;
         rc = orders->step(rm::Step::Next, pos, pos, &record)) {
        // ORDNO A 6, OCUST A 6, ODATE D (4 bytes): what was ordered is in the lines.
        ASSERT_GE(record.size(), 16u);
        const std::string bytes(record.begin(), record.end());
        held[bytes.substr(0, 6)] = bytes.substr(6, 6);
    }
    // The order form saved 200005 and deleted 200002.
    const std::map<std::string, std::string> expected = {
        {"200001", "100001"}, {"200003", "100003"}, {"200004", "100006"}, {"200005", "100002"}};
    EXPECT_EQ(held, expected);
    // The deleted orders' lines went with them: 200002's with the order, the first 200004's
    // with Novak; the new 200004 and 200005 have the lines typed for them.
    std::vector<std::string> lines = LinesHeld();
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "200001 1 Oak table 1 450.000000", "200001 2 Table cloth 2 24.500000",
                         "200003 1 Bookshelf 2 120.000000", "200004 1 Garden bench 2 149.500000",
                         "200004 2 Cushion 2 12.500000", "200005 1 Writing desk 2 310.500000",
                         "200005 2 Desk chair 1 89.000000"}));

    for (const char* picture :
         {"menu", "customers", "help", "help-dialog", "refused-dialog", "asking-dialog", "order",
          "lines", "line", "where-dialog", "listing-dialog", "form", "typed", "found",
          "deleting-dialog", "first", "next", "third", "fourth", "report-dialog", "back"})
        KeepPicture(picture);
    KeepPdfPage(pdf, "ExampleApplication-orders-report-page1");
}

// The order form's grid over the lines of the order shown: the first order's two lines and
// their total; a quantity typed into a cell and a line added, each saved as its row is left,
// the total following; the lines file afterwards, the other orders' lines untouched; a new
// order without lines refused by Save.
TEST_F(ExampleApplication, TheOrderFormsGridKeepsTheLinesOfTheOrderAndItsTotal)
{
    MakeExample();
    if (HasFatalFailure()) return;
    // The menu's fourth choice; the first order; into the grid from the last header field;
    // the second line's quantity, and from its cell a line added, typed cell by
    // cell, Enter ending each.
    RunWithKeys("key DOWN\nkey DOWN\nkey DOWN\nkey ENTER\n"
                "click nbFirst\n"
                "snap lines\n"
                "click edCustomer\n"
                "key TAB\n"
                "key DOWN\nkey RTA\n"
                "type 3\n"
                "key UP\n"
                "snap quantity\n"
                "click btnAddLine\n"
                "type Napkins\nkey ENTER\nkey RTA\n"
                "type 6\nkey ENTER\nkey RTA\n"
                "type 2.50\n"
                "key UP\n"
                "snap added\n"
                "click btnNew\n"
                "type 100002\n"
                "key TAB\n"
                "click btnSave\n"
                "snap nolines\n"
                "key ENTER\n"
                "click btnClose\n"
                "key ESC\n");
    if (HasFatalFailure()) return;
    // A new order without lines is not saved.
    EXPECT_NE(
        Snapshot("nolines-dialog").find("text \"An order needs a line: Add line starts one.\""),
        std::string::npos)
        << Snapshot("nolines-dialog");
    KeepPicture("nolines-dialog");
    const std::vector<std::tuple<std::string, std::string, std::string>> shown = {
        {"lines", "Item|Qty|Price each/Oak table|1|450.00/Table cloth|2|24.50 @1,0",
         "edTotal edit \"    499.00\""},
        {"quantity", "Item|Qty|Price each/Oak table|1|450.00/Table cloth|3|24.50 @1,1",
         "edTotal edit \"    523.50\""},
        {"added",
         "Item|Qty|Price each/Oak table|1|450.00/Table cloth|3|24.50/Napkins|6|2.50 @2,2",
         "edTotal edit \"    538.50\""}};
    ExpectGridsShown(shown);

    std::vector<std::string> held = LinesHeld();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(held, (std::vector<std::string>{
                        "200001 1 Oak table 1 450.000000", "200001 2 Table cloth 3 24.500000",
                        "200001 3 Napkins 6 2.500000",
                        "200002 1 Chairs, set of four 1 380.000000",
                        "200003 1 Bookshelf 2 120.000000", "200004 1 Desk lamp 3 35.500000"}));
}

// The order form's grid as a person browses and types into it: Esc takes back a quantity
// being typed, so nothing is saved when the row is left; a line added with its price typed
// as "2.5" shows as the other lines do; the lines file holds what was kept.
TEST_F(ExampleApplication, EscInTheOrderFormsGridTakesTheTypingBack)
{
    MakeExample();
    if (HasFatalFailure()) return;
    RunWithKeys("key DOWN\nkey DOWN\nkey DOWN\nkey ENTER\n"
                "click nbFirst\n"
                "click edCustomer\n"
                "key TAB\n"
                "key DOWN\nkey RTA\n"
                "type 9\n"
                "snap typing\n"
                "key ESC\n"
                "snap escaped\n"
                "key UP\n"
                "snap left\n"
                "click btnAddLine\n"
                "type Napkins\nkey ENTER\nkey RTA\n"
                "type 6\nkey ENTER\nkey RTA\n"
                "type 2.5\nkey ENTER\n"
                "key UP\n"
                "snap added\n"
                "click btnClose\n"
                "key ESC\n");
    if (HasFatalFailure()) return;
    const std::vector<std::tuple<std::string, std::string, std::string>> shown = {
        {"typing", "Item|Qty|Price each/Oak table|1|450.00/Table cloth|2|24.50 @2,1",
         "edTotal edit \"    499.00\""},
        {"escaped", "Item|Qty|Price each/Oak table|1|450.00/Table cloth|2|24.50 @2,1",
         "edTotal edit \"    499.00\""},
        {"left", "Item|Qty|Price each/Oak table|1|450.00/Table cloth|2|24.50 @1,1",
         "edTotal edit \"    499.00\""},
        {"added",
         "Item|Qty|Price each/Oak table|1|450.00/Table cloth|2|24.50/Napkins|6|2.50 @2,2",
         "edTotal edit \"    514.00\""}};
    ExpectGridsShown(shown);
    std::vector<std::string> held = LinesHeld();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(held, (std::vector<std::string>{
                        "200001 1 Oak table 1 450.000000", "200001 2 Table cloth 2 24.500000",
                        "200001 3 Napkins 6 2.500000",
                        "200002 1 Chairs, set of four 1 380.000000",
                        "200003 1 Bookshelf 2 120.000000", "200004 1 Desk lamp 3 35.500000"}));
}

// What a person types into the order form is kept or let go as the person meant: a line
// typed into a new order (after Add line, clicked at once after the Tab out of the
// customer) and left by Tab is saved with the order Save saves; a blank line added and
// left by Up goes; New after an order of two lines shows one empty row; the lines of a new
// order that is let go (New) leave nothing behind, so the next new order of that number
// has none; a quantity typed into a saved order's line is kept when Close follows at once.
TEST_F(ExampleApplication, TheOrderFormKeepsEveryLineTypedAndNoLineOfAnOrderLetGo)
{
    MakeExample();
    if (HasFatalFailure()) return;
    RunWithKeys("key DOWN\nkey DOWN\nkey DOWN\nkey ENTER\n"
                // A new order: its customer, Add line clicked straight after the Tab out of
                // it, a line typed, Tab out of the grid, Save.
                "key TAB\ntype 100002\nkey TAB\nclick btnAddLine\n"
                "type Lamp\nkey ENTER\nkey RTA\ntype 2\nkey ENTER\nkey RTA\ntype 10\n"
                "key TAB\n"
                "click btnSave\n"
                "snap tabbed\n"
                "key ENTER\n"
                // The first order's two lines, a blank line added and left by Up, then New.
                "click nbFirst\n"
                "click btnAddLine\nkey UP\n"
                "snap blankleft\n"
                "click btnNew\n"
                "snap new\n"
                // A new order's line typed and saved by leaving it, the order let go by New.
                "click btnAddLine\n"
                "type Rug\nkey ENTER\nkey RTA\ntype 1\nkey ENTER\nkey RTA\ntype 99\n"
                "key DOWN\n"
                "snap rug\n"
                "click btnNew\n"
                "snap letgo\n"
                "click nbFirst\nclick nbNext\n"
                "click edCustomer\nkey TAB\nkey RTA\ntype 4\n"
                "snap four\n"
                "click btnClose\n"
                "key ESC\n");
    if (HasFatalFailure()) return;
    EXPECT_TRUE(Shows("tabbed-dialog", "Order 200005 is saved.")) << runStderr_;
    KeepPicture("tabbed-dialog");
    KeepPicture("four");
    const std::vector<std::pair<std::string, std::string>> grids = {
        {"blankleft", "Item|Qty|Price each/Oak table|1|450.00/Table cloth|2|24.50 @2,0"},
        {"new", "Item|Qty|Price each/|| @1,0"},
        {"rug", "Item|Qty|Price each/Rug|1|99.00/|| @2,0"},
        {"letgo", "Item|Qty|Price each/|| @1,0"}};
    for (const auto& [snapshot, grid] : grids) {
        EXPECT_EQ(GridLine(Snapshot(snapshot)), grid) << snapshot << ":\n" << Snapshot(snapshot)
                                                      << runStderr_;
        KeepPicture(snapshot);
    }
    std::vector<std::string> held = LinesHeld();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(held, (std::vector<std::string>{
                        "200001 1 Oak table 1 450.000000", "200001 2 Table cloth 2 24.500000",
                        "200002 1 Chairs, set of four 4 380.000000",
                        "200003 1 Bookshelf 2 120.000000", "200004 1 Desk lamp 3 35.500000",
                        "200005 1 Lamp 2 10.000000"}));
}

// A blank line added (Add line) and left with nothing typed goes, whichever way it is left:
// by a click on another line, by Tab out of the grid, by a button (Save, which then saves
// the order of its two lines); the line the grid then stands on counts in the total as it
// is changed; a line typed into and left by a click stays and is saved, and shows what was
// saved for the cells it was left without (the other lines' form of a nought).
TEST_F(ExampleApplication, ABlankLineLeftUntypedGoesWhicheverWayItIsLeft)
{
    MakeExample();
    if (HasFatalFailure()) return;
    RunWithKeys("key DOWN\nkey DOWN\nkey DOWN\nkey ENTER\n"
                "click nbFirst\n"
                "click btnAddLine\n"
                "snap blankadded\n"
                "click grdLines 0,1\n"
                "snap blankclicked\n"
                "click btnAddLine\nkey TAB\n"
                "snap blanktabbed\n"
                "click btnAddLine\nclick btnSave\n"
                "snap blanksaved\n"
                "key ENTER\n"
                "click grdLines 1,2\ntype 3\nkey UP\n"
                "snap requantity\n"
                "click btnAddLine\ntype Napkins\n"
                "click grdLines 0,1\n"
                "snap typedkept\n"
                "click btnClose\n"
                "key ESC\n");
    if (HasFatalFailure()) return;
    const std::string lines = "Item|Qty|Price each/Oak table|1|450.00/Table cloth|2|24.50";
    const std::string changed = "Item|Qty|Price each/Oak table|1|450.00/Table cloth|3|24.50";
    ExpectGridsShown({{"blankadded", lines + "/|| @3,0", "edTotal edit \"    499.00\""},
                      {"blankclicked", lines + " @1,0", "edTotal edit \"    499.00\""},
                      {"blanktabbed", lines + " @2,0", "edTotal edit \"    499.00\""},
                      {"blanksaved", lines + " @2,0", "edTotal edit \"    499.00\""},
                      {"requantity", changed + " @1,1", "edTotal edit \"    523.50\""},
                      {"typedkept", changed + "/Napkins|0|0.00 @1,0",
                       "edTotal edit \"    523.50\""}});
    EXPECT_TRUE(Shows("blanksaved-dialog", "Order 200001 is saved.")) << runStderr_;
    KeepPicture("blanksaved-dialog");
    std::vector<std::string> held = LinesHeld();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(held, (std::vector<std::string>{
                        "200001 1 Oak table 1 450.000000", "200001 2 Table cloth 3 24.500000",
                        "200001 3 Napkins 0 0.000000",
                        "200002 1 Chairs, set of four 1 380.000000",
                        "200003 1 Bookshelf 2 120.000000", "200004 1 Desk lamp 3 35.500000"}));
}

// Down on the last line keeps it and starts another below it, typed into from its first
// column: on a new order, whose grid shows its one empty row, as on an order with lines.
// The new order's two lines typed so are saved with it; a line started and left by Up goes.
TEST_F(ExampleApplication, DownOnTheLastLineKeepsItAndStartsAnother)
{
    MakeExample();
    if (HasFatalFailure()) return;
    RunWithKeys("key DOWN\nkey DOWN\nkey DOWN\nkey ENTER\n"
                "key TAB\ntype 100002\nkey TAB\n"
                "type Lamp\nkey ENTER\nkey RTA\ntype 2\nkey ENTER\nkey RTA\ntype 10\n"
                "key DOWN\n"
                "snap firstkept\n"
                "type Shade\nkey ENTER\nkey RTA\ntype 1\nkey ENTER\nkey RTA\ntype 5\n"
                "key DOWN\n"
                "snap secondkept\n"
                "key UP\n"
                "click btnSave\n"
                "snap twolines\n"
                "key ENTER\n"
                "click nbFirst\n"
                "click edCustomer\nkey TAB\nkey DOWN\nkey DOWN\n"
                "snap withlines\n"
                "click btnClose\n"
                "key ESC\n");
    if (HasFatalFailure()) return;
    const std::string header = "Item|Qty|Price each/";
    ExpectGridsShown(
        {{"firstkept", header + "Lamp|2|10.00/|| @2,0", "edTotal edit \"     20.00\""},
         {"secondkept", header + "Lamp|2|10.00/Shade|1|5.00/|| @3,0",
          "edTotal edit \"     25.00\""},
         {"twolines", header + "Lamp|2|10.00/Shade|1|5.00 @2,0", "edTotal edit \"     25.00\""},
         {"withlines", header + "Oak table|1|450.00/Table cloth|2|24.50/|| @3,0",
          "edTotal edit \"    499.00\""}});
    EXPECT_TRUE(Shows("twolines-dialog", "Order 200005 is saved.")) << runStderr_;
    KeepPicture("twolines-dialog");
    std::vector<std::string> held = LinesHeld();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(held, (std::vector<std::string>{
                        "200001 1 Oak table 1 450.000000", "200001 2 Table cloth 2 24.500000",
                        "200002 1 Chairs, set of four 1 380.000000",
                        "200003 1 Bookshelf 2 120.000000", "200004 1 Desk lamp 3 35.500000",
                        "200005 1 Lamp 2 10.000000", "200005 2 Shade 1 5.000000"}));
}

}  // namespace
}  // namespace qel
