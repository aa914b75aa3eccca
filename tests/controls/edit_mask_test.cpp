// The edit-mask engine: its language, the two texts of a masked edit, and editing.
#include "core/values/edit_mask.h"

#include <gtest/gtest.h>

namespace qel::ui {
namespace {

TEST(EditMask, ReadsTheThreeFields)
{
    const EditMask date(u"!99/99/00;1;_");
    EXPECT_TRUE(date.isMasked());
    EXPECT_EQ(date.length(), 8);
    EXPECT_TRUE(date.trimsFront());
    EXPECT_TRUE(date.saveLiterals());
    EXPECT_EQ(date.blank(), u'_');
    EXPECT_FALSE(date.isInput(2));
    EXPECT_TRUE(date.slot(6).required);
    EXPECT_FALSE(date.slot(0).required);

    const EditMask time(u"99:99;0;0", u'/', u'.');
    EXPECT_FALSE(time.saveLiterals());
    EXPECT_EQ(time.blank(), u'0');
    EXPECT_EQ(time.emptyEditText(), u"00.00");  // ":" is the time separator

    EXPECT_EQ(EditMask(u"99\\;99").emptyEditText(), u"__;__");  // an escaped ";" is a literal
    EXPECT_EQ(EditMask(u"cc_cc;1").emptyEditText(), u"__ __");  // "_" is a blank literal
    EXPECT_EQ(EditMask(u"00/00", u'.').emptyEditText(), u"__.__");
    EXPECT_FALSE(EditMask(u"").isMasked());
    EXPECT_FALSE(EditMask(u";0;_").isMasked());
}

// Text in, edit text shown, text read back.
TEST(EditMask, EditTextAndText)
{
    struct Case {
        const char16_t* mask;
        const char16_t* text;
        const char16_t* editText;
        const char16_t* back;
    } const cases[] = {
        {u"!99/99/00;1;_", u"12/31/99", u"12/31/99", u"12/31/99"},
        {u"!99/99/00;1;_", u"", u"__/__/__", u"  /  /  "},
        {u"!\\(999\\)\\ 000\\-0000;0; ", u"5551234567", u"(555) 123-4567", u"5551234567"},
        {u"000-000;0;_", u"123", u"123-___", u"123"},  // empty end positions are trimmed
        {u"!999;0;_", u"12", u"_12", u"12"},           // "!": at the end, trimmed in front
        {u">LL<ll;1;_", u"abCD", u"ABcd", u"ABcd"},
        {u"<>LL;1;_", u"aB", u"aB", u"aB"},
        {u"L0L;1;_", u"1a2", u"___", u"   "},  // a refused character leaves its place empty
        {u"#99;0; ", u"-12", u"-12", u"-12"},
        {u"#99;0; ", u"x12", u" 12", u" 12"},
        // A typed character equal to the blank character reads back as empty.
        {u"99:99;1;0", u"10:00", u"10:00", u"1 :  "},
        {u"99\\;99;0;_", u"1234", u"12;34", u"1234"},
    };
    for (const auto& c : cases) {
        const EditMask mask{QStringView(c.mask)};
        const QString edit = mask.editTextFrom(QStringView(c.text));
        EXPECT_EQ(edit, QStringView(c.editText)) << QString::fromUtf16(c.mask).toStdString();
        EXPECT_EQ(mask.textFrom(edit), QStringView(c.back))
            << QString::fromUtf16(c.mask).toStdString();
    }
}

TEST(EditMask, CompleteWhenEveryRequiredPositionIsFilled)
{
    const EditMask date(u"!99/99/00;1;_");
    EXPECT_TRUE(date.isComplete(u"12/31/99"));
    EXPECT_TRUE(date.isComplete(u"__/__/99"));
    EXPECT_FALSE(date.isComplete(u"12/31/9_"));
    EXPECT_EQ(date.conformed(u"1x/3?/99"), u"1_/3_/99");
}

// Overwrite-style editing: each case starts from an edit text, a caret and a selection.
TEST(EditMask, Editing)
{
    const EditMask date(u"!99/99/00;1;_");
    MaskEditState s{date.emptyEditText(), 0, 0, 0};
    for (QChar c : QStringView(u"1231")) EXPECT_TRUE(date.typeChar(s, c));
    EXPECT_EQ(s.text, u"12/31/__");
    EXPECT_EQ(s.cursor, 6);  // past the literal, at the next input position
    EXPECT_FALSE(date.typeChar(s, u'x'));
    EXPECT_FALSE(date.typeChar(s, u' '));  // a required position takes no blank
    EXPECT_TRUE(date.typeChar(s, u'9'));
    EXPECT_TRUE(date.typeChar(s, u'9'));
    EXPECT_EQ(s.cursor, 8);
    EXPECT_FALSE(date.typeChar(s, u'1'));  // no position left
    EXPECT_EQ(s.text, u"12/31/99");

    s.cursor = 3;  // after the first "/": Backspace empties the position before it
    date.deleteBack(s);
    EXPECT_EQ(s.text, u"1_/31/99");
    EXPECT_EQ(s.cursor, 1);
    s.cursor = 2;  // Delete empties the next input position, the others stay put
    date.deleteForward(s);
    EXPECT_EQ(s.text, u"1_/_1/99");

    s = MaskEditState{QStringLiteral("12/31/99"), 0, 0,
                      5};  // typing over a selection empties it first
    EXPECT_TRUE(date.typeChar(s, u'0'));
    EXPECT_EQ(s.text, u"0_/__/99");
    EXPECT_EQ(s.cursor, 1);
    EXPECT_TRUE(date.typeChar(s, u' '));  // an optional position takes a blank
    EXPECT_EQ(s.text, u"0_/__/99");
    EXPECT_EQ(s.cursor, 3);

    s = MaskEditState{date.emptyEditText(), 0, 0, 0};
    EXPECT_TRUE(date.paste(s, u"07/04/76"));  // the pasted literals find no place
    EXPECT_EQ(s.text, u"07/04/76");

    const EditMask upper(u">LLL");
    s = MaskEditState{upper.emptyEditText(), 0, 0, 0};
    EXPECT_TRUE(upper.paste(s, u"ab1c"));
    EXPECT_EQ(s.text, u"ABC");
}

// The report designer's string display formats.
TEST(EditMask, FormatMaskText)
{
    struct Case {
        const char16_t* mask;
        const char16_t* value;
        const char16_t* text;
    } const cases[] = {
        {u"!\\(999\\)\\ 000\\-0000;0; ", u"5551234567", u"(555) 123-4567"},
        {u"!99999;0; ", u"123", u"  123"},
        {u"000\\-00\\-0000;0; ", u"123456789", u"123-45-6789"},
        {u"00000;0; ", u"123", u"123  "},
        {u"00000\\-9999;0; ", u"123456789", u"12345-6789"},
        {u"!99/99/00;0; ", u"123199", u"12/31/99"},
        {u"!90:00:00\\ >LL;0; ", u"123456pm", u"12:34:56 PM"},
        {u"", u"as is", u"as is"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatMaskText(QStringView(c.mask), QStringView(c.value)), QStringView(c.text))
            << QString::fromUtf16(c.mask).toStdString();
}

}  // namespace
}  // namespace qel::ui
