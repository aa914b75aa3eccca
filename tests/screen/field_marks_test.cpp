// A program that computes with its fields on the screen: its stores mark their controls, and
// at the wait that follows the screen shows what a redisplay at every store would have shown,
// also where a write that redisplays nothing changed a field since its last store.
#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "core/vm/evaluator.h"
#include "functions/function_library.h"
#include "screen/entry_controls.h"
#include "screen/field_marks.h"
#include "screen/field_output_commands.h"
#include "screen/screen_formats.h"
#include "screen/screen_reader.h"
#include "tests/screen/screen_program_fixture.h"
#include "tests/support/scripted_dialogs.h"

namespace qel::screen {
namespace {

using namespace std::chrono_literals;

// A field item of a screen format: name, column, row, length.
std::string FieldItem(const std::string& name, int column, int row, int length)
{
    char numbers[16];
    std::snprintf(numbers, sizeof numbers, "%03d%03d%03d", column, row, length);
    std::string line = name + std::string(18 - name.size(), ' ') + numbers;
    line.resize(37, ' ');
    return line + "    0";
}

class FieldMarksTest : public ScreenProgramTest {
protected:
    void SetUp() override
    {
        // Dark blue on white, so that the picture reads whatever the desktop's colours are.
        Start("[QL5WIN]\nVideo Rows=25\nVideo Cols=80\nForm Bkg Color=16777215\n"
              "Form Font Color=8388608\nWindow Bkg Color=16777215\nWindow Text Color=8388608\n"
              "Disp Bkg Color=16777215\nDisp Font Color=8388608\nEntry Bkg Color=16777215\n"
              "Entry Font Color=8388608\n");
        InitCommandTable();
        InitFunctionTable();
        InstallExpressionLayer();
        InstallFunctionLibrary();
        InstallFieldOutputCommands(CommandTable());
        InstallScreenFormatCommands(CommandTable());
        form().show();
        UseScreenHooks();
    }
    void TearDown() override { Stop(); }
    // Runs the lines with the scripted keys; false when the deadline ended the run.
    bool RunScripted(std::vector<std::string> lines)
    {
        const int32_t start = Compile(std::move(lines));
        return script().Run([this, start] { RunFrom(start); }, 5s);
    }

    // The entry controls' texts by their column, as the screen shows them now.
    std::map<int, std::string> Shown()
    {
        std::map<int, std::string> out;
        for (const ScreenObject& o : ReadScreen(form()).objects)
            if (o.kind == ScreenObject::Kind::Entry) out[o.row] = o.text;
        return out;
    }
    // A picture of the screen, in the pictures folder beside the test executable.
    void Picture(const std::string& name)
    {
        const auto folder =
            std::filesystem::read_symlink("/proc/self/exe").parent_path() / "pictures";
        std::filesystem::create_directories(folder);
        RedisplayMarkedFields();
        // No control's selection over its text: the picture is of what the controls show.
        if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
        QCoreApplication::processEvents();
        EXPECT_TRUE(form().grab().toImage().save(
            QString::fromStdString((folder / (name + ".png")).string()), "PNG"));
    }

    ScopedDialogs dialogs_;
};

TEST_F(FieldMarksTest, TheScreenShowsTheLastStoresAtTheWaitThatFollows)
{
    std::map<int, std::string> atWait;
    bool markedBeforeWait = false;
    script().Do([&] {
        markedBeforeWait = FieldsMarked();
        atWait = Shown();
        Picture("TheScreenShowsTheLastStoresAtTheWaitThatFollows");
    });
    script().Key(Qt::Key_F1);
    ASSERT_TRUE(RunScripted({
        "DEFINE I,K,W,TOTAL TYPE R",
        "DEFINE NAME TYPE A SIZE 12",
        "MOUNT MAIN TYPE S",
        "WHILE K < 5000",
        "   TOTAL = TOTAL + 3",
        "   K = K + 1",
        "ENDW",
        "NAME = 'done'",
        "I = 7",
        // FOR starts the counter by an assignment, then steps it without a redisplay: the
        // screen keeps showing the 1 it started with.
        "FOR(I;1;3;1)",
        "NEXT",
        "W = INKEY('w')",
        "QUIT",
        "\\S MAIN",
        "the format's own line",
        "  Total:",
        "  Name:",
        "  Counter:",
        "\\FIELDS",
        FieldItem("TOTAL", 12, 1, 8),
        FieldItem("NAME", 12, 2, 12),
        FieldItem("I", 12, 3, 8),
        "\\\\",
    }));
    EXPECT_EQ(script().KeysLeft(), 0u);
    EXPECT_FALSE(markedBeforeWait);  // the wait showed them before its first pump
    ASSERT_EQ(atWait.size(), 3u);
    EXPECT_NE(atWait[1].find("15000"), std::string::npos) << atWait[1];
    EXPECT_NE(atWait[2].find("done"), std::string::npos) << atWait[2];
    EXPECT_EQ(atWait[3].find_first_not_of(' '), atWait[3].find('1')) << atWait[3];
    EXPECT_EQ(IntOf("I"), 4);  // while the field holds what the counter left
}

}  // namespace
}  // namespace qel::screen
