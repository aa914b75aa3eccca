// Check boxes and radio buttons on a designed form as a person uses them, through qelrun
// (tests/support/runtime_process.h): where a click takes, and how the fields of a radio group
// follow what the screen shows after the keys and clicks of a person.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/runtime/cipher_keys.h"
#include "tests/support/runtime_process.h"

namespace qel {
namespace {

using namespace test;

// Two radio buttons in a group box and a check box, each far wider than its caption.
constexpr const char* kPayForm = R"(object frmPay: TQELForm
  Left = 40
  Top = 40
  Width = 400
  Height = 220
  Caption = 'Payment'
  object grpPay: TGroupBox
    Left = 16
    Top = 16
    Width = 200
    Height = 80
    Caption = 'Pay by'
    TabOrder = 0
    object rbCash: TQELRadioButton
      Left = 12
      Top = 24
      Width = 150
      Height = 17
      Caption = 'Cash'
      FieldName = 'CASH'
      TabOrder = 0
    end
    object rbCard: TQELRadioButton
      Left = 12
      Top = 48
      Width = 150
      Height = 17
      Caption = 'Card'
      FieldName = 'CARD'
      TabOrder = 1
    end
  end
  object chkMail: TQELCheckBox
    Left = 16
    Top = 110
    Width = 150
    Height = 17
    Caption = 'Mail'
    FieldName = 'MAIL'
    TabOrder = 1
  end
  object btnClose: TButton
    Left = 300
    Top = 160
    Width = 80
    Height = 25
    Caption = 'Close'
    TabOrder = 2
  end
end
)";

// The fields as the form leaves them, written when it closes.
constexpr const char* kPayProgram = R"(#WINFORM PAY
DEFINE CASH,CARD,MAIL TYPE L
DEFINE LINE TYPE A SIZE 40
QUIT

START:
CARD = .T.
RET

btnClose.Click:
TRACE START 'OUT.TXT'
LINE = 'CASH:' - IIF(CASH, 'T', 'F') - ' CARD:' - IIF(CARD, 'T', 'F') - ' MAIL:' - IIF(MAIL, 'T', 'F')
TRACE WRITE LINE
TRACE STOP
QUIT
RET
)";

class ChoiceControls : public RuntimeFolderTest {
protected:
    void SetUp() override
    {
        RuntimeFolderTest::SetUp();
        ASSERT_TRUE(EnsureCipherKeyFile(folder_ / "keys"));
        WriteText(data_ / "PAY.DFM", kPayForm);
        WriteText(data_ / "PAY.QEL", kPayProgram);
        WriteText(data_ / "QELPRO.INI", "[Setup]\nDfltRunPrg=PAY.RWN\nMainMenu=0\n");
        Compile("PAY.QEL", "PAY.RWN", "PAY.DFM");
    }
    // The fields' line the closing form wrote.
    std::string Fields()
    {
        return WrittenLines("OUT.TXT", [](const std::string& line) {
            return line.starts_with("CASH:");
        });
    }
};

// A click anywhere on the control, not only on its caption, checks it.
TEST_F(ChoiceControls, AClickAwayFromTheCaptionTakes)
{
    RunWithKeys("click rbCash\nclick chkMail\nsnap clicked\nclick btnClose\n");
    KeepPicture("clicked");
    EXPECT_TRUE(Shows("clicked", "rbCash")) << runStderr_;
    EXPECT_EQ(Fields(), "CASH:T CARD:F MAIL:T\n") << runStderr_;
}

// The group is one tab stop, at its checked button; arrows move round the group and check
// the button they reach; Space unchecks a checked one. Each time the fields follow what the
// buttons show, the unchecked ones' too.
TEST_F(ChoiceControls, TheRadioGroupsFieldsFollowWhatItShows)
{
    const struct {
        const char* name;
        const char* keys;
        const char* fields;
    } cases[] = {
        {"tabbed", "key TAB\nkey TAB\nkey TAB\n", "CASH:F CARD:T MAIL:F"},
        {"arrowed", "key UP\nkey TAB\n", "CASH:T CARD:F MAIL:F"},
        {"round", "key DOWN\nkey RTA\nkey TAB\n", "CASH:F CARD:T MAIL:F"},
        {"spaced", "key UP\nkey SPACE\nkey TAB\n", "CASH:F CARD:F MAIL:F"},
        {"tabback", "key UP\nkey TAB\nkey BCKTAB\n", "CASH:T CARD:F MAIL:F"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunWithKeys(std::string(c.keys) + "snap " + c.name + "\nclick btnClose\n");
        KeepPicture(c.name);
        EXPECT_EQ(Fields(), std::string(c.fields) + "\n") << Snapshot(c.name) << runStderr_;
    }
}

// A form file that takes every button of a group out of the tab order keeps it out: Tab
// goes round the check box and the button only, and the group's fields stay as they were.
TEST_F(ChoiceControls, AGroupTheFileTakesOutOfTheTabOrderStaysOut)
{
    std::string form = kPayForm;
    for (const char* button : {"'Cash'\n", "'Card'\n"}) {
        const std::size_t at = form.find(button);
        ASSERT_NE(at, std::string::npos);
        form.insert(at + std::strlen(button), "      TabStop = False\n");
    }
    WriteText(data_ / "PAY.DFM", form);
    Compile("PAY.QEL", "PAY.RWN", "PAY.DFM");
    RunWithKeys("key TAB\nkey TAB\nkey SPACE\nsnap untabbed\nclick btnClose\n");
    KeepPicture("untabbed");
    EXPECT_EQ(Fields(), "CASH:F CARD:T MAIL:T\n") << Snapshot("untabbed") << runStderr_;
}

}  // namespace
}  // namespace qel
