// Files made from their definitions: tables and record-manager files created from a
// dictionary the builder wrote, record-manager data converted into a table, and tables
// rebuilt after their definition changed, called as programs call them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/values/values.h"
#include "core/vm/expr_compiler.h"
#include "data/dictionary/dict_tables.h"
#include "data/manager/create_files.h"
#include "data/recman/record_manager_keys.h"
#include "platform/bytes.h"
#include "platform/calendar.h"
#include "platform/codepage.h"
#include "tests/compiler/source_programs.h"
#include "tests/manager/manager_fixture.h"
#include "tests/support/forked_runtime.h"

namespace qel::test {
namespace {

namespace fs = std::filesystem;

// ORDERS has a field of every type a table takes; ORDERSB is a record-manager file with a
// field of every type a key takes; BLANKT and BLANKB have a blank location; ITEMS is the
// table the restructure works on.
constexpr const char* kCreateDictionary = R"(FILE ORDR
  NAME ORDERS
  EXTENSION C
  KIND C
  LOCATION C:\
  FIELD ORDNO  A 6
  FIELD ODATE  D 10
  FIELD PAID   L 3
  FIELD NOTE   M 40
  FIELD AMOUNT N 10 2
  FIELD OQTY   I 5
  FIELD OTIME  T 8
  KEY ORD_NUMBER 1 ORDNO
  KEY CUSTOMER_NO 2 OQTY ORDNO DUPLICATES DESCENDING
  KEY BY_NAME 3 ORDNO IGNORECASE
END
FILE ORDB
  NAME ORDERSB
  EXTENSION B
  KIND B
  LOCATION C:\
  FIELD BNO    A 6
  FIELD BBYTE  B 3
  FIELD BINT   I 5
  FIELD BLONG  R 8
  FIELD BNUM   N 10 2
  FIELD BDATE  D 10
  FIELD BTIME  T 8
  FIELD BOK    L 1
  FIELD BPACK  O 6 2
  FIELD BNAME  A 10
  KEY BKEY 1 BNO BDATE DUPLICATES MODIFIABLE
  KEY BNAMEKEY 2 BNAME IGNORECASE NOEMPTY
END
FILE BADK
  NAME BADKEY
  EXTENSION B
  KIND B
  LOCATION C:\
  FIELD BKNO   A 4
  FIELD BKMEMO M 10
  KEY BKMEMOKEY 1 BKNO BKMEMO
END
FILE BLKT
  NAME BLANKT
  EXTENSION C
  KIND C
  FIELD TNO   A 4
  FIELD TNAME A 10
  KEY TKEY 1 TNO
END
FILE BLKB
  NAME BLANKB
  EXTENSION B
  KIND B
  FIELD BBNO   A 4
  FIELD BBNAME A 10
  KEY BBKEY 1 BBNO
END
FILE ITEM
  NAME ITEMS
  EXTENSION C
  KIND C
  LOCATION C:\
  FIELD ITEMNO  A 4
  FIELD OLDCODE A 3
  FIELD DESCR   A 6
  FIELD MEMO    M 10
  KEY ITEMKEY 1 ITEMNO
END
)";

// ITEMS after its definition changed: OLDCODE gone, DESCR wider, PRICE new.
constexpr const char* kItemsChanged = R"(FILE ITEM
  NAME ITEMS
  EXTENSION C
  KIND C
  LOCATION C:\
  FIELD ITEMNO  A 4
  FIELD DESCR   A 20
  FIELD PRICE   N 8 2
  FIELD MEMO    M 10
  KEY ITEMKEY 1 ITEMNO
END
)";

// The same with a unique key no two of the old records can share.
constexpr const char* kItemsUniqueMemo = R"(FILE ITEM
  NAME ITEMS
  EXTENSION C
  KIND C
  LOCATION C:\
  FIELD ITEMNO  A 4
  FIELD DESCR   A 20
  FIELD MEMO    M 10
  KEY ITEMKEY 1 DESCR
END
)";

std::string RunCommand(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 512> chunk;
        while (fgets(chunk.data(), chunk.size(), pipe) != nullptr) out += chunk.data();
        pclose(pipe);
    }
    return out;
}

class CreateFiles : public ManagerFixture {
protected:
    std::string DictionaryText() const override
    {
        return std::string(kManagerDictionary) + kCreateDictionary;
    }
    void SetUp() override
    {
        ManagerFixture::SetUp();
        Fresh();
    }
    std::string Eval(std::string_view expression)
    {
        SetCurrentProgram(&program());
        program().run.stopFlag = false;
        const Operand op = CompileExpression(program(), expression);
        return TrimBlanks(ValueToText(Resolve(program(), op)));
    }
    int32_t LastOpen() const { return program_->files.lastOpenResult; }
    std::string Path(std::string_view name) const { return (folder() / name).string(); }
    // The fields of a table as "NAME T len.dec" lines, read by dbfread.
    std::string Layout(std::string_view name)
    {
        const std::string script = Path("layout.py");
        std::ofstream(script) << "import dbfread, sys\n"
                                 "t = dbfread.DBF(sys.argv[1], load=False)\n"
                                 "for f in t.fields:\n"
                                 "    print(f.name, f.type, '%d.%d' % (f.length, f.decimal_count))\n";
        return RunCommand("/usr/bin/python3 " + script + " " + Path(name) + " 2>&1");
    }
    // The dictionary written again with ITEMS defined as `items`.
    void Redefine(const char* items)
    {
        dict::DataDictionary& d = manager().dictionary();
        d.CloseDictionary();
        std::string text = std::string(kManagerDictionary) + kCreateDictionary;
        text = text.substr(0, text.find("FILE ITEM")) + items;
        std::string error;
        const auto description = dict::ParseDictionaryDescription(text, folder(), error);
        ASSERT_TRUE(description) << error;
        ASSERT_TRUE(dict::WriteDictionary(*description, folder(), dict::DictForm::DBase, error))
            << error;
        dict::DictionarySettings settings;
        settings.dataDictPath = "C:\\";
        std::string failed;
        ASSERT_TRUE(d.OpenDictionary(settings, failed)) << failed;
    }
    // ITEMS made from its first definition with three records, the last one deleted.
    void MakeItems()
    {
        ASSERT_EQ(Eval("CREATE_DBF('ITEMS', 'C', 0)"), ".T.");
        const Data4 t = d4open(context(), Path("ITEMS.DBF"));
        ASSERT_NE(t, 0u);
        const std::string longMemo(700, 'm');
        const struct {
            const char *no, *code, *descr;
            std::string memo;
        } rows[] = {{"I001", "X1", "Bolt", "first memo"},
                    {"I002", "X2", "Bolt", longMemo},
                    {"I003", "X3", "Gone", "deleted"}};
        for (const auto& r : rows) {
            ASSERT_EQ(d4appendStart(t, 0), 0);
            f4assign(d4field(t, "ITEMNO"), r.no);
            f4assign(d4field(t, "OLDCODE"), r.code);
            f4assign(d4field(t, "DESCR"), r.descr);
            f4memoAssign(d4field(t, "MEMO"), r.memo);
            ASSERT_EQ(d4append(t), 0);
        }
        ASSERT_EQ(d4delete(t), 0);
        ASSERT_EQ(d4flush(t), 0);
        d4close(t);
    }
    // ITEMS's live records as "ITEMNO|DESCR|memo length" lines, and its field names.
    std::string Items()
    {
        const Data4 t = d4open(context(), Path("ITEMS.DBF"));
        if (t == 0) return "(no table)";
        std::string out;
        for (int rc = d4top(t); rc == 0 && !d4eof(t); rc = d4skip(t, 1)) {
            if (d4deleted(t)) continue;
            out += TrimBlanks(f4str(d4field(t, "ITEMNO"))) + "|" +
                   TrimBlanks(f4str(d4field(t, "DESCR"))) + "|" +
                   std::to_string(f4memoLen(d4field(t, "MEMO"))) + "\n";
        }
        d4close(t);
        code4errorCode(context(), 0);
        return out;
    }
    bool RestructureFilesLeft() const
    {
        for (const char* name : {"$$$$RST.DBF", "$$$$RST.MDX", "$$$$RST.DBT", "$$$$OLD.DBF",
                                 "$$$$OLD.MDX", "$$$$OLD.DBT"})
            if (fs::exists(folder() / name)) return true;
        return false;
    }
    // A dictionary field's record offset.
    int32_t Offset(std::string_view field)
    {
        dict::DictFieldEntry entry;
        EXPECT_TRUE(manager().dictionary().LookupDictField(field, entry)) << field;
        return entry.offset;
    }
};

TEST(CreateFileNames, TagNamesDropAShortPrefix)
{
    struct Case {
        const char* key;
        const char* tag;
    } cases[] = {
        {"CUST.NUMBER", "NUMBER"}, {"CUSTOMER_NO", "CUSTOMER_NO"}, {"C_NAME", "NAME"},
        {"A.B_C", "B_C"},          {"ORDERS.NO", "ORDERS.NO"},     {".X", ".X"},
        {"PLAIN", "PLAIN"},
    };
    for (const Case& c : cases) EXPECT_EQ(files::StripKeyPrefix(c.key), c.tag) << c.key;
}

TEST_F(CreateFiles, CreateDbfMakesTheDefinitionsTableWithItsTags)
{
    ASSERT_EQ(Eval("CREATE_DBF('orders', 'c', 0)"), ".T.");
    EXPECT_EQ(LastOpen(), 0);
    EXPECT_EQ(Eval("OPEN()"), "0");
    // D, L and M take the widths the layout fixes; a time is six digits of seconds.
    EXPECT_EQ(Layout("ORDERS.DBF"),
              "ORDNO C 6.0\nODATE D 8.0\nPAID L 1.0\nNOTE M 10.0\nAMOUNT F 10.2\nOQTY N 5.0\n"
              "OTIME N 6.0\n");
    // Tags in key order, named from the key names; an ignore-case key compares upper case.
    const std::string script = Path("tags.py");
    std::ofstream(script) << "import sqlite3, sys\n"
                             "c = sqlite3.connect(sys.argv[1])\n"
                             "for r in c.execute('select name, expression, filter, is_unique, "
                             "descending from tags order by id'): print('|'.join(map(str, r)))\n";
    EXPECT_EQ(RunCommand("/usr/bin/python3 " + script + " " + Path("ORDERS.MDX") + " 2>&1"),
              "NUMBER|ORDNO|.NOT. DELETED()|1|0\n"
              "CUSTOMER_NO|STR(OQTY,5,0)+ORDNO|.NOT. DELETED()|0|1\n"
              "NAME|UPPER(ORDNO)|.NOT. DELETED()|1|0\n");

    // Created again over the existing table: the question, and Cancel leaves it alone.
    {
        ScopedDialogs asked;
        asked->answer(IDCANCEL);
        EXPECT_EQ(Eval("CREATE_DBF('ORDERS', 'C', 1)"), ".F.");
        EXPECT_EQ(LastOpen(), files::kCreateRefused);
        ASSERT_EQ(asked->boxes().size(), 1u);
        EXPECT_NE(asked->boxes()[0].text.find("ORDERS.DBF exists."), std::string::npos);
    }
    EXPECT_TRUE(fs::exists(Path("ORDERS.DBF")));
    // No FILELOC record: the lookup's status, and no file.
    EXPECT_EQ(Eval("CREATE_DBF('NOSUCH', 'C', 0)"), ".F.");
    EXPECT_EQ(LastOpen(), 9);
    EXPECT_FALSE(fs::exists(Path("NOSUCH.DBF")));
}

TEST_F(CreateFiles, CreateDbfAppendsTheTablesLocationRecord)
{
    // ORDERSB is known only as a record-manager file: its table gets a FILELOC record.
    dict::DataDictionary& d = manager().dictionary();
    ASSERT_FALSE(d.SeekLocation("ORDERSB", "C"));
    ASSERT_EQ(Eval("CREATE_DBF('ORDERSB', 'B', 0)"), ".T.");
    ASSERT_TRUE(d.SeekLocation("ORDERSB", "C"));
    dict::TCBMgr& cb = d.cb();
    EXPECT_EQ(TrimBlanks(cb.GetLocField(dict::kLocFdName)), "ORDB");
    EXPECT_EQ(TrimBlanks(cb.GetLocField(dict::kLocKind)), "C");
    const Data4 t = d4open(context(), Path("ORDERSB.DBF"));
    ASSERT_NE(t, 0u);
    EXPECT_EQ(cb.GetLocRecLen(), d4recWidthLow(t));
    d4close(t);
    // Made again, the record is not added twice.
    ASSERT_EQ(Eval("CREATE_DBF('ORDERSB', 'B', 0)"), ".T.");
    const Data4 loc = cb.cb(dict::TableId::Loc).data;
    long matches = 0;
    for (int rc = d4top(loc); rc == 0 && !d4eof(loc); rc = d4skip(loc, 1))
        if (TrimBlanks(cb.GetLocField(dict::kLocFileName)) == "ORDERSB") ++matches;
    EXPECT_EQ(matches, 2);  // its own record and the table's
}

TEST_F(CreateFiles, CreateBtrvWritesTheKeysFileSpecification)
{
    ASSERT_EQ(Eval("CREATE_BTRV('ORDERSB', 'B', 0)"), ".T.");
    EXPECT_EQ(LastOpen(), 0);
    dict::DictBtrieveTable file;
    ASSERT_EQ(dict::OpenBtrieveFile(file, Path("ORDERSB.B")), 0);
    const std::span<const uint8_t> stat(file.statBuffer);
    // The whole record, field after field: 6 + 1 + 2 + 4 + 8 + 4 + 4 + 1 + 3 + 10.
    EXPECT_EQ(loadLE<uint16_t>(stat.data() + rm::spec::kRecordLength), 43);
    EXPECT_EQ(loadLE<uint16_t>(stat.data() + rm::spec::kKeyCount), 2);
    struct Segment {
        uint16_t position, length, flags;
        uint8_t type;
    } expected[] = {
        // Two segments of key 0: only the first is marked as followed by another.
        {1, 6, 0x100 | rm::kFlagDuplicates | rm::kFlagModifiable | rm::kFlagSegmented, 0},
        {static_cast<uint16_t>(Offset("BDATE") + 1), 4,
         0x104 | rm::kFlagDuplicates | rm::kFlagModifiable, 3},
        {static_cast<uint16_t>(Offset("BNAME") + 1), 10,
         0x100 | rm::kFlagLeaveOutEmpty | rm::kFlagIgnoreCase, 0},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const uint8_t* at = stat.data() + rm::spec::kHeaderSize + i * rm::spec::kSegmentSize;
        EXPECT_EQ(loadLE<uint16_t>(at + rm::spec::kSegPosition), expected[i].position) << i;
        EXPECT_EQ(loadLE<uint16_t>(at + rm::spec::kSegLength), expected[i].length) << i;
        EXPECT_EQ(loadLE<uint16_t>(at + rm::spec::kSegFlags), expected[i].flags) << i;
        EXPECT_EQ(at[rm::spec::kSegExtendedType], expected[i].type) << i;
    }
    dict::CloseBtrieveFile(file);
}

TEST_F(CreateFiles, CreateBtrvRefusesAKeyOnAFieldNoKeyTakes)
{
    EXPECT_EQ(Eval("CREATE_BTRV('BADKEY', 'B', 0)"), ".F.");
    EXPECT_EQ(LastOpen(), files::kCreateKeysFailed);
    EXPECT_FALSE(fs::exists(Path("BADKEY.B")));
    ASSERT_FALSE(Boxes().empty());
    EXPECT_EQ(Boxes().back(), "Invalid Field Type M for Field BKMEMO");
}

TEST_F(CreateFiles, CreateBtrvRecordsTheFieldsAsCreated)
{
    // BNAME was added to the definition after the file was made: opens leave it out.
    dict::DataDictionary& d = manager().dictionary();
    dict::DictFieldEntry entry;
    ASSERT_TRUE(d.LookupDictField("BNAME", entry));
    d.cb().SetDictField(dict::kDictCreatedType, " ");
    ASSERT_EQ(d4writeLow(d.cb().cb(dict::TableId::Dict).data, -1), 0);
    std::vector<dict::TCBFldInfo> fields;
    ASSERT_TRUE(d.ListFDFields("ORDB", fields));
    EXPECT_EQ(fields.size(), 9u);
    ASSERT_EQ(Eval("CREATE_BTRV('ORDERSB', 'B', 0)"), ".T.");
    ASSERT_TRUE(d.ListFDFields("ORDB", fields));
    ASSERT_EQ(fields.size(), 10u);
    EXPECT_EQ(TrimBlanks(fields.back().name), "BNAME");
}

TEST_F(CreateFiles, ConvertToDbfCopiesEveryFieldType)
{
    ASSERT_EQ(Eval("CREATE_BTRV('ORDERSB', 'B', 0)"), ".T.");
    // An empty file converts to an empty table.
    ASSERT_EQ(Eval("CONVERT_TO_DBF('ORDERSB', 'B', 1, 0)"), ".T.");
    EXPECT_EQ(LastOpen(), 0);
    Data4 t = d4open(context(), Path("ORDERSB.DBF"));
    ASSERT_NE(t, 0u);
    EXPECT_EQ(d4recCountDo(t), 0);
    d4close(t);

    dict::DictBtrieveTable file;
    ASSERT_EQ(dict::OpenBtrieveFile(file, Path("ORDERSB.B")), 0);
    const auto put = [&](std::string_view no, PackedDate date, std::string_view name) {
        file.record.assign(43, 0);
        uint8_t* r = file.record.data();
        std::copy(no.begin(), no.end(), r + Offset("BNO"));
        r[Offset("BBYTE")] = 7;
        storeLE<int16_t>(r + Offset("BINT"), -3);
        storeLE<int32_t>(r + Offset("BLONG"), 100000);
        storeLE<double>(r + Offset("BNUM"), 12.5);
        storeLE<uint32_t>(r + Offset("BDATE"), date.value);
        storeLE<uint32_t>(r + Offset("BTIME"), PackedTime::Of(1, 2, 3, 0).value);
        r[Offset("BOK")] = 1;
        const uint8_t packed[] = {0x01, 0x23, 0x45};
        std::copy(std::begin(packed), std::end(packed), r + Offset("BPACK"));
        // 0x82 is "é" in the OEM page.
        std::copy(name.begin(), name.end(), r + Offset("BNAME"));
        ASSERT_EQ(dict::BtrieveRead(file, rm::kOpInsert, 0), 0);
    };
    put("A00001", PackedDate::Of(2024, 2, 29), "Caf\x82");
    put("A00002", PackedDate::Of(2024, 13, 40), "Bad");
    dict::CloseBtrieveFile(file);

    ASSERT_EQ(Eval("CONVERT_TO_DBF('ORDERSB', 'B', 1, 0)"), ".T.");
    EXPECT_EQ(LastOpen(), 0);
    // The progress form followed the records and is gone.
    ASSERT_EQ(dialogs_->progresses().size(), 2u);
    const ProgressRecord& shown = *dialogs_->progresses().back();
    EXPECT_EQ(shown.request.caption, "Btrieve to DBF Conversion");
    EXPECT_EQ(shown.values, (std::vector<std::string>{"ORDERSB.B", "2", "2"}));
    EXPECT_EQ(shown.value, 2);
    EXPECT_EQ(shown.maximum, 2);
    EXPECT_EQ(shown.barUpdates, 3);
    EXPECT_FALSE(shown.open);
    // The bad date is reported once for the file, not once a record.
    std::size_t dateWarnings = 0;
    for (const std::string& b : Boxes()) dateWarnings += b.find("Error converting date") == 0;
    EXPECT_EQ(dateWarnings, 1u);

    const std::string script = Path("rows.py");
    std::ofstream(script) << "import dbfread, sys\n"
                             "for r in dbfread.DBF(sys.argv[1], encoding='cp1252'):\n"
                             "    print('|'.join(str(v) for v in r.values()))\n";
    EXPECT_EQ(RunCommand("/usr/bin/python3 " + script + " " + Path("ORDERSB.DBF") + " 2>&1"),
              "A00001|7|-3|100000|12.5|2024-02-29|3723|True|123.45|Caf\xc3\xa9\n"
              "A00002|7|-3|100000|12.5|None|3723|True|123.45|Bad\n");
}

TEST_F(CreateFiles, ConvertToDbfReportsWhatStoppedIt)
{
    // No source file: the table is made, nothing converted, and the result is still true.
    ASSERT_EQ(Eval("CONVERT_TO_DBF('ORDERSB', 'B', 1, 0)"), ".T.");
    EXPECT_EQ(LastOpen(), files::kCreateSourceOpen);
    EXPECT_TRUE(fs::exists(Path("ORDERSB.DBF")));
    // Without a target table there is nothing to convert into.
    ASSERT_EQ(Eval("CREATE_BTRV('ORDERSB', 'B', 0)"), ".T.");
    EXPECT_EQ(Eval("CONVERT_TO_DBF('ORDERSB', 'B', 0, 0)"), ".F.");
    EXPECT_EQ(LastOpen(), files::kCreateLockFailed);
}

TEST_F(CreateFiles, RestructureKeepsTheDataOfTheFieldsThatStay)
{
    MakeItems();
    Redefine(kItemsChanged);
    ASSERT_EQ(Eval("RESTRUCTURE_DBF('ITEMS', '')"), ".T.");
    EXPECT_EQ(Layout("ITEMS.DBF"),
              "ITEMNO C 4.0\nDESCR C 20.0\nPRICE F 8.2\nMEMO M 10.0\n");
    // The deleted record is not carried over; the memos are.
    EXPECT_EQ(Items(), "I001|Bolt|10\nI002|Bolt|700\n");
    ASSERT_EQ(dialogs_->progresses().size(), 1u);
    EXPECT_EQ(dialogs_->progresses()[0]->request.caption, "Restructure DBF File");
    EXPECT_EQ(dialogs_->progresses()[0]->values,
              (std::vector<std::string>{"ITEMS.DBF", "3", "2"}));
    EXPECT_FALSE(RestructureFilesLeft());
    // The new table's tag finds its records.
    const Data4 t = d4open(context(), Path("ITEMS.DBF"));
    ASSERT_NE(t, 0u);
    d4tagSelectP(t, d4tagDefault(t));
    EXPECT_EQ(d4seek(t, "I002"), 0);
    d4close(t);
}

// A table's memo and tag files are found in any case beside it, as opening finds them, so
// the rebuilt ones replace them and no old file is left for a later open to read; so too
// when the current folder, as at run time the data folder, lies under a drive's root.
TEST_F(CreateFiles, RestructureCarriesCompanionFilesOfAnyCase)
{
    MakeItems();
    fs::rename(Path("ITEMS.DBT"), Path("items.dbt"));
    fs::rename(Path("ITEMS.MDX"), Path("Items.mdx"));
    Redefine(kItemsChanged);
    const fs::path before = fs::current_path();
    fs::current_path(folder());
    const std::string done = Eval("RESTRUCTURE_DBF('ITEMS', '')");
    fs::current_path(before);
    ASSERT_EQ(done, ".T.");
    EXPECT_EQ(Items(), "I001|Bolt|10\nI002|Bolt|700\n");
    std::vector<std::string> items;
    for (const fs::directory_entry& e : fs::directory_iterator(folder())) {
        const std::string name = e.path().filename().string();
        if (EqualNoCase1252(name.substr(0, 6), "ITEMS.") && !name.ends_with("-journal"))
            items.push_back(name);
    }
    std::sort(items.begin(), items.end());
    EXPECT_EQ(items, (std::vector<std::string>{"ITEMS.DBF", "Items.mdx", "items.dbt"}));
    EXPECT_FALSE(RestructureFilesLeft());
}

TEST_F(CreateFiles, RestructureThatFailsLeavesTheTableAsItWas)
{
    MakeItems();
    const std::string before = Items();
    // The new unique key refuses the second "Bolt": the copy fails part-way.
    Redefine(kItemsUniqueMemo);
    EXPECT_EQ(Eval("RESTRUCTURE_DBF('ITEMS')"), ".F.");
    EXPECT_EQ(Items(), before);
    EXPECT_EQ(Layout("ITEMS.DBF").substr(0, 22), "ITEMNO C 4.0\nOLDCODE C");
    EXPECT_FALSE(RestructureFilesLeft());

    // A table open elsewhere is not restructured under its users.
    Redefine(kItemsChanged);
    ASSERT_TRUE(RunLines({"DEFINE H TYPE R", "H = 0", "OPENV \"ITEMS.C\" FNUM H"}));
    ASSERT_GT(Int("H"), 0);
    EXPECT_EQ(Eval("RESTRUCTURE_DBF('ITEMS')"), ".F.");
    EXPECT_EQ(LastOpen(), files::kCreateAppendFailed);
    manager().CloseFile(Int("H"), false, false);
    const std::string path = Path("ITEMS.DBF");
    ForkedRuntime other([&](ForkedRuntime& self) {
        const Code4 c = code4initP();
        if (c == 0 || d4open(c, path) == 0) return 1;
        self.ready();
        self.waitGo();
        return 0;
    });
    ASSERT_TRUE(other.waitReady());
    EXPECT_EQ(Eval("RESTRUCTURE_DBF('ITEMS')"), ".F.");
    EXPECT_EQ(LastOpen(), files::kCreateAppendFailed);
    other.go();
    EXPECT_EQ(other.wait(), 0);
    EXPECT_EQ(Items(), before);
    EXPECT_EQ(Eval("RESTRUCTURE_DBF('ITEMS')"), ".T.");
    EXPECT_EQ(Items(), before);
}

// A blank location is the data folder, where OPEN looks, for every creator: never the root.
TEST_F(CreateFiles, ABlankLocationIsTheFolderOpenLooksIn)
{
    const std::vector<std::string> made = {"BLANKT.DBF", "BLANKT.MDX", "BLANKB.B", "BLANKB.DBF",
                                           "BLANKB.MDX"};
    // What was made at the root instead, taken away again.
    const auto strays = [&] {
        std::string found;
        std::error_code ec;
        for (const std::string& name : made) {
            if (fs::remove(fs::path("/") / name, ec)) found += name + " ";
            fs::remove(fs::path("/") / (name + "-journal"), ec);
        }
        return found;
    };
    ASSERT_EQ(Eval("CREATE_DBF('BLANKT', 'C', 0)"), ".T.");
    ASSERT_EQ(Eval("CREATE_BTRV('BLANKB', 'B', 0)"), ".T.");
    ASSERT_TRUE(RunLines({"DEFINE H TYPE R", "OPENV \"BLANKT.C\" FNUM H ADDALLFLDS", "CLR @H",
                          "TNO = \"T1\"", "TNAME = \"table\"", "SAVE @H NOCNF", "CLOSE @H"}));
    Fresh();
    ASSERT_TRUE(RunLines({"DEFINE H TYPE R", "OPENV \"BLANKB.B\" FNUM H ADDALLFLDS", "CLR @H",
                          "BBNO = \"B1\"", "BBNAME = \"recman\"", "SAVE @H NOCNF", "CLOSE @H"}));
    EXPECT_EQ(Eval("CONVERT_TO_DBF('BLANKB', 'B', 1, 0)"), ".T.");
    EXPECT_EQ(LastOpen(), 0);
    EXPECT_EQ(Eval("RESTRUCTURE_DBF('BLANKT', 'C')"), ".T.");
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
    for (const std::string& name : made) EXPECT_TRUE(fs::exists(Path(name))) << name;
    EXPECT_EQ(strays(), "");
    // OPEN finds them there, with what was written and converted.
    const struct {
        const char* file;
        const char* field;
        const char* value;
    } opens[] = {{"BLANKT.C", "TNAME", "table"}, {"BLANKB.B", "BBNAME", "recman"},
                 {"BLANKB.C", "BBNAME", "recman"}};
    for (const auto& o : opens) {
        SCOPED_TRACE(o.file);
        Fresh();
        ASSERT_TRUE(RunLines({"DEFINE H TYPE R", "DEFINE N TYPE A SIZE 10",
                              "OPENV \"" + std::string(o.file) + "\" FNUM H ADDALLFLDS",
                              "FINDV F FNUM H", "N = " + std::string(o.field)}));
        EXPECT_EQ(manager().GetFileStatus(Int("H")), 0);
        EXPECT_EQ(TrimBlanks(Text("N")), o.value);
    }
}

}  // namespace
}  // namespace qel::test
