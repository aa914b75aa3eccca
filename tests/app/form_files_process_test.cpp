// The form-file conversions through the built runtime, as a program calls them
// (tests/support/runtime_process.h): a text form file into the binary form and back, a
// "binary" file that already holds text, and a text that is no form.
#include <gtest/gtest.h>

#include <string>

#include "forms/stream/form_stream.h"
#include "forms/stream/text_form.h"
#include "tests/support/runtime_process.h"

namespace qel {
namespace {

using namespace test;

// Written as the writer writes, so that text to binary to text gives it back byte for byte.
const char kMenuForm[] = "object frmMenu: TQELForm\n"
                         "  Left = 20\n"
                         "  Top = -4\n"
                         "  Caption = 'Menu'#13#10'and '#8364' ''more'''\n"
                         "  Color = clBtnFace\n"
                         "  Font.Style = [fsBold, fsItalic]\n"
                         "  Scale = 1.25\n"
                         "  Rate = 2.5s\n"
                         "  Price = 15000c\n"
                         "  Stamp = 45000.5d\n"
                         "  Big = 5000000000\n"
                         "  object lstItems: TQELComboBox\n"
                         "    Items.Strings = (\n"
                         "      'one'\n"
                         "      'two')\n"
                         "    Glyph.Data = {\n"
                         "      0001ABFF}\n"
                         "    Visible = False\n"
                         "  end\n"
                         "  object grdLines: TQELDataGrid\n"
                         "    Columns = <\n"
                         "      item\n"
                         "        Width = 80\n"
                         "      end\n"
                         "      item [2]\n"
                         "        Header = 'Qty'\n"
                         "      end>\n"
                         "  end\n"
                         "end\n";

// Each test puts its form files in data_, makes one call to Run, then checks three things: the
// returned trace lines, stderr_, and the files left on disk.
class FormFilesProcess : public RuntimeFolderTest {
protected:
    // Wraps the body between TRACE START and TRACE STOP, so a body only has to fill LINE (at most
    // 60 characters) and write it. A result is returned only if its line holds a colon, hence tags
    // such as 'T2D:' in the tests.
    std::string Run(const std::string& body)
    {
        stderr_ = RunMain("DEFINE LINE TYPE A SIZE 60\nTRACE START 'OUT.TXT'\n" + body +
                          "TRACE STOP\nQUIT\n");
        // A trace line starting with "Trace log" is dropped even when it has a colon of its own.
        return WrittenLines("OUT.TXT", [](const std::string& line) {
            return line.find(":") != std::string::npos && !line.starts_with("Trace log");
        });
    }
    std::string stderr_;
};

TEST_F(FormFilesProcess, TextBecomesBinaryAndBinaryTextAgain)
{
    WriteText(data_ / "MENU.txt", kMenuForm);
    WriteText(data_ / "TEXTONLY.DFM", kMenuForm);
    // Order matters: the second call reads what the first wrote. It names MENU.BIN, though the
    // file on disk is MENU.dfm, so the extension gives way on the source side as well.
    const std::string out =
        Run("LINE = 'T2D:' - IIF(TXT_TO_DFM('MENU', 'MENU.BIN'), 'Y', 'N')\nTRACE WRITE LINE\n"
            "LINE = 'D2T:' - IIF(DFM_TO_TXT('MENU.BIN', 'BACK'), 'Y', 'N')\nTRACE WRITE LINE\n"
            "LINE = 'COPY:' - IIF(DFM_TO_TXT('TEXTONLY', 'COPY'), 'Y', 'N')\nTRACE WRITE LINE\n");
    EXPECT_EQ(out, "T2D:Y\nD2T:Y\nCOPY:Y\n") << stderr_;
    EXPECT_EQ(stderr_.find("box "), std::string::npos) << stderr_;

    // The destination took ".dfm", and holds the resource header and the binary stream.
    const std::string binary = ReadAll(data_ / "MENU.dfm");
    ASSERT_GT(binary.size(), 20u);
    // The length 12 is needed because the literal holds zero bytes: without it the string would
    // end after \xFF\x0A, and only two bytes would be compared.
    EXPECT_EQ(binary.substr(0, 12), std::string("\xFF\x0A\x00TQELFORM\x00", 12));
    EXPECT_NE(binary.find("TPF0"), std::string::npos);
    forms::FormNode fromBinary, fromText;
    QString error;
    // The whole file goes in, resource header included. The span only points into binary, which
    // must stay alive and unchanged during the call.
    ASSERT_TRUE(forms::ReadFormStream(
        std::span(reinterpret_cast<const uint8_t*>(binary.data()), binary.size()), fromBinary,
        error))
        << error.toStdString();
    ASSERT_TRUE(forms::ReadTextForm(QString::fromLatin1(kMenuForm), fromText, error));
    // Comparing the parsed trees checks the binary form by itself; the round trip below could
    // still pass if writing and reading it shared the same mistake.
    EXPECT_EQ(fromBinary, fromText);

    EXPECT_EQ(ReadAll(data_ / "BACK.txt"), kMenuForm);
    EXPECT_EQ(ReadAll(data_ / "COPY.txt"), kMenuForm);
}

TEST_F(FormFilesProcess, AFileThatCannotBeConvertedSaysWhyAndWritesNothing)
{
    WriteText(data_ / "BROKEN.TXT", "object frmBroken: TQELForm\n  Left = 20\n  Top = ?\nend\n");
    // This is the destination of the failing conversion; its content shows whether the file was
    // truncated or overwritten before the error was found.
    WriteText(data_ / "BROKEN.DFM", "kept");
    const std::string out =
        Run("LINE = 'BAD:' - IIF(TXT_TO_DFM('BROKEN.TXT', 'BROKEN'), 'Y', 'N')\nTRACE WRITE LINE\n"
            "LINE = 'NONE:' - IIF(DFM_TO_TXT('MISSING', 'OUT2'), 'Y', 'N')\nTRACE WRITE LINE\n");
    EXPECT_EQ(out, "BAD:N\nNONE:N\n") << stderr_;
    EXPECT_NE(stderr_.find("TXT_TO_DFM: the form file BROKEN.TXT cannot be converted: Line 3: "
                           "value expected"),
              std::string::npos)
        << stderr_;
    // The program passed plain MISSING, so the message also shows that the default extension was
    // added before the read.
    EXPECT_NE(stderr_.find("DFM_TO_TXT: the form file MISSING.DFM cannot be read"),
              std::string::npos)
        << stderr_;
    EXPECT_EQ(ReadAll(data_ / "BROKEN.DFM"), "kept");
    // The extension is in lower case because a successful conversion writes it so, as COPY.txt
    // shows in the test above.
    EXPECT_FALSE(fs::exists(data_ / "OUT2.txt"));
}

}  // namespace
}  // namespace qel
