// RUN: a program on disk takes the running program's place, with its stand-alone mark; a
// missing program or one the loader refuses leaves the running program going on. The main
// program is a "QEL32" image, as the older product's programs are.
#include "core/runtime/replace_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/program/program.h"
#include "core/program/program_lists.h"
#include "core/program/program_writer.h"
#include "core/program/statement_layouts.h"
#include "core/runtime/program_control_state.h"
#include "core/runtime/start_program.h"
#include "core/shared/runtime_settings.h"
#include "core/vm/execute_loop.h"
#include "platform/paths.h"
#include "tests/support/fake_control_services.h"
#include "tests/support/fake_error_messages.h"
#include "tests/support/fake_program_services.h"
#include "tests/support/program_builder.h"
#include "tests/support/program_folder_test.h"
#include "tests/support/program_images.h"
#include "tests/support/run_marks.h"
#include "tests/support/scripted_dialogs.h"

namespace qel {
namespace {

namespace fs = std::filesystem;
using test::AddMark;
using test::ProgramBuilder;
using Marks = std::vector<std::string>;

// "QEL32" code: a mark, FORCE3 Y, RUN of `target`, a mark, QUIT.
std::vector<uint8_t> MainImage(const std::string& target)
{
    test::ProgramImage img;
    img.qel32 = true;
    img.header.tempSize = 64;
    img.spec.assign(1, 0);
    auto statement = [&](uint16_t opcode, std::vector<uint8_t> operands) {
        const auto at = static_cast<uint32_t>(img.spec.size());
        img.code.push_back({opcode, 0, static_cast<uint8_t>(operands.size()), at});
        img.spec.insert(img.spec.end(), operands.begin(), operands.end());
    };
    auto operand = [](Operand op) {
        const auto bytes = op.Bytes();
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    };
    auto mark = [&](uint8_t n) { statement(test::kMarkOpcode, {n, 0, 0, 0}); };
    mark(1);
    statement(kOpcodeFORCE3, {'Y'});
    statement(kOpcodeRUN, operand({'C', img.AddConst(AlphaConst(target))}));
    mark(2);
    statement(kOpcodeQUIT, std::vector<uint8_t>(5, 0));
    return test::BuildImage(img);
}

class ReplaceProgramTest : public test::ProgramFolderTest {
protected:
    ReplaceProgramTest() : ProgramFolderTest("qel_run_test_") { }
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        saved_ = Settings();
        SetDriveRoot('C', dir_);
        Settings().dataPath = "C:\\";
        test::AtMark() = [this](TPrgData& p) {
            const TVisualControl* windows = Windows(p);
            seen_.push_back({ProgramBaseName(p.fileName), p.startedStandAlone,
                             windows != nullptr && windows->fullScreen, services_.calls.size()});
        };
    }
    void TearDown() override
    {
        ProgramFolderTest::TearDown();
        Settings() = saved_;
        ClearDriveRoots();
    }
    void Write(const std::string& file, const std::vector<uint8_t>& image)
    {
        std::ofstream(dir_ / file, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()),
                   static_cast<std::streamsize>(image.size()));
    }
    void SaveOrders()
    {
        ProgramBuilder b;
        AddMark(b, 10);
        b.Add("QUIT");
        ASSERT_TRUE(SaveProgram(b.program(), (dir_ / "ORDERS.RUN").string()));
    }
    std::vector<std::string> Boxes() const
    {
        std::vector<std::string> texts;
        for (const BoxRequest& b : dialogs_->boxes()) texts.push_back(b.text);
        return texts;
    }
    struct Seen {
        std::string program;
        bool standAlone;
        bool fullScreen;
        std::size_t callsBefore;
    };
    // How often the runtime was closed before the program got to its mark.
    std::ptrdiff_t ClosesBefore(const Seen& seen) const
    {
        const auto end = services_.calls.begin() + static_cast<std::ptrdiff_t>(seen.callsBefore);
        return std::count(services_.calls.begin(), end, "CloseRuntime");
    }
    std::vector<Seen> seen_;
    RuntimeSettings saved_;
};

TEST_F(ReplaceProgramTest, RunReplacesTheProgramAndCarriesItsStandAloneMark)
{
    SaveOrders();
    Write("MAIN.RUN", MainImage("ORDERS"));
    Settings().standAloneStart = true;
    ASSERT_TRUE(StartProgram("C:\\MAIN"));

    EXPECT_EQ(test::MarksSeen(), (Marks{"MAIN:1", "ORDERS:10"}));
    ASSERT_EQ(seen_.size(), 2u);
    EXPECT_TRUE(seen_[0].standAlone);
    EXPECT_TRUE(seen_[1].standAlone);
    // Freeing MAIN did not end the runtime: ORDERS ran.
    EXPECT_EQ(ClosesBefore(seen_[1]), 0);
    // MAIN's FORCE3 went with its window stack: ORDERS starts on a stack of its own.
    EXPECT_FALSE(seen_[1].fullScreen);
    EXPECT_EQ(screen_.windowLog,
              (std::vector<std::string>{"base:MAIN active", "base:MAIN freed",
                                        "base:ORDERS active", "base:ORDERS freed"}));
    EXPECT_EQ(CurrentProgram(), nullptr);
    EXPECT_EQ(RunningPrograms().Size(), 0u);
    EXPECT_TRUE(Boxes().empty());
}

// A program a RUN put in place may RUN in its turn, and a slot's child that RUNs leaves the
// program that started it to go on once its replacement ends.
TEST_F(ReplaceProgramTest, ReplacementsRunInTurnAndASlotChildIsReplacedInPlace)
{
    auto save = [&](const std::string& file, uint32_t mark, const std::string& next) {
        ProgramBuilder b;
        AddMark(b, mark);
        if (!next.empty()) {
            b.Add("RUN").At(0, b.Alpha(next));
            AddMark(b, mark + 1);  // never reached once the RUN replaced the program
        }
        b.Add("QUIT");
        ASSERT_TRUE(SaveProgram(b.program(), (dir_ / file).string()));
    };
    save("ORDERS.RUN", 10, "LAST");
    save("LAST.RUN", 20, "");
    Write("MAIN.RUN", MainImage("ORDERS"));
    Settings().standAloneStart = true;
    ASSERT_TRUE(StartProgram("C:\\MAIN"));
    EXPECT_EQ(test::MarksSeen(), (Marks{"MAIN:1", "ORDERS:10", "LAST:20"}));
    ASSERT_EQ(seen_.size(), 3u);
    EXPECT_TRUE(seen_[2].standAlone);
    EXPECT_EQ(ClosesBefore(seen_[2]), 0);
    EXPECT_EQ(CurrentProgram(), nullptr);
    EXPECT_EQ(RunningPrograms().Size(), 0u);

    test::MarksSeen().clear();
    save("KID.RUN", 30, "LAST");
    ProgramBuilder caller;
    caller.Add("RAP").At(RapRecord::kProgram, caller.Alpha("KID")).At(RapRecord::kSlot,
                                                                       caller.Long(1));
    caller.Add("CHAINR").At(0, caller.Long(1));
    AddMark(caller, 40);
    caller.Add("QUIT");
    ASSERT_TRUE(SaveProgram(caller.program(), (dir_ / "CALLER.RUN").string()));
    ASSERT_TRUE(StartProgram("C:\\CALLER"));
    EXPECT_EQ(test::MarksSeen(), (Marks{"KID:30", "LAST:20", "CALLER:40"}));
    EXPECT_EQ(CurrentProgram(), nullptr);
    EXPECT_EQ(RunningPrograms().Size(), 0u);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(ReplaceProgramTest, AProgramThatCannotReplaceItLetsTheRunningOneGoOn)
{
    std::ofstream(dir_ / "BROKEN.RUN", std::ios::binary) << "not a program";
    struct Case {
        const char* target;
        std::string box;  // the first box shown
    } cases[] = {
        {"MISSING", "The program: C:\\MISSING.RUN does not exist and can't be run 1"},
        {"C:\\BROKEN.RUN", ""},  // the loader says why
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        test::MarksSeen().clear();
        const std::size_t shown = dialogs_->boxes().size();
        dialogs_->answer(IDOK);
        Write("MAIN.RUN", MainImage(c.target));
        ASSERT_TRUE(StartProgram("C:\\MAIN"));
        EXPECT_EQ(test::MarksSeen(), (Marks{"MAIN:1", "MAIN:2"}));
        EXPECT_TRUE(seen_.back().fullScreen);
        ASSERT_EQ(dialogs_->boxes().size(), shown + 1);
        if (!c.box.empty()) {
            EXPECT_EQ(dialogs_->boxes()[shown].text, c.box);
        }
    }
}

}  // namespace
}  // namespace qel
