// Click to another field: a click on another field's control moves the program to that
// field's ENTER, unless that ENTER refuses clicks, is of another group or its PRE fails, or
// the running entry holds the focus.
#include <gtest/gtest.h>

#include "controls/base/control.h"
#include "core/program/program.h"
#include "core/vm/operands.h"
#include "screen/click_to_field.h"
#include "screen/entry_controls.h"
#include "tests/screen/screen_fixture.h"

namespace qel::screen {
namespace {

constexpr const char* k80x25 = "[QL5WIN]\nVideo Rows=25\nVideo Cols=80\n";

class ClickToFieldTest : public ScreenTest {
protected:
    void SetUp() override { Start(k80x25); }
    void TearDown() override
    {
        TheClickState() = {};
        Stop();
    }
    // A field with its ENTER (statement `index` from the start) and its control on row `row`.
    QWidget* Field(const char* name, int row)
    {
        const int32_t ref = builder_->Field(name, kTypeAlpha, 8);
        refs_.push_back(ref);
        TFldDesc d{};
        ResolveOperand(p(), builder_->F(ref), d);
        ui::Control* c =
            CreateEntryControl(p(), {'F', static_cast<uint32_t>(ref), 1, row}, d, base());
        return c != nullptr ? &c->widget() : nullptr;
    }
    std::vector<int32_t> refs_;
};

TEST_F(ClickToFieldTest, AClickMovesToTheClickedFieldsEnterWhenItTakesClicks)
{
    QWidget* running = Field("RUNNING", 1);
    QWidget* plain = Field("PLAIN", 2);
    QWidget* refusing = Field("REFUSING", 3);
    QWidget* grouped = Field("GROUPED", 4);
    QWidget* guarded = Field("GUARDED", 5);
    ASSERT_TRUE(running && plain && refusing && grouped && guarded);
    builder_->Add("ENTER").At(10, builder_->F(refs_[0]));                     // 0
    builder_->Add("ENTER").At(10, builder_->F(refs_[1]));                     // 1
    builder_->Add("ENTER").At(10, builder_->F(refs_[2])).Byte(91, 'Y');       // 2
    builder_->Add("ENTER").At(10, builder_->F(refs_[3])).At(85, builder_->Long(2));  // 3
    builder_->Add("ENTER").At(10, builder_->F(refs_[4])).At(42, builder_->Long(0));  // 4
    const int32_t start = builder_->Start();
    TheClickState().clickSearchStart = start;
    p().run.programCounter = start + 5;  // past the ENTERs
    p().entry.fieldEntry = true;
    form().SetEntryControl(running);

    struct Case {
        const char* what;
        QWidget* clicked;
        QWidget* keeps;
    };
    const Case refused[] = {{"the running field", running, running},
                            {"NOCLICKON", refusing, running},
                            {"another GROUP", grouped, running},
                            {"a false PRE", guarded, running}};
    for (const Case& c : refused) {
        EXPECT_EQ(FindEntryForControl(p(), *c.clicked), c.keeps) << c.what;
        EXPECT_EQ(p().run.programCounter, start + 5) << c.what;
        EXPECT_FALSE(p().entry.leaveField) << c.what;
        EXPECT_FALSE(TheClickState().clicked) << c.what;
    }
    // The running ENTER's NOCLICKOFF keeps the focus whatever is clicked.
    TheClickState().noClickOff = true;
    EXPECT_EQ(FindEntryForControl(p(), *plain), running);
    TheClickState().noClickOff = false;

    EXPECT_EQ(FindEntryForControl(p(), *plain), nullptr);
    EXPECT_EQ(p().run.programCounter, start + 1);
    EXPECT_TRUE(p().entry.leaveField);
    EXPECT_TRUE(TheClickState().clicked);
    EXPECT_EQ(TheClickState().clickedControl, plain);

    // Without a running entry nothing is chosen and the program stays where it is.
    TheClickState() = {};
    p().entry.leaveField = false;
    p().entry.fieldEntry = false;
    p().run.programCounter = start + 3;
    EXPECT_EQ(FindEntryForControl(p(), *plain), nullptr);
    EXPECT_EQ(p().run.programCounter, start + 3);
    EXPECT_FALSE(TheClickState().clicked);
}

}  // namespace
}  // namespace qel::screen
