// A character-screen program started by the runtime runs on the real screen: it gets its base
// window on the screen form, and the scripted screen drives it while it runs.
#include <gtest/gtest.h>
#include <filesystem>

#include "core/output/print_destination.h"
#include "core/program/program_writer.h"
#include "core/runtime/start_program.h"
#include "core/vm/execute_loop.h"
#include "screen/screen_reader.h"
#include "tests/screen/screen_fixture.h"
#include "tests/support/run_marks.h"
#include "tests/support/scripted_dialogs.h"

namespace qel::screen {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(StartOnScreenTest, ProgramGetsItsBaseWindowAndTakesScriptedKeys)
{
    ScreenTestApp();
    ServicesScope scope;
    ScopedDialogs dialogs;
    InitCommandTable();
    test::InstallMarks();
    const fs::path dir = fs::temp_directory_path() / ("qel_screen_start_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    test::ProgramBuilder b;
    test::AddMark(b, 1);
    b.Add("QUIT");
    ASSERT_TRUE(SaveProgram(b.program(), (dir / "MAIN.RUN").string()));

    ScriptedScreen screen;
    Services().screen = &screen;
    screen.Text("x");
    int rows = 0;
    uint16_t code = 0;
    test::AtMark() = [&](TPrgData& p) {
        auto* base = dynamic_cast<TextWindow*>(Windows(p)->BaseWindow());
        ASSERT_NE(base, nullptr);
        rows = base->Rows();
        base->WriteText(1, 1, "hello");
        // As the statements that write there would: keys are typed on the screen's window.
        screen.ShowScreen();
        EXPECT_EQ(ReadScreen(*screen.Form()).Text(1, 1, 5), "hello");
        WaitForKey(p);
        code = p.entry.keyCode;
    };
    EXPECT_TRUE(screen.Run([&] { StartProgram((dir / "MAIN").string()); }, 5s));
    EXPECT_EQ(test::MarksSeen(), (std::vector<std::string>{"MAIN:1"}));
    EXPECT_EQ(rows, 30);
    EXPECT_EQ(code, 'x');
    EXPECT_EQ(CurrentProgram(), nullptr);
    // The screen form stays for the runtime's life; the program's windows went with it.
    ASSERT_NE(screen.Form(), nullptr);
    EXPECT_TRUE(screen.Form()->findChildren<WindowPanel*>().isEmpty());
    test::AtMark() = nullptr;
    InitCommandTable();
    fs::remove_all(dir);
}

}  // namespace
}  // namespace qel::screen
