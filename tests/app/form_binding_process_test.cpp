// The forms a source names with #WINFORM, through the built program tool as a developer runs
// it (tests/support/runtime_process.h): the form file beside the source registers its
// fields, so that one the source never defines is refused, and a valid expression that does
// not compile is reported at the directive's line.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/runtime_process.h"

namespace qel {
namespace {

using namespace test;

constexpr char kCustomerForm[] =
    "object frmCust: TQELForm\n"
    "  object edName: TQELENTER\n"
    "    FieldName = 'CUSTNAME'\n"
    "  end\n"
    "  object grdLines: TQELDataGrid\n"
    "    Columns = <\n"
    "      item\n"
    "        FieldName = 'QTY'\n"
    "        ValidExpr = '%s'\n"
    "      end>\n"
    "  end\n"
    "end\n";

class FormBindingProcess : public RuntimeFolderTest {
protected:
    // qelcomp on MAIN.QEL beside CUSTEDIT.DFM; its exit status.
    int CompileWithForm(const std::string& defines, const std::string& valid)
    {
        std::string form = kCustomerForm;
        form.replace(form.find("%s"), 2, valid);
        WriteText(data_ / "CUSTEDIT.DFM", form);
        WriteText(data_ / "MAIN.QEL", defines + "\n#WINFORM CUSTEDIT\nQUIT\n");
        Runtime tool(data_, {"MAIN.QEL", "MAIN.RUN"}, {keys_}, "qelcomp");
        const int status = tool.Wait(10s);
        stderr_ = tool.Stderr();
        return status;
    }
    std::string stderr_;
};

TEST_F(FormBindingProcess, FormFieldsAreRegisteredAndItsExpressionsCompiled)
{
    EXPECT_EQ(CompileWithForm("DEFINE CUSTNAME TYPE A SIZE 20\nDEFINE QTY TYPE R", "qty > 0"), 0)
        << stderr_;
    EXPECT_TRUE(fs::exists(data_ / "MAIN.RUN"));

    // QTY is bound by the grid's column alone, and the column's expression is cut short.
    EXPECT_EQ(CompileWithForm("DEFINE CUSTNAME TYPE A SIZE 20", "qty > ("), 1);
    EXPECT_NE(stderr_.find("Line: 2"), std::string::npos) << stderr_;
    EXPECT_NE(stderr_.find("Error while compiling Valid Expression: QTY > ("), std::string::npos)
        << stderr_;
    EXPECT_NE(stderr_.find("It must be either DEFINEd or in the Data Dictionary: QTY"),
              std::string::npos)
        << stderr_;
}

TEST_F(FormBindingProcess, MissingFormIsReported)
{
    WriteText(data_ / "MAIN.QEL", "#WINFORM NOWHERE\nQUIT\n");
    Runtime tool(data_, {"MAIN.QEL", "MAIN.RUN"}, {keys_}, "qelcomp");
    EXPECT_EQ(tool.Wait(10s), 1);
    EXPECT_NE(tool.Stderr().find("Unable to load form: NOWHERE.DFM"), std::string::npos)
        << tool.Stderr();
    EXPECT_FALSE(fs::exists(data_ / "MAIN.RUN"));
}

}  // namespace
}  // namespace qel
