// Value transfer between bound controls and program fields: what each field type takes from a
// control's text, number or time and hands back to show, and what the readers give.
#include "core/vm/field_transfer.h"

#include <gtest/gtest.h>

#include <string>

#include "core/program/program.h"
#include "core/shared/runtime_services.h"
#include "core/values/values.h"
#include "tests/support/fake_value_services.h"
#include "tests/support/program_builder.h"
#include "tests/support/scripted_dialogs.h"

namespace qel {
namespace {

// Moves values from controls into program fields and back, and checks both what the control shows
// and what the field keeps. Link looks a field up by name; the store functions take that link,
// write the field and return the value for the control, while the readers take the link's type and
// reference with a zero-based element. Desc leads to the same field's storage, for checks and
// set-up that go round the transfer code. SetUp makes the program in b_ a form program and the
// current one, which the transfer functions rely on since they are not given a program.
class FieldTransferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        p().formProgram = true;
        SetCurrentProgram(&p());
    }
    // The current program belongs to b_, so it is unset before b_ is destroyed with the fixture.
    void TearDown() override { SetCurrentProgram(nullptr); }
    TPrgData& p() { return b_.program(); }

    FieldLink Link(std::string_view name)
    {
        FieldLink link;
        // EXPECT is used because ASSERT cannot return from a function that has a result; a failed
        // lookup is reported and the link is handed back as it is.
        EXPECT_GE(LookupField(p(), name, link), 0) << name;
        return link;
    }
    std::string Text(std::string_view name, int32_t element = 0)
    {
        const FieldLink link = Link(name);
        return FieldToText(link.type, link.fieldRef, element);
    }
    TFldDesc Desc(std::string_view name) { return Resolve(p(), {'F', static_cast<uint32_t>(Link(name).fieldRef)}); }

    ScopedDialogs dialogs_;
    ServicesScope services_;
    test::ProgramBuilder b_;
};

TEST_F(FieldTransferTest, TextsStoreByTheFieldsType)
{
    b_.Field("NAME", 'A', 5);
    b_.Field("QTY", 'I', 6);
    b_.Field("SMALL", 'B', 3);
    b_.Field("COUNT", 'U', 10);
    b_.Field("DONE", 'L', 1);
    b_.Field("PRICE", 'N', 10, 2);
    b_.Field("DUE", 'D', 10);
    b_.Field("AT", 'T', 8);
    // Shown and stored can differ: NAME keeps five characters of abcdefg while the control keeps
    // all seven, and refused input shows ERR or -1 while the field stays as it was.
    struct Case {
        const char* field;
        const char* typed;
        const char* shown;  // what the control shows afterwards
        const char* stored;  // the field's text afterwards
    } cases[] = {
        {"NAME", "abcdefg", "abcdefg", "abcde"},
        {"NAME", "ab", "ab", "ab"},
        {"QTY", "12a3", "   123", "123"},
        {"QTY", " -45 ", "   -45", "-45"},
        {"QTY", "", "     0", "0"},
        {"QTY", "40000", "ERR", "0"},  // past 16 bits: refused, the field keeps its value
        {"SMALL", "300", "ERR", "0"},
        {"SMALL", "255", "255", "255"},
        {"DONE", "N", "N", "False"},
        {"DONE", "x", "x", "True"},
        {"DONE", "n", "n", "False"},
        {"DONE", "", "", "False"},
        {"PRICE", "12.5", "12.50", "12.50"},
        {"PRICE", "", "0.00", "0.00"},
        {"DUE", "03/15/2024", "03/15/2024", "03/15/2024"},
        {"DUE", "3/x5/2024", "ERR", "03/15/2024"},
        {"DUE", "02/30/2024", "-1", "03/15/2024"},
        {"AT", "13:05:07", "13:05:07", "13:05:07"},
    };
    // The cases build on each other. QTY reads 0 after the refused 40000 because the empty text
    // before it stored 0, and DUE keeps 03/15/2024 through both bad dates.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " <- " + c.typed);
        // This call does the store, so it has to come before the field is read back.
        EXPECT_EQ(StoreTextToField(Link(c.field), c.typed), c.shown);
        std::string stored = Text(c.field);
        // Numbers come back right-aligned to the display length, 123 in a length of 6 as three
        // blanks and the digits, so leading blanks are cut before comparing.
        stored.erase(0, stored.find_first_not_of(' '));
        EXPECT_EQ(stored, c.stored);
    }
    // U holds the unsigned range; programs read its bits as R does.
    EXPECT_EQ(StoreTextToField(Link("COUNT"), "4000000000"), "4000000000");
    // 4000000000 is past the signed 32-bit range and reads as -294967296; the cast gives the
    // unsigned value back.
    EXPECT_EQ(static_cast<uint32_t>(ValueToInt(Desc("COUNT"))), 4000000000u);
    EXPECT_EQ(StoreTextToField(Link("COUNT"), "-1"), "ERR");
    EXPECT_EQ(static_cast<uint32_t>(ValueToInt(Desc("COUNT"))), 4000000000u);
}

TEST_F(FieldTransferTest, UnboundAndNoStoreLinksStoreNothing)
{
    b_.Field("NAME", 'A', 5);
    // A link that was never looked up has no field behind it, so the control's own value comes
    // straight back.
    FieldLink unbound;
    EXPECT_EQ(StoreTextToField(unbound, "kept"), "kept");
    EXPECT_EQ(StoreNumberToField(unbound, 4.5), 4.5);
    FieldLink z = Link("NAME");
    // With this flag the link does name a field, yet the control gets an empty text or 0 and the
    // field is left untouched.
    z.zFlag = true;
    EXPECT_EQ(StoreTextToField(z, "abc"), "");
    EXPECT_EQ(StoreNumberToField(z, 4.5), 0.0);
    EXPECT_EQ(Text("NAME"), "");
    // Storing a text uses temporary space; the count must return to its old value, or repeated
    // stores would use up the temporaries.
    const int32_t before = p().tempUsed;
    EXPECT_EQ(StoreTextToField(Link("NAME"), "abc"), "abc");
    EXPECT_EQ(p().tempUsed, before) << "the staged text is released";
}

TEST_F(FieldTransferTest, NumbersAndTimesStoreByTheFieldsType)
{
    b_.Field("QTY", 'I', 6);
    b_.Field("PRICE", 'N', 10, 2);
    b_.Field("AT", 'T', 8);
    b_.Field("AT12", 'T', 7);
    b_.Field("SECS", 'N', 14, 2);
    // The control keeps the number as given, while the field shows it rounded to its two decimals,
    // 12.35.
    EXPECT_EQ(StoreNumberToField(Link("PRICE"), 12.345), 12.345);
    EXPECT_EQ(Text("PRICE"), "     12.35");
    EXPECT_EQ(StoreNumberToField(Link("QTY"), 77), 77);
    EXPECT_EQ(StoreNumberToField(Link("QTY"), 70000), 77) << "refused: the control shows what stays";
    EXPECT_EQ(ValueToInt(Desc("QTY")), 77);

    // 13:05:30 on any day.
    const double at = 45000 + (13 * 3600 + 5 * 60 + 30) / 86400.0;
    // The whole part is the day and the fraction the time, here 47130 of 86400 seconds; the T
    // field takes the time alone.
    EXPECT_EQ(StoreTimeToField(Link("AT"), at), at);
    EXPECT_EQ(Text("AT"), "13:05:30");

    TimeEnterSettings elapsed{3, true};  // tf10, elapsed
    EXPECT_EQ(StoreTimeEnterToField(elapsed, Link("SECS"), "0001:02:05"), "0001:02:05");
    // One hour, two minutes and five seconds are 3600 + 120 + 5 = 3725 seconds.
    EXPECT_DOUBLE_EQ(ValueToFloat(Desc("SECS")), 3725);
    TimeEnterSettings clock{1, false};  // tf_7
    EXPECT_EQ(StoreTimeEnterToField(clock, Link("AT12"), "01:05 PM"), "01:05 PM");
    EXPECT_EQ(ValueToTime(Desc("AT12")), PackedTime::Of(13, 5, 0, 0));
}

// What a number field can take as typed: a real field no text that is no number and no
// value wider than its field (it would keep 0), a whole field no value beyond its type.
TEST_F(FieldTransferTest, NumberTextsTheirFieldCannotHold)
{
    b_.Field("HOURS", 'N', 5, 1);
    b_.Field("QTY", 'I', 6);
    b_.Field("NAME", 'A', 4);
    // The limit is the text as the field would show it, sign and point included. -99.9 fills the
    // five places and -123.4 needs six; 999.96 rounds to 1000.0 and needs six too, while 0.01
    // rounds to 0.0 and fits. QTY drops the letter from 12a3, so it is taken as 123.
    const struct {
        const char* field;
        const char* typed;
        NumberFit fit;
    } cases[] = {
        {"HOURS", "999.9", NumberFit::kTaken},     {"HOURS", "-99.9", NumberFit::kTaken},
        {"HOURS", "", NumberFit::kTaken},          {"HOURS", "0.01", NumberFit::kTaken},
        {"HOURS", "-123.4", NumberFit::kTooWide},  {"HOURS", "-12345678", NumberFit::kTooWide},
        {"HOURS", "999.96", NumberFit::kTooWide},  {"HOURS", "abc", NumberFit::kNotANumber},
        {"HOURS", "1.2.3", NumberFit::kNotANumber}, {"QTY", "12a3", NumberFit::kTaken},
        {"QTY", "-32768", NumberFit::kTaken},      {"QTY", "40000", NumberFit::kTooWide},
        {"NAME", "abc", NumberFit::kTaken},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NumberTextFit(Link(c.field), c.typed), c.fit) << c.field << " " << c.typed;
}

TEST_F(FieldTransferTest, TimeEntryTextsInEveryLayout)
{
    b_.Field("AT", 'T', 11);
    b_.Field("SECS", 'N', 14, 2);
    // Writes the packed time straight into the field's storage, so that the readers are checked
    // without the store functions.
    const auto clockAt = [&](int h, int m, int s, int hs) {
        ProgramMemory().writeU32(Desc("AT").data, PackedTime::Of(h, m, s, hs).value);
    };
    const FieldLink at = Link("AT");
    struct Case {
        int h, m, s, hs, type;
        const char* text;
        bool am;
    } cases[] = {
        {13, 5, 0, 0, 1, "01:05 PM", false},
        {0, 0, 0, 0, 1, "00:00 AM", true},
        {0, 30, 0, 0, 1, "12:30 AM", true},
        {12, 0, 0, 0, 1, "12:00 PM", false},
        {13, 5, 9, 0, 0, "13:05", true},
        {13, 5, 9, 0, 2, "13:05:09", true},
        {23, 59, 58, 7, 3, "11:59:58 PM", false},
        {9, 1, 2, 3, 4, "09:01:02.03", true},
        {9, 1, 2, 3, 5, "09:01:02.03 AM", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        clockAt(c.h, c.m, c.s, c.hs);
        // The AM flag starts as the opposite of what is expected, so a reader that left it alone
        // would fail. The 24-hour layouts set it to true even for 13:05, and exact midnight shows
        // hour 00 where half past shows 12.
        TimeEnterSettings settings{c.type, false, !c.am};
        EXPECT_EQ(FieldToTimeEnterText(settings, at.type, at.fieldRef, 0), c.text);
        EXPECT_EQ(settings.amShown, c.am);
    }
    ProgramMemory().writeReal(Desc("SECS").data, 3725.5);
    const FieldLink secs = Link("SECS");
    const char* elapsed[] = {"01:02", "0001:02", "01:02:05", "0001:02:05", "01:02:05.50", "0001:02:05.50"};
    for (int type = 0; type < kTimeTypeCount; ++type) {
        TimeEnterSettings settings{type, true, false};
        EXPECT_EQ(FieldToTimeEnterText(settings, secs.type, secs.fieldRef, 0), elapsed[type]);
        EXPECT_TRUE(settings.amShown);
        // Parsing gives back what the layout shows: types 0 and 1 have no seconds and give 3720,
        // types 2 and 3 drop the half second, types 4 and 5 keep it.
        EXPECT_DOUBLE_EQ(TimeEnterSeconds(type, elapsed[type]),
                         type < 2 ? 3720 : (type < 4 ? 3725 : 3725.5));
    }
}

TEST_F(FieldTransferTest, ReadersGiveWhatControlsShow)
{
    b_.Field("NAME", 'A', 8);
    b_.Field("FLAG", 'A', 3);
    b_.Field("QTY", 'R', 6);
    StoreTextToField(Link("NAME"), "Smith");
    StoreTextToField(Link("FLAG"), "yes");
    StoreTextToField(Link("QTY"), "0");
    const FieldLink flag = Link("FLAG"), qty = Link("QTY");
    EXPECT_TRUE(FieldToLogical(flag.type, flag.fieldRef, 0));
    EXPECT_FALSE(FieldToLogical(qty.type, qty.fieldRef, 0));
    // A default in single or double quotes is taken literally; otherwise it names a field, found
    // here in lower case, whose text is used. An unknown name gives an empty text.
    EXPECT_EQ(DefaultValueText("'Hello'"), "Hello");
    EXPECT_EQ(DefaultValueText("\"Hi\""), "Hi");
    EXPECT_EQ(DefaultValueText("name"), "Smith");
    EXPECT_EQ(DefaultValueText("NOBODY"), "");
    EXPECT_EQ(DefaultValueText(""), "");
    EXPECT_EQ(FieldToText(qty.type, qty.fieldRef, 3), "") << "no element 3 of a single value";
}

TEST_F(FieldTransferTest, ArrayElementsByIndexFieldOrConstant)
{
    b_.Field("ROWS", 'A', 4, 0, 5);
    b_.Field("ROW", 'R', 6);
    // The index field is read when the element is asked for, so this one link follows the later
    // changes of ROW.
    FieldLink byField = Link("ROWS[ROW]");
    FieldLink third = Link("ROWS[3]");
    EXPECT_EQ(ArrayElementIndex(third), 2);
    const VAddr row = Desc("ROW").data;
    // Indexes count from 1 in the program and from 0 here, and are held to the array: 0 and -7
    // give the first of the five elements, 99 the last.
    for (const auto& [given, element] : {std::pair{0, 0}, {1, 0}, {3, 2}, {5, 4}, {99, 4}, {-7, 0}}) {
        ProgramMemory().writeI32(row, given);
        EXPECT_EQ(ArrayElementIndex(byField), element) << given;
    }
    ProgramMemory().writeI32(row, 3);
    EXPECT_EQ(StoreTextToField(byField, "row3"), "row3");
    EXPECT_EQ(FieldToText(byField.type, byField.fieldRef, 2), "row3");
    EXPECT_EQ(FieldToText(byField.type, byField.fieldRef, 1), "");
}

TEST_F(FieldTransferTest, MemoFieldsTakeTheirMemoOnce)
{
    test::FakeValueServices values;
    b_.Field("NOTE", 'M', 10);
    TFieldEntry e = b_.Entry(Link("NOTE").fieldRef);
    // A negative index means the field has no memo yet, so the store must first obtain one; owner
    // 3 and the new index 4 then form the key it is kept under.
    e.memoIndex = -1;
    e.fileBound = 1;
    e.ownerHandle = 3;
    b_.PutEntry(Link("NOTE").fieldRef, e);
    values.nextMemoIndex = std::nullopt;
    EXPECT_EQ(StoreTextToField(Link("NOTE"), "lost"), "") << "no memo could be made";
    EXPECT_TRUE(values.memos.empty());
    // The failed attempt must leave the field able to ask again.
    values.nextMemoIndex = 4;
    EXPECT_EQ(StoreTextToField(Link("NOTE"), "a note"), "a note");
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ((values.memos[{3, 4}]), "a note");
}

}  // namespace
}  // namespace qel
