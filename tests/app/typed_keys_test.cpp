// The built runtime typed into as a person types, through its key script (app/key_script.h):
// consecutive ENTERs each take the keys typed while they wait, a refused value waits for the
// person's next try, a wait before anything was written shows the screen it waits on, and the
// snapshots show what the person saw.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "app/key_script.h"
#include "core/runtime/cipher_keys.h"
#include "core/runtime/startup.h"
#include "tests/support/runtime_process.h"

namespace qel {
namespace {

using namespace std::chrono_literals;
using namespace test;

// A screen-format field line: name, column, row, length, element.
std::string FieldLine(const std::string& name, int column, int row, int length)
{
    char numbers[16];
    std::snprintf(numbers, sizeof numbers, "%03d%03d%03d", column, row, length);
    std::string line = name + std::string(18 - name.size(), ' ') + numbers;
    line.resize(37, ' ');
    return line + "    0";
}

using TypedKeysTest = RuntimeFolderTest;

TEST_F(TypedKeysTest, ConsecutiveEntriesTakeTheKeysTypedWhileEachWaits)
{
    WriteText(data_ / "ENTRY.QEL",
              "DEFINE NAME,CITY TYPE A SIZE 10\n"
              "DEFINE QTY TYPE I SIZE 5\n"
              "DEFINE NUM TYPE A SIZE 6\n"
              "MOUNT MAIN TYPE S\n"
              "ENTER NAME\n"
              "ENTER QTY VLD QTY > 10 VLDM 'Too small'\n"
              "ENTER CITY\n"
              "NUM = QTY\n"
              "TRACE START 'ENTRY.TXT'\n"
              "TRACE WRITE 'Name ' - NAME\n"
              "TRACE WRITE 'Qty ' - NUM\n"
              "TRACE WRITE 'City ' - CITY\n"
              "TRACE STOP\n"
              "QUIT\n"
              "\\S MAIN\n"
              "-\n"
              " Name\n"
              " Qty\n"
              " City\n"
              "\\FIELDS\n" +
                  FieldLine("NAME", 10, 1, 10) + "\n" + FieldLine("QTY", 10, 2, 5) + "\n" +
                  FieldLine("CITY", 10, 3, 10) + "\n\\\\\n");
    WriteText(data_ / "QELPRO.INI",
              "[Setup]\nDfltRunPrg=ENTRY.RUN\nMainMenu=0\n[QL5WIN]\nVideo Rows=25\nVideo Cols=80\n");
    Compile("ENTRY.QEL", "ENTRY.RUN");
    // 5 is refused by the valid expression; the person then types 12 over it.
    WriteText(data_ / "keys.txt",
              "type Ann\nkey ENTER\ntype 5\nkey ENTER\ntype 12\nkey ENTER\n"
              "type Rome\nsnap typing\nkey ENTER\n");

    const auto start = std::chrono::steady_clock::now();
    Runtime runtime(data_, {"."},
                    {system_, keys_, "QELPRO_KEY_SCRIPT=" + (data_ / "keys.txt").string()});
    const int status = runtime.Wait(20s);
    const auto took = std::chrono::steady_clock::now() - start;
    const std::string errors = runtime.Stderr();

    const std::string written = Written("ENTRY.TXT");
    for (const char* line : {"\nNameAnn ", "\nQty   12 \n", "\nCityRome "})
        EXPECT_NE(written.find(line), std::string::npos) << line << " in\n" << written << errors;
    // One refusal, of the value the person typed, and no box for a value nobody typed.
    std::size_t boxes = 0;
    for (std::size_t at = errors.find("Too small"); at != std::string::npos;
         at = errors.find("Too small", at + 1))
        ++boxes;
    EXPECT_EQ(boxes, 1u) << errors;

    const std::string snapshot = ReadAll(data_ / "typing.txt");
    // The format's text on the rows, and each control showing what was typed into it: the
    // two left show their stored values, the one being typed its text so far.
    auto row = [](std::string text) { return text.append(80 - text.size(), ' ') + "\n"; };
    EXPECT_EQ(snapshot.rfind("screen 80x25\n" + row(" Name") + row(" Qty") + row(" City"), 0), 0u)
        << snapshot;
    for (const char* shown : {" at 10,1 size 11x1 \"Ann       \"", " at 10,2 size 6x1 \"12\"",
                              " at 10,3 size 11x1 \"Rome\""})
        EXPECT_NE(snapshot.find(shown), std::string::npos) << shown << " in\n" << snapshot;
    ASSERT_TRUE(fs::exists(data_ / "typing.png"));
    KeepPicture("typing");

    EXPECT_EQ(status, 0) << errors;
    EXPECT_LT(took, 10s);
}

// A person of another language types its letters and signs: they reach the field as the
// program's code page (Windows-1252) holds them.
TEST_F(TypedKeysTest, LettersBeyondAsciiReachTheFieldInTheProgramsCodePage)
{
    WriteText(data_ / "P.QEL", "DEFINE NAME TYPE A SIZE 20\nENTER NAME AT 2,2\n"
                               "TRACE START 'P.TXT'\nTRACE WRITE '[' + NAME + ']'\n"
                               "TRACE STOP\nQUIT\n");
    Compile("P.QEL", "P.RUN");
    WriteText(data_ / "QELPRO.INI", "[Setup]\nDfltRunPrg=P.RUN\nMainMenu=0\n");
    WriteText(data_ / "keys.txt", "type Zo\u00EB \u00C6r\u00F8 \u20AC5 Stra\u00DFe\nkey ENTER\n");
    Runtime runtime(data_, {"."},
                    {system_, keys_, "QELPRO_KEY_SCRIPT=" + (data_ / "keys.txt").string()});
    ASSERT_EQ(runtime.Wait(10s), 0) << runtime.Stderr();
    EXPECT_NE(Written("P.TXT").find("[Zo\xEB \xC6r\xF8 \x80" "5 Stra\xDF" "e   ]"),
              std::string::npos)
        << Written("P.TXT");
}

// A snapshot that cannot be written (a folder stands where its files would go, or the disk
// is full) is named as such, and the run goes on with the next key.
TEST_F(TypedKeysTest, ASnapshotThatCannotBeWrittenIsNamedAndTheRunGoesOn)
{
    WriteText(data_ / "P.QEL", "DEFINE K TYPE I\n? 'x' AT 2,2\nK = INKEY('W')\nQUIT\n");
    Compile("P.QEL", "P.RUN");
    WriteText(data_ / "QELPRO.INI", "[Setup]\nDfltRunPrg=P.RUN\nMainMenu=0\n");
    for (const char* taken : {"shot.txt", "shot.png"}) fs::create_directories(data_ / taken);
    fs::create_symlink("/dev/full", data_ / "full.txt");
    WriteText(data_ / "keys.txt", "snap shot\nsnap full\nkey ENTER\n");
    Runtime runtime(data_, {"."},
                    {system_, keys_, "QELPRO_KEY_SCRIPT=" + (data_ / "keys.txt").string()});
    EXPECT_EQ(runtime.Wait(10s), 0) << runtime.Stderr();
    for (const char* name : {"shot", "full"})
        EXPECT_NE(runtime.Stderr().find("qelrun: the snapshot " + (data_ / name).string() +
                                        " cannot be written\n"),
                  std::string::npos)
            << name << ": " << runtime.Stderr();
}

// A program may wait for a key before it has written anything: the screen shows as the wait
// begins, since a person can type into no hidden window.
TEST_F(TypedKeysTest, AWaitBeforeAnyOutputShowsTheScreen)
{
    struct Case {
        const char* what;
        const char* wait;
        const char* keys;
        const char* picture;
        const char* got;  // the key INKEY gave, the line the list picked
    };
    const Case cases[] = {
        {"INKEY", "K = INKEY('W')", "type A\n", "waiting-inkey", "got 65  0"},
        {"a list in a window", "WINDOW AT 3,3 LEN 4 WDT 20\nLISTM NAMES CNTR C ACTV N",
         "key DOWN\nkey ENTER\n", "waiting-list", "got  0  2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteText(data_ / "WAIT.QEL",
                  std::string("DEFINE K,C,N TYPE I\nDEFINE NAMES TYPE A SIZE 6 ARRAY 3\n"
                              "NAMES[1] = 'Ann'\nNAMES[2] = 'Bob'\nNAMES[3] = 'Cy'\nN = 3\n") +
                      c.wait +
                      "\nTRACE START 'WAIT.TXT'\nTRACE WRITE 'got ' - STR(K, 3, 0) - STR(C, 3, 0)"
                      "\nTRACE STOP\nQUIT\n");
        WriteText(data_ / "QELPRO.INI", "[Setup]\nDfltRunPrg=WAIT.RUN\nMainMenu=0\n[QL5WIN]\n"
                                        "Video Rows=25\nVideo Cols=80\n");
        Compile("WAIT.QEL", "WAIT.RUN");
        WriteText(data_ / "keys.txt", std::string("snap ") + c.picture + "\n" + c.keys);
        Runtime runtime(data_, {"."},
                        {system_, keys_, "QELPRO_KEY_SCRIPT=" + (data_ / "keys.txt").string()});
        ASSERT_EQ(runtime.Wait(10s), 0) << "the wait never took the key\n" << runtime.Stderr();
        EXPECT_NE(Written("WAIT.TXT").find(c.got), std::string::npos) << Written("WAIT.TXT");
        ASSERT_TRUE(fs::exists(data_ / (std::string(c.picture) + ".png")));
        KeepPicture(c.picture);
    }
}

// The key that ends an entry, a list or a menu was taken by it: a key wait after it waits for
// the person's next key instead of answering at once with that one. LSTCHR still reads the
// last key's code.
TEST_F(TypedKeysTest, AKeyThatEndsAnEntryListOrMenuIsNotTakenAgain)
{
    struct Case {
        const char* what;
        const char* consumer;
        const char* keys;  // the keys that end it
        const char* last;  // what LSTCHR read after it
        const char* picture;
    };
    const Case cases[] = {
        {"an entry ended by Enter", "ENTER NAME AT 2,5", "type ab\nkey ENTER\n", "269", "entry-enter"},
        {"an entry ended by Esc", "ENTER NAME AT 2,5", "type ab\nkey ESC\n", "283", "entry-esc"},
        {"an entry ended by Down", "ENTER NAME AT 2,5", "key DOWN\n", " 40", "entry-down"},
        {"a list ended by Esc", "WINDOW AT 3,3 LEN 4 WDT 20\nLISTM NAMES CNTR C ACTV N",
         "key DOWN\nkey ESC\n", "283", "list-esc"},
        {"a list ended by Enter", "WINDOW AT 3,3 LEN 4 WDT 20\nLISTM NAMES CNTR C ACTV N",
         "key ENTER\n", "269", "list-enter"},
        {"a menu ended by Enter", "NMENU 'Add','Quit' AT 10,5 BOX 'S' CNTR C", "key ENTER\n",
         "269", "menu-enter"},
        {"a menu ended by Esc", "NMENU 'Add','Quit' AT 10,5 BOX 'S' CNTR C", "key ESC\n", "283", "menu-esc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteText(data_ / "WAIT.QEL",
                  std::string("DEFINE K,C,N,L TYPE I\nDEFINE NAME TYPE A SIZE 10\n"
                              "DEFINE NAMES TYPE A SIZE 6 ARRAY 3\n"
                              "NAMES[1] = 'Ann'\nNAMES[2] = 'Bob'\nNAMES[3] = 'Cy'\nN = 3\n"
                              "? 'Press a key' AT 1,1\n") +
                      c.consumer +
                      "\nL = LSTCHR()\nK = INKEY('W')\nTRACE START 'WAIT.TXT'\n"
                      "TRACE WRITE 'got ' + STR(K, 3, 0) + ' last ' + STR(L, 3, 0)\n"
                      "TRACE STOP\nQUIT\n");
        WriteText(data_ / "QELPRO.INI", "[Setup]\nDfltRunPrg=WAIT.RUN\nMainMenu=0\n");
        Compile("WAIT.QEL", "WAIT.RUN");
        RunWithKeys(std::string(c.keys) + "snap " + c.picture + "\ntype A\n");
        EXPECT_NE(Written("WAIT.TXT").find("got  65"), std::string::npos) << Written("WAIT.TXT");
        EXPECT_NE(Written("WAIT.TXT").find(std::string(" last ") + c.last), std::string::npos)
            << Written("WAIT.TXT");
        if (!fs::exists(data_ / (std::string(c.picture) + ".png"))) {
            ADD_FAILURE() << "the key wait took the key that ended it";
            continue;
        }
        KeepPicture(c.picture);
    }
}

// The script is outside input: a line that means nothing, or something of its name that is
// no file to read whole (a FIFO nobody writes to, a device without end), stops the start at
// once with the reason.
// F12 (a navigator's EDIT) has no name in the language but one in the script; a pause is a
// positive number of milliseconds up to a minute.
TEST(KeyScriptTest, NamesF12AndBoundsAPause)
{
    const ParsedScript keys = ParseKeyScript("key F12\nwait 1500\n", {});
    ASSERT_EQ(keys.error, "");
    ASSERT_EQ(keys.items.size(), 2u);
    EXPECT_EQ(keys.items[0].key.key, Qt::Key_F12);
    EXPECT_EQ(keys.items[1].kind, ScriptItem::Kind::Pause);
    EXPECT_EQ(keys.items[1].milliseconds, 1500);
    for (const char* bad : {"wait 0\n", "wait -5\n", "wait 60001\n", "wait 5s\n", "wait\n"})
        EXPECT_NE(ParseKeyScript(bad, {}).error, "") << bad;
}

// A click names a control, or a grid and its cell as the grid counts them (from 0, its
// header row 0); a cell given partly or out of range means nothing.
TEST(KeyScriptTest, ReadsAClickOnAControlOrAGridsCell)
{
    const ParsedScript clicks = ParseKeyScript("click btnClose\nclick grdLines 2,3\n", {});
    ASSERT_EQ(clicks.error, "");
    ASSERT_EQ(clicks.items.size(), 2u);
    EXPECT_EQ(clicks.items[0].control, "btnClose");
    EXPECT_EQ(clicks.items[0].column, -1);
    EXPECT_EQ(clicks.items[1].control, "grdLines");
    EXPECT_EQ(clicks.items[1].column, 2);
    EXPECT_EQ(clicks.items[1].row, 3);
    for (const char* bad : {"click grdLines 2\n", "click grdLines 2,3 x\n",
                            "click grdLines -1,0\n", "click grdLines 0,1000\n",
                            "click grdLines a,b\n"})
        EXPECT_NE(ParseKeyScript(bad, {}).error, "") << bad;
}

TEST_F(TypedKeysTest, ABadKeyScriptStopsTheStartAndSaysWhy)
{
    WriteText(data_ / "QELPRO.INI", "[Setup]\n");
    WriteText(data_ / "keys.txt", "type Ann\nkey NOSUCHKEY\n");
    WriteText(data_ / "cell.txt", "click 2147483647,1\n");
    WriteText(data_ / "utf8.txt", "type Caf\xC3(\n");
    ASSERT_EQ(::mkfifo((data_ / "keys.fifo").c_str(), 0600), 0);
    const struct {
        std::string script;
        std::string says;
    } cases[] = {
        {(data_ / "keys.txt").string(), "line 2 of the key script means nothing: key NOSUCHKEY"},
        {(data_ / "cell.txt").string(),
         "line 1 of the key script means nothing: click 2147483647,1"},
        {(data_ / "utf8.txt").string(), "line 1 of the key script means nothing: type Caf"},
        {(data_ / "keys.fifo").string(),
         "the key script " + (data_ / "keys.fifo").string() +
             " cannot be read: it is not a regular file"},
        {"/dev/zero", "the key script /dev/zero cannot be read: it is not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        Runtime runtime(data_, {"."}, {system_, keys_, "QELPRO_KEY_SCRIPT=" + c.script});
        EXPECT_EQ(runtime.Wait(10s), 1);
        EXPECT_NE(runtime.Stderr().find(c.says), std::string::npos) << runtime.Stderr();
    }
}

// Text on the screen is the program's own, code page 1252: a letter with an accent, typed,
// assigned or stored, shows as that letter, while the line characters of code page 437 it
// shares its bytes with stay lines where a program draws with them, and a window's title
// written against its border's corner leaves the corner a corner.
TEST_F(TypedKeysTest, AccentedLettersShowAsTypedAndLinesAsLines)
{
    WriteText(data_ / "TEXT.QEL",
              "DEFINE NAME TYPE A SIZE 10\n"
              "WINDOW AT 3,3 LEN 9 WDT 40 BOX S TTL '\xC9TAT' TTLW L\n"
              "? CHR(201) + FILL(11, CHR(205)) + CHR(187) AT 2,1\n"
              "? CHR(186) + '\xC9" "clair K\xC4SE' + CHR(186) AT 2,2\n"
              "? CHR(195) + CHR(196) + 'Item' AT 2,3\n"
              "? '25\xB0' + 'C' AT 2,4\n"
              "ENTER NAME AT 2,5\n"
              "? NAME AT 15,5\n"
              "ENTER NAME AT 2,6\n"
              "QUIT\n");
    WriteText(data_ / "QELPRO.INI",
              "[Setup]\nDfltRunPrg=TEXT.RUN\nMainMenu=0\n[QL5WIN]\nVideo Rows=25\nVideo Cols=80\n");
    Compile("TEXT.QEL", "TEXT.RUN");
    RunWithKeys("type \xC3\x89" "clair\nkey ENTER\nsnap accents\nkey ENTER\n");

    for (const char* text : {"\xE2\x94\x8C\xC3\x89TAT \xE2\x94\x80",  // ┌ÉTAT ─
                             "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x90",  // ╔══
                             "\xE2\x95\x91\xC3\x89" "clair K\xC3\x84SE\xE2\x95\x91",  // ║Éclair KÄSE║
                             "\xE2\x94\x9C\xE2\x94\x80Item",  // ├─Item
                             "25\xC2\xB0" "C",  // 25°C
                             "\xC3\x89" "clair"})  // what the person typed, shown by "?"
        EXPECT_TRUE(Shows("accents", text)) << text;
    KeepPicture("accents");
}

// A click on a disabled button does nothing, as a person's does, and the script cannot go on:
// the run says which click and ends at once with its own status, instead of typing on into
// whatever is in front until the test's deadline.
TEST_F(TypedKeysTest, AClickOnADisabledButtonEndsTheRunAtOnce)
{
    ASSERT_TRUE(EnsureCipherKeyFile(folder_ / "keys"));
    WriteText(data_ / "QELPRO.INI", "[Setup]\nDfltRunPrg=ORDERS.RWN\nMainMenu=0\n");
    WriteText(data_ / "ORDERS.QEL", "QUIT\n"
                                    "btnSave.Click:\n"
                                    "TRACE START 'SAVED.TXT'\nTRACE WRITE 'saved'\nTRACE STOP\n"
                                    "RET\n"
                                    "btnClose.Click:\n"
                                    "QUIT\n"
                                    "RET\n");
    WriteText(data_ / "ORDERS.DFM", "object frmMain: TQELForm\n"
                                    "  Left = 40\n  Top = 40\n  Width = 320\n  Height = 120\n"
                                    "  Caption = 'Orders'\n"
                                    "  object btnSave: TButton\n"
                                    "    Left = 20\n    Top = 30\n    Width = 90\n    Height = 25\n"
                                    "    Caption = 'Save'\n    Enabled = False\n"
                                    "  end\n"
                                    "  object btnClose: TButton\n"
                                    "    Left = 130\n    Top = 30\n    Width = 90\n    Height = 25\n"
                                    "    Caption = 'Close'\n"
                                    "  end\n"
                                    "end\n");
    Compile("ORDERS.QEL", "ORDERS.RWN", "ORDERS.DFM");
    // Nothing after the click is taken: the Close that follows would end the run well.
    WriteText(data_ / "KEYS.TXT", "snap orders\nclick btnSave\nclick btnClose\n");

    const auto start = std::chrono::steady_clock::now();
    Runtime runtime(data_, {"."},
                    {system_, keys_, "QELPRO_HEADLESS=0",
                     "QELPRO_KEY_SCRIPT=" + (data_ / "KEYS.TXT").string()});
    const int status = runtime.Wait(30s);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_EQ(status, kExitKeyScriptFailed) << runtime.Stderr();
    EXPECT_NE(runtime.Stderr().find("qelrun: the key script's click on btnSave finds it disabled\n"),
              std::string::npos)
        << runtime.Stderr();
    EXPECT_FALSE(fs::exists(data_ / "SAVED.TXT"));
    EXPECT_TRUE(Shows("orders", "btnSave button \"Save\" disabled"));
    KeepPicture("orders");
}

}  // namespace
}  // namespace qel
