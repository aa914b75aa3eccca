// The forms and report templates a source names with #WINFORM and #WINREPORT, through the
// built program tool as a developer runs it (tests/support/runtime_process.h): the file beside
// the source registers its fields, so that one the source never defines is refused, and a
// valid expression that does not compile is reported at the directive's line.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/runtime_process.h"

namespace qel {
namespace {

using namespace test;

constexpr char kCustomerForm[] = "object frmCust: TQELForm\n"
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

class BindingProcess : public RuntimeFolderTest {
protected:
    // qelcomp on MAIN.QEL of this source; its exit status, and its standard error in stderr_.
    int CompileSource(const std::string& source)
    {
        WriteText(data_ / "MAIN.QEL", source);
        Runtime tool(data_, {"MAIN.QEL", "MAIN.RUN"}, {keys_}, "qelcomp");
        const int status = tool.Wait(10s);
        stderr_ = tool.Stderr();
        return status;
    }
    std::string stderr_;
};

class FormBindingProcess : public BindingProcess {
protected:
    // qelcomp on MAIN.QEL beside CUSTEDIT.DFM; its exit status.
    int CompileWithForm(const std::string& defines, const std::string& valid)
    {
        std::string form = kCustomerForm;
        form.replace(form.find("%s"), 2, valid);
        WriteText(data_ / "CUSTEDIT.DFM", form);
        return CompileSource(defines + "\n#WINFORM CUSTEDIT\nQUIT\n");
    }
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

// Text, barcode and image objects are bound; a display format in braces is no part of the
// name; a sub-report tagged 0 is passed over, one tagged otherwise walked in its place.
constexpr char kOrdersReport[] = "object ppReport1: TppReport\n"
                                 "  object ppHeaderBand1: TppHeaderBand\n"
                                 "    object lblTitle: TppLabel\n"
                                 "      Caption = 'Orders'\n"
                                 "    end\n"
                                 "  end\n"
                                 "  object ppDetailBand1: TppDetailBand\n"
                                 "    object txtAmount: TppDBText\n"
                                 "      DataField = 'amount {#,##0.00}'\n"
                                 "    end\n"
                                 "    object bcCode: TppDBBarCode\n"
                                 "      DataField = 'CODE'\n"
                                 "    end\n"
                                 "    object subItems: TppSubReport\n"
                                 "      Tag = 2\n"
                                 "      object ppChildReport1: TppChildReport\n"
                                 "        object ppDetailBand2: TppDetailBand\n"
                                 "          object imgItem: TppDBImage\n"
                                 "            DataField = 'PHOTO'\n"
                                 "          end\n"
                                 "        end\n"
                                 "      end\n"
                                 "    end\n"
                                 "    object subNotes: TppSubReport\n"
                                 "      object ppChildReport2: TppChildReport\n"
                                 "        object ppDetailBand3: TppDetailBand\n"
                                 "          object txtNote: TppDBText\n"
                                 "            DataField = 'NOTE'\n"
                                 "          end\n"
                                 "        end\n"
                                 "      end\n"
                                 "    end\n"
                                 "  end\n"
                                 "end\n";

class ReportBindingProcess : public BindingProcess {
protected:
    // qelcomp on MAIN.QEL beside ORDERS.RTM; its exit status.
    int CompileWithReport(const std::string& defines)
    {
        WriteText(data_ / "ORDERS.RTM", kOrdersReport);
        return CompileSource(defines + "\n#WINREPORT ORDERS\nQUIT\n");
    }
};

TEST_F(ReportBindingProcess, TemplateFieldsAreRegistered)
{
    EXPECT_EQ(CompileWithReport("DEFINE AMOUNT TYPE R\nDEFINE CODE TYPE A SIZE 10\n"
                                "DEFINE PHOTO TYPE A SIZE 10"),
              0)
        << stderr_;
    EXPECT_TRUE(fs::exists(data_ / "MAIN.RUN"));

    // Each field the template binds and the source never defines is refused at the directive;
    // NOTE, in the sub-report tagged 0, is not among them.
    EXPECT_EQ(CompileWithReport("DEFINE CODE TYPE A SIZE 10"), 1);
    for (const char* field : {"AMOUNT", "PHOTO"})
        EXPECT_NE(stderr_.find(
                      std::string("It must be either DEFINEd or in the Data Dictionary: ") + field),
                  std::string::npos)
            << stderr_;
    EXPECT_EQ(stderr_.find("NOTE"), std::string::npos) << stderr_;
    EXPECT_EQ(stderr_.find("{"), std::string::npos) << stderr_;
    EXPECT_NE(stderr_.find("Line: 2"), std::string::npos) << stderr_;
}

TEST_F(ReportBindingProcess, MissingOrBrokenTemplateIsReported)
{
    WriteText(data_ / "BROKEN.RTM", "object ppReport1: TppReport\n  Tag = ?\n");
    for (const char* name : {"NOWHERE", "BROKEN"}) {
        EXPECT_EQ(CompileSource(std::string("#WINREPORT ") + name + "\nQUIT\n"), 1) << name;
        EXPECT_NE(
            stderr_.find(std::string("The Report File Name could not be found: ") + name + ".RTM"),
            std::string::npos)
            << stderr_;
        EXPECT_FALSE(fs::exists(data_ / "MAIN.RUN")) << name;
    }
}

}  // namespace
}  // namespace qel
