/*
 * Shows message boxes, file dialogs and sounds through one replaceable service, and checks the
 * pure helpers that work out buttons, copied text, name filters and scaled layouts. Code calls
 * Dialogs() and reaches whichever service is installed: by default one that writes to stderr and
 * takes the default answer, in tests a scripted one that records requests and replies from a
 * prepared list. The installed service is shared by the process, so a test that replaces it must
 * put it back.
 */
#include "platform/dialogs.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "tests/support/scripted_dialogs.h"

namespace qel {
namespace {

TEST(BoxButtons, EachSetWithItsDefaultAnswer)
{
    struct Case {
        uint32_t flags;
        std::vector<int> buttons;
        int enter;
    };
    // The low four bits choose the set of buttons, and other bits choose the default. A default
    // beyond the last button falls back to the first: the third of Yes and No is Yes. All bits set
    // also selects set 0xF, which does not exist.
    const Case cases[] = {
        {MB_OK, {IDOK}, IDOK},
        {MB_OK | MB_DEFBUTTON2, {IDOK}, IDOK},  // no second button: the first
        {MB_OKCANCEL | MB_DEFBUTTON2, {IDOK, IDCANCEL}, IDCANCEL},
        {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}, IDABORT},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, {IDABORT, IDRETRY, IDIGNORE}, IDIGNORE},
        {MB_YESNOCANCEL | MB_DEFBUTTON2 | MB_ICONQUESTION, {IDYES, IDNO, IDCANCEL}, IDNO},
        {MB_YESNO | MB_ICONEXCLAMATION | MB_TOPMOST, {IDYES, IDNO}, IDYES},
        {MB_YESNO | MB_DEFBUTTON3, {IDYES, IDNO}, IDYES},
        {MB_RETRYCANCEL | MB_DEFBUTTON4, {IDRETRY, IDCANCEL}, IDRETRY},
        {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}, IDCONTINUE},
        {0xF, {IDOK}, IDOK},  // no such set: a box with OK
        {0xFFFFFFFF, {IDOK}, IDOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags);
        const auto buttons = BoxButtons(c.flags);
        EXPECT_EQ(std::vector<int>(buttons.begin(), buttons.end()), c.buttons);
        EXPECT_EQ(BoxDefaultAnswer(c.flags), c.enter);
    }
}

TEST(BoxCopyText, LinesOfDashesAroundCaptionTextAndButtons)
{
    const std::vector<std::string> buttons = {"&Yes", "&No"};
    const std::string dashes(27, '-');
    // The ampersands that mark shortcut keys are dropped, and three spaces follow each label, the
    // last one included.
    EXPECT_EQ(BoxCopyText("Warning", "OUT.PDF already exists.", buttons),
              dashes + "\r\nWarning\r\n" + dashes + "\r\nOUT.PDF already exists.\r\n" + dashes +
                  "\r\nYes   No   \r\n" + dashes + "\r\n");
}

TEST(StderrDialogs, WritesTheBoxAndAnswersTheDefault)
{
    StderrDialogs dialogs;
    testing::internal::CaptureStderr();
    // 0x104 in the output below is MB_YESNO (4) with MB_DEFBUTTON2 (0x100), so the answer is No.
    // The 1252 byte E9 is written as UTF-8, while quotes and line breaks in the text are left as
    // they are.
    const int answer = dialogs.messageBox(
        {"Delete the record\n\"Caf\xE9\"?", "Confirm", MB_YESNO | MB_DEFBUTTON2});
    dialogs.beep(MB_ICONWARNING);
    dialogs.tone(440, 250);
    const auto picked = dialogs.openFileName({"Choose File", "/tmp", "", "Text|*.txt", "txt"});
    const std::string out = testing::internal::GetCapturedStderr();

    EXPECT_EQ(answer, IDNO);
    EXPECT_FALSE(picked);
    EXPECT_EQ(out, "box \"Confirm\" 0x104: \"Delete the record\n\"Caf\xC3\xA9\"?\" -> No\n"
                   "beep 0x30\n"
                   "tone 440 Hz 250 ms\n"
                   "open file \"Choose File\" -> cancelled\n");
    // These run after the capture has ended, so their output is not part of the comparison above.
    EXPECT_FALSE(dialogs.saveFileName({}));
    EXPECT_FALSE(dialogs.chooseFolder({}));
}

TEST(Dialogs, HeadlessUntilAnotherIsInstalledAndAfterReset)
{
    EXPECT_NE(dynamic_cast<StderrDialogs*>(&Dialogs()), nullptr);
    auto scripted = std::make_unique<ScriptedDialogs>();
    // Ownership moves into SetDialogs, so the address is noted first for the comparison.
    ScriptedDialogs* raw = scripted.get();
    SetDialogs(std::move(scripted));
    EXPECT_EQ(&Dialogs(), raw);
    SetDialogs(nullptr);
    EXPECT_NE(dynamic_cast<StderrDialogs*>(&Dialogs()), nullptr);
}

TEST(HeadlessDialogsRequested, ByTheEnvironment)
{
    struct Case {
        const char* value;
        bool headless;
    };
    // Only a missing variable, an empty one or exactly "0" means no. The value is compared as
    // text, not as a number, so "00" counts as yes.
    const Case cases[] = {{nullptr, false}, {"", false},   {"0", false},
                          {"1", true},      {"yes", true}, {"00", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value)
            setenv("QELPRO_HEADLESS", c.value, 1);
        else
            unsetenv("QELPRO_HEADLESS");
        EXPECT_EQ(HeadlessDialogsRequested(), c.headless);
    }
    // The environment belongs to the whole process, so the variable is removed for the tests that
    // follow.
    unsetenv("QELPRO_HEADLESS");
}

TEST(ScriptedDialogs, RecordsEveryRequestAndAnswersFromTheScript)
{
    DialogService* before = &Dialogs();
    {
        // Installs the scripted service until the block ends; the check after the block relies on
        // that.
        ScopedDialogs dialogs;
        EXPECT_EQ(&Dialogs(), &*dialogs);
        // The script is laid down before the calls. The box takes the answer, the file dialog
        // takes the first pick, and the folder dialog takes nullopt, which stands for a cancel.
        dialogs->answer(IDRETRY);
        dialogs->pick("/data/CUST.DBF");
        dialogs->pick(std::nullopt);

        EXPECT_EQ(
            Dialogs().messageBox({"Record locked", "Warning", MB_RETRYCANCEL | MB_ICONWARNING}),
            IDRETRY);
        Dialogs().beep(MB_OK);
        Dialogs().tone(880, 100);
        EXPECT_EQ(Dialogs().openFileName({"Open", "/data", "", "Tables|*.DBF", ""}),
                  "/data/CUST.DBF");
        EXPECT_EQ(Dialogs().chooseFolder({"Folder", "/data"}), std::nullopt);

        using Kind = DialogRecord::Kind;
        const auto& r = dialogs->records();
        // Five calls leave five records in call order, sounds included, while boxes() holds the
        // message box alone.
        ASSERT_EQ(r.size(), 5u);
        EXPECT_EQ(r[0].kind, Kind::Box);
        EXPECT_EQ(r[0].box.caption, "Warning");
        EXPECT_EQ(r[0].box.text, "Record locked");
        EXPECT_EQ(r[0].box.flags, MB_RETRYCANCEL | MB_ICONWARNING);
        EXPECT_EQ(r[0].answer, IDRETRY);
        EXPECT_EQ(r[1].kind, Kind::Beep);
        EXPECT_EQ(r[1].beepKind, MB_OK);
        EXPECT_EQ(r[2].kind, Kind::Tone);
        EXPECT_EQ(r[2].frequency, 880);
        EXPECT_EQ(r[2].milliseconds, 100);
        EXPECT_EQ(r[3].kind, Kind::OpenFile);
        EXPECT_EQ(r[3].file.filter, "Tables|*.DBF");
        EXPECT_EQ(r[4].kind, Kind::ChooseFolder);
        EXPECT_EQ(r[4].file.folder, "/data");
        EXPECT_EQ(dialogs->boxes().size(), 1u);
        // An answer left over would mean that an expected box never came up.
        EXPECT_EQ(dialogs->unusedAnswers(), 0u);
    }
    EXPECT_EQ(&Dialogs(), before);
}

TEST(ScriptedDialogs, AnUnexpectedBoxFailsTheTestAndAnswersTheDefault)
{
    ScopedDialogs dialogs;
    static int answer;
    // The macro catches the failure that the scripted service reports, so this test passes only if
    // that failure occurs and contains the given text.
    EXPECT_NONFATAL_FAILURE(
        answer = Dialogs().messageBox({"Overwrite CUST.DBF?", "Confirm", MB_YESNO | MB_DEFBUTTON2}),
        "unexpected message box \"Confirm\": \"Overwrite CUST.DBF?\"");
    EXPECT_EQ(answer, IDNO);
    // Starts with a value, so that nullopt afterwards must have come from the call.
    static std::optional<std::string> picked = "x";
    EXPECT_NONFATAL_FAILURE(picked = Dialogs().saveFileName({"Save Report", "", "", "", ""}),
                            "unexpected file dialog \"Save Report\"");
    EXPECT_EQ(picked, std::nullopt);
    // Unexpected requests are recorded as well.
    EXPECT_EQ(dialogs->records().size(), 2u);
}

TEST(QtNameFilter, FromTheWindowsForm)
{
    struct Case {
        const char* windows;
        const char* qt;
    };
    // The input alternates names and patterns. Patterns already shown in brackets after the name
    // are not repeated, whatever their case or spacing, but other bracketed words stay. `*.*` and
    // an empty pattern both become `*`, since in Qt `*.*` would ask for a dot in the name. A name
    // without a pattern after it is dropped.
    const Case cases[] = {
        {"", ""},
        {"Text|*.txt|All|*.*", "Text (*.txt);;All (*)"},
        {"Text Files (*.TXT)|*.TXT|All Files (*.*)|*.*", "Text Files (*.TXT);;All Files (*)"},
        {"Documents|*.txt;*.doc", "Documents (*.txt *.doc)"},
        {"Documents (*.txt; *.doc)|*.TXT;*.DOC", "Documents (*.TXT *.DOC)"},
        {"Text (plain)|*.txt", "Text (plain) (*.txt)"},
        {"Programs|*.RWN|Incomplete", "Programs (*.RWN)"},
        {"|*.csv", "(*.csv)"},
        {"Anything|", "Anything (*)"},
    };
    for (const Case& c : cases) EXPECT_EQ(QtNameFilter(c.windows), c.qt) << c.windows;
}

// "Msg Size Chg" 50: every size and font by 1.5, halves to the even neighbour, and the
// buttons centred with the gap between them.
TEST(ScaleMessageDialog, GrowsAndCentresTheButtons)
{
    // The odd sizes are there to produce halves when scaled by 1.5. The figures in each part are
    // left, top, width, height and font size.
    const auto layout = [](int buttons) {
        MessageDialogLayout l;
        l.clientWidth = 301;
        l.clientHeight = 120;
        l.message = {60, 12, 201, 15, 9};
        for (int i = 0; i < buttons; ++i) l.buttons.push_back({0, 80, 75, 25, 8});
        return l;
    };
    MessageDialogLayout one = layout(1);
    ScaleMessageDialog(one, 50, 8);
    // Halves go to the even neighbour, up or down: 451.5 becomes 452, but 112.5 becomes 112.
    EXPECT_EQ(one.clientWidth, 452);  // 451.5
    EXPECT_EQ(one.clientHeight, 180);
    // The left edge of the message stays put and does not grow to 90.
    EXPECT_EQ(one.message.left, 60);
    EXPECT_EQ(one.message.width, 302);    // 301.5
    EXPECT_EQ(one.message.fontSize, 14);  // 13.5
    const MessageDialogLayout::Part& ok = one.buttons[0];
    EXPECT_EQ(ok.width, 112);  // 112.5
    EXPECT_EQ(ok.height, 38);  // 37.5
    EXPECT_EQ(ok.top, 120);
    EXPECT_EQ(ok.fontSize, 12);
    EXPECT_EQ(ok.left, (452 - 112) / 2);

    MessageDialogLayout two = layout(2);
    ScaleMessageDialog(two, 50, 8);
    // Two buttons and the gap take 232 of 452, so the first starts at 110 and the second at 230.
    // The gap of 8 is not scaled.
    EXPECT_EQ(two.buttons[0].left, (452 - 112 - 112 - 8) / 2);
    EXPECT_EQ(two.buttons[1].left, two.buttons[0].left + 112 + 8);

    MessageDialogLayout same = layout(2);
    // Zero per cent leaves the layout alone, without even centring the buttons.
    ScaleMessageDialog(same, 0, 8);
    EXPECT_EQ(same.clientWidth, 301);
    EXPECT_EQ(same.buttons[1].left, 0);
}

}  // namespace
}  // namespace qel
