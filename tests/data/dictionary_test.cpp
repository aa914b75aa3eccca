// The data dictionary in both of its forms: one dictionary written by the builder as
// record-manager files and as dBASE tables answers every lookup alike; the opening's failure
// paths; the field access's edge cases; the definition scans and index expressions.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "data/dictionary/dictionary.h"
#include "data/dictionary/errmsg_catalogue.h"
#include "data/recman/record_manager.h"
#include "platform/bytes.h"
#include "tests/support/dictionary_fixture.h"
#include "tests/support/scripted_dialogs.h"

namespace qel::dict {
namespace {

using test::DictionaryFolder;

// Drops trailing blanks only. The dBASE form returns names padded to the field's width and the
// record-manager form does not, so texts have to be trimmed before both can be compared with one
// expected value.
std::string Trim(std::string s)
{
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Puts an entry into one line so that a whole lookup can be compared at once.
// "CUST|BALANCE|N|36|12|2|0|N|8|1" is file, name, type, offset 36, display length 12, 2 decimals,
// no array, no dictionary flag, 8 bytes of storage and file binding 1.
std::string Describe(const DictFieldEntry& e)
{
    return Trim(e.fdName) + "|" + Trim(e.name) + "|" + std::string(1, e.type) + "|" +
           std::to_string(e.offset) + "|" + std::to_string(e.dispLen) + "|" +
           std::to_string(e.decimals) + "|" + std::to_string(e.elemCount) + "|" +
           (e.dictFlag ? "Y" : "N") + "|" + std::to_string(e.storageSize) + "|" +
           std::to_string(e.fileBinding);
}

// Lists the key segments of a file. SeekFileKey positions FILEKEY on the file's record, and the
// getters then read from that record, so no other lookup in the same table may come between them.
std::string Segments(DataDictionary& d, std::string_view fd)
{
    if (!d.SeekFileKey(fd)) return "none";
    TCBMgr& cb = d.cb();
    std::string out;
    // The segments in use come first, so an empty key name ends the list before the limit.
    for (int i = 1; i <= kKeySegments && !Trim(cb.GetKeyField(i, 3)).empty(); ++i) {
        // Items 3 and 5 are texts, but item 4, the key number, has to go through GetKeyNumber:
        // GetKeyField returns an empty string for it.
        out += (out.empty() ? "" : "|") + Trim(cb.GetKeyField(i, 3)) + " " +
               std::to_string(cb.GetKeyNumber(i)) + " " + Trim(cb.GetKeyField(i, 5));
        for (int flag = 6; flag <= 10; ++flag) out += " " + cb.GetKeyField(i, flag);
    }
    return out;
}

// Lists the index definitions as number, name, expression and filter, followed by U for unique, D
// for descending and C for ignoring case.
std::string Indexes(DataDictionary& d, std::string_view fd)
{
    std::vector<TCBKeyInfo> keys;
    if (!d.BuildIndexInfo(fd, keys)) return "none";
    std::string out;
    // Keys are stored under their own numbers, so element 0 is passed over; an empty name marks
    // the end of the used elements.
    for (std::size_t n = 1; n < keys.size() && !keys[n].name.empty(); ++n)
        out += (out.empty() ? "" : "|") + std::to_string(n) + " " + keys[n].name + " " +
               keys[n].expression + " [" + keys[n].filter + "] " + (keys[n].unique ? "U" : "") +
               (keys[n].descending ? "D" : "") + (keys[n].ignoreCase ? "C" : "");
    return out;
}

// Gives the default text of a message. The "?" for an unknown number differs from the "none" of
// the message lookup, so a number missing on both sides cannot pass as equal.
std::string Catalogue(int number)
{
    for (const CatalogueMessage& m : DefaultMessages())
        if (m.number == number) return std::string(m.text);
    return "?";
}

// One question to an open dictionary and its answer as text. The same list serves both forms, so
// an expected value must not contain anything in which they differ, such as padding.
struct Lookup {
    const char* what;
    std::function<std::string(DataDictionary&)> run;
    std::string expected;
};

// The questions for the dictionary that the test fixture writes. The list is built on the first
// call and then shared by both forms.
const std::vector<Lookup>& Lookups()
{
    const auto field = [](const char* name) {
        // The name is captured by value, because the parameter of the outer lambda is gone when
        // the inner one runs. The pointer itself stays valid, since the names are string literals.
        return [name](DataDictionary& d) {
            DictFieldEntry e;
            return d.LookupDictField(name, e) ? Describe(e) : "none";
        };
    };
    const auto dfld = [](const char* name) {
        return [name](DataDictionary& d) {
            DictFieldEntry e;
            return d.LookupDfldField(name, e) ? Describe(e) : "none";
        };
    };
    const auto dbf = [](const char* name) {
        return [name](DataDictionary& d) {
            // FindDbfField only positions the table; name and number are then read from its
            // current record.
            return d.FindDbfField(name) ? Trim(d.cb().GetDbfField(kDbfName)) + "|" +
                                              std::to_string(d.cb().GetDbfInt(kDbfNumber))
                                        : "none";
        };
    };
    const auto message = [](int number) {
        return [number](DataDictionary& d) { return d.ErrorMessage(number).value_or("none"); };
    };
    // The expected offsets hang together. BALANCE at 36 takes 8 bytes, so QTY starts at 44; its
    // three elements of 2 bytes put SINCE at 50. AMOUNT starts at 55, and 12 elements of 8 bytes
    // end at 151, the record length in FILELOC. Moving or resizing a field in the fixture changes
    // the values after it.
    static const std::vector<Lookup> kLookups = {
        {"FILEDICT field", field("BALANCE"), "CUST|BALANCE|N|36|12|2|0|N|8|1"},
        {"FILEDICT field with the flag", field("CUSTNO"), "CUST|CUSTNO|A|0|6|0|0|Y|6|1"},
        {"FILEDICT array", field("QTY"), "CUST|QTY|I|44|4|0|3|N|2|1"},
        {"FILEDICT of another file", field("ORDERED"), "ORDERS|ORDERED|D|10|8|0|0|N|4|1"},
        {"FILEDICT unknown name", field("NOSUCH"), "none"},
        {"FILEDICT takes the name as given", field("balance"), "none"},
        {"FILEDFLD", dfld("ZIPCODE"), "|ZIPCODE|A|0|10|0|0|Y|10|0"},
        {"FILEDFLD with decimals", dfld("RATE"), "|RATE|N|0|8|3|0|N|8|0"},
        {"FILEDFLD holds no file's fields", dfld("CUSTNO"), "none"},
        {"FILEDBF of an array", dbf("AMOUNT"), "AMOUNT|9"},
        {"FILEDBF with a name of its own", dbf("ORDERED"), "ORDDATE|3"},
        {"FILEDBF unknown", dbf("NOSUCH"), "none"},
        {"key number, name upper-cased", [](DataDictionary& d) { return std::to_string(d.KeyNumberByName("namekey")); }, "2"},
        {"key number of an unknown key", [](DataDictionary& d) { return std::to_string(d.KeyNumberByName("NOSUCH")); }, "0"},
        {"key count, name as given", [](DataDictionary& d) { return std::to_string(d.GetKeyCount("namekey")); }, "0"},
        {"key count", [](DataDictionary& d) { return std::to_string(d.GetKeyCount("SINCEKEY")); }, "3"},
        {"key's file", [](DataDictionary& d) { d.GetKeyCount("ORDERKEY"); return Trim(d.cb().GetKNumField(kKNumFdName)); }, "ORDERS"},
        {"location",
         [](DataDictionary& d) {
             TCBMgr& cb = d.cb();
             // Files are found here by file name and extension, not by FD name: CUSTOMER is found
             // and returns CUST as its FD name, while a search for CUST finds nothing.
             if (!d.SeekLocation("CUSTOMER", "C")) return std::string("none");
             return Trim(cb.GetLocField(1)) + "|" + Trim(cb.GetLocField(2)) + "|" +
                    Trim(cb.GetLocField(3)) + "|" + std::to_string(cb.GetLocRecLen()) + "|" +
                    cb.GetLocField(5) + "|" + Trim(cb.GetLocField(6));
         },
         "CUST|CUSTOMER|C|151|C|C:\\DATA\\"},
        {"location of a file by its FD name", [](DataDictionary& d) { return std::string(d.SeekLocation("ORDERS", "C") ? "found" : "none"); }, "found"},
        {"location of an unknown file", [](DataDictionary& d) { return std::string(d.SeekLocation("CUST", "C") ? "found" : "none"); }, "none"},
        {"key segments", [](DataDictionary& d) { return Segments(d, "CUST"); },
         "CUSTKEY 1 CUSTNO N A N N N|NAMEKEY 2 NAME Y A Y N I|NAMEKEY 2 CUSTNO N A Y N I|"
         "SINCEKEY 3 CUSTNO Y D N N N|SINCEKEY 3 SINCE Y D N N N|SINCEKEY 3 ACTIVE N D N N N"},
        {"key segments of a file without keys", [](DataDictionary& d) { return Segments(d, "NOSUCH"); }, "none"},
        {"field count with arrays", [](DataDictionary& d) { return std::to_string(d.CountFDFields("CUST")); }, "20"},
        {"field count", [](DataDictionary& d) { return std::to_string(d.CountFDFields("ORDERS")); }, "3"},
        {"field count of an unknown file", [](DataDictionary& d) { return std::to_string(d.CountFDFields("NOSUCH")); }, "-1"},
        {"field list",
         [](DataDictionary& d) {
             std::vector<TCBFldInfo> items;
             if (!d.ListFDFields("ORDERS", items)) return std::string("none");
             std::string out;
             // A field has two sizes, which may differ: the date ORDERED is shown in 8 characters
             // and stored in 4 bytes.
             for (const TCBFldInfo& f : items)
                 out += Trim(f.name) + " " + f.type + " " + std::to_string(f.offset) + " " +
                        std::to_string(f.dispSize) + " " + std::to_string(f.width) + " " +
                        std::to_string(f.elements) + " " + std::to_string(f.dbfNumber) + "|";
             return out;
         },
         "ORDERNO R 0 8 4 0 1|ORDCUST A 4 6 6 0 2|ORDERED D 10 8 4 0 3|"},
        {"dBASE field list",
         [](DataDictionary& d) {
             std::vector<TCBFldInfo> items;
             if (!d.ListDbfFields("CUST", items)) return std::string("none");
             std::string out = std::to_string(items.size());
             // Picks the first column, the three elements of QTY with SINCE right after them, and
             // both ends of AMOUNT. Each array element is a column of its own: the twelfth of
             // AMOUNT lies at 55 + 11 * 8 = 143 and has number 20.
             for (std::size_t i : {0, 3, 4, 5, 6, 8, 19})
                 out += "|" + Trim(items[i].name) + " " + std::to_string(items[i].offset) + " " +
                        std::to_string(items[i].elements) + " " + std::to_string(items[i].dbfNumber);
             return out;
         },
         "20|CUSTNO 0 1 1|QTY1 44 1 4|QTY2 46 2 5|QTY3 48 3 6|SINCE 50 1 7|AMOUNT01 55 1 9|"
         "AMOUNT12 143 12 20"},
        {"index expressions", [](DataDictionary& d) { return Indexes(d, "CUST"); },
         "1 CUSTKEY CUSTNO [.NOT. DELETED()] U|"
         "2 NAMEKEY NAME+CUSTNO [.NOT. DELETED() .AND. AllTrim(NAME) # chr(0) .AND. "
         "AllTrim(CUSTNO) # chr(0)] C|"
         "3 SINCEKEY CUSTNO+DTOS(SINCE)+IIF(ACTIVE,\"T\",\"F\") [.NOT. DELETED()] UD"},
        {"index expression of a number", [](DataDictionary& d) { return Indexes(d, "ORDERS"); },
         "1 ORDERKEY STR(ORDERNO,8,0) [.NOT. DELETED()] U"},
        {"message with a line break", message(500), "First line\r\nSecond line"},
        {"message of the description", message(26), "Not alpha: @"},
        {"message of the default catalogue", message(276), Catalogue(276)},
        {"month name", message(95), "March"},
        {"no such message", message(9999), "none"},
        {"a number past 16 bits finds nothing", message(65536 + 500), "none"},
        {"message as the field access reads it",
         [](DataDictionary& d) { return d.SeekErrMsg(500) ? d.cb().GetErrText() : "none"; },
         "First line\nSecond line"},
    };
    return kLookups;
}

// Runs each test once per form: the parameter is true for record-manager files and false for dBASE
// tables. The folder is written when the fixture is constructed, so a test may remove or change
// tables before it calls Open.
class DictionaryForms : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        ASSERT_NE(context_, 0u);
        settings_.dataDictPath = folder_.DictPath();
        settings_.btrieveDictionary = GetParam();
        // Makes the file manager's table part of the opening, so that its absence counts as a
        // failure.
        settings_.useFileMgr = true;
    }
    void TearDown() override
    {
        // The dictionary has to go first: it was built on this context, which the next line
        // releases.
        dictionary_.reset();
        code4initUndo(context_);
    }
    // Builds a new DataDictionary on each call, so a test can open again with other settings. On
    // failure, failed receives the path of the table that could not be opened.
    bool Open(std::string& failed)
    {
        dictionary_ = std::make_unique<DataDictionary>(context_);
        return dictionary_->OpenDictionary(settings_, failed);
    }
    DataDictionary& Open()
    {
        std::string failed;
        // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in
        // functions that return void.
        EXPECT_TRUE(Open(failed)) << failed;
        return *dictionary_;
    }
    // The two blanks after .B belong to the path as the opening reports it.
    std::string Table(const std::string& name) const
    {
        return folder_.DictPath() + name + (GetParam() ? ".B  " : ".DBF");
    }

    DictionaryFolder folder_{GetParam() ? DictForm::RecordManager : DictForm::DBase};
    Code4 context_ = code4initP();
    DictionarySettings settings_;
    std::unique_ptr<DataDictionary> dictionary_;
};

TEST_P(DictionaryForms, AnswersEveryLookup)
{
    DataDictionary& d = Open();
    // Many of the lookups share a table, so each one starts from wherever the one before it left
    // off.
    for (const Lookup& lookup : Lookups()) EXPECT_EQ(lookup.run(d), lookup.expected) << lookup.what;
    // Lookups in any order give the same answers: each positions its table itself.
    for (auto it = Lookups().rbegin(); it != Lookups().rend(); ++it)
        EXPECT_EQ(it->run(d), it->expected) << it->what << " (backwards)";
}

// The field access's edge cases, where the two forms differ by design.
TEST_P(DictionaryForms, FieldAccessEdges)
{
    DataDictionary& d = Open();
    TCBMgr& cb = d.cb();
    DictFieldEntry e;
    ASSERT_TRUE(d.LookupDictField("CUSTNO", e));
    cb.SetDictField(kDictFieldName, "CUSTNO");
    // The setter stores the same text in both forms, but only the dBASE form returns the blanks
    // that fill the field.
    EXPECT_EQ(cb.GetDictField(kDictFieldName), GetParam() ? "CUSTNO" : "CUSTNO         ");
    EXPECT_EQ(cb.GetDictInt(kDictType), 0);  // a text field is no integer
    EXPECT_EQ(cb.GetDictField(kDictOffset), "");  // nor an integer a text
    EXPECT_EQ(cb.GetLocField(kLocRecLength), "");
    EXPECT_EQ(cb.GetKeyField(1, 4), "");  // the key number has its own getter
    EXPECT_EQ(cb.GetDictField(17), "");

    ASSERT_TRUE(d.SeekLocation("CUSTOMER", "C"));
    cb.SetLocField(kLocKind, "XY");
    // The kind is one character wide, so the longer text is cut to its first.
    EXPECT_EQ(cb.GetLocField(kLocKind), "X");
    cb.SetLocField(7, "unused");  // served by no operation: nothing changes
    EXPECT_EQ(cb.GetLocField(7), "");
    cb.SetLocRecLen(70000);
    // 70000 does not fit in 16 bits, so this also shows that the length is not narrowed on its way
    // through the record.
    EXPECT_EQ(cb.GetLocRecLen(), 70000);
    cb.SetDictInt(kDictSize, 12);
    EXPECT_EQ(cb.GetDictInt(kDictSize), 12);
}

// A dictionary that was never opened gives the usual not-found answers: false, -1, 0 or an empty
// text. Callers need no separate test for an open dictionary.
TEST_P(DictionaryForms, ClosedTablesAnswerNothing)
{
    DataDictionary d(context_);
    DictFieldEntry e;
    EXPECT_FALSE(d.LookupDictField("CUSTNO", e));
    EXPECT_EQ(d.CountFDFields("CUST"), -1);
    EXPECT_EQ(d.KeyNumberByName("CUSTKEY"), 0);
    EXPECT_FALSE(d.ErrorMessage(26));
    EXPECT_EQ(d.cb().GetLocField(kLocFdName), "");
    EXPECT_EQ(d.cb().GetDictInt(kDictOffset), 0);
    EXPECT_FALSE(d.FMgrSeek("ORDERS.RUN"));
}

// The field scans begin at a file's field with offset 0. Once CUSTNO is moved from 0 to 1, CUST
// has no such field and counts as unknown, while ORDERS is not affected.
TEST_P(DictionaryForms, DefinitionWithoutFieldAtOffsetZeroIsNotFound)
{
    DataDictionary& d = Open();
    TCBMgr& cb = d.cb();
    DictFieldEntry e;
    // Needed for its position as much as for its answer: the change below and the write after it
    // apply to the record found here.
    ASSERT_TRUE(d.LookupDictField("CUSTNO", e));
    cb.SetDictInt(kDictOffset, 1);
    if (GetParam()) {
        DictBtrieveTable& t = cb.btrv(TableId::Dict);
        // The length is passed by pointer, because the call takes it in and may also write it
        // back.
        uint32_t length = static_cast<uint32_t>(t.RecordLength());
        // An update rewrites the record last read through this position block, so nothing may be
        // read between the lookup and this call.
        ASSERT_EQ(rm::RecordManagerCall(rm::kOpUpdate, t.positionBlock.data(), t.record.data(),
                                        &length, t.keyBuffer.data(), 255, kDictByNameKey,
                                        kSystemClientId.data()),
                  0);
    } else {
        // Record number -1 stands for the current record.
        ASSERT_EQ(d4writeLow(cb.cb(TableId::Dict).data, -1), 0);
    }
    std::vector<TCBFldInfo> items;
    EXPECT_EQ(d.CountFDFields("CUST"), -1);
    EXPECT_FALSE(d.ListFDFields("CUST", items));
    EXPECT_FALSE(d.ListDbfFields("CUST", items));
    EXPECT_EQ(d.CountFDFields("ORDERS"), 3);
}

// A blank created type marks a field that was defined after its file had been created.
// ListFDFields leaves such a field out, so ORDERS shrinks from three fields to two.
TEST_P(DictionaryForms, FieldsAddedSinceCreationAreNotListed)
{
    DataDictionary& d = Open();
    DictFieldEntry e;
    ASSERT_TRUE(d.LookupDictField("ORDCUST", e));
    d.cb().SetDictField(kDictCreatedType, " ");
    // The changed record has to reach the table before the listing reads it again, by the update
    // call in one form and by the dBASE write in the other.
    if (GetParam()) {
        DictBtrieveTable& t = d.cb().btrv(TableId::Dict);
        uint32_t length = static_cast<uint32_t>(t.RecordLength());
        ASSERT_EQ(rm::RecordManagerCall(rm::kOpUpdate, t.positionBlock.data(), t.record.data(),
                                        &length, t.keyBuffer.data(), 255, kDictByNameKey,
                                        kSystemClientId.data()),
                  0);
    } else {
        ASSERT_EQ(d4writeLow(d.cb().cb(TableId::Dict).data, -1), 0);
    }
    std::vector<TCBFldInfo> items;
    ASSERT_TRUE(d.ListFDFields("ORDERS", items));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(Trim(items[1].name), "ORDERED");
    ASSERT_TRUE(d.ListDbfFields("ORDERS", items));
    EXPECT_EQ(items.size(), 3u);  // the dBASE listing skips nothing
}

// A definition's record whose offset no longer reads as the one its tag files it under: the
// walk that marks the fields created writes each record it meets and still ends.
TEST(DictionaryWalks, MarkingFieldsCreatedEndsOverADamagedOffset)
{
    const DictionaryFolder folder(DictForm::DBase);
    std::ifstream in(folder.path() / "FILEDICT.DBF", std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), {}};
    in.close();
    // The blank after the name keeps the search from stopping at a longer name that begins the
    // same way.
    const std::size_t at = bytes.find("BALANCE ");
    ASSERT_NE(at, std::string::npos);
    // The offset follows the name in the record. Its text "   36" becomes "0  36", and the number
    // ends at the blank after the 0. The index file is left alone, so its tag still has the entry
    // under 36.
    bytes[at + kFieldNameWidth] = '0';  // its offset "   36" reads as 0
    folder.Write("FILEDICT.DBF", bytes);
    const Code4 context = code4initP();
    {
        // The inner block ends the dictionary's life before the context is released below it.
        DataDictionary d(context);
        DictionarySettings settings;
        settings.dataDictPath = folder.DictPath();
        std::string failed;
        ASSERT_TRUE(d.OpenDictionary(settings, failed)) << failed;
        EXPECT_TRUE(d.MarkFieldsCreated("CUST"));
        // The count of 20 shows that the definition is still complete after the walk.
        EXPECT_EQ(d.CountFDFields("CUST"), 20);
    }
    code4initUndo(context);
}

// FILEDBF is the table whose absence leads to a question instead of a failure. After OK the
// dictionary opens without it, and the scans and lookups that need it answer as if nothing had
// been found.
TEST_P(DictionaryForms, MissingFiledbfAskedOkStartsAndScansFail)
{
    folder_.Remove("FILEDBF");
    ScopedDialogs dialogs;
    // The answer has to be in place before Open, since the box appears during the opening.
    dialogs->answer(IDOK);
    DataDictionary& d = Open();
    ASSERT_EQ(dialogs->boxes().size(), 1u);
    EXPECT_EQ(dialogs->boxes()[0].text,
              std::string("You do not have a FILEDBF.") + (GetParam() ? "B" : "DBF") +
                  " file.  You need to create one then exit from QEL Professional and start again.");
    // The mask leaves only the bits that choose the buttons, so an icon or a default button in the
    // flags does not matter.
    EXPECT_EQ(dialogs->boxes()[0].flags & MB_TYPEMASK, MB_OKCANCEL);
    std::vector<TCBFldInfo> items;
    std::vector<TCBKeyInfo> keys;
    EXPECT_EQ(d.CountFDFields("CUST"), -1);
    EXPECT_FALSE(d.ListFDFields("CUST", items));
    EXPECT_FALSE(d.ListDbfFields("CUST", items));
    EXPECT_FALSE(d.BuildIndexInfo("CUST", keys));
    EXPECT_FALSE(d.FindDbfField("CUSTNO"));
    EXPECT_EQ(d.KeyNumberByName("CUSTKEY"), 1);  // the other tables still answer
}

// Cancel turns the same question into a failed opening that names FILEDBF as the table.
TEST_P(DictionaryForms, MissingFiledbfAskedCancelFails)
{
    folder_.Remove("FILEDBF");
    ScopedDialogs dialogs;
    dialogs->answer(IDCANCEL);
    std::string failed;
    EXPECT_FALSE(Open(failed));
    EXPECT_EQ(failed, Table("FILEDBF"));
}

TEST_P(DictionaryForms, MissingTablesFailWithTheirPaths)
{
    const DictForm form = GetParam() ? DictForm::RecordManager : DictForm::DBase;
    // FILEDBF is left out because its absence raises a question, which has tests of its own.
    for (const char* table : {"FILELOC", "FILEDICT", "FILEKNUM", "FILEDFLD", "FILEKEY", "ERRMSG"}) {
        // Each round gets a complete new folder, so exactly one table is missing at a time.
        DictionaryFolder folder(form);
        folder.Remove(table);
        settings_.dataDictPath = folder.DictPath();
        std::string failed;
        EXPECT_FALSE(Open(failed)) << table;
        // ERRMSG.B has no trailing blanks.
        const std::string tail = GetParam() ? (std::string(table) == "ERRMSG" ? ".B" : ".B  ") : ".DBF";
        EXPECT_EQ(failed, folder.DictPath() + table + tail);
    }
    DictionaryFolder folder(form);
    folder.Remove("WQELFMGR");
    settings_.dataDictPath = folder.DictPath();
    std::string failed;
    EXPECT_FALSE(Open(failed));
    // The file manager's table is a .DBF in the record-manager form too.
    EXPECT_EQ(failed, folder.DictPath() + "WQELFMGR.DBF");
    // Without the file manager its table is not needed: the same folder now opens, and
    // FileManagerOpen reports false.
    settings_.useFileMgr = false;
    EXPECT_TRUE(Open(failed)) << failed;
    EXPECT_FALSE(dictionary_->FileManagerOpen());
}

TEST_P(DictionaryForms, TooLongAFolderIsRefusedNotCut)
{
    // 129 characters: cut to 128 it would be another folder.
    std::filesystem::path deep = folder_.path();
    while (deep.string().size() < 128) deep /= "d";
    // The folder really exists, so the refusal cannot be put down to a missing one.
    std::filesystem::create_directories(deep);
    std::string folder = deep.string();
    // The loop adds two characters at a time and can end at 129, so the length is set to exactly
    // 128; the backslash added below makes it 129.
    folder.resize(128, 'x');
    settings_.dataDictPath = folder + "\\";
    std::string failed;
    EXPECT_FALSE(Open(failed));
    // The path builder gives an empty string instead of a shortened path that could point to other
    // files.
    EXPECT_EQ(dictionary_->DictDbfPath("FILELOC"), "");
}

// The second argument names the two runs in the test report, where they would otherwise appear as
// 0 and 1.
INSTANTIATE_TEST_SUITE_P(BothForms, DictionaryForms, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "RecordManager" : "DBase"; });

// ---- The record-manager form's own checks ------------------------------------------------

class RecordManagerDictionary : public ::testing::Test {
protected:
    void TearDown() override
    {
        dictionary_.reset();
        code4initUndo(context_);
        // The switch belongs to no object, so leaving it off would make the tests that run later
        // in this process fail to open their files.
        rm::SetRecordManagerLoadableForTest(true);
    }
    bool Open(std::string& failed)
    {
        DictionarySettings settings;
        settings.dataDictPath = folder_.DictPath();
        settings.btrieveDictionary = true;
        dictionary_ = std::make_unique<DataDictionary>(context_);
        return dictionary_->OpenDictionary(settings, failed);
    }
    DictionaryFolder folder_{DictForm::RecordManager};
    Code4 context_ = code4initP();
    std::unique_ptr<DataDictionary> dictionary_;
};

// FILELOC may have records of 214 or 218 bytes. The longer form begins with a header record that
// the dictionary keeps; the shorter has none. For a length in between, the opening fails and puts
// "!" before the path, which tells a wrong record length from a file that could not be opened.
TEST_F(RecordManagerDictionary, LocationRecordLengths)
{
    struct Case {
        int length;
        bool opens;
        std::size_t header;
    };
    for (const Case c : {Case{214, true, 0}, Case{216, false, 0}, Case{218, true, 218}}) {
        // Closes the dictionary of the previous round before its FILELOC is written anew.
        dictionary_.reset();
        test::WriteLocationTable(folder_.path(), c.length);
        std::string failed;
        EXPECT_EQ(Open(failed), c.opens) << c.length;
        if (!c.opens) {
            EXPECT_EQ(failed, "!" + folder_.DictPath() + "FILELOC.B  ");
            continue;
        }
        ASSERT_EQ(dictionary_->cb().LocationHeader().size(), c.header) << c.length;
        if (c.header > 0) {
            EXPECT_EQ(std::memcmp(dictionary_->cb().LocationHeader().data(), "FIRSTFD ", 8), 0);
        }
    }
}

// Empties ERRMSG down to a single record through raw record-manager calls. The opening then shows
// a message but still succeeds.
TEST_F(RecordManagerDictionary, ErrmsgWithOneRecordOpensAfterSayingSo)
{
    {
        DictBtrieveTable t;
        ASSERT_EQ(OpenBtrieveFile(t, (folder_.path() / "ERRMSG.B").string()), 0);
        // The buffer has to be large enough before the first read, since its size is what the
        // calls are given as length.
        t.record.assign(400, 0);
        while (t.RecordCount() > 1) {
            // Delete removes the record last read, so each round first has to get one.
            ASSERT_EQ(BtrieveRead(t, rm::kOpGetFirst, 0), 0);
            uint32_t n = static_cast<uint32_t>(t.record.size());
            ASSERT_EQ(rm::RecordManagerCall(rm::kOpDelete, t.positionBlock.data(), t.record.data(),
                                            &n, t.keyBuffer.data(), 255, 0, kSystemClientId.data()),
                      0);
            uint32_t statLength = 400;
            // Fetches the file's statistics again after the delete; without fresh figures the
            // loop's record count would not go down.
            rm::RecordManagerCall(rm::kOpStat, t.positionBlock.data(), t.statBuffer.data(),
                                  &statLength, t.keyBuffer.data(), 255, 0, kSystemClientId.data());
        }
        // Closed here so that the dictionary is the only one to have the file open below.
        CloseBtrieveFile(t);
    }
    ScopedDialogs dialogs;
    dialogs->answer(IDOK);
    std::string failed;
    EXPECT_TRUE(Open(failed)) << failed;
    ASSERT_EQ(dialogs->boxes().size(), 1u);
    EXPECT_EQ(dialogs->boxes()[0].text, "Error in ERRMSG.B Insufficient Records in file");
    EXPECT_EQ(dialogs->boxes()[0].caption, "Opening Error");
}

TEST_F(RecordManagerDictionary, WithoutTheRecordManagerNothingOpens)
{
    rm::SetRecordManagerLoadableForTest(false);
    std::string failed;
    EXPECT_FALSE(Open(failed));
    // FILELOC is the first table to be opened, so it is the one named when nothing can be opened
    // at all.
    EXPECT_EQ(failed, folder_.DictPath() + "FILELOC.B  ");
    // The status tells this case from a missing file, because the failed path alone looks the same
    // for both.
    EXPECT_EQ(dictionary_->LastStatus(), rm::kStatusNotLoaded);
    DictBtrieveTable file;
    EXPECT_FALSE(dictionary_->OpenDictFile("FILEKNUM", file, true, ""));
    EXPECT_EQ(dictionary_->LastStatus(), rm::kStatusNotLoaded);
}

TEST_F(RecordManagerDictionary, FilesNamedInTheDictionaryOpen)
{
    std::string failed;
    ASSERT_TRUE(Open(failed)) << failed;
    DictBtrieveTable file;
    EXPECT_TRUE(dictionary_->OpenDictFile("FILEKNUM", file, true, ""));  // the dictionary's own
    EXPECT_TRUE(file.open);
    // Here the path comes without the trailing blanks that the opening of the dictionary reports.
    EXPECT_EQ(file.path, folder_.DictPath() + "FILEKNUM.B");
    EXPECT_GT(file.RecordCount(), 0u);
    dictionary_->CloseDictFile(file);
    EXPECT_FALSE(file.open);
    // CUSTOMER.C is named in FILELOC, but its folder C:\DATA\ holds no such file.
    EXPECT_FALSE(dictionary_->OpenDictFile("CUSTOMER", file, false, "C"));
    // This fails earlier than the call above it: NOSUCH is not in FILELOC, so there is no folder
    // to look in.
    EXPECT_FALSE(dictionary_->OpenDictFile("NOSUCH", file, false, "C"));
    EXPECT_FALSE(file.open);
}

// ---- The dBASE form's finds ----------------------------------------------------------------

TEST(DictTableFind, ModesOnATable)
{
    DictionaryFolder folder(DictForm::DBase);
    const Code4 context = code4initP();
    {
        DataDictionary d(context);
        std::string failed;
        DictionarySettings settings;
        settings.dataDictPath = folder.DictPath();
        ASSERT_TRUE(d.OpenDictionary(settings, failed)) << failed;
        TCBMgr& cb = d.cb();
        // A reference to the table's own state: setting seek through it is how a caller hands over
        // the text for the Z and Y modes.
        TCBInternal& knum = cb.cb(TableId::KNum);
        const auto name = [&] { return Trim(cb.GetKNumField(kKNumKeyName)); };
        // Tag 0 orders the key names.
        EXPECT_EQ(d.DictTableFind(TableId::KNum, 'F', 0), 0);
        EXPECT_EQ(name(), "CUSTKEY");
        EXPECT_EQ(d.DictTableFind(TableId::KNum, 'N', 0), 0);
        EXPECT_EQ(name(), "NAMEKEY");
        EXPECT_EQ(d.DictTableFind(TableId::KNum, 'L', 0), 0);
        EXPECT_EQ(name(), "SINCEKEY");
        EXPECT_EQ(d.DictTableFind(TableId::KNum, 'N', 0), kFindEnd);
        // Goes back to the last key, so that the step before it starts from a known place and not
        // from the end just reached.
        EXPECT_EQ(d.DictTableFind(TableId::KNum, 'L', 0), 0);
        EXPECT_EQ(d.DictTableFind(TableId::KNum, 'P', 0), 0);
        EXPECT_EQ(name(), "ORDERKEY");
        // Z takes the seek string as set and counts a key after it; Y wants it exactly.
        knum.seek = "O";
        // The seek text may be shorter than the key: "O" is enough to reach ORDERKEY.
        EXPECT_EQ(d.DictTableFind(TableId::KNum, 'Z', 0), 0);
        EXPECT_EQ(name(), "ORDERKEY");
        knum.seek = "NAMEKEYZ";
        // No key is equal to NAMEKEYZ. The result 2 says so, and the table stands on the next
        // higher key, ORDERKEY.
        EXPECT_EQ(d.DictTableFind(TableId::KNum, 'Y', 0), 2);
        EXPECT_EQ(name(), "ORDERKEY");
        // M makes the seek string from the record buffer.
        cb.SetText(TableId::KNum, kKNumKeyName, "CUSTKEY");
        // The buffer is only borrowed to form the key. Marking it unchanged keeps the find from
        // writing CUSTKEY over the ORDERKEY record when it moves away.
        d4changed(knum.data, 0);
        EXPECT_EQ(d.DictTableFind(TableId::KNum, 'M', 0), 0);
        EXPECT_EQ(name(), "CUSTKEY");
        // Record order: the records as the builder appended them.
        EXPECT_EQ(d.DictTableFind(TableId::KNum, 'F', kRecordOrder), 0);
        EXPECT_EQ(name(), "CUSTKEY");
        EXPECT_EQ(d.DictTableFind(TableId::KNum, 'L', kRecordOrder), 0);
        // SINCEKEY is last in tag order, but the key of ORDERS was appended last, so the two
        // orders can be told apart here.
        EXPECT_EQ(name(), "ORDERKEY");
        EXPECT_EQ(d.DictTableFind(TableId::KNum, 'F', 1), kFindRefused);  // no second tag
        // An unknown mode is answered with 0 and is not refused.
        EXPECT_EQ(d.DictTableFind(TableId::KNum, '?', 0), 0);
        TCBInternal closed;
        EXPECT_EQ(DictTableFind(closed, 'F', 0), kFindRefused);
    }
    code4initUndo(context);
}

// The expressions the dictionary makes are ones the table engine takes.
TEST(IndexExpressions, AreAcceptedByTheTableEngine)
{
    DictionaryFolder folder(DictForm::DBase);
    const Code4 context = code4initP();
    // Turns off the protection of existing files, so the create call below may replace one of the
    // same name.
    code4safety(context, 0);
    {
        DataDictionary d(context);
        std::string failed;
        DictionarySettings settings;
        settings.dataDictPath = folder.DictPath();
        ASSERT_TRUE(d.OpenDictionary(settings, failed)) << failed;
        std::vector<TCBFldInfo> fields;
        std::vector<TCBKeyInfo> keys;
        // One entry per array element, so the new table gets a column for each name that a key
        // expression could use.
        ASSERT_TRUE(d.ListDbfFields("CUST", fields));
        ASSERT_TRUE(d.BuildIndexInfo("CUST", keys));
        std::vector<Field4Info> columns;
        for (const TCBFldInfo& f : fields) {
            // A, D and L have a dBASE type of their own, and the remaining types all become
            // numeric. Dates and logicals have fixed widths of 8 and 1; the others take their
            // display size.
            const char type = f.type == 'A' ? 'C' : f.type == 'D' ? 'D' : f.type == 'L' ? 'L' : 'N';
            columns.push_back({Trim(f.name), type, type == 'C' ? f.dispSize : type == 'D' ? 8 : type == 'L' ? 1 : f.dispSize,
                               type == 'N' ? f.decimals : 0});
        }
        std::vector<Tag4Info> tags;
        // Element 0 is not a key, and the tags keep the order of the key numbers.
        for (std::size_t n = 1; n < keys.size() && !keys[n].name.empty(); ++n)
            tags.push_back({keys[n].name, keys[n].expression, keys[n].filter, keys[n].unique,
                            keys[n].descending});
        const Data4 table = d4create(context, (folder.path() / "CUSTOMER.DBF").string(), columns, tags);
        // The tags are built while the table is created, so a handle other than 0 means that each
        // expression and filter was accepted.
        EXPECT_NE(table, 0u) << code4errorCode(context, 0);
        if (table != 0) d4close(table);
    }
    code4initUndo(context);
}

// The element number gets as many digits as the count has, so 5 of 12 becomes 05 and 1 of 3 stays
// 1. The base is trimmed and cut to what remains of 10 characters: 100 of 100 leaves seven, which
// gives LONGFIE100. With a count of 0 or 1 the name is returned as it came, blanks included.
TEST(ArrayElementName, NamesOfElements)
{
    struct Case {
        const char* base;
        int element, count;
        const char* name;
    };
    for (const Case& c : {
             Case{"AMOUNT", 5, 12, "AMOUNT05"},
             Case{"AMOUNT", 12, 12, "AMOUNT12"},
             Case{"QTY", 1, 3, "QTY1"},
             Case{"QTY", 3, 3, "QTY3"},
             Case{"QTY       ", 2, 3, "QTY2"},
             Case{"LONGFIELDN", 7, 9, "LONGFIELD7"},  // cut so the digits fit in 10
             Case{"LONGFIELDN", 100, 100, "LONGFIE100"},
             Case{"SINGLE    ", 1, 1, "SINGLE    "},  // no array: unchanged
             Case{"SINGLE", 1, 0, "SINGLE"},
         })
        EXPECT_EQ(DataDictionary::ArrayElementName(c.base, c.element, c.count), c.name)
            << c.base << " " << c.element << " of " << c.count;
}

}  // namespace
}  // namespace qel::dict
