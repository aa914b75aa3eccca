// Field display on the character screen against drawing the same text with plain QPainter
// calls, offscreen. ScreenFields_Qel runs a compiled program that fills a 25 x 80 screen
// through DISPF 400 times (10,000 row fields) and stores into a field shown in an entry
// control after each screen, so every screen also redisplays the bound controls;
// ScreenFields_Raw draws the same 25 rows of 80 characters into an image 400 times. The
// counters give the time per full screen and per field. The screen paints its labels when
// the event loop next runs (once per program run here), as it does on a live screen.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/bench_program.h"
#include "compiler/rt_compiler.h"
#include "core/program/program.h"
#include "core/program/program_writer.h"
#include "core/runtime/program_control_state.h"
#include "core/runtime/sys_data.h"
#include "core/shared/runtime_services.h"
#include "core/vm/evaluator.h"
#include "core/vm/execute_loop.h"
#include "functions/function_library.h"
#include "platform/address_space.h"
#include "platform/dialogs.h"
#include "platform/ini_file.h"
#include "screen/character_screen.h"
#include "screen/entry_controls.h"
#include "screen/field_output_commands.h"
#include "screen/screen_reader.h"

namespace {

constexpr int kScreens = 400;
constexpr int kRows = 25;
constexpr int kColumns = 80;

const std::vector<std::string> kSource = {
    "DEFINE I,J,TOTAL TYPE R",
    "DEFINE LINES TYPE A SIZE 80 ARRAY 25",
    "J = 1",
    "WHILE J <= 25",
    "LINES[J] = \"Row \" + STR(J) + \" of the screen, written through DISPF on every pass\"",
    "J = J + 1",
    "ENDW",
    "SAY TOTAL AT 60,1",
    "SAY I AT 70,1",
    "I = 0",
    "WHILE I < 400",
    "DISPF LINES[1] OFST 1 WDT 80 NUM 25 AT 1,1",
    "TOTAL = TOTAL + 25",
    "I = I + 1",
    "ENDW",
    "QUIT",
};

struct Screen {
    std::filesystem::path ini;
    std::unique_ptr<qel::screen::CharacterScreen> screen;
    std::unique_ptr<qel::TPrgData> program;
    std::unique_ptr<qel::screen::ScreenAssignmentHooks> hooks;
    int32_t start = 0;
    bool ok = false;

    Screen()
    {
        ini = std::filesystem::temp_directory_path() /
              ("screen_fields_bench_" + std::to_string(::getpid()) + ".ini");
        std::ofstream(ini) << "[QL5WIN]\nVideo Rows=25\nVideo Cols=80\n";
        qel::IniFile file(ini);
        qel::CreateSysData(file, qel::SysDataContext{});
        qel::SetDialogs(std::make_unique<qel::StderrDialogs>());
        qel::ProgramMemory();
        qel::bench::InstallStatementTables();
        qel::screen::InstallFieldOutputCommands(qel::CommandTable());
        screen = std::make_unique<qel::screen::CharacterScreen>();
        qel::Services().screen = screen.get();
        screen->CreateScreenForm();
        hooks = std::make_unique<qel::screen::ScreenAssignmentHooks>(qel::DefaultAssignmentHooks());
        qel::Services().assignmentHooks = hooks.get();
        program = qel::bench::BenchProgram();
        qel::Windows(*program)->SetBaseWindow(screen->CreateBaseWindow(*program));
        start = program->InstructionCount();
        qel::TRTCompilerFull compiler;
        compiler.SourceList = kSource;
        ok = compiler.Compile("BENCH.SRC") && compiler.ErrorCount() == 0;
    }
    ~Screen()
    {
        qel::ReleaseProgramControl(*program);
        qel::SetCurrentProgram(nullptr);
        qel::Services().assignmentHooks = &qel::DefaultAssignmentHooks();
        qel::Services().screen = &qel::DefaultScreenServices();
        screen.reset();
        program.reset();
        qel::FreeSysData();
        std::filesystem::remove(ini);
    }
};

void PerScreen(benchmark::State& state)
{
    state.counters["per_screen"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kScreens,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["per_field"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kScreens * kRows,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void ScreenFields_Qel(benchmark::State& state)
{
    static Screen screen;
    if (!screen.ok) {
        state.SkipWithError("the program did not compile");
        return;
    }
    for (auto _ : state) {
        screen.program->run.stopFlag = false;
        screen.program->run.programCounter = screen.start;
        qel::RunProgramLoop();
        QCoreApplication::processEvents();
    }
    const qel::screen::ScreenImage image = qel::screen::ReadScreen(*screen.screen->Form());
    if (image.Row(25).find("25 of the screen") == std::string::npos) {
        std::fprintf(stderr, "[%s]\n", image.Row(25).c_str());
        state.SkipWithError("DISPF wrote no screen");
    }
    PerScreen(state);
}
BENCHMARK(ScreenFields_Qel)->Unit(benchmark::kMillisecond);

void ScreenFields_Raw(benchmark::State& state)
{
    QImage image(kColumns * 8, kRows * 17, QImage::Format_RGB32);
    QFont font(QStringLiteral("Liberation Mono"));
    font.setPixelSize(13);
    std::vector<QString> rows;
    for (int r = 1; r <= kRows; ++r)
        rows.push_back(QStringLiteral("Row %1 of the screen, written through DISPF on every pass")
                           .arg(r)
                           .leftJustified(kColumns));
    for (auto _ : state) {
        for (int s = 0; s < kScreens; ++s) {
            QPainter painter(&image);
            painter.setFont(font);
            for (int r = 0; r < kRows; ++r) {
                painter.fillRect(0, r * 17, kColumns * 8, 17, Qt::white);
                painter.drawText(0, r * 17 + 13, rows[static_cast<std::size_t>(r)]);
            }
        }
        benchmark::DoNotOptimize(image.bits());
    }
    PerScreen(state);
}
BENCHMARK(ScreenFields_Raw)->Unit(benchmark::kMillisecond);

// Made before either benchmark runs, since both draw text and the order is random; never
// destroyed, so that the screen kept for the runs goes before it at exit.
void MakeApplication()
{
    static int argc = 1;
    static char name[] = "screen_fields_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    static_cast<void>(app);
}

}  // namespace

int main(int argc, char** argv)
{
    MakeApplication();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
