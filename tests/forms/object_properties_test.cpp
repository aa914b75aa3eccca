// Property access by name, through the core's form services as statements and functions
// reach it: which object and property a name finds and the status it leaves, the kinds a
// property reads as, setting by the property's type, and the "=" statement on
// "@object.property" run in a program.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "controls/entry/check_enter.h"
#include "controls/entry/memo_enter.h"
#include "controls/entry/qel_combo_box.h"
#include "controls/entry/qel_enter.h"
#include "core/program/program.h"
#include "core/program/trace.h"
#include "core/shared/runtime_services.h"
#include "core/vm/execute_loop.h"
#include "core/vm/object_properties.h"
#include "data/manager/assignment_hooks.h"
#include "forms/form_classes.h"
#include "forms/form_services.h"
#include "forms/qel_form.h"
#include "tests/forms/test_app.h"
#include "tests/support/program_builder.h"
#include "tests/support/scripted_dialogs.h"

namespace qel::forms {
namespace {

using namespace ui;

// Builds a form with one edit box and one check box in code, installs the form services and
// assignment hooks, and makes the builder's program the current one. The tests then name objects
// and properties as text, either calling the services directly or running "=" statements, and
// compare the controls with what came back. The program's current form id links the two sides,
// since object names are looked up on that form.
class ObjectPropertiesTest : public WithApp, public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterFormClasses();
        InitCommandTable();
        services_->forms = &forms_;
        services_->assignmentHooks = &hooks_;
        form_.SetName("FRMMAIN");
        edit_ = new TQELENTER(&form_);
        edit_->SetName("Edit1");
        edit_->SetParent(&form_);
        check_ = new TQELCheckBox(&form_);
        check_->SetName("chkDone");
        check_->SetParent(&form_);
        // Starts true so that the program test, which assigns 0 to Checked, has a change to show.
        check_->SetChecked(true);
        b_.program().formProgram = true;
        b_.program().screen.currentForm = form_.Id();
        SetCurrentProgram(&b_.program());
    }
    void TearDown() override
    {
        // The program lives inside this fixture's builder, so the global pointer must be cleared
        // before the members are destroyed.
        SetCurrentProgram(nullptr);
        // An answer left over means a warning box that a test expected never appeared.
        EXPECT_EQ(dialogs_->unusedAnswers(), 0u);
    }
    TPrgData& program() { return b_.program(); }
    // Holds the outcome of the latest lookup only, so it has to be read before another property is
    // accessed.
    int32_t status() { return program().screen.objectPropStatus; }

    ScopedDialogs dialogs_;
    ServicesScope services_;
    DesignedFormServices forms_;
    files::DataAssignmentHooks hooks_;
    TQELForm form_;
    // Both controls are created in SetUp with the form as owner; the fixture itself never deletes
    // them.
    TQELENTER* edit_ = nullptr;
    TQELCheckBox* check_ = nullptr;
    test::ProgramBuilder b_;
};

// An object name matches a component, or the form when the form's name starts with it, in either
// case ignoring letter case. With the form FRMMAIN, "FRM" and the empty name both reach the form,
// while "FRMX" differs at the fourth letter and finds nothing.
TEST_F(ObjectPropertiesTest, ANameFindsAComponentOrTheFormItBegins)
{
    const struct {
        const char* object;
        const char* property;
        bool found;
        int32_t status;
        // Zero stands both for a failed lookup and for a property holding an object, so only the
        // returned flag separates "Bogus" from "Font".
        char kind;
        const char* text;  // for kind S
    } cases[] = {
        {"FRM", "Caption", true, kPropertyFound, 'S', "Main"},  // no component FRM
        {"", "caption", true, kPropertyFound, 'S', "Main"},
        {"frmmain", "CAPTION", true, kPropertyFound, 'S', "Main"},
        {"FRMX", "Caption", false, kNoSuchObject, 0, ""},
        {"edit1", "Text", true, kPropertyFound, 'S', "typed"},
        {"Edit1", "Bogus", false, kNoSuchProperty, 0, ""},
        {"Edit1", "Font.Color", true, kPropertyFound, 'I', ""},
        {"Edit1", "Font.Bogus", false, kPropertyFound, 0, ""},   // the first part was found
        {"Edit1", "Font.Name.X", false, kPropertyFound, 0, ""},  // a second "." is not followed
        {"Edit1", "Text.X", false, kPropertyFound, 0, ""},       // the first part holds no object
        {"Edit1", "Font", true, kPropertyFound, 0, ""},          // an object reads as no kind
        {"chkDone", "Checked", true, kPropertyFound, 'B', ""},
        {"FRM", "BorderStyle", true, kPropertyFound, 'I', ""},
        {"Edit1", "PasswordChar", true, kPropertyFound, 'C', ""},
    };
    form_.SetCaption("Main");
    edit_->SetText("typed");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.object) + " " + c.property);
        // A new one for each row, so a failed lookup cannot pass or fail on the kind left by the
        // row before.
        TProperty p;
        EXPECT_EQ(Services().forms->GetObjectProperty(program(), c.object, c.property, p), c.found);
        EXPECT_EQ(status(), c.status);
        EXPECT_EQ(p.kind, c.kind);
        if (c.kind == 'S') {
            EXPECT_EQ(p.text, c.text);
        }
    }
    // Id 0 means no form. The same "FRM" that was found above now fails, with a status of its own
    // rather than kNoSuchObject.
    program().screen.currentForm = 0;
    TProperty p;
    EXPECT_FALSE(Services().forms->GetObjectProperty(program(), "FRM", "Caption", p));
    EXPECT_EQ(status(), kNoCurrentForm);
}

TEST_F(ObjectPropertiesTest, EachReaderTakesItsOwnKind)
{
    form_.SetBorderStyle(TBorderStyle::bsDialog);
    EXPECT_EQ(GetPropertyInt(program(), "FRM", "BorderStyle"), 3) << "an enumeration's ordinal";
    // The integer reader gives -1 for a wrong kind as well as for an unknown property, as "Bogus"
    // shows below, so the result alone does not tell which happened.
    EXPECT_EQ(GetPropertyInt(program(), "chkDone", "Checked"), -1) << "a Boolean is no integer";
    // The last argument is the fallback. 7 is neither 0 nor 1, so getting 1 proves that the
    // property was really read; a text property or an unknown object hands the fallback back.
    EXPECT_EQ(GetPropertyFlag(program(), "chkDone", "Checked", 7), 1);
    check_->SetChecked(false);
    EXPECT_EQ(GetPropertyFlag(program(), "chkDone", "Checked", 7), 0);
    EXPECT_EQ(GetPropertyFlag(program(), "chkDone", "Caption", 7), 7);
    EXPECT_EQ(GetPropertyFlag(program(), "nobody", "Checked", 9), 9);
    EXPECT_EQ(GetPropertyInt(program(), "Edit1", "Bogus"), -1);
    edit_->SetText("abc");
    EXPECT_EQ(GetPropertyText(program(), "Edit1", "TEXT"), "abc");
    // Left is an integer, and the text reader does not convert it. Setting is more lenient: an
    // integer written to a text property becomes its decimal digits.
    EXPECT_EQ(GetPropertyText(program(), "Edit1", "Left"), "");
}

TEST_F(ObjectPropertiesTest, SettingFollowsThePropertysType)
{
    FormServices& fs = *Services().forms;
    EXPECT_TRUE(fs.SetPropertyInt(program(), "Edit1", "Enabled", 0));
    EXPECT_FALSE(edit_->Enabled());
    EXPECT_TRUE(fs.SetPropertyInt(program(), "Edit1", "Left", 40));
    EXPECT_EQ(edit_->Left(), 40);
    EXPECT_TRUE(fs.SetPropertyInt(program(), "FRM", "Caption", 12));
    EXPECT_EQ(form_.Caption(), "12") << "an integer gives its decimal text";
    EXPECT_TRUE(fs.SetPropertyInt(program(), "Edit1", "Font.Color", 255));
    EXPECT_EQ(edit_->GetFont().Color(), 255);
    EXPECT_TRUE(fs.SetPropertyInt(program(), "FRM", "RememberSizeDate", 45000));
    EXPECT_EQ(form_.RememberSizeDate(), 45000.0);
    // The return value tells whether the property was found, not whether it changed. 99 is no
    // border style, so the call is true and the form keeps the style it was created with.
    EXPECT_TRUE(fs.SetPropertyInt(program(), "FRM", "BorderStyle", 99)) << "found, but refused";
    EXPECT_EQ(form_.BorderStyle(), TBorderStyle::bsSizeable);
    EXPECT_TRUE(fs.SetPropertyInt(program(), "Edit1", "Font", 3)) << "an object changes nothing";

    // The answer is queued before the call that opens the box.
    dialogs_->answer(IDOK);
    // The setter has no conversion for this property's type: it warns, leaves the style at 0 and
    // still returns true because the name was found.
    EXPECT_TRUE(fs.SetPropertyInt(program(), "Edit1", "Font.Style", 1));
    ASSERT_EQ(dialogs_->boxes().size(), 1u);
    EXPECT_EQ(dialogs_->boxes()[0].text, "Property Type not Supported");
    EXPECT_EQ(dialogs_->boxes()[0].caption, "System Warning");
    EXPECT_EQ(edit_->GetFont().Style(), 0);

    EXPECT_FALSE(fs.SetPropertyInt(program(), "Edit1", "Font.Bogus", 1));
    EXPECT_EQ(status(), kPropertyFound);
    EXPECT_FALSE(fs.SetPropertyInt(program(), "Nobody", "Left", 1));
    EXPECT_EQ(status(), kNoSuchObject);

    // A rename is allowed; one to a name another component has is refused with a warning.
    EXPECT_TRUE(fs.SetPropertyInt(program(), "Edit1", "Name", 5));
    EXPECT_EQ(edit_->Name(), "5");
    // The edit box now answers to "5", its new name. Giving the check box "7" sets up the clash
    // for the next rename.
    EXPECT_TRUE(fs.SetPropertyInt(program(), "chkDone", "Name", 7));
    dialogs_->answer(IDOK);
    EXPECT_TRUE(fs.SetPropertyInt(program(), "5", "Name", 7));
    // Boxes accumulate over the whole test, so the font style warning is number 0 and this one
    // number 1.
    ASSERT_EQ(dialogs_->boxes().size(), 2u);
    EXPECT_EQ(dialogs_->boxes()[1].text, "A component named 7 already exists");
    EXPECT_EQ(edit_->Name(), "5");
}

// One pair of calls serves both a memo, whose lines are a single string joined by newlines, and a
// combo box, whose items are a list object. An empty list comes back as an empty vector, whereas a
// property that is no list, or an unknown object, gives nullopt.
TEST_F(ObjectPropertiesTest, ListLinesAreReadAndReplacedInEveryKindOfList)
{
    auto* memo = new TQELMemo(&form_);
    memo->SetName("memReport");
    memo->SetParent(&form_);
    auto* combo = new TQELComboBox(&form_);
    combo->SetName("cboItems");
    combo->SetParent(&form_);
    FormServices& fs = *Services().forms;
    using Lines = std::vector<std::string>;
    EXPECT_EQ(fs.ListLines(program(), "memReport", "Lines"), Lines{})
        << "an empty memo has no lines";
    // Byte 0x80 is the euro sign in cp1252 and U+20AC in the controls, so it shows the conversion
    // both ways. The blank after \x80 also ends the hex escape, which would otherwise take in
    // following digits.
    const Lines lines = {"Approved", "Total \x80 12.50"};
    EXPECT_TRUE(fs.SetListLines(program(), "memreport", "Lines", lines));
    EXPECT_EQ(memo->Lines(), u"Approved\nTotal \u20AC 12.50"_qs) << "cp1252 lines";
    EXPECT_EQ(fs.ListLines(program(), "MEMREPORT", "lines"), lines);
    EXPECT_TRUE(fs.SetListLines(program(), "cboItems", "Items", lines));
    EXPECT_EQ(combo->Items().Lines(), (QStringList{"Approved", u"Total \u20AC 12.50"_qs}));
    EXPECT_EQ(fs.ListLines(program(), "cboItems", "Items"), lines);
    EXPECT_FALSE(fs.SetListLines(program(), "cboItems", "Text", lines));
    EXPECT_EQ(fs.ListLines(program(), "cboItems", "Text"), std::nullopt);
    EXPECT_EQ(fs.ListLines(program(), "Nobody", "Lines"), std::nullopt);
    EXPECT_FALSE(fs.SetListLines(program(), "Nobody", "Lines", lines));
    EXPECT_EQ(status(), kNoSuchObject);
}

TEST_F(ObjectPropertiesTest, ARenameIsTracedAndAFontsNameIsNoRename)
{
    const std::string trace = ::testing::TempDir() + "rename_trace.txt";
    ASSERT_TRUE(OpenTrace(trace, false));
    FormServices& fs = *Services().forms;
    // Both properties are called Name, but only the component's own may be traced as a rename.
    // Both are set while the trace is open, so the file can show one line present and the other
    // absent.
    EXPECT_TRUE(fs.SetPropertyFromValue(program(), "Edit1", "Font.Name",
                                        Resolve(program(), b_.Alpha("Courier"))));
    EXPECT_TRUE(fs.SetPropertyFromValue(program(), "Edit1", "Name",
                                        Resolve(program(), b_.Alpha("edtCity"))));
    // Closed first, so that the file is finished when it is read back.
    CloseTrace();
    std::ifstream in(trace, std::ios::binary);
    // The parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string lines((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(edit_->GetFont().Name(), "Courier");
    EXPECT_EQ(lines.find("renamed by name to Courier"), std::string::npos) << lines;
    EXPECT_NE(lines.find("Component renamed by name to edtCity"), std::string::npos) << lines;
    std::remove(trace.c_str());
}

TEST_F(ObjectPropertiesTest, AssignmentsToObjectPropertiesRunInAProgram)
{
    const int32_t count = b_.Field("COUNT", 'R', 4);
    const int32_t name = b_.Field("NAME", 'A', 8);
    // Operand 0 is the target and operand 5 the value. A text constant starting with "@" as target
    // names an object's property instead of a field.
    b_.Add("=").At(0, b_.F(count)).At(5, b_.Long(42));
    b_.Add("=").At(0, b_.F(name)).At(5, b_.Alpha("abc"));
    b_.Add("=").At(0, b_.Alpha("@FRM.Caption")).At(5, b_.F(count));
    b_.Add("=").At(0, b_.Alpha("@Edit1.text")).At(5, b_.F(name));
    b_.Add("=").At(0, b_.Alpha("@chkDone.Checked")).At(5, b_.Long(0));
    // Kept last because a later successful lookup would overwrite the status checked at the end.
    b_.Add("=").At(0, b_.Alpha("@Nobody.Caption")).At(5, b_.F(name));
    // The loop takes no argument; it relies on the current program set in SetUp and on this
    // starting position.
    program().run.programCounter = b_.Start();
    RunProgramLoop();
    // COUNT is four wide, so 42 arrives with two leading blanks. The text field NAME is eight
    // wide, yet "abc" reaches the edit box without trailing blanks.
    EXPECT_EQ(form_.Caption(), "  42") << "the number's text, in its display length";
    EXPECT_EQ(edit_->Text(), "abc");
    EXPECT_FALSE(check_->Checked());
    EXPECT_EQ(status(), kNoSuchObject) << "the last lookup's";
}

}  // namespace
}  // namespace qel::forms
