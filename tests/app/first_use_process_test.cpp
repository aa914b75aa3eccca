// What a person meets in a first week with the runtime and its tools, run through the
// executables (tests/support/runtime_process.h): qelcomp started outside the source's
// folder, and its reports about a format's lines; qeldict on a folder it cannot make and on
// a dictionary a runtime has open; a designed form's check boxes and radio buttons in the
// form's default colours; the "List to Screen" viewer from the keyboard, and printing from it
// once its program has ended.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/runtime/cipher_keys.h"
#include "tests/support/runtime_process.h"

namespace qel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace test;

// A form of the usual controls, on the form's own default colour: a check box and a radio
// button stand straight on the form, another pair in a group box.
constexpr const char* kChoicesForm = R"(object frmChoices: TQELForm
  Left = 40
  Top = 40
  Width = 400
  Height = 220
  Caption = 'Choices'
  object chkMail: TQELCheckBox
    Left = 16
    Top = 16
    Width = 200
    Height = 17
    Caption = 'Send mail'
    FieldName = 'MAIL'
    TabOrder = 0
  end
  object rbCash: TQELRadioButton
    Left = 16
    Top = 44
    Width = 200
    Height = 17
    Caption = 'Cash'
    FieldName = 'CASH'
    TabOrder = 1
  end
  object grpMore: TGroupBox
    Left = 16
    Top = 80
    Width = 260
    Height = 70
    Caption = 'More'
    TabOrder = 2
    object chkVip: TQELCheckBox
      Left = 12
      Top = 24
      Width = 200
      Height = 17
      Caption = 'Important customer'
      FieldName = 'VIP'
      TabOrder = 0
    end
  end
  object btnClose: TButton
    Left = 300
    Top = 160
    Width = 80
    Height = 25
    Caption = 'Close'
    TabOrder = 3
  end
end
)";

constexpr const char* kChoicesProgram = R"(#WINFORM CHOICES
DEFINE MAIL,CASH,VIP TYPE L
QUIT

START:
VIP = .T.
RET

btnClose.Click:
QUIT
RET
)";

class FirstUse : public RuntimeFolderTest {
protected:
    void SetUp() override
    {
        RuntimeFolderTest::SetUp();
        ASSERT_TRUE(EnsureCipherKeyFile(folder_ / "keys"));
    }
};

// qelcomp started in another folder than the source's finds the form the source names, as
// it finds it when started beside it: in the data folder the settings give, else in the
// source's own folder.
TEST_F(FirstUse, QelcompFindsTheSourcesFormFromAnotherFolder)
{
    WriteText(data_ / "CHOICES.DFM", kChoicesForm);
    WriteText(data_ / "CHOICES.QEL", kChoicesProgram);
    for (const bool settings : {false, true}) {
        SCOPED_TRACE(settings ? "with settings" : "without settings");
        if (settings) WriteText(data_ / "QELPRO.INI", "[Setup]\nDfltRunPrg=CHOICES.RWN\n");
        fs::remove(data_ / "CHOICES.RWN");
        Runtime qelcomp(folder_,
                        {(data_ / "CHOICES.QEL").string(), "data/CHOICES.RWN", "--main-form",
                         "CHOICES.DFM"},
                        {keys_}, "qelcomp");
        EXPECT_EQ(qelcomp.Wait(20s), 0) << qelcomp.Stderr();
        // The output named relative to where qelcomp was started is written there.
        EXPECT_TRUE(fs::exists(data_ / "CHOICES.RWN"));
    }
}

class FormColours : public FirstUse {};

// The caption of a check box or radio button stands on the colour of what holds it, as a
// label's does, not on a white band of its own.
TEST_F(FormColours, CheckBoxesAndRadioButtonsStandOnTheFormsColour)
{
    WriteText(data_ / "CHOICES.DFM", kChoicesForm);
    WriteText(data_ / "CHOICES.QEL", kChoicesProgram);
    WriteText(data_ / "QELPRO.INI", "[Setup]\nDfltRunPrg=CHOICES.RWN\nMainMenu=0\n");
    Compile("CHOICES.QEL", "CHOICES.RWN", "CHOICES.DFM");
    RunWithKeys("snap choices\nclick btnClose\n");
    KeepPicture("choices");
    const QImage picture(QString::fromStdString((data_ / "choices.png").string()));
    ASSERT_FALSE(picture.isNull());
    const QRgb form = picture.pixel(330, 40);
    // Right of each caption, inside the control: the form's colour (the group box's is the
    // form's too).
    EXPECT_EQ(QColor(picture.pixel(200, 24)).name().toStdString(), QColor(form).name().toStdString()) << "check box";
    EXPECT_EQ(QColor(picture.pixel(200, 52)).name().toStdString(), QColor(form).name().toStdString()) << "radio button";
    EXPECT_EQ(QColor(picture.pixel(16 + 12 + 190, 80 + 24 + 8)).name().toStdString(), QColor(form).name().toStdString())
        << "check box in a group box";
    EXPECT_NE(QColor(form).name().toStdString(), QColor(Qt::white).name().toStdString());
}

// A program with a mistake in each of its two formats' field lines; the last line of the
// source is 19.
constexpr const char* kFormatMistakes = R"(DEFINE N TYPE I
MOUNT LST TYPE R PTO D PFN 'L.TXT'
PFMT 1
PON S
MOUNT CARD TYPE S
QUIT

\R LST
The list
Number
\FIELDS
N                 008002                0
\\
\S CARD
The card
Name
\FIELDS
NOSUCH            008002002             0
\\
)";

// qelcomp names the field line that is wrong, not the end of the source.
TEST_F(FirstUse, QelcompNamesTheFormatLineThatIsWrong)
{
    WriteText(data_ / "F.QEL", kFormatMistakes);
    Runtime qelcomp(data_, {"F.QEL", "F.RUN"}, {keys_}, "qelcomp");
    EXPECT_EQ(qelcomp.Wait(20s), 1);
    const std::string err = qelcomp.Stderr();
    EXPECT_NE(err.find("box \"FATAL ERR - File: F.QEL Line: 12\" 0x40010: \"This format field "
                       "line has a position or length that is not a number that fits: N "),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("box \"FATAL ERR - File: F.QEL Line: 18\" 0x40010: \"This field was used"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("qelcomp: F.QEL: 2 error(s)"), std::string::npos) << err;
}

// A dictionary folder that cannot be made is named with the reason, before any table is
// written, not reported as the first table's failed write.
TEST_F(FirstUse, QeldictNamesAFolderItCannotMake)
{
    WriteText(folder_ / "plain", "a file, not a folder\n");
    const struct {
        fs::path folder;
        const char* reason;
    } cases[] = {
        {folder_ / "plain", "Not a directory"},
        {folder_ / "plain" / "dict", "Not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.string());
        Runtime qeldict(folder_, {c.folder.string()}, {}, "qeldict");
        EXPECT_EQ(qeldict.Wait(20s), 1);
        EXPECT_EQ(qeldict.Stderr(), "qeldict: cannot make the folder " + c.folder.string() +
                                        ": " + c.reason + "\n");
    }
    EXPECT_EQ(ReadAll(folder_ / "plain"), "a file, not a folder\n");
}

// qeldict leaves a dictionary alone while a runtime has it open, and says so; once the
// runtime has ended, the dictionary is replaced.
TEST_F(FirstUse, QeldictLeavesADictionaryARuntimeHasOpen)
{
    UseDictionary("FILE CUST\n  NAME CUSTOMER\n  FIELD CUSTNO A 6\nEND\n", "MAIN.RUN");
    WriteText(data_ / "MAIN.QEL", "DEFINE ANS TYPE A SIZE 4\nENTER ANS AT 2,2\nQUIT\n");
    Compile("MAIN.QEL", "MAIN.RUN");
    WriteText(data_ / "KEYS.TXT", "snap open\nwait 60000\nkey ENTER\n");
    const std::string before = ReadAll(data_ / "DICT" / "FILEDICT.DBF");
    Runtime runtime(data_, {"."},
                    {system_, keys_, "QELPRO_HEADLESS=0",
                     "QELPRO_KEY_SCRIPT=" + (data_ / "KEYS.TXT").string()});
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (!fs::exists(data_ / "open.txt") && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(fs::exists(data_ / "open.txt")) << runtime.Stderr();

    WriteText(data_ / "OTHER.TXT", "FILE ORD\n  NAME ORDERS\n  FIELD ORDNO A 6\nEND\n");
    const std::vector<std::string> args{(data_ / "DICT").string(),
                                        (data_ / "OTHER.TXT").string()};
    Runtime refused(folder_, args, {}, "qeldict");
    EXPECT_EQ(refused.Wait(20s), 1);
    EXPECT_EQ(refused.Stderr(), "qeldict: a runtime has the dictionary open (" +
                                    (data_ / "DICT" / "FILELOC.DBF").string() + "); end it first\n");
    EXPECT_EQ(ReadAll(data_ / "DICT" / "FILEDICT.DBF"), before);

    kill(runtime.pid(), SIGTERM);
    EXPECT_EQ(runtime.Wait(20s), 0) << runtime.Stderr();
    Runtime replaced(folder_, args, {}, "qeldict");
    EXPECT_EQ(replaced.Wait(20s), 0) << replaced.Stderr();
    EXPECT_NE(ReadAll(data_ / "DICT" / "FILEDICT.DBF"), before);
}

// 150 lines to "Print Where?", which a person answers with List: the "List to Screen"
// viewer shows them on three pages.
constexpr const char* kSpoolProgram = R"(DEFINE N TYPE I
MOUNT LST TYPE R PTO L
FOR(N;1;150;1)
  PFMT 1
NEXT
PON S
QUIT

\R LST
One line a number
Line number
\FIELDS
N                 013001                0
\\
)";

// The viewer answers the keyboard: its page is in front for the keys that scroll it, Enter
// in the page box goes to the page typed there, and Esc closes it.
TEST_F(FirstUse, TheListViewerPagesFromTheKeyboard)
{
    WriteText(data_ / "MAIN.QEL", kSpoolProgram);
    Compile("MAIN.QEL", "MAIN.RUN");
    WriteText(data_ / "QELPRO.INI", "[Setup]\nDfltRunPrg=MAIN.RUN\nMainMenu=0\n");
    RunWithKeys("key ENTER\nkey PGDN\nsnap first\nkey BCKTAB\nkey BCKTAB\ntype 3\nkey ENTER\n"
                "snap third\nkey ESC\n");
    EXPECT_TRUE(Shows("first-dialog", "text \"1 of 3\"\n"));
    EXPECT_TRUE(Shows("third-dialog", "text \"3 of 3\"\n"));
    EXPECT_TRUE(Shows("third-dialog", "Line number   150"));
    KeepPicture("first-dialog");
    KeepPicture("third-dialog");
}

// The same lines left in the spool when the program ends: the viewer comes once the
// program's end is over, and Print there sends them to the printer, a page a sheet. The
// printer is driven directly, and its queue is a stand-in that keeps what it is given.
TEST_F(FirstUse, TheListViewerPrintsAfterTheProgramEnded)
{
    std::string program = kSpoolProgram;
    program.erase(program.find("PON S\n"), 6);
    WriteText(data_ / "MAIN.QEL", program);
    Compile("MAIN.QEL", "MAIN.RUN");
    WriteText(data_ / "QELPRO.INI",
              "[Setup]\nDfltRunPrg=MAIN.RUN\nMainMenu=0\n[]\nPrintDirect=1\nPrintLaser=0\n");
    WriteText(data_ / "GENERIC.CTL", "");  // a printer that takes no control codes
    const fs::path queue = folder_ / "queue";
    fs::create_directories(queue);
    WriteText(queue / "lp", "#!/bin/sh\ncat > '" + (data_ / "PRINTED.TXT").string() + "'\n");
    fs::permissions(queue / "lp", fs::perms::owner_all);
    RunWithKeys("key ENTER\nsnap viewer\nkey BCKTAB\nkey BCKTAB\nkey BCKTAB\nkey BCKTAB\n"
                "key SPACE\nsnap range\nkey ENTER\nsnap printed\nkey ESC\n",
                {"PATH=" + queue.string() + ":/usr/bin:/bin"});
    KeepPicture("viewer-dialog");
    KeepPicture("range-dialog");
    EXPECT_TRUE(Shows("range-dialog", "dialog \"Print\"")) << runStderr_;
    EXPECT_TRUE(Shows("printed-dialog", "text \"1 of 3\"\n")) << runStderr_;
    const std::string printed = ReadAll(data_ / "PRINTED.TXT");
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\f'), 2) << printed;
    for (const char* line : {"Line number     1", "Line number    60", "Line number   150"})
        EXPECT_NE(printed.find(line), std::string::npos) << line << "\n" << printed;
}

}  // namespace
}  // namespace qel
