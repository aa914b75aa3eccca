// The memos under the contract, the rich memo's stored text, and the plain text of RTF.
#include "controls/entry/memo_enter.h"

#include <gtest/gtest.h>

#include "controls/base/calc_edit.h"
#include "controls/base/rtf_text.h"
#include "tests/controls/entry_host.h"

namespace qel::ui {
namespace {

using Log = std::vector<Posted>;

// Tests the plain and the rich memo as entry fields, then the two helpers on their own: the reader
// of RTF text and the calculator. Four memos share one form, so a test can see where Enter or Tab
// sends the focus and whether a key stayed in the memo, went to the attached grid or was posted to
// the form as a trap. The helper tests need no widget and run tables of inputs.
class MemoTest : public ::testing::Test, public EntryHost {
protected:
    void SetUp() override
    {
        // The tests expect Enter and Tab to walk the memos in this order: before, memo, rich,
        // after.
        for (Control* c : std::initializer_list<Control*>{&before, &memo, &rich, &after})
            c->SetParent(&form);
        Show(memo);
    }

    TQELMemo before{&form};
    TQELMemo memo{&form};
    TQELRTFMemo rich{&form};
    TQELMemo after{&form};
};

TEST_F(MemoTest, EnterMovesOnUnlessReturnIsTabIsOff)
{
    memo.SetLines("one");
    memo.moveCursor(QTextCursor::End);
    QTest::keyClick(&memo, Qt::Key_Return);
    Pump();
    EXPECT_TRUE(rich.hasFocus());
    EXPECT_EQ(memo.Lines(), "one");

    memo.setFocus();
    // With this off Enter belongs to the text again, so "two" lands on a line of its own.
    memo.SetReturnIsTab(false);
    QTest::keyClick(&memo, Qt::Key_Return);
    QTest::keyClicks(&memo, "two");
    Pump();
    EXPECT_TRUE(memo.hasFocus());
    EXPECT_EQ(memo.Lines(), "one\ntwo");
    EXPECT_TRUE(memo.FldModified());
}

TEST_F(MemoTest, NavigationKeysStayInTheMemoAndTrapsArePosted)
{
    memo.SetLines("a\nb\nc");
    memo.SetAttachedGrid(&grid);
    Trap(memo, VK_F1 + 1, kShiftNone, 70);  // F2
    memo.moveCursor(QTextCursor::Start);
    QTest::keyClick(&memo, Qt::Key_Down);
    QTest::keyClick(&memo, Qt::Key_PageDown);
    QTest::keyClick(&memo, Qt::Key_F2);
    Pump();
    EXPECT_TRUE(grid.log.empty());
    // Block numbers start at 0, so 2 is the last of the three lines: Down and Page Down moved the
    // cursor and sent nothing to the grid.
    EXPECT_EQ(memo.textCursor().blockNumber(), 2);
    EXPECT_EQ(form.log, (Log{{UM_RUNTRAP, 70, 0}}));
}

TEST_F(MemoTest, DoSelectAllSelectsOnTabIn)
{
    memo.SetLines("some text");
    rich.SetLines("more text");
    memo.SetDoSelectAll(true);
    // The selection is made when Tab brings the focus in, so the test starts one memo earlier.
    before.setFocus();
    QTest::keyClick(&before, Qt::Key_Tab);
    EXPECT_TRUE(memo.hasFocus());
    EXPECT_EQ(memo.textCursor().selectedText(), "some text");
    QTest::keyClick(&memo, Qt::Key_Tab);
    EXPECT_TRUE(rich.hasFocus());
    EXPECT_FALSE(rich.textCursor().hasSelection());
}

TEST_F(MemoTest, TheRichMemoKeepsStoredRtfUntilItIsEdited)
{
    const QString rtf = R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}\f0 Dear \b Sir\b0,\par caf\'e9})";
    rich.SetLines(rtf);
    EXPECT_EQ(rich.Text(), QString::fromUtf8("Dear Sir,\ncaf\u00e9"));
    // Text gives the readable form and Lines the stored one, so a record that is only shown does
    // not lose its formatting.
    EXPECT_EQ(rich.Lines(), rtf);  // written back unchanged
    rich.setFocus();
    rich.moveCursor(QTextCursor::End);
    QTest::keyClick(&rich, Qt::Key_S);
    // One typed letter is enough: from here on Lines returns the plain text and the RTF is gone.
    EXPECT_EQ(rich.Lines(), QString::fromUtf8("Dear Sir,\ncaf\u00e9s"));

    EXPECT_TRUE(SetProperty(rich, "PlainText", true));
    EXPECT_EQ(std::get<bool>(GetProperty(rich, "PlainText")), true);
    rich.SetLines(rtf);  // taken as it stands
    EXPECT_EQ(rich.Text(), rtf);
}

TEST(RtfText, PlainTextOfRtf)
{
    struct Case {
        const char* rtf;
        const char16_t* text;
    } const cases[] = {
        {R"({\rtf1 Hello\par World})", u"Hello\nWorld"},
        {R"({\rtf1{\*\generator Writer;}{\colortbl;\red0;}A\tab B})", u"A\tB"},
        {R"({\rtf1 \{braces\} and \\ slash})", u"{braces} and \\ slash"},
        {R"({\rtf1\uc1 \u8364?uro})", u"\u20acuro"},
        {R"({\rtf1 x\'4)", u"x"},           // a cut escape ends the text
        {R"({\rtf1 }}}} tail)", u" tail"},  // unbalanced groups
        {R"(\)", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlainTextOfRtf(QString::fromLatin1(c.rtf)), QString::fromUtf16(c.text)) << c.rtf;
    EXPECT_TRUE(IsRtf(u"{\\rtf1}"));
    EXPECT_FALSE(IsRtf(u"plain"));
}

TEST(CalculatorTest, WorksLeftToRight)
{
    // No operator comes before another: 12+3*2 is 15*2, so 30 and not 18. Dividing by zero sets
    // failed and a value of 0, and C clears both, so 4 can be entered. The sign key turns 5 into
    // -5 before 1 is added.
    struct Case {
        const char16_t* keys;
        double value;
        bool failed;
    } const cases[] = {
        {u"12+3*2=", 30, false}, {u"7-10=", -3, false},  {u"1.5*1.5=", 2.25, false},
        {u"9/0=", 0, true},      {u"9/0=C4=", 4, false}, {u"5±+1=", -4, false},
    };
    for (const Case& c : cases) {
        Calculator calc(100);
        for (const char16_t* k = c.keys; *k != 0; ++k) calc.press(QChar(*k));
        EXPECT_EQ(calc.value(), c.value) << QString::fromUtf16(c.keys).toStdString();
        EXPECT_EQ(calc.failed(), c.failed) << QString::fromUtf16(c.keys).toStdString();
    }
}

}  // namespace
}  // namespace qel::ui
