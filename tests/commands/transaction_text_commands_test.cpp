// TRANSX over both engines at once, READ and WRITE on a text file and PUT_FLD's delimited
// records, through compiled programs; the data files read back afterwards.
#include <algorithm>
#include <fstream>
#include <sstream>

#include "data/commands/file_commands.h"
#include "tests/manager/find_fixture.h"

namespace qel::test {
namespace {

using files::TrimRight;

class TransactionTextCommands : public FindFixture {
protected:
    // The name of P00001 in each engine's file, read by a fresh program.
    std::pair<std::string, std::string> FirstNames()
    {
        Fresh();
        EXPECT_TRUE(RunLines({"DEFINE HT,HS TYPE R", "DEFINE NT,NS TYPE A SIZE 12",
                              "OPENV \"PARTS.C\" FNUM HT ADDALLFLDS",
                              "OPENV \"STOCK.B\" FNUM HS ADDALLFLDS",
                              "FINDV M FNUM HT KEY @1 VAL \"P00001\"", "NT = PNAME",
                              "FINDV M FNUM HS KEY @1 VAL \"P00001\"", "NS = SNAME"}));
        return {TrimRight(Text("NT")), TrimRight(Text("NS"))};
    }
    // The boxes shown after the first `shown`.
    std::vector<std::string> BoxesAfter(std::size_t shown) const
    {
        const std::vector<std::string> all = Boxes();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(shown, all.size())), all.end()};
    }
    std::string FileBytes(const std::string& name)
    {
        std::ifstream in(folder() / name, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Writes a text file and opens it in a fresh program as a file of lines, in H.
    int32_t OpenLines(const std::string& name, const std::string& bytes)
    {
        std::ofstream(folder() / name, std::ios::binary) << bytes;
        Fresh();
        EXPECT_TRUE(RunLines({"DEFINE H TYPE R", "OPENV \"C:\\" + name +
                                                     "\" TYPE X FD \"VEND\" SIZE 26 FNUM H ADDALLFLDS"}));
        const int32_t h = Int("H");
        EXPECT_NE(h, 0) << ::testing::PrintToString(Boxes());
        return h;
    }
};

TEST_F(TransactionTextCommands, RollbackLeavesBothEnginesUnchangedAndCommitKeepsBoth)
{
    struct Case {
        const char* end;
        const char* name;  // P00001's in both files afterwards
    } cases[] = {{"TRANSX R", "bolt"}, {"TRANSX C", "pin"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        Fresh();
        ASSERT_TRUE(RunLines({
            "DEFINE HT,HS,E TYPE R",
            "E = 0",
            "OPENV \"PARTS.C\" LOCK R FNUM HT ADDALLFLDS",
            "OPENV \"STOCK.B\" LOCK R FNUM HS ADDALLFLDS",
            "TRANSX B ERR E",
            "FINDV M FNUM HT KEY @1 VAL \"P00001\"",
            "PNAME = \"pin\"",
            "SAVE @HT NOCNF",
            "FINDV M FNUM HS KEY @1 VAL \"P00001\"",
            "SNAME = \"pin\"",
            "SAVE @HS NOCNF",
            std::string(c.end) + " ERR E",
        }));
        EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
        EXPECT_EQ(Int("E"), 0);
        EXPECT_FALSE(manager().InTransaction());
        EXPECT_EQ(FirstNames(), std::make_pair(std::string(c.name), std::string(c.name)));
    }
}

TEST_F(TransactionTextCommands, AnEndWithoutATransactionOrASecondBeginWarns)
{
    struct Case {
        std::vector<std::string> lines;
        const char* warning;
    } cases[] = {
        {{"TRANSX C"}, "There's no active transaction to commit"},
        {{"TRANSX R"}, "There's no active transaction to rollback"},
        {{"TRANSX", "TRANSX B"},
         "You already have a transaction in process and cannot start another until that one "
         "is closed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        Fresh();
        const std::size_t shown = Boxes().size();
        ASSERT_TRUE(Compile(c.lines));
        Run();
        EXPECT_EQ(BoxesAfter(shown), std::vector<std::string>{c.warning});
    }
}

// The transaction is one for the whole runtime: another program's begin fails while it is
// open, and says so in its box and its ERR field.
TEST_F(TransactionTextCommands, ABeginThatFailsReportsItsStatus)
{
    Fresh();
    ASSERT_TRUE(RunLines({"TRANSX B"}));
    std::unique_ptr<TPrgData> other = BuildEmptyProgram(DefaultOptions());
    const std::size_t shown = Boxes().size();
    RunIn(*other, {"DEFINE E TYPE R", "E = 0", "TRANSX B ERR E"});
    std::string name = "E";
    name.resize(kFieldNameSize, ' ');
    const int32_t status = ValueInt(
        *other, Operand{'F', static_cast<uint32_t>(other->FindFieldIndex(name) * other->FieldEntrySize())});
    EXPECT_NE(status, 0);
    EXPECT_EQ(BoxesAfter(shown),
              std::vector<std::string>{"The transaction could not be started: " + std::to_string(status)});
    SetCurrentProgram(&program());
    EXPECT_TRUE(manager().InTransaction());
}

TEST_F(TransactionTextCommands, ReadAndWriteMoveRawBytesOfATextFile)
{
    OpenLines("raw.txt", "alpha\r\nbeta\r\ngamma\r\n");
    ASSERT_TRUE(RunLines({"DEFINE T TYPE A SIZE 4", "READ H START 8 NCHR 4 TO T",
                          "WRITE H START 15 NCHR 4 FROM T", "READ H START 1 NCHR 3 TO T OFST 2"}));
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
    EXPECT_EQ(Text("T"), "balp");
    EXPECT_EQ(FileBytes("raw.txt"), "alpha\r\nbeta\r\ngbeta\r\n");
    EXPECT_EQ(manager().GetFileStatus(Int("H")), 0);
}

TEST_F(TransactionTextCommands, PutFldBuildsDelimitedRecordsThatSaveAsLines)
{
    Fresh();
    ASSERT_TRUE(RunLines({"DEFINE NAME TYPE A SIZE 30", "NAME = \"Ada\"", "PUT_FLD NAME"}));
    EXPECT_EQ(Boxes(), std::vector<std::string>{"There is no open file or record buffer for this operation."});

    const int32_t h = OpenLines("out.csv", "");
    program().SetSequentialFile(h);
    const std::size_t shown = Boxes().size();
    ASSERT_TRUE(RunLines({
        "DEFINE NAME TYPE A SIZE 30", "DEFINE QTY TYPE R",
        "NAME = \"Ada\"", "QTY = 42",
        "PUT_FLD NAME", "PUT_FLD QTY",
        // 21 bytes with its comma and quotes: only 18 are left, and nothing of it is written.
        "NAME = \"Lovelace Byron K\"", "PUT_FLD NAME",
        "SAVE @H NOCNF",
        // PUT_FLD alone starts the record again.
        "PUT_FLD QTY", "PUT_FLD", "PUT_FLD QTY", "SAVE @H NOCNF",
    }));
    EXPECT_EQ(BoxesAfter(shown), std::vector<std::string>{"The value does not fit in the rest of the record."});
    EXPECT_EQ(FileBytes("out.csv"), "\"Ada\",42\r\n42\r\n");
}

}  // namespace
}  // namespace qel::test
