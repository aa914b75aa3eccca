// The example application (examples/orders) as a person meets it: its dictionary built by
// qeldict from its description, its programs compiled by qelcomp, and qelrun started on a
// copy of its folder, offscreen with its boxes shown, typing the keys of the script a run
// without a display uses (DEMO.KEYS). The script adds, finds, changes and deletes customers,
// takes an order and prints the customer list to a file and to the "List to Screen" viewer.
// The test checks the screen at four moments the script keeps (the main menu, the customer
// list, a field's help, the printed list), what the two data files hold afterwards (the
// table also through dbfread), the printed file, and that the run ends by itself in seconds.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "data/recman/record_manager_file.h"
#include "tests/support/runtime_process.h"

namespace qel {
namespace {

using namespace std::chrono_literals;
using namespace test;

class ExampleApplication : public RuntimeFolderTest {
protected:
    // What a snapshot shows: the screen's rows, or a box's lines ("text", "button", "page").
    std::string Snapshot(const std::string& name) { return ReadAll(data_ / (name + ".txt")); }
    std::string Row(const std::string& snapshot, int row)
    {
        std::istringstream in(Snapshot(snapshot));
        std::string line;
        for (int i = 0; i <= row && std::getline(in, line); ++i) { }
        return line;
    }
};

TEST_F(ExampleApplication, APersonKeepsCustomersAndOrdersAndPrintsTheList)
{
    const fs::path example = SourceFolder() / "examples" / "orders";
    for (const auto& entry : fs::directory_iterator(example))
        fs::copy_file(entry.path(), data_ / entry.path().filename());
    BuildDictionary("DICTIONARY.TXT", data_ / "DICT");
    for (const char* program : {"MAIN", "SETUP", "CUSTOMER", "ORDERS", "LISTING"})
        Compile(std::string(program) + ".QEL", std::string(program) + ".RUN");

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
             {8, "Main menu"}, {9, "Customers"}, {10, "Orders"}, {11, "Customer list"}, {13, "Quit"}})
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

    // The printed list in the viewer, as in the file: the changed, added and deleted
    // customers, the new order counted.
    const std::string listed =
        "Name                     Number City             Orders     Credit\n"
        "------------------------------------------------------------------------------\n"
        "Berg, Anna               100001 OSLO                  2    5000.00\n"
        "Dubois, Marc             100002 LYON                  0    2500.00\n"
        "Fischer, Eva             100003 GRAZ                  1   12500.00\n"
        "Moreau, Claire           100004 NANTES                0       0.00\n"
        "Svensson, Lars           100006 MALMO                 1   20000.00\n"
        "------------------------------------------------------------------------------\n"
        "Customers:     5                         Credit in all:   40000.00";
    EXPECT_NE(Snapshot("listing-dialog").find("dialog \"List to Screen\""), std::string::npos);
    EXPECT_NE(Snapshot("listing-dialog").find(listed), std::string::npos)
        << Snapshot("listing-dialog");
    std::string file = ReadAll(data_ / "CUSTLIST.TXT");
    std::erase(file, '\r');
    EXPECT_NE(file.find(listed), std::string::npos) << file;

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
        // ORDNO A 6, OCUST A 6, ODATE D (4 bytes), ITEM A 24, QTY I, PRICE N.
        ASSERT_GE(record.size(), 50u);
        const std::string bytes(record.begin(), record.end());
        int16_t qty = 0;
        double price = 0;
        std::memcpy(&qty, bytes.data() + 40, 2);
        std::memcpy(&price, bytes.data() + 42, 8);
        held[bytes.substr(0, 6)] = bytes.substr(6, 6) + " " +
                                   bytes.substr(16, bytes.find_last_not_of(' ', 39) - 15) + " " +
                                   std::to_string(qty) + " " + std::to_string(price);
    }
    const std::map<std::string, std::string> expected = {
        {"200001", "100001 Oak table 1 450.000000"},
        {"200002", "100001 Chairs, set of four 1 380.000000"},
        {"200003", "100003 Bookshelf 2 120.000000"},
        {"200004", "100006 Garden bench 2 149.500000"}};
    EXPECT_EQ(held, expected);

    for (const char* picture : {"menu", "customers", "help", "help-dialog", "refused-dialog",
                                "asking-dialog", "order", "where-dialog", "listing-dialog"})
        KeepPicture(picture);
}

}  // namespace
}  // namespace qel
