// Data grids on a designed form through the built runtime, as a person meets them: qelcomp
// compiles a form program whose grid WLISTF sets up over a data file (once a dBASE table,
// once a record-manager file) or WLISTM over program arrays, and qelrun runs it offscreen
// with a key script that moves through the rows and types into the cells at a person's
// pace. The tests check what the grid shows (its pictures are kept), what the files hold
// afterwards, read back from disk, and that the run ends by itself in seconds.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/runtime/cipher_keys.h"
#include "data/dbase/table_api.h"
#include "data/recman/record_manager_file.h"
#include "tests/support/runtime_process.h"

namespace qel {
namespace {

using namespace std::chrono_literals;
using namespace test;

// One layout in both engines: a part number (the unique key 1) and a name.
const char kDictionary[] =
    "FILE PART\n  NAME PARTS\n  EXTENSION C\n  KIND C\n"
    "  FIELD PARTNO A 6\n  FIELD PNAME A 12\n  KEY PARTKEY 1 PARTNO\nEND\n"
    "FILE STOCK\n  NAME STOCK\n  EXTENSION B\n  KIND B\n"
    "  FIELD SKU A 6\n  FIELD SNAME A 12\n  KEY SKUKEY 1 SKU\nEND\n";

// The words the file-mode program is written in, for each engine.
struct Engine {
    std::string file, stem, ext, id, name, create;
};
const Engine kTable{"PARTS.C", "PARTS", "C", "PARTNO", "PNAME", "CREATE_DBF"};
const Engine kRecordManager{"STOCK.B", "STOCK", "B", "SKU", "SNAME", "CREATE_BTRV"};

std::string Replaced(std::string text, const Engine& e)
{
    const std::map<std::string, std::string> words = {
        {"FILE", e.file}, {"STEM", e.stem}, {"EXT", e.ext},
        {"ID", e.id},     {"NAME", e.name}, {"CREATE", e.create}};
    for (const auto& [word, value] : words)
        for (std::size_t at = 0; (at = text.find("%" + word + "%", at)) != std::string::npos;)
            text.replace(at, word.size() + 2, value);
    return text;
}

// OpenFiles makes the file with three parts; START sets the grid up over it by key 1.
const char kFileProgram[] =
    "DEFINE H TYPE R\n"
    "DEFINE MADE TYPE L\n"
    "QUIT\n"
    "OPENF:\n"
    "MADE = %CREATE%('%STEM%', '%EXT%', 0)\n"
    "OPENV '%FILE%' FNUM H ADDALLFLDS\n"
    "CLR @H\n%ID% = 'P00003'\n%NAME% = 'washer'\nSAVE @H NOCNF\n"
    "CLR @H\n%ID% = 'P00001'\n%NAME% = 'bolt'\nSAVE @H NOCNF\n"
    "CLR @H\n%ID% = 'P00002'\n%NAME% = 'nut'\nSAVE @H NOCNF\n"
    "RET\n"
    "START:\n"
    "WLISTF grdParts SETUP FNUM H KEY @1\n"
    "RET\n"
    "btnClose.Click:\n"
    "CLOSE @H\n"
    "QUIT\n"
    "RET\n";

std::string GridForm(const std::string& caption, const std::string& first,
                     const std::string& second)
{
    return "object frmGrid: TQELForm\n"
           "  Left = 40\n  Top = 40\n  Width = 420\n  Height = 260\n"
           "  Caption = '" + caption + "'\n"
           "  OpenFiles = 'OPENF'\n"
           "  object grdParts: TQELDataGrid\n"
           "    Left = 8\n    Top = 8\n    Width = 390\n    Height = 160\n"
           "    TabOrder = 0\n"
           "    ColCount = 2\n"
           "    Options = [goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goEditing]\n"
           "    Columns = <\n"
           "      item\n        Name = 'colNo'\n        FieldName = '" + first + "'\n"
           "        Header = 'Number'\n        Width = 120\n      end\n"
           "      item\n        Name = 'colName'\n        FieldName = '" + second + "'\n"
           "        Header = 'Name'\n        Width = 200\n      end>\n"
           "  end\n"
           "  object btnClose: TButton\n"
           "    Left = 300\n    Top = 180\n    Width = 75\n    Height = 25\n"
           "    Caption = 'Close'\n    TabOrder = 1\n"
           "  end\n"
           "end\n";
}

// What a table holds, by part number, read from disk after the run.
std::map<std::string, std::string> TableRecords(const fs::path& file)
{
    std::map<std::string, std::string> out;
    const Code4 c = code4initP();
    const Data4 d = d4open(c, file.string());
    for (int rc = d != 0 ? d4top(d) : -1; rc == 0 && d4eof(d) == 0; rc = d4skip(d, 1))
        out[f4str(d4field(d, "PARTNO"))] = f4str(d4field(d, "PNAME"));
    code4initUndo(c);
    return out;
}

std::map<std::string, std::string> RecordManagerRecords(const fs::path& file)
{
    std::map<std::string, std::string> out;
    std::unique_ptr<rm::RmFile> f;
    if (rm::RmFile::open(file.string(), true, f) != 0) return out;
    std::vector<uint8_t> record;
    uint32_t pos = 0;
    for (int16_t rc = f->step(rm::Step::First, 0, pos, &record); rc == 0;
         rc = f->step(rm::Step::Next, pos, pos, &record)) {
        const std::string bytes(record.begin(), record.end());
        out[bytes.substr(0, 6)] = bytes.substr(6, 12);
    }
    return out;
}

// The grid's line of a snapshot: its cells, "|" between cells and "/" between rows.
std::string GridLine(const std::string& snapshot)
{
    const std::size_t at = snapshot.find(" grid \"");
    if (at == std::string::npos) return {};
    const std::size_t from = at + 7;
    return snapshot.substr(from, snapshot.find('"', from) - from);
}

class FormGridProcess : public RuntimeFolderTest {
protected:
    void SetUp() override
    {
        RuntimeFolderTest::SetUp();
        ASSERT_TRUE(EnsureCipherKeyFile(folder_ / "keys"));
        WriteText(data_ / "DICTIONARY.TXT", kDictionary);
        BuildDictionary("DICTIONARY.TXT", data_ / "DICT");
        WriteText(data_ / "QELPRO.INI",
                  "[Setup]\nDfltRunPrg=GRID.RWN\nMainMenu=0\nDataDictPath=DICT\n");
    }
    void Compile(const std::string& program, const std::string& form)
    {
        WriteText(data_ / "GRID.QEL", program);
        WriteText(data_ / "GRID.DFM", form);
        RuntimeFolderTest::Compile("GRID.QEL", "GRID.RWN", "GRID.DFM");
    }
};

// The grid shows the file's records in key order; a name typed into the second row's cell
// is saved when the row is left, and only that record changes.
TEST_F(FormGridProcess, AFileGridShowsTheRecordsInKeyOrderAndSavesAnEditedRow)
{
    for (const Engine* engine : {&kTable, &kRecordManager}) {
        SCOPED_TRACE(engine->file);
        fs::remove(data_ / "PARTS.DBF");
        fs::remove(data_ / "PARTS.MDX");
        fs::remove(data_ / "STOCK.B");
        Compile(Replaced(kFileProgram, *engine),
                GridForm("Parts", engine->id, engine->name));
        if (HasFatalFailure()) return;
        const std::string opened = engine->stem + "-opened", edited = engine->stem + "-edited";
        RunWithKeys("snap " + opened + "\n"
                    "key DOWN\n"
                    "key RTA\n"
                    "type spring\n"
                    "key UP\n"
                    "snap " + edited + "\n"
                    "click btnClose\n");
        if (HasFatalFailure()) return;
        const std::string shown = ReadAll(data_ / (opened + ".txt"));
        EXPECT_EQ(GridLine(shown), "Number|Name/P00001|bolt/P00002|nut/P00003|washer")
            << shown << runStderr_;
        const std::string typed = ReadAll(data_ / (edited + ".txt"));
        EXPECT_EQ(GridLine(typed), "Number|Name/P00001|bolt/P00002|spring/P00003|washer")
            << typed << runStderr_;
        KeepPicture(opened);
        KeepPicture(edited);
        const std::map<std::string, std::string> expected = {
            {"P00001", "bolt        "}, {"P00002", "spring      "}, {"P00003", "washer      "}};
        if (engine == &kTable)
            EXPECT_EQ(TableRecords(data_ / "PARTS.DBF"), expected);
        else
            EXPECT_EQ(RecordManagerRecords(data_ / "STOCK.B"), expected);
    }
}

}  // namespace
}  // namespace qel
