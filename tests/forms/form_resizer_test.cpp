// The form resizer on a designed form read from a form file: twice the size doubles bounds,
// fonts (up to 48), grid columns and row height, halves round to even, the designed size
// comes back exactly, labels keep their width, client-aligned controls are left to the align
// code, the minimum size holds, and a freed control is passed over. The form's picture
// before and after a resize is saved for a person to look at.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <memory>
#include <string>

#include "controls/base/label.h"
#include "controls/base/panel.h"
#include "controls/grid/data_grid_control.h"
#include "forms/form_classes.h"
#include "forms/form_loader.h"
#include "forms/form_resizer.h"
#include "tests/forms/test_app.h"
#include "tests/support/scripted_dialogs.h"

namespace qel::forms {
namespace {

using namespace ui;

// The controls cover one case each: edName has plain bounds and a small font, lblTitle a font that
// reaches the limit when doubled, pnlOdd sizes that end in a half at one and a half times, and the
// grid has columns of even and odd width. The client size of 400 by 300 is the base of every
// factor in the tests.
const char kResizeForm[] = "object frmResize: TQELForm\n"
                           "  ClientWidth = 400\n"
                           "  ClientHeight = 300\n"
                           "  Caption = 'Resizing'\n"
                           "  AutoReSize = True\n"
                           "  object lblName: TLabel\n"
                           "    Left = 10\n    Top = 8\n    Width = 60\n    Height = 13\n"
                           "    AutoSize = False\n    Caption = 'Name'\n"
                           "  end\n"
                           "  object edName: TQELENTER\n"
                           "    Left = 80\n    Top = 5\n    Width = 150\n    Height = 21\n"
                           "    ParentFont = False\n    Font.Height = -11\n"
                           "  end\n"
                           "  object lblTitle: TLabel\n"
                           "    Left = 250\n    Top = 5\n    Caption = 'Big'\n"
                           "    ParentFont = False\n    Font.Height = -40\n"
                           "  end\n"
                           "  object pnlOdd: TPanel\n"
                           "    Left = 5\n    Top = 35\n    Width = 7\n    Height = 11\n"
                           "  end\n"
                           "  object grdLines: TQELDataGrid\n"
                           "    Left = 10\n    Top = 60\n    Width = 380\n    Height = 200\n"
                           "    ColCount = 2\n    DefaultRowHeight = 18\n"
                           "    FixedFont.Height = -11\n"
                           "    Columns = <\n"
                           "      item\n        Header = 'Item'\n        Width = 80\n      end\n"
                           "      item\n        Header = 'Qty'\n        Width = 41\n      end>\n"
                           "  end\n"
                           "end\n";

struct FormResizerTest : ::testing::Test {
    void SetUp() override
    {
        // Qt needs its application object before any widget is made, so this comes first.
        App();
        RegisterFormClasses();
    }
    // The form of `text`, shown offscreen.
    std::unique_ptr<TQELForm> Shown(const char* text)
    {
        // The caller owns the form and with it every control found in it. The string only has to
        // last for the load, which reads its bytes here.
        auto form = std::make_unique<TQELForm>();
        const std::string bytes = text;
        EXPECT_TRUE(LoadFormBytes({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()},
                                  "RESIZE.DFM", *form));
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return form;
    }
    // The cast also checks the type, so a control of another class is reported by its name just
    // like one that is missing.
    template <class T>
    T& Find(TQELForm& form, const char* name)
    {
        T* found = dynamic_cast<T*>(form.FindComponent(QString::fromLatin1(name)));
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }
    // Takes the properties of the control, so a whole rectangle can be compared in one check.
    static QRect BoundsOf(const Control& c) { return {c.Left(), c.Top(), c.Width(), c.Height()}; }
    static QRect BoundsOf(const DataGridControl& g)
    {
        return {g.Left(), g.Top(), g.Width(), g.Height()};
    }
    static void SavePicture(TQELForm& form, const char* name)
    {
        // Lets pending layout and painting finish, so the picture shows the sizes just set. Here a
        // failed save does fail the test.
        QApplication::processEvents();
        EXPECT_TRUE(
            form.grab().toImage().save(QString::fromStdString((OutputFolder() / name).string())));
    }
    ScopedDialogs dialogs;
};

TEST_F(FormResizerTest, TwiceTheSizeDoublesAndTheDesignedSizeComesBackExactly)
{
    const auto form = Shown(kResizeForm);
    ASSERT_TRUE(form->ResizerActive());
    auto& name = Find<Control>(*form, "edName");
    auto& caption = Find<Label>(*form, "lblName");
    auto& title = Find<Label>(*form, "lblTitle");
    auto& grid = Find<DataGridControl>(*form, "grdLines");
    // This label sizes itself to its text, so its width depends on the font in use and is
    // measured, not written down.
    const QRect titleDesigned = BoundsOf(title);
    SavePicture(*form, "forms_resize_designed.png");

    form->resize(800, 600);
    EXPECT_EQ(BoundsOf(name), QRect(160, 10, 300, 42));
    // At 96 dots per inch a height of -11 is 8 points, and twice that is 16. The title's -40 is 30
    // points, which would give 60 and is held at 48.
    EXPECT_EQ(name.GetFont().Size(), 16);
    // The label keeps its width; the one that sizes itself fits its text in the font capped
    // at 48.
    EXPECT_EQ(BoundsOf(caption), QRect(20, 16, 60, 26));
    EXPECT_EQ(title.GetFont().Size(), 48);
    EXPECT_EQ(title.Left(), 500);
    EXPECT_GT(title.Width(), titleDesigned.width());
    EXPECT_EQ(BoundsOf(grid), QRect(20, 120, 760, 400));
    EXPECT_EQ(grid.Columns.GetItem(0)->Width(), 160);
    EXPECT_EQ(grid.Columns.GetItem(1)->Width(), 82);
    EXPECT_EQ(grid.DefaultRowHeight(), 36);
    EXPECT_EQ(grid.FixedFont().Size(), 16);
    SavePicture(*form, "forms_resize_doubled.png");

    // One and a half: the halves go to the even neighbour.
    form->resize(600, 450);
    // With 5, 35, 7 and 11 times one and a half, 7.5 goes up to 8 while 52.5, 10.5 and 16.5 go
    // down to 52, 10 and 16. Rounding halves up would give 53, 11 and 17.
    EXPECT_EQ(BoundsOf(Find<Control>(*form, "pnlOdd")),
              QRect(8, 52, 10, 16));                  // 7.5 52.5 10.5 16.5
    EXPECT_EQ(grid.Columns.GetItem(1)->Width(), 62);  // 61.5

    // The exact return shows that sizes are worked out from the designed ones and not from the
    // last ones. The title was held at 48 points, and half of that would be 24, not the designed
    // 30.
    form->resize(400, 300);
    EXPECT_EQ(BoundsOf(name), QRect(80, 5, 150, 21));
    EXPECT_EQ(name.GetFont().Height(), -11);
    EXPECT_EQ(BoundsOf(caption), QRect(10, 8, 60, 13));
    EXPECT_EQ(BoundsOf(title), titleDesigned);
    EXPECT_EQ(title.GetFont().Height(), -40);
    EXPECT_EQ(BoundsOf(Find<Control>(*form, "pnlOdd")), QRect(5, 35, 7, 11));
    EXPECT_EQ(BoundsOf(grid), QRect(10, 60, 380, 200));
    EXPECT_EQ(grid.Columns.GetItem(1)->Width(), 41);
    EXPECT_EQ(grid.DefaultRowHeight(), 18);
    EXPECT_EQ(grid.FixedFont().Height(), -11);
}

TEST_F(FormResizerTest, BelowTheMinimumTheLastSizeComesBack)
{
    const auto form = Shown(kResizeForm);
    // A form's own minimum is a third of its designed size.
    EXPECT_EQ(form->Resizer().MinHeight, 100);
    EXPECT_EQ(form->Resizer().MinWidth, 133);
    form->resize(600, 450);
    // One pixel under the minimum of 100. The height goes back to 450, the last size that was
    // accepted, and not to the designed 300.
    form->resize(600, 99);
    EXPECT_EQ(form->height(), 450);
    EXPECT_EQ(Find<Control>(*form, "edName").Height(), 32);  // still scaled to 450

    // A resizer nothing else sets keeps a quarter.
    Panel panel;
    panel.SetBounds(0, 0, 200, 100);
    Label inside(&panel);
    inside.SetParent(&panel.widget());
    inside.SetAutoSize(false);
    inside.SetBounds(10, 10, 20, 20);
    TFormResizer resizer(&panel);
    // The sizes at this moment, a panel of 200 by 100 with the label in it, are what later sizes
    // are measured against, so the label has to be placed before this call.
    resizer.Initialise();
    EXPECT_EQ(resizer.MinHeight, 25);
    // A quarter of 100 is 25, so 24 is just too small and the next ResizeAll puts the height back
    // to 100.
    panel.SetHeight(24);
    resizer.ResizeAll();
    EXPECT_EQ(panel.Height(), 100);
    // Width and height have factors of their own: twice across and half down. The label moves from
    // 10, 10 to 20, 5 and its height halves to 10, but its width stays 20 because labels keep
    // theirs. A height of 50 is above the minimum.
    panel.SetBounds(0, 0, 400, 50);
    resizer.ResizeAll();
    EXPECT_EQ(BoundsOf(inside), QRect(20, 5, 20, 10));
}

TEST_F(FormResizerTest, ClientAlignedControlsAndFreedOnesAreLeftAlone)
{
    const auto form = Shown("object frmClient: TQELForm\n"
                            "  ClientWidth = 300\n  ClientHeight = 200\n  AutoReSize = True\n"
                            "  object pnlAll: TPanel\n    Align = alClient\n"
                            "    ParentFont = False\n    Font.Height = -11\n  end\n"
                            "  object edGone: TQELENTER\n    Left = 10\n    Top = 10\n  end\n"
                            "end\n");
    auto& all = Find<Control>(*form, "pnlAll");
    // Deleted after the form was loaded, so the resize that follows has to cope with a control
    // that was there at the start and is gone now.
    delete &Find<Control>(*form, "edGone").widget();
    form->resize(600, 400);
    // The align code filled the form; the resizer left the font as it was.
    EXPECT_EQ(BoundsOf(all), QRect(0, 0, 600, 400));
    // Twice the size would have changed this font if the resizer had treated the panel like the
    // other controls.
    EXPECT_EQ(all.GetFont().Height(), -11);
}

TEST_F(FormResizerTest, ResizerNeedsAFormOrPanel)
{
    // The inner handler checks the wording and throws the exception on, so that EXPECT_THROW still
    // sees it and can check its type.
    EXPECT_THROW(
        {
            try {
                TFormResizer r(nullptr);
            } catch (const EResizerException& e) {
                EXPECT_STREQ(e.what(), "TFormResizer created without an owner");
                throw;
            }
        },
        EResizerException);
    Label label;
    // An owner is given this time, but of the wrong kind. The failure line is reached only if the
    // constructor accepts the label.
    try {
        TFormResizer r(&label);
        ADD_FAILURE();
    } catch (const EResizerException& e) {
        EXPECT_STREQ(e.what(), "TFormResizer owner must be a panel or form");
    }
}

}  // namespace
}  // namespace qel::forms
