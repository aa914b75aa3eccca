// Data files through the built runtime, as a person runs a program over a dictionary
// (tests/support/runtime_process.h): what a program leaves on disk when it changes a record
// and moves on or ends without SAVE, where files of a definition without a location are
// made, on both engines, and what a damaged definition's fields come to.
//
// The part that names dictionary fields is compiled by the running runtime (COMPILE_SRC,
// which sees the dictionary) and called as a function from a main program that qelcomp
// compiles before the folder has its settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "data/dbase/table_api.h"
#include "data/recman/record_manager_file.h"
#include "tests/support/part_records.h"
#include "tests/support/runtime_process.h"

namespace qel {
namespace {

using namespace test;

// The part of the program the runtime compiles: WORK runs `body` once for the table
// (PARTS.C, id PARTNO, name PNAME, handle H) and once for the record-manager file, the
// engine's words standing for %ID%, %NAME%, %FILE% and the rest.
std::string WorkSource(const std::string& body)
{
    std::string out = "DEFINE TY,H TYPE R\nDEFINE MADE TYPE L\nDEFINE LINE TYPE A SIZE 60\n"
                      "FUNC WORK TY\nTRACE START 'WORK.TXT'\n";
    for (const Engine* engine : {&kTable, &kRecman}) out += Replaced(body, *engine);
    return out + "TRACE STOP\nRET 1\n";
}

// What both engines' files hold, read back from disk after the runtime ended.
class DataFilesProcess : public RuntimeFolderTest {
protected:
    // Builds the dictionary, compiles the program that calls WORK and runs it to its end.
    void Run(const std::string& location, const std::string& body)
    {
        RunWork(location, WorkSource(body));
    }
    // Builds the dictionary and runs the program that compiles `work` and calls its WORK.
    void RunWork(const std::string& location, const std::string& work)
    {
        WriteDictionary(location);
        WriteText(data_ / "WORK.SRC", work);
        RunMain("DEFINE OK TYPE L\nDEFINE E TYPE F\nDEFINE R TYPE R\n"
                "OK = COMPILE_SRC(1, 'WORK.SRC')\nE = COMPILE_EXPR('WORK(1)')\nR = &E\nQUIT\n");
        EXPECT_EQ(stderr_.find("box "), std::string::npos) << stderr_;
    }
    // The dictionary of both parts files, in its folder.
    void WriteDictionary(const std::string& location)
    {
        WriteText(data_ / "DICT.TXT", PartsDictionary(location));
        BuildDictionary("DICT.TXT", Dict());
    }
    // Compiles the main program from `source` and runs it to its end over the dictionary.
    void RunMain(const std::string& source)
    {
        WriteText(data_ / "MAIN.QEL", source);
        Compile("MAIN.QEL", "MAIN.RUN");
        const std::string settings = "[Setup]\nDfltRunPrg=MAIN.RUN\nMainMenu=0\nMultiUser=1\n";
        WriteText(data_ / "QELPRO.INI", settings + "DataDictPath=" + Dict().string() + "\n");
        Runtime runtime(data_, {"."}, {system_, keys_});
        ASSERT_EQ(runtime.Wait(20s), 0) << runtime.Stderr();
        stderr_ = runtime.Stderr();
    }
    // The lines WORK traced: each file's name, the find's status and the name it read.
    std::string Traced()
    {
        std::istringstream in(Written("WORK.TXT"));
        std::string line, out;
        while (std::getline(in, line))
            if (line.starts_with("PARTS.C") || line.starts_with("STOCK.B"))
                out += line.substr(0, line.find_last_not_of(' ') + 1) + "|";
        return out;
    }
    fs::path Dict() const { return folder_ / "dict"; }
    std::string stderr_;
};

// Each file gets P00001 and P00002. P00001 is then given P00002's unique key and another
// name, and a find for that key must find P00002 (which takes the name "found", saved);
// P00001 is changed again and left by a find, and once more and left by the program's end.
TEST_F(DataFilesProcess, ARecordChangedAndLeftWithoutSaveIsNotWritten)
{
    Run(data_.string() + "/",
        "MADE = %CREATE%('%STEM%', '%EXT%', 0)\n"
        "OPENV '%FILE%' LOCK R FNUM H ADDALLFLDS\n"
        "CLR @H\n%ID% = 'P00001'\n%NAME% = 'first'\nSAVE @H NOCNF\n"
        "CLR @H\n%ID% = 'P00002'\n%NAME% = 'second'\nSAVE @H NOCNF\n"
        "FINDV M KEY @1 VAL 'P00001' FNUM H\n%ID% = 'P00002'\n%NAME% = 'changed'\n"
        "FINDV M FNUM H\n"
        "LINE = '%FILE% ' - STR(FLERR(H), 3, 0) - ' ' - %NAME%\nTRACE WRITE LINE\n"
        "%NAME% = 'found'\nSAVE @H NOCNF\n"
        "FINDV M KEY @1 VAL 'P00001' FNUM H\n%NAME% = 'moved'\nFINDV N FNUM H\n"
        "FINDV M KEY @1 VAL 'P00001' FNUM H\n%NAME% = 'ended'\n");
    EXPECT_EQ(Traced(), "PARTS.C  0second|STOCK.B  0second|") << stderr_;
    const std::map<std::string, std::string> expected = {{"P00001", "first       "},
                                                         {"P00002", "found       "}};
    EXPECT_EQ(TableRecords(data_ / "PARTS.DBF"), expected);
    EXPECT_EQ(RecordManagerRecords(data_ / "STOCK.B"), expected);
}

// A definition without a location: each creator makes its file in the data folder, where
// OPEN then finds it, and nothing goes to the file-system root.
TEST_F(DataFilesProcess, FilesOfABlankLocationAreMadeWhereOpenFindsThem)
{
    const std::vector<std::string> made = {"PARTS.DBF", "PARTS.MDX", "STOCK.B"};
    Run("",
        "MADE = %CREATE%('%STEM%', '%EXT%', 0)\n"
        "OPENV '%FILE%' FNUM H ADDALLFLDS\n"
        "CLR @H\n%ID% = 'P00001'\n%NAME% = 'made'\nSAVE @H NOCNF\nCLOSE @H\n"
        "OPENV '%FILE%' FNUM H ADDALLFLDS\nFINDV F FNUM H\n"
        "LINE = '%FILE% ' - STR(FLERR(H), 3, 0) - ' ' - %NAME%\nTRACE WRITE LINE\n");
    EXPECT_EQ(Traced(), "PARTS.C  0made|STOCK.B  0made|") << stderr_;
    for (const std::string& name : made) {
        EXPECT_TRUE(fs::exists(data_ / name)) << name;
        std::error_code ec;
        EXPECT_FALSE(fs::remove(fs::path("/") / name, ec)) << "made at the root: " << name;
        fs::remove(fs::path("/") / (name + "-journal"), ec);
    }
    const std::map<std::string, std::string> expected = {{"P00001", "made        "}};
    EXPECT_EQ(TableRecords(data_ / "PARTS.DBF"), expected);
    EXPECT_EQ(RecordManagerRecords(data_ / "STOCK.B"), expected);
}

// OPENV's CREATE makes or empties a text file. On a table the same flag is DUPCHECK: it makes
// no table (CREATE_DBF does), and the open of a missing table fails with its open result and
// no box, for the program to see and make the table.
TEST_F(DataFilesProcess, OpenvCreatesTextFilesAndLeavesTablesToCreateDbf)
{
    WriteText(data_ / "NOTES.TXT", "old line\r\n");
    RunWork(data_.string() + "/",
            "DEFINE H,W TYPE R\nDEFINE MADE TYPE L\nDEFINE LINE TYPE A SIZE 30\n"
            "DEFINE TEXT TYPE A SIZE 20\nFUNC WORK W\nTRACE START 'WORK.TXT'\n"
            "OPENV 'PARTS.C' FNUM H CREATE\n"
            "LINE = 'missing table' - STR(OPEN(), 2, 0) - STR(H, 2, 0)\nTRACE WRITE LINE\n"
            "OPENV 'NOTES.TXT' TYPE D SIZE 20 BUFF TEXT FNUM H CREATE\n"
            "LINE = 'text file' - STR(OPEN(), 2, 0)\nTRACE WRITE LINE\nCLOSE @H\n"
            "MADE = CREATE_DBF('PARTS', 'C', 0)\nOPENV 'PARTS.C' FNUM H CREATE ADDALLFLDS\n"
            "CLR @H\nPARTNO = 'P00001'\nSAVE @H NOCNF\nCLR @H\nPARTNO = 'P00001'\n"
            "LINE = 'made table' - STR(OPEN(), 2, 0) - '/' - IIF(IFDUPCB(H, 'PARTKEY'), 'dup', 'new')\n"
            "TRACE WRITE LINE\nTRACE STOP\nRET 1\n");
    std::istringstream in(Written("WORK.TXT"));
    std::string line, traced;
    while (std::getline(in, line))
        if (line.find(" table") != std::string::npos || line.starts_with("text"))
            traced += line.substr(0, line.find_last_not_of(' ') + 1) + "|";
    EXPECT_EQ(traced, "missing table 2 0|text file 0|made table 0/dup|") << stderr_;
    EXPECT_EQ(ReadAll(data_ / "NOTES.TXT"), "") << "CREATE empties a text file";
}

// A dictionary whose FILEDICT record puts SNAME past STOCK's 18-byte record: opening the
// file with ADDALLFLDS shows the box of a refused field once and the program goes on with
// the file open.
TEST_F(DataFilesProcess, AFieldADamagedDictionaryPutsPastTheRecordIsRefused)
{
    WriteDictionary(data_.string() + "/");
    std::string filedict = ReadAll(Dict() / "FILEDICT.DBF");
    const std::size_t at = filedict.find("SNAME          ");
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(filedict.substr(at + 15, 5), "    6");
    filedict.replace(at + 15, 5, "   20");
    WriteText(Dict() / "FILEDICT.DBF", filedict);
    RunMain("DEFINE H TYPE R\nDEFINE MADE TYPE L\nDEFINE LINE TYPE A SIZE 20\n"
            "MADE = CREATE_BTRV('STOCK', 'B', 0)\nOPENV 'STOCK.B' FNUM H ADDALLFLDS\n"
            "TRACE START 'OPEN.TXT'\nLINE = 'open ' - STR(FLERR(H), 3, 0)\n"
            "TRACE WRITE LINE\nTRACE STOP\nQUIT\n");
    const std::size_t box = stderr_.find("box ");
    ASSERT_NE(box, std::string::npos) << stderr_;
    EXPECT_NE(stderr_.find("\"Add Fld returned 0\"", box), std::string::npos) << stderr_;
    EXPECT_EQ(stderr_.find("box ", box + 1), std::string::npos) << stderr_;
    EXPECT_NE(Written("OPEN.TXT").find("\nopen  0"), std::string::npos) << Written("OPEN.TXT");
    EXPECT_TRUE(fs::exists(data_ / "STOCK.B"));
}

}  // namespace
}  // namespace qel
