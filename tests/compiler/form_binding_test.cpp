// Forms and report templates named by #WINFORM and #WINREPORT: which fields their controls,
// grid columns and data-aware objects register, what a bad element or valid expression
// reports, plain and enciphered forms on disk and in the file-manager table, and the
// reports' data fields through a reader of templates.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "compiler/rt_compiler.h"
#include "core/program/program.h"
#include "core/runtime/cipher.h"
#include "tests/compiler/folder_compile_fixture.h"
#include "tests/support/fake_program_services.h"

namespace qel {
namespace {

using test::Bytes;

// A form with a field in each place a form binds one.
const std::vector<std::string> kCustEdit = {
    "object frmCust: TQELForm",
    "  Caption = 'Customer'",
    "  object edName: TQELENTER",
    "    FieldName = ' custname '",
    "    ValidExpr = 'custname <> \"\"'",
    "  end",
    "  object chkNone: TQELCheckBox",
    "    FieldName = 'NONE'",
    "  end",
    "  object pnlAddress: TPanel",
    "    object edCity: TQELComboEnter",
    "      FieldName = 'CITY'",
    "    end",
    "  end",
    "  object numTotal: TQELNumEnter",
    "    FieldName = 'TOTALS[I]'",
    "  end",
    "  object grdLines: TQELDataGrid",
    "    Columns = <",
    "      item",
    "        FieldName = 'QTY'",
    "        ValidExpr = 'qty > 0'",
    "      end>",
    "  end",
    "end",
};

// Every test here writes its forms and templates into the fixture's folder, which is the current
// one, so a bare name in a directive is enough to find them.
class FormBindingTest : public test::FolderCompileFixture {
protected:
    // FindNewField answers with an index, so 0 is a hit and only a negative result means the field
    // is not registered.
    bool Registered(std::string_view name) const { return compiler_->FindNewField(name, 0) >= 0; }
    // A form of one entry control bound to `field`, with `valid` as its valid expression.
    void WriteOneField(const std::string& file, const std::string& field,
                       const std::string& valid = "")
    {
        // The field and the valid expression are pasted between single quotes as they are, so
        // neither may hold a single quote.
        std::vector<std::string> lines = {"object frmOne: TQELForm", "  object edOne: TQELNumEnter",
                                          "    FieldName = '" + field + "'"};
        // ValidExpr has to come before the first "end", or it would no longer belong to the edOne
        // control.
        if (!valid.empty()) lines.push_back("    ValidExpr = '" + valid + "'");
        lines.insert(lines.end(), {"  end", "end"});
        Write(file, lines);
    }
    static constexpr std::string_view kDefines = "DEFINE CUSTNAME,CITY,QTY,I TYPE R";
};

TEST_F(FormBindingTest, FormRegistersTheFieldsOfItsControlsAndColumns)
{
    // The file name is in capitals and has its extension, while the directive says custedit, so
    // the compiler has to supply both.
    Write("CUSTEDIT.DFM", kCustEdit);
    ASSERT_TRUE(Compile(
        {std::string(kDefines), "DEFINE TOTALS TYPE R ARRAY 2", "#WINFORM custedit", "QUIT"}));
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    // ' custname ' loses its blanks and its lower case, CITY sits one level down inside a panel,
    // TOTALS[I] yields the array and its subscript, and QTY comes from a grid column.
    for (const char* name : {"CUSTNAME", "CITY", "TOTALS", "I", "QTY"})
        EXPECT_TRUE(Registered(name)) << name;
    // A FieldName of NONE binds nothing. It has no DEFINE either, so registering it would also
    // break the check for no boxes above.
    EXPECT_FALSE(Registered("NONE"));
    EXPECT_TRUE(compiler().forcerwn);
}

TEST_F(FormBindingTest, FieldsTheFormRegistersMustBeDefined)
{
    // The form's fields go through the field allocation like the source's own.
    Write("CUSTEDIT.DFM", kCustEdit);
    // CITY is the one field left out of the DEFINE lines, and only the form mentions it, so the
    // report can come from nowhere else.
    Compile({"DEFINE CUSTNAME,QTY,I TYPE R", "DEFINE TOTALS TYPE R ARRAY 2", "#WINFORM CUSTEDIT",
             "QUIT"});
    // An ASSERT, because the next check indexes the first box.
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_TRUE(Boxes()[0].starts_with("This field was used in the program.  It must be either "
                                       "DEFINEd or in the Data Dictionary: CITY "))
        << Boxes()[0];
}

TEST_F(FormBindingTest, ScreenFieldElementsAreChecked)
{
    struct Case {
        std::string field;
        std::string box;  // empty: none
    };
    // With ARRAY 2 the highest subscript accepted is 2, so 3 is out of range. 99999999999 does not
    // fit in 32 bits and is reported as no legal integer, like 3X, not as too large.
    const Case cases[] = {
        {"TOTALS[2]", ""},
        {"TOTALS[3]", "The array element specified in a screen field is greater than the maximum "
                      "number of elements for the field: TOTALS[3]"},
        {"TOTALS[3X]", "If you specify a numeric value as the array specifier in a screen field "
                       "it must be a legal integer value: TOTALS[3X]"},
        {"TOTALS[99999999999]", "If you specify a numeric value as the array specifier in a "
                                "screen field it must be a legal integer value: "
                                "TOTALS[99999999999]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        NewProgram();
        // Boxes pile up over the cases, so the count is taken before the compile and only the
        // boxes after it are compared.
        const std::size_t before = Boxes().size();
        WriteOneField("ONE.DFM", c.field);
        Compile({"DEFINE TOTALS TYPE R ARRAY 2", "#WINFORM ONE", "QUIT"});
        const std::vector<std::string> all = Boxes();
        const std::vector<std::string> shown(all.begin() + static_cast<std::ptrdiff_t>(before),
                                             all.end());
        // Comparing whole vectors checks the number of boxes as well as the text: an empty box
        // field demands that none was shown.
        EXPECT_EQ(shown,
                  c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box});
    }
}

TEST_F(FormBindingTest, ValidExpressionThatDoesNotCompileIsReportedAtTheDirective)
{
    // The open parenthesis is never closed, which makes the expression fail to compile.
    WriteOneField("ONE.DFM", "QTY", "qty > (1");
    Compile({"DEFINE QTY TYPE R", "#WINFORM ONE", "QUIT"});
    ASSERT_FALSE(Boxes().empty());
    // Only the last box is checked, since the expression's own error may be shown before it. The
    // text comes back in capitals.
    EXPECT_EQ(Boxes().back(), "Error while compiling Valid Expression: QTY > (1");
    EXPECT_EQ(dialogs_->boxes().back().caption, "FATAL ERR - File: TEST Line: 2");
}

TEST_F(FormBindingTest, EncipheredFormIsReadUnderThePhraseInAnyCase)
{
    // Used by the second compile below: a readable plain form that must be passed over once forms
    // are enciphered.
    WriteOneField("PLAIN.DFM", "QTY");
    const auto image =
        EncipherFormImage(Bytes({"object frmOne: TQELForm", "  object edOne: TQELENTER",
                                 "    FieldName = 'CITY'", "  end", "end"}),
                          "sesame");
    // The image may be missing if enciphering fails, so it is checked before it is dereferenced.
    ASSERT_TRUE(image);
    WriteBytes("SECRET.DCY", *image);
    // ".DFM" in the name is replaced: with FORMSENCRYPTED every form is the ".DCY" one.
    ASSERT_TRUE(
        Compile({"DEFINE CITY TYPE R", "#FORMSENCRYPTED Sesame", "#WINFORM SECRET.DFM", "QUIT"}));
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_TRUE(Registered("CITY"));

    NewProgram();
    // SECRET.DCY exists but gives no form under the wrong phrase, while PLAIN exists only as
    // PLAIN.DFM. Both end in the same message, which names the .DCY file.
    Compile({"#FORMSENCRYPTED WRONG", "#WINFORM SECRET", "#WINFORM PLAIN", "QUIT"});
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Unable to load form: SECRET.DCY",
                                                 "Unable to load form: PLAIN.DCY"}));
    EXPECT_FALSE(Registered("CITY"));
    EXPECT_FALSE(compiler().forcerwn);
}

TEST_F(FormBindingTest, FormThatIsNoFormRegistersNothing)
{
    Write("JUNK.DFM", {"this is no form file"});
    // JUNK.DFM exists without being a form and MISSING.DFM does not exist; the message is the same
    // for both.
    Compile({"#WINFORM JUNK", "#WINFORM MISSING", "QUIT"});
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Unable to load form: JUNK.DFM",
                                                 "Unable to load form: MISSING.DFM"}));
    EXPECT_FALSE(compiler().forcerwn);
}

TEST_F(FormBindingTest, FileManagerModeReadsTheFormOfItsOwnName)
{
    // Nothing passes the table to the compiler by hand, so it has to be constructed before the
    // compile and stay alive until it is over.
    test::FakeProgramServices table;
    // TearDown puts the saved settings back, so the flag does not reach other tests.
    Settings().fileMgrInUse = true;
    WriteOneField("CUSTEDIT.DFM", "CITY");  // not looked at
    // The three candidates bind different fields and only QTY is defined, so taking the disk file
    // or OTHER.DFM would show up as a box and as a registered CITY.
    table.streams["OTHER.DFM"] = {Bytes(kCustEdit), "DFM"};
    table.streams["CUSTEDIT.DFM"] = {Bytes({"object frmOne: TQELForm", "  object edOne: TQELENTER",
                                            "    FieldName = 'QTY'", "  end", "end"}),
                                     "DFM"};
    ASSERT_TRUE(Compile({"DEFINE QTY TYPE R", "#WINFORM CUSTEDIT", "QUIT"}));
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_TRUE(Registered("QTY"));
    EXPECT_FALSE(Registered("CITY"));
}

// A reader of templates that answers from a table of file contents.
class TableReportReader : public CompilerReportReader {
public:
    // The whole content of the file serves as the key. No entry gives nullopt, a template that
    // cannot be read, which differs from an empty list, a template without fields.
    std::optional<std::vector<std::string>> DataFields(std::span<const uint8_t> bytes) override
    {
        const auto found = fields.find(std::string(bytes.begin(), bytes.end()));
        if (found == fields.end()) return std::nullopt;
        return found->second;
    }
    std::map<std::string, std::vector<std::string>> fields;
};

TEST_F(FormBindingTest, ReportRegistersItsDataFieldsWithoutTheirFormats)
{
    TableReportReader reader;
    // The format in braces is cut off and the name put in capitals, so "amount {#,##0.00}"
    // registers AMOUNT. TOTALS[3] lies beyond ARRAY 2 and is reported as a form's element would
    // be.
    reader.fields["sales"] = {"amount {#,##0.00}", "CustName", "TOTALS[3]"};
    WriteBytes("SALES.RTM", {'s', 'a', 'l', 'e', 's'});
    WriteBytes("BROKEN.RTM", {'?'});
    // The compiler gets a plain pointer and outlives the reader, which ends with this test body,
    // so no report may be compiled after it.
    compiler().SetReportReader(&reader);
    // The .QRP of the first name gives way to .RTM, and the other two names get .RTM added.
    // BROKEN.RTM exists but the reader rejects it, which is reported just like the absent
    // GONE.RTM.
    Compile({"DEFINE AMOUNT,CUSTNAME TYPE R", "DEFINE TOTALS TYPE R ARRAY 2",
             "#WINREPORT SALES.QRP", "#WINREPORT BROKEN", "#WINREPORT GONE", "QUIT"});
    EXPECT_EQ(Boxes(), (std::vector<std::string>{
                           "The array element specified in a screen field is greater than the "
                           "maximum number of elements for the field: TOTALS[3]",
                           "The Report File Name could not be found: BROKEN.RTM",
                           "The Report File Name could not be found: GONE.RTM"}));
    EXPECT_TRUE(Registered("AMOUNT"));
    EXPECT_TRUE(Registered("CUSTNAME"));
    // The one report that was read is enough to set the flag, despite the two failures after it.
    EXPECT_TRUE(compiler().forcerwn);
}

TEST_F(FormBindingTest, ReportWithoutAReaderIsOnlyLookedFor)
{
    WriteBytes("SALES.RTM", {'s'});
    // No reader is set, so the content of SALES.RTM does not matter and its presence alone keeps
    // it out of the boxes.
    Compile({"#WINREPORT SALES", "#WINREPORT GONE", "QUIT"});
    EXPECT_EQ(Boxes(),
              std::vector<std::string>{"The Report File Name could not be found: GONE.RTM"});
}

}  // namespace
}  // namespace qel
