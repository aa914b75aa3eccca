// Colours as the original values, fonts with their fields and stand-in faces, and how
// controls take both from their parent.
#include <gtest/gtest.h>

#include <QFontInfo>

#include "controls/base/colors.h"
#include "controls/base/font.h"
#include "controls/base/form.h"
#include "controls/base/mask_edit.h"
#include "tests/controls/test_app.h"

namespace qel::ui {
namespace {

struct ColorsFontsTest : ::testing::Test {
    void SetUp() override { TestApp(); }
};

TEST_F(ColorsFontsTest, ColorsAreTheOriginalValues)
{
    const std::pair<TColor, uint32_t> cases[] = {
        {0x0000FF, 0x0000FF},                         // red: 0x00BBGGRR
        {clBtnFace, 0xC8D0D4},                        // a system colour, from the fixed table
        {static_cast<TColor>(0x8000000F), 0xC8D0D4},  // the older flag reads the same
        {clWindow, 0xFFFFFF},
        {clHighlight, 0x6A240A},
        {SystemColor(99), 0},  // beyond the table
    };
    for (auto [color, rgb] : cases) EXPECT_EQ(ColorToRGB(color), rgb) << std::hex << color;
    EXPECT_EQ(ToQColor(0x0000FF), QColor(255, 0, 0));
    EXPECT_EQ(ToQColor(clNone).alpha(), 0);
    EXPECT_FALSE(ToQColor(clDefault).isValid());
    EXPECT_EQ(FromQColor(QColor(1, 2, 3)), 0x030201);
    EXPECT_EQ(FromQColor(ToQColor(0x123456)), 0x123456);
}

TEST_F(ColorsFontsTest, FontSizeAndHeightAt96PixelsPerInch)
{
    EXPECT_EQ(MulDiv(8, 96, 72), 11);  // 10.67 rounds to 11
    EXPECT_EQ(MulDiv(-9, 96, 72), -12);
    EXPECT_EQ(MulDiv(3, 1, 2), 2);  // halves away from zero
    EXPECT_EQ(MulDiv(-3, 1, 2), -2);

    Font f;
    EXPECT_EQ(f.Name(), "MS Sans Serif");
    EXPECT_EQ(f.Height(), -11);
    EXPECT_EQ(f.Size(), 8);
    f.SetSize(10);
    EXPECT_EQ(f.Height(), -13);
    f.SetHeight(-13);
    EXPECT_EQ(f.Size(), 10);
    f.SetSize(-9);  // a negative size is a cell height
    EXPECT_EQ(f.Height(), 12);
    EXPECT_EQ(f.Size(), -9);
}

TEST_F(ColorsFontsTest, ChangesAreAnnouncedOnceAndCopiesCarryNoCallback)
{
    int changes = 0;
    Font f;
    f.onChange = [&] { ++changes; };
    f.SetColor(clWindowText);  // unchanged
    EXPECT_EQ(changes, 0);
    Font other;
    other.SetName("Arial");
    other.SetStyle(fsBold | fsItalic);
    other.SetSize(12);
    f.Assign(other);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(f == other);
    const Font copy(f);
    EXPECT_FALSE(copy.onChange);
}

TEST_F(ColorsFontsTest, OriginalFacesDrawWithTheLiberationFaces)
{
    const std::pair<const char16_t*, const char16_t*> faces[] = {
        {u"arial", u"Liberation Sans"},
        {u"MS Sans Serif", u"Liberation Sans"},
        {u"Times New Roman", u"Liberation Serif"},
        {u"Courier New", u"Liberation Mono"},
        {u"Terminal", u"Liberation Mono"},
        {u"Wingdings", u"Wingdings"},
    };
    for (auto [face, family] : faces)
        EXPECT_EQ(FontFamilyFor(QStringView(face)), QStringView(family));

    Font f;
    f.SetName("Arial");
    f.SetSize(10);
    f.SetStyle(fsBold | fsUnderline);
    const QFont q = f.toQFont();
    EXPECT_EQ(q.pixelSize(), 13);
    EXPECT_TRUE(q.bold());
    EXPECT_TRUE(q.underline());
    EXPECT_FALSE(q.italic());
    EXPECT_EQ(QFontInfo(q).family(), "Liberation Sans");  // installed, so it is what draws
    f.SetHeight(16);  // a cell height: the character fits inside it
    EXPECT_LE(QFontMetrics(f.toQFont()).height(), 16);
}

TEST_F(ColorsFontsTest, ControlsFollowTheirParentsFontAndColourUntilGivenTheirOwn)
{
    Form form;
    form.GetFont().SetName("Arial");
    MaskEdit edit(&form);
    edit.SetParent(&form);
    EXPECT_EQ(edit.GetFont().Name(), "Arial");  // ParentFont: taken on placing
    form.GetFont().SetSize(12);
    EXPECT_EQ(edit.GetFont().Size(), 12);  // and on every change
    EXPECT_TRUE(edit.ParentFont());

    edit.GetFont().SetColor(0x0000FF);  // its own now
    EXPECT_FALSE(edit.ParentFont());
    form.GetFont().SetSize(14);
    EXPECT_EQ(edit.GetFont().Size(), 12);
    EXPECT_EQ(edit.palette().color(QPalette::Text), QColor(255, 0, 0));
    // Disabled, the text is the style's grey, not the font's colour.
    EXPECT_NE(edit.palette().color(QPalette::Disabled, QPalette::Text), QColor(255, 0, 0));
    EXPECT_EQ(edit.palette().color(QPalette::Inactive, QPalette::Text), QColor(255, 0, 0));

    EXPECT_EQ(edit.Color(), clWindow);
    EXPECT_EQ(form.Color(), clBtnFace);
    edit.SetParentColor(true);
    EXPECT_EQ(edit.Color(), clBtnFace);
    form.SetColor(0x00FFFF);
    EXPECT_EQ(edit.Color(), 0x00FFFF);
    EXPECT_EQ(edit.palette().color(QPalette::Base), QColor(255, 255, 0));
    edit.SetColor(clWindow);
    EXPECT_FALSE(edit.ParentColor());
}

}  // namespace
}  // namespace qel::ui
