// EXPORT and IMPORT through compiled programs on both engines: every layout exported, the
// records deleted, imported back and exported again must give the same bytes; the layouts'
// own bytes; a dBASE export read by an outside reader; appending that never empties a file
// in use; a malformed file read safely.
#include <sys/file.h>

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "core/shared/runtime_services.h"
#include "data/commands/file_commands.h"
#include "tests/manager/find_fixture.h"

namespace qel::test {
namespace {

using files::TrimRight;

// Every field of each engine's file, in list form.
std::string AllFields(const Engine& e)
{
    // The engines are told apart by the text of their id; the string_view makes this a comparison
    // of characters, where two plain char pointers would compare by address.
    return std::string_view(e.id) == kTable.id ? "PARTNO,PNAME,PQTY,PPRICE,MADE,OK"
                                               : "SKU,SNAME,SQTY,SCOUNT,SPRICE,SMADE,SOK,STIME,SBYTE";
}

// Fixture for programs that write and read real files. Each test compiles its lines and runs them
// inside the fixture's folder, then judges the result by the message boxes, the program's fields
// and the bytes on disk.
class ExportImport : public FindFixture {
protected:
    // The expression holds for records not marked deleted. The round trip deletes every record and
    // exports again by key 1, so its second export must meet just the imported ones.
    std::string TagFilter() const override { return ".NOT. DELETED()"; }
    // Programs name their export files relative to where they run.
    void SetUp() override
    {
        // The base set-up comes before folder() is used, and the old directory is remembered
        // before it is changed, because TearDown has to return to it.
        FindFixture::SetUp();
        was_ = std::filesystem::current_path();
        std::filesystem::current_path(folder());
    }
    void TearDown() override
    {
        // The working directory belongs to the whole process, so one left changed would carry over
        // into the next test.
        std::filesystem::current_path(was_);
        FindFixture::TearDown();
    }
    // True means that the lines compiled and were run, not that their statements succeeded. A
    // statement that fails while running shows up in Boxes(), which is why tests check both.
    bool RunProgram(std::vector<std::string> lines)
    {
        if (!Compile(std::move(lines))) return false;
        Run();
        return true;
    }
    // Reads without newline translation, so CR LF pairs compare exactly. A file that cannot be
    // opened gives an empty string, the same as an empty file.
    std::string Bytes(const std::string& name)
    {
        std::ifstream in(folder() / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void Write(const std::string& name, const std::string& bytes)
    {
        // The stream is a temporary that closes at the end of this statement, so the bytes are
        // written out before a program reads them. Existing content is replaced.
        std::ofstream(folder() / name, std::ios::binary) << bytes;
    }
    std::filesystem::path was_;
    // Gives the text of a statement and opens nothing itself. The file number goes into H when the
    // program runs, so a program must define H on an earlier line; its later statements name the
    // file as @H.
    std::string Open(const Engine& e)
    {
        return "OPENV \"" + std::string(e.file) + "\" LOCK R FNUM H ADDALLFLDS";
    }
};

// Takes an engine together with a layout letter; Combine below pairs two engines with five
// letters, giving ten runs.
class ExportImportOn : public ExportImport,
                       public ::testing::WithParamInterface<std::tuple<Engine, const char*>> { };

TEST_P(ExportImportOn, ARoundTripGivesTheSameBytes)
{
    const auto& [e, type] = GetParam();
    const std::string fields = AllFields(e);
    const std::string as = std::string(" TYPE \"") + type + "\"";
    Fresh();
    // The deletion between export and import means that the second export can match the first only
    // if the import restored every exported value. Both exports use key 1, so the order in which
    // records were stored again does not matter.
    ASSERT_TRUE(RunProgram({
        "DEFINE H,C,D TYPE R",
        Open(e),
        "EXPORT " + fields + " TO \"ONE.OUT\" FILE @H KEY @1" + as + " CNTR C",
        "DALL @H KEY @1",
        "IMPORT " + fields + " FROM \"ONE.OUT\" TO @H" + as + " CNTR D",
        "EXPORT " + fields + " TO \"TWO.OUT\" FILE @H KEY @1" + as,
    })) << ::testing::PrintToString(Boxes());
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
    EXPECT_EQ(Int("D"), 5);
    const std::string one = Bytes("ONE.OUT"), two = Bytes("TWO.OUT");
    // Two empty or missing files would also compare equal, so the first export must be shown to
    // hold something.
    EXPECT_GT(one.size(), 100u);
    if (std::string_view(type) == "D") {
        // The date in the header may differ; the rest may not.
        ASSERT_EQ(one.size(), two.size());
        // Byte 0 of a dBASE header is the version and bytes 1 to 3 are the date of last update,
        // which changes if the test runs across midnight. Comparison therefore starts at byte 4.
        EXPECT_EQ(one.substr(4), two.substr(4));
        // Byte 4 is the low byte of the record count, here the file's five records.
        EXPECT_EQ(one[4], 5);
    } else {
        EXPECT_EQ(one, two);
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ExportImportOn,
                         ::testing::Combine(::testing::Values(kTable, kRecman),
                                            ::testing::Values("F", "S", "L", "X", "D")),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param);
                         });

// One set of values goes through three layouts: L quotes text and separates by commas, F joins the
// fields at their full widths, X gives each field its own line. The number 12 is padded to its
// SIZE 5 in all three, and the logical is written True in L and X but T in F.
TEST_F(ExportImport, LayoutsWriteTheirOwnBytes)
{
    struct Case {
        const char* type;
        const char* expected;
    } cases[] = {
        {"L", "\"ACME\",   12,True\r\n"},
        {"F", "ACME   12T\r\n"},
        {"X", "ACME\r\n   12\r\nTrue\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Fresh();
        // MEM exports the program's own fields rather than a file's records, and NUM 1 asks for a
        // single row.
        ASSERT_TRUE(RunProgram({"DEFINE A TYPE A SIZE 4", "DEFINE N TYPE R SIZE 5",
                                "DEFINE F TYPE L", "A = \"ACME\"", "N = 12", "F = .T.",
                                std::string("EXPORT A,N,F TO \"L.OUT\" MEM NUM 1 TYPE \"") +
                                    c.type + "\""}));
        EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
        EXPECT_EQ(Bytes("L.OUT"), c.expected);
    }
}

TEST_F(ExportImport, DbaseExportHasItsHeaderAndOpensInAnOutsideReader)
{
    Fresh();
    // The fields are no arrays, so NUM 2 writes the same row twice and the append adds a third.
    // The append gives no NAME, yet the columns must keep the names from the first export. F is
    // never assigned and is expected to read as False.
    ASSERT_TRUE(RunProgram({"DEFINE A TYPE A SIZE 20", "DEFINE W TYPE D", "DEFINE F TYPE L",
                            "A = \"Smith\"", "W = CTOD(\"03/15/2024\")",
                            "EXPORT A,W TO \"T.DBF\" MEM NUM 2 TYPE \"D\" NAME \"CUSTNAME,SINCE\"",
                            "EXPORT A,W TO \"T.DBF\" MEM NUM 1 TYPE \"D\" APND \"Y\"",
                            "EXPORT A,F TO \"U.DBF\" MEM NUM 1 TYPE \"D\""}));
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
    const std::string t = Bytes("T.DBF");
    // The header is 32 bytes, plus 32 for each of two descriptors, plus 1 terminator: 97. A record
    // is 1 deletion flag, 20 characters and 8 date digits: 29. Three records make 184 bytes, with
    // no end-of-file byte after them.
    ASSERT_EQ(t.size(), 97u + 3 * 29u);
    // Header length, low byte first. The shift binds tighter than the or, so this reads t[8] |
    // (t[9] << 8). The bytes are plain char, which may be signed, so this form suits values whose
    // bytes stay below 128.
    EXPECT_EQ(t[8] | t[9] << 8, 97);
    EXPECT_EQ(t[10], 29);
    EXPECT_EQ(t[4], 3);  // two, then one appended
    const std::string script = (folder() / "read.py").string();
    // The script prints the rows of the first table on one line, then the column names and the
    // logical value of the second. This stream too closes at the end of the statement, before
    // Python is started.
    std::ofstream(script) << "import dbfread, sys\n"
                             "t = dbfread.DBF(sys.argv[1], load=True)\n"
                             "print(' '.join('%s:%s' % (r['CUSTNAME'], r['SINCE']) "
                             "for r in t.records))\n"
                             "u = dbfread.DBF(sys.argv[2], load=True)\n"
                             "print(u.field_names, u.records[0]['F'])\n";
    std::string out;
    FILE* pipe = popen(("/usr/bin/python3 " + script + " " + (folder() / "T.DBF").string() + " " +
                        (folder() / "U.DBF").string()).c_str(), "r");
    // A non-null pipe shows that the shell was started, not that Python or its dbfread module was
    // found. If either is absent, the expected text does not arrive and the comparison of out
    // fails.
    ASSERT_NE(pipe, nullptr);
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    pclose(pipe);
    EXPECT_EQ(out, "Smith:2024-03-15 Smith:2024-03-15 Smith:2024-03-15\n['A', 'F'] False\n");
}

// A table that ends with an end-of-file byte, as the table engine writes one, gets its
// appended records where its count says, not one byte past.
TEST_F(ExportImport, DbaseAppendGoesOverTheEndOfFileByte)
{
    const std::vector<std::string> program = {
        "DEFINE A TYPE A SIZE 20", "DEFINE W TYPE D", "A = \"Smith\"",
        "W = CTOD(\"03/15/2024\")"};
    // Both programs share the definitions and differ in the last line: the first creates the
    // table, the second appends to it.
    std::vector<std::string> first = program, second = program;
    first.push_back("EXPORT A,W TO \"E.DBF\" MEM NUM 1 TYPE \"D\"");
    second.push_back("EXPORT A,W TO \"E.DBF\" MEM NUM 1 TYPE \"D\" APND \"Y\"");
    Fresh();
    ASSERT_TRUE(RunProgram(first));
    // The table grows from 97 + 29 = 126 bytes to 127. The appended record has to start at offset
    // 126, on top of the added byte.
    Write("E.DBF", Bytes("E.DBF") + '\x1A');
    Fresh();
    ASSERT_TRUE(RunProgram(second));
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
    const std::string e = Bytes("E.DBF");
    // 97 + 58 = 155. A record placed after the end-of-file byte would make the file 156 bytes long
    // and shift the second record by one, so the comparison of the two records below would fail
    // too.
    ASSERT_EQ(e.size(), 97u + 2 * 29u);
    EXPECT_EQ(e[4], 2);
    EXPECT_EQ(e.substr(97, 29), e.substr(97 + 29, 29));
}

// A dBASE descriptor holds a width of at most 255: a wider field is refused, not written
// with its width cut to the low byte; the other layouts take it.
TEST_F(ExportImport, DbaseExportRefusesAFieldWiderThanItsDescriptor)
{
    Fresh();
    // Cut to its low byte, 300 would become 44. The same field goes to both layouts, so the single
    // box expected below belongs to the dBASE export.
    ASSERT_TRUE(RunProgram({"DEFINE A TYPE A SIZE 300", "A = \"wide\"",
                            "EXPORT A TO \"WIDE.DBF\" MEM NUM 1 TYPE \"D\"",
                            "EXPORT A TO \"WIDE.TXT\" MEM NUM 1 TYPE \"F\""}));
    EXPECT_EQ(Boxes().size(), 1u) << ::testing::PrintToString(Boxes());
    EXPECT_FALSE(std::filesystem::exists(folder() / "WIDE.DBF"));
    // 300 characters, blanks included, and the CR LF.
    EXPECT_EQ(Bytes("WIDE.TXT").size(), 302u);
}

// A file another holds cannot be appended to: it is reported and its bytes stay.
TEST_F(ExportImport, AppendingToAFileInUseReportsAndKeepsIt)
{
    Write("USED.OUT", "kept\r\n");
    // A flock lock belongs to the open file description, so this one conflicts with another open
    // of the file even within the same process. A read-only descriptor is enough for an exclusive
    // lock.
    const int fd = ::open((folder() / "USED.OUT").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    Fresh();
    ASSERT_TRUE(RunProgram({"DEFINE A TYPE A SIZE 4", "A = \"new\"",
                            "EXPORT A TO \"USED.OUT\" MEM NUM 1 TYPE \"F\" APND \"Y\""}));
    ::close(fd);
    EXPECT_EQ(Boxes().size(), 1u) << ::testing::PrintToString(Boxes());
    // The refused append must neither add to the file nor empty it.
    EXPECT_EQ(Bytes("USED.OUT"), "kept\r\n");
    Fresh();
    // With the descriptor closed the lock is gone, and the same program now succeeds. The value is
    // padded to its SIZE 4, hence the blank after "new" in the expected bytes.
    ASSERT_TRUE(RunProgram({"DEFINE A TYPE A SIZE 4", "A = \"new\"",
                            "EXPORT A TO \"USED.OUT\" MEM NUM 1 TYPE \"F\" APND \"Y\""}));
    EXPECT_EQ(Bytes("USED.OUT"), "kept\r\nnew \r\n");
}

TEST_F(ExportImport, DelimitedImportKeepsQuotedCommasAndQualifiers)
{
    Write("IN.TXT", "\"Smith, J\",42\r\n\"say \"\"hi\"\"\";7\r\n");
    Fresh();
    // MAXA 1 ends the delimited import after the first line, where the comma inside the quotes
    // must stay part of the text. The X import then takes both lines of the file as they stand, so
    // its counter gives 2 although MAXA allows 5.
    ASSERT_TRUE(RunProgram({"DEFINE A TYPE A SIZE 10 ARRAY 2", "DEFINE N TYPE R ARRAY 2",
                            "DEFINE C TYPE R", "DEFINE B TYPE A SIZE 10",
                            "IMPORT A,N FROM \"IN.TXT\" MEM MAXA 1 TYPE \"L\"",
                            "IMPORT B FROM \"IN.TXT\" MEM MAXA 5 TYPE \"X\" CNTR C",
                            "DEFINE A1 TYPE A SIZE 10", "DEFINE N1 TYPE R", "A1 = A[1]",
                            "N1 = N[1]"}));
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
    EXPECT_EQ(Text("A1"), "Smith, J  ");
    EXPECT_EQ(Int("N1"), 42);
    EXPECT_EQ(Int("C"), 2);
}

// Into arrays alone IMPORT reads its file without a data-file manager.
TEST_F(ExportImport, AnImportIntoArraysNeedsNoDataManager)
{
    // The line ends in LF alone and holds four values for three targets; the last one has no field
    // to go to.
    Write("IN.TXT", "a;1;19000101;00:00:01\n");
    Fresh();
    Services().dataManager = nullptr;
    // The result is kept instead of asserted here, because a failing ASSERT would leave the test
    // before the data manager is put back.
    const bool compiled = RunProgram({"DEFINE A TYPE A SIZE 4 ARRAY 3", "DEFINE N TYPE R ARRAY 3",
                                      "DEFINE D TYPE D SIZE 10 ARRAY 3", "DEFINE C TYPE R",
                                      "IMPORT A,N,D FROM \"IN.TXT\" MEM MAXA 3 CNTR C TYPE 'L' DLM ';'",
                                      "DEFINE A1 TYPE A SIZE 4", "A1 = A[1]"});
    Services().dataManager = &manager();
    ASSERT_TRUE(compiled);
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
    EXPECT_EQ(Int("C"), 1);
    EXPECT_EQ(Text("A1"), "a   ");
}

// A folder where the file was expected is no empty file: the import says it cannot open it.
TEST_F(ExportImport, AnImportFromAFolderIsNotOpened)
{
    // On Linux a folder can be opened for reading and fails only when it is read, so a successful
    // open does not prove that there is a file.
    std::filesystem::create_directory(folder() / "IN.DIR");
    Fresh();
    ASSERT_TRUE(RunProgram({"DEFINE A TYPE A SIZE 4 ARRAY 3", "DEFINE C TYPE R", "C = 7",
                            "IMPORT A FROM \"IN.DIR\" MEM MAXA 3 CNTR C TYPE 'X'"}));
    EXPECT_EQ(Boxes().size(), 1u) << ::testing::PrintToString(Boxes());
    EXPECT_TRUE(Shown("The file to import from could not be opened.")) << ::testing::PrintToString(Boxes());
}

class ExportImportRecords : public ExportImport, public ::testing::WithParamInterface<Engine> { };

// Lines import as new records, never onto the record that was current.
TEST_P(ExportImportRecords, LinesBecomeNewRecords)
{
    const Engine& e = GetParam();
    const bool table = std::string_view(e.id) == kTable.id;
    const std::string fields = table ? "PARTNO,PQTY,PPRICE,MADE" : "SKU,SQTY,SCOUNT,SPRICE,SBYTE";
    // Each line has its own value in every column, so the new records do not collide in a key that
    // takes no duplicates.
    Write("NEW.TXT", table ? "P00007,70,9.5,20300101\r\nP00008,80,8.5,20300102\r\nP00009,90,7.5,20300103\r\n"
                           : "P00007,70,700,9.5,70\r\nP00008,80,800,8.5,80\r\nP00009,90,900,7.5,90\r\n");
    const std::string id = e.id, qty = e.qty;
    Fresh();
    // FINDV makes P00001 the current record just before the import; had a line been written onto
    // it, P00001:10 would be missing from T. The scan then appends each id and quantity in key
    // order. T starts blank, so the collected text begins with the separating blank.
    ASSERT_TRUE(RunProgram({
        "DEFINE H,C TYPE R", "DEFINE T TYPE A SIZE 200", Open(e),
        "FINDV M FNUM H KEY @1 VAL \"P00001\"",
        "IMPORT " + fields + " FROM \"NEW.TXT\" TO @H TYPE \"L\" CNTR C",
        "SCAN @H KEY @1", "T = TRIM(T) + \" \" + TRIM(" + id + ") + \":\" + STR(" + qty + ",2,0)",
        "ENDS", "H = 0"}));
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
    EXPECT_EQ(Int("C"), 3);
    EXPECT_EQ(TrimRight(Text("T")),
              " P00001:10 P00002:20 P00003:20 P00004:40 P00005:50 P00007:70 P00008:80 P00009:90");
}

// SCOPE F and N take at most their count of lines, alone or with MAXA; A and R every line.
// As with MAXA, the counter ends on the next line's number when lines are left untaken.
TEST_P(ExportImportRecords, ImportTakesTheLinesOfItsScope)
{
    const Engine& e = GetParam();
    const bool table = std::string_view(e.id) == kTable.id;
    const std::string id = e.id;
    // The record-manager file's count and price keys take no duplicates.
    const std::string fields = table ? "PARTNO,PQTY,PPRICE" : "SKU,SQTY,SPRICE,SCOUNT";
    // taken is the number of records found afterwards, counter the value CNTR leaves. With F 2
    // over three lines, two are taken and the counter rests on 3; with F 9 the lines run out and
    // it stays at 3. Where MAXA is given too, the smaller limit wins.
    struct Case {
        const char* options;
        int32_t taken, counter;
    } cases[] = {{"SCOPE F 2", 2, 3},        {"SCOPE N 1", 1, 2}, {"SCOPE F 2 MAXA 1", 1, 2},
                 {"SCOPE N 1 MAXA 3", 1, 2}, {"SCOPE F 9", 3, 3}, {"SCOPE A", 3, 3},
                 {"SCOPE R", 3, 3}};
    // Each case gets its own id prefix, QA to QG, so records of an earlier case cannot enter its
    // count. unique runs on across the cases, from 100 to 120, which keeps the price and count
    // columns free of duplicates.
    char batch = 'A';
    int unique = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const std::string prefix = std::string("Q") + batch++;
        std::string lines;
        for (int i = 1; i <= 3; ++i, ++unique)
            lines += prefix + "000" + std::to_string(i) + "," + std::to_string(i) + "," +
                     std::to_string(unique) + "," + std::to_string(unique) + "\r\n";
        Write("S.TXT", lines);
        Fresh();
        // The ids QA0001 to QA0003 all sort below QA9, so the scan starts at the first id with the
        // prefix and stops before the next batch. N counts the stored records independently of the
        // import's own counter.
        ASSERT_TRUE(RunProgram(
            {"DEFINE H,C,N TYPE R", Open(e),
             "IMPORT " + fields + " FROM \"S.TXT\" TO @H TYPE \"L\" " + c.options + " CNTR C",
             "SCAN @H KEY @1 START \"" + prefix + "\" WHILE " + id + " < \"" + prefix + "9\"",
             "N = N + 1", "ENDS", "H = 0"}));
        EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
        EXPECT_EQ(Int("N"), c.taken);
        EXPECT_EQ(Int("C"), c.counter);
    }
}

// FOR and WHILE hold for the first record of the file as for every other.
TEST_P(ExportImportRecords, ExportTakesTheRecordsOfItsConditions)
{
    const Engine& e = GetParam();
    const std::string qty = e.qty;
    Fresh();
    ASSERT_TRUE(RunProgram({"DEFINE H,C TYPE R", Open(e),
                            "EXPORT " + qty + " TO \"Q.OUT\" FILE @H KEY @1 TYPE \"L\" FOR " +
                                qty + " <> 10",
                            "EXPORT " + qty + " TO \"W.OUT\" FILE @H KEY @1 TYPE \"L\" WHILE " +
                                qty + " < 10"}));
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
    // FOR passes over the record with quantity 10 and goes on to the other four, while WHILE fails
    // on that same first record and ends the export with nothing written.
    EXPECT_EQ(Bytes("Q.OUT"), "  20\r\n  20\r\n  40\r\n  50\r\n");
    EXPECT_EQ(Bytes("W.OUT"), "");
}

INSTANTIATE_TEST_SUITE_P(Engines, ExportImportRecords, ::testing::Values(kTable, kRecman),
                         [](const auto& info) { return std::string(info.param.name); });

// Lines shorter than their fields and a dBASE file whose header claims more than it holds.
TEST_F(ExportImport, MalformedFilesReadWithinTheirBytes)
{
    // The first line is shorter than field A. The second opens a quote that is never closed, so in
    // the delimited layout its comma separates nothing.
    Write("SHORT.TXT", "AB\r\n\"open quote,1\r\n");
    std::string dbf(40, '\0');
    dbf[0] = 3;
    dbf[8] = 0x10;  // a header of 4112 bytes
    dbf[9] = 0x10;
    dbf[10] = static_cast<char>(0xFF);  // records of 65535
    dbf[11] = static_cast<char>(0xFF);
    Write("BAD.DBF", dbf);
    // Now a header of 33 bytes, 32 and a terminator with no descriptors between, and records of 30
    // bytes. CUT.DBF gets those 33 bytes and then only 4 more, so a record would break off early.
    dbf[8] = 33;
    dbf[9] = 0;
    dbf[10] = 30;
    dbf[11] = 0;
    Write("CUT.DBF", dbf.substr(0, 33) + " abc");
    Fresh();
    // The four imports share the arrays A and N, and the elements are copied out after the last of
    // them. The values checked below therefore also show that neither dBASE import wrote over what
    // the text imports stored.
    ASSERT_TRUE(RunProgram({"DEFINE A TYPE A SIZE 10 ARRAY 3", "DEFINE N TYPE R ARRAY 3",
                            "DEFINE C,D,E TYPE R",
                            "IMPORT A,N FROM \"SHORT.TXT\" MEM MAXA 3 TYPE \"F\" CNTR C",
                            "IMPORT A,N FROM \"SHORT.TXT\" MEM MAXA 3 TYPE \"L\"",
                            "IMPORT A,N FROM \"BAD.DBF\" MEM MAXA 3 TYPE \"D\" CNTR D",
                            "IMPORT A,N FROM \"CUT.DBF\" MEM MAXA 3 TYPE \"D\" CNTR E",
                            "DEFINE A1,A2 TYPE A SIZE 10", "DEFINE N2 TYPE R", "A1 = A[1]",
                            "A2 = A[2]", "N2 = N[2]"}));
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
    EXPECT_EQ(Int("C"), 2);
    EXPECT_EQ(Text("A1"), "AB        ");
    // The unclosed text is "open quote,1", 12 characters, which SIZE 10 cuts to "open quote". The
    // 1 belongs to that text, so N[2] gets no value from the line and reads 0.
    EXPECT_EQ(Text("A2"), "open quote");
    EXPECT_EQ(Int("N2"), 0);
    EXPECT_EQ(Int("D"), 0);
    EXPECT_EQ(Int("E"), 0);
}

}  // namespace
}  // namespace qel::test
