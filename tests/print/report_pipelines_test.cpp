// The report pipelines over hand-made grids: record numbers, master-detail traversal as a table
// over the master's position, the group scans' ends, moves and field values by type.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "print/report/report_pipelines.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

// Builds the field record a column carries. Only the type letter varies between callers, and
// realType matters for type 'C', where it names the type the values are delivered as. A column
// without a program field uses a plain GridFieldRecord{} instead.
GridFieldRecord Field(char type, char realType = 0)
{
    GridFieldRecord r;
    r.type = 'F';
    r.fieldRef = 77;
    r.desc.type = type;
    r.desc.realType = realType;
    return r;
}

// Masters 1, 2 and 3 in pipeline 1; details linked 1, 1, 3 in pipeline 2.
class MasterDetail : public ::testing::Test {
protected:
    // The order counts: both grids and the link to the master are in place before ResetPipelines,
    // and the pipelines are opened only after that, the master first.
    void SetUp() override
    {
        pipelines_.State(1).grid = std::make_unique<RecordGrid>();
        for (int i = 0; i < 3; ++i) pipelines_.Grid(1)->AppendRecord(kNoLink);
        PipelineState& detail = pipelines_.State(2);
        detail.grid = std::make_unique<RecordGrid>();
        detail.master = 1;
        // Appending numbers the records from 1, so details 1 and 2 belong to master 1 and detail 3
        // to master 3. Master 2 keeps an empty group between two filled ones.
        for (int link : {1, 1, 3}) detail.grid->AppendRecord(link);
        pipelines_.ResetPipelines();
        master().Open();
        // The local reference named detail hides the method, hence the explicit this.
        this->detail().Open();
    }
    // A fresh handle comes back on each call. The position lives in pipelines_, so a move made
    // through one handle is seen through the next.
    JitPipeline master() { return pipelines_.Pipeline(1); }
    JitPipeline detail() { return pipelines_.Pipeline(2); }
    void MasterAt(uint32_t record) { master().GotoBookmark(record); }
    // Walks the detail pipeline as a report would and leaves it at its end. Eof here means the end
    // of the master's group, not of the grid: under master 1 the walk stops after record 2
    // although record 3 exists.
    std::vector<uint32_t> DetailRecords()
    {
        std::vector<uint32_t> records;
        for (detail().GotoFirstRecord(); !detail().Eof(); detail().TraverseBy(1))
            records.push_back(detail().Bookmark());
        return records;
    }

    ReportPipelines pipelines_;
};

TEST_F(MasterDetail, EachMasterRecordGetsTheDetailsLinkedToIt)
{
    const struct {
        uint32_t master;
        // Master 1 comes again after 3 to show that going backwards finds the group anew. Position
        // 0 lies before the first master record and has no details.
        std::vector<uint32_t> details;
    } cases[] = {{1, {1, 2}}, {2, {}}, {3, {3}}, {1, {1, 2}}, {0, {}}};
    for (const auto& c : cases) {
        MasterAt(c.master);
        EXPECT_EQ(DetailRecords(), c.details) << "master record " << c.master;
    }
}

TEST_F(MasterDetail, GroupScansEndOnTheGroupOrAtItsEnd)
{
    const struct {
        const char* what;
        // The scan starts from this detail position, which may lie outside the records: 0 is
        // before the first and 4 is one past the last of the three.
        uint32_t master, from;
        bool last;
        // For an empty group the bookmark still names a real record: with links 1, 1, 3, both
        // scans under master 2 stop at 3, a record of master 3. Only Eof tells that nothing was
        // found, so both are checked.
        uint32_t at;
        bool eof;
    } cases[] = {
        // The first detail of the first master is record 1, found from inside the group.
        {"first from inside, group at row 1", 1, 2, false, 1, false},
        {"first from past the end", 1, 4, false, 1, false},
        {"first from before", 3, 0, false, 3, false},
        {"first of an empty group", 2, 1, false, 3, true},
        {"last from the start", 1, 0, true, 2, false},
        {"last from after the group", 1, 3, true, 2, false},
        {"last of the last group", 3, 1, true, 3, false},
        // No record of an earlier master record stands for an empty group.
        {"last of an empty group", 2, 1, true, 3, true},
        {"last of an empty group from after", 2, 3, true, 3, true},
    };
    for (const auto& c : cases) {
        MasterAt(c.master);
        detail().GotoBookmark(c.from);
        c.last ? detail().GotoLastRecord() : detail().GotoFirstRecord();
        EXPECT_EQ(detail().Bookmark(), c.at) << c.what;
        EXPECT_EQ(detail().Eof(), c.eof) << c.what;
    }
}

TEST_F(MasterDetail, MovesStayInsideTheGridAndMoveOnlyTheirPipeline)
{
    MasterAt(3);
    detail().GotoBookmark(2);
    // 2 - 3 would be -1; the position stops at 0, which is Bof.
    detail().TraverseBy(-3);
    EXPECT_EQ(detail().Bookmark(), 0u);
    EXPECT_TRUE(detail().Bof());
    detail().TraverseBy(10);  // through the group of master 3 to its end, and no further
    EXPECT_EQ(detail().Bookmark(), 4u);
    EXPECT_TRUE(detail().Eof());
    EXPECT_EQ(master().Bookmark(), 3u);

    master().TraverseBy(-9);
    EXPECT_EQ(master().Bookmark(), 0u);
    // Three records give positions 0 to 4, so 0 + 9 stops at 4, one past the last record.
    master().TraverseBy(9);
    EXPECT_EQ(master().Bookmark(), 4u);
    EXPECT_TRUE(master().Eof());
    master().Close();
    EXPECT_TRUE(master().Bof());

    // The handle is taken before pipeline 11 has a grid and still works once one is set, because
    // it reads the pipeline's state at each call.
    JitPipeline eleven = pipelines_.Pipeline(11);
    EXPECT_EQ(eleven.DataSetName(), "JIT11");
    pipelines_.State(11).grid = std::make_unique<RecordGrid>();
    for (int i = 0; i < 4; ++i) pipelines_.Grid(11)->AppendRecord(kNoLink);
    pipelines_.ResetPipelines();  // every pipeline at 0 again
    eleven.Open();
    eleven.TraverseBy(2);
    // Open has already moved from 0 to record 1, so two steps further lead to 3.
    EXPECT_EQ(eleven.Bookmark(), 3u);
    // Pipelines count from 1. Those without a grid can be asked for their position too.
    for (int n = 1; n <= kReportPipelines; ++n) {
        if (n == 11) continue;
        EXPECT_EQ(pipelines_.Pipeline(n).Bookmark(), 0u) << n;
    }
    // A pipeline that was never prepared is at its end at once.
    JitPipeline none = pipelines_.Pipeline(7);
    none.Open();
    EXPECT_TRUE(none.Eof());
}

TEST(RecordGrid, RecordNumbersAndLinksAreSixDigitsOrMore)
{
    EXPECT_EQ(RecordNumberText(1), "000001");
    EXPECT_EQ(RecordNumberText(0), "000000");
    // Six digits is a minimum width; a longer number is not cut.
    EXPECT_EQ(RecordNumberText(1234567), "1234567");

    RecordGrid grid;
    ASSERT_TRUE(grid.AddColumn({"name", ReportDataType::String, Field('A')}));
    // Link 0 is a real value and is written as digits, whereas kNoLink leaves the link cell empty.
    EXPECT_EQ(grid.AppendRecord(0), 1u);
    EXPECT_EQ(grid.AppendRecord(kNoLink), 2u);
    EXPECT_EQ(grid.CellText(1, kMasterColumn), "000001");
    EXPECT_EQ(grid.CellText(1, kLinkColumn), "000000");
    EXPECT_EQ(grid.CellText(2, kLinkColumn), "");
    EXPECT_EQ(grid.Column(2).name, "NAME");
    // Every grid starts with the master and link columns at 0 and 1, so the first added column is
    // number 2. Names are kept in upper case and found in any case.
    EXPECT_EQ(grid.FindColumn("Name"), 2);
    EXPECT_EQ(grid.FindColumn("jit_link"), kLinkColumn);
}

TEST(RecordGrid, CellsAreTrimmedAndKeptAsColumnsAndUpdatesCome)
{
    RecordGrid grid;
    grid.AddColumn({"A", ReportDataType::String, Field('A')});
    const uint32_t row = grid.AppendRecord(kNoLink);
    grid.SetCell(row, 2, "first   ");
    // A column added after the record holds the empty text in it; a name again adds nothing.
    grid.AddColumn({"B", ReportDataType::String, Field('A')});
    grid.AddColumn({"a", ReportDataType::Integer, Field('R')});
    // Two built-in columns plus A and B; "a" matches A and is not added.
    EXPECT_EQ(grid.ColumnCount(), 4);
    EXPECT_EQ(grid.Cell(row, 2), "first");
    EXPECT_EQ(grid.Cell(row, 3), "");
    grid.SetCell(row, 3, "second");
    grid.SetCell(row, 2, "x");
    EXPECT_EQ(grid.Cell(row, 2), "x");
    // The text shrinks and then outgrows its first length, and the neighbouring cell must keep its
    // own text through both.
    grid.SetCell(row, 2, "a longer text");
    EXPECT_EQ(grid.Cell(row, 2), "a longer text");
    EXPECT_EQ(grid.Cell(row, 3), "second");
    // Only record 1 exists; reading record 0 or 9 gives the empty text.
    EXPECT_EQ(grid.Cell(0, 2), "");
    EXPECT_EQ(grid.Cell(9, 2), "");
}

TEST(ReportPipelines, FieldValuesFollowTheProgramFieldsType)
{
    ReportPipelines pipelines;
    PipelineState& s = pipelines.State(3);
    s.grid = std::make_unique<RecordGrid>();
    RecordGrid& grid = *s.grid;
    const struct {
        const char* column;
        GridFieldRecord field;
    } columns[] = {{"QTY", Field('I')},           {"PRICE", Field('N')},
                   {"CODE", Field('U')},          {"NAME", Field('A')},
                   {"COUNT", Field('C', 'R')},    {"RATE", Field('C', 'N')},
                   {"NOFIELD", GridFieldRecord{}}};
    // Each column is declared String, so any other type in the values below can come only from the
    // field record.
    for (const auto& c : columns) grid.AddColumn({c.column, ReportDataType::String, c.field});
    const uint32_t full = grid.AppendRecord(kNoLink);
    const char* texts[] = {"12", "3.5", "77", "Bob", "5", "0.25", "x"};
    // The added columns start at 2, behind the master and link columns.
    for (int c = 0; c < 7; ++c) grid.SetCell(full, c + 2, texts[c]);
    // Only QTY is filled in this record; its other cells stay empty for the conversion checks at
    // the end.
    const uint32_t odd = grid.AppendRecord(kNoLink);
    grid.SetCell(odd, 2, "12.5");
    pipelines.ResetPipelines();
    JitPipeline p = pipelines.Pipeline(3);
    p.Open();

    EXPECT_EQ(p.FieldValue("qty"), ReportValue(12));
    EXPECT_EQ(p.FieldValue("PRICE"), ReportValue(3.5));
    EXPECT_EQ(p.FieldValue("CODE"), ReportValue(std::string("77")));  // U is delivered as text
    EXPECT_EQ(p.FieldValue("NAME"), ReportValue(std::string("Bob")));
    EXPECT_EQ(p.FieldValue("COUNT"), ReportValue(5));
    EXPECT_EQ(p.FieldValue("RATE"), ReportValue(0.25));
    EXPECT_EQ(p.FieldValue("NOFIELD"), ReportValue(std::string("x")));
    // The master column is delivered as a number, 1, though its cell holds "000001".
    EXPECT_EQ(p.FieldValue("JIT_MASTER"), ReportValue(1));
    // An unknown column gives an empty value, which reads as "" or 0.0 through the typed getters.
    EXPECT_EQ(p.FieldValue("MISSING"), ReportValue());
    EXPECT_EQ(p.FieldAsString("MISSING"), "");
    EXPECT_EQ(p.FieldAsDouble("MISSING"), 0.0);
    EXPECT_EQ(p.FieldAsDouble("PRICE"), 3.5);
    EXPECT_EQ(p.FieldAsString("name"), "Bob");

    p.TraverseBy(1);
    // What does not convert comes as its text: an empty integer cell, a real in one.
    EXPECT_EQ(p.FieldValue("QTY"), ReportValue(std::string("12.5")));
    EXPECT_EQ(p.FieldValue("PRICE"), ReportValue(std::string()));
    EXPECT_EQ(p.FieldValue("COUNT"), ReportValue(std::string()));
}

TEST(ReportPipelines, APictureComesOnlyFromAnImageFileTheCellNames)
{
    // The process id keeps test runs going on at the same time out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("qel_cellpic_" + std::to_string(getpid()));
    fs::create_directories(dir);
    QImage red(4, 3, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString((dir / "logo.png").string())));
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // pipeline looks at it.
    std::ofstream(dir / "notes.txt") << "not a picture";

    ReportPipelines pipelines;
    pipelines.State(1).grid = std::make_unique<RecordGrid>();
    RecordGrid& grid = *pipelines.Grid(1);
    grid.AddColumn({"PIC", ReportDataType::String, Field('A')});
    // Record 1 names the image; records 2 to 4 name a text file, a path that does not exist and
    // the directory itself.
    for (const fs::path& name : {dir / "logo.png", dir / "notes.txt", dir / "missing.png", dir})
        grid.SetCell(grid.AppendRecord(kNoLink), 2, name.string());
    pipelines.ResetPipelines();
    JitPipeline p = pipelines.Pipeline(1);
    p.Open();
    const std::optional<QImage> image = p.FieldAsPicture("PIC");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(4, 3));
    // Open left the pipeline on record 1, so stepping first in each round puts it on the record
    // the message names.
    for (int record = 2; record <= 4; ++record) {
        p.TraverseBy(1);
        EXPECT_FALSE(p.FieldAsPicture("PIC")) << record;
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace qel
