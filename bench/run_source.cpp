// Compiles a source file into an empty character-screen program, runs it and prints the
// run's time in milliseconds (the compile is not counted) and the value of the field that
// the source names on a ";RESULT NAME" line. The language comparison in
// bench/languages/compare uses it.
//   qel_run_source [--screen quiet|shown] FILE
// --screen runs the program on the character screen, offscreen, as the runtime has it: the
// screen form shown, the program's base window on it, the screen's assignment hooks and the
// default loop platform, which paints the screen as the program runs. "quiet" shows none of
// the program's fields; "shown" shows the field a ";SHOW NAME" line names (NAME or
// NAME[n]; the ";RESULT" field without one) in an entry control on the base window, so that
// every store into it marks it for the screen's next paint.
#include <QApplication>
#include <QtGlobal>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "bench/bench_program.h"
#include "compiler/rt_compiler.h"
#include "core/program/program.h"
#include "core/program/program_writer.h"
#include "core/runtime/program_control_state.h"
#include "core/runtime/sys_data.h"
#include "core/shared/runtime_services.h"
#include "core/values/values.h"
#include "core/vm/assignment_commands.h"
#include "core/vm/evaluator.h"
#include "core/vm/execute_loop.h"
#include "core/vm/expr_compiler.h"
#include "core/vm/operands.h"
#include "functions/function_library.h"
#include "platform/address_space.h"
#include "platform/dialogs.h"
#include "platform/ini_file.h"
#include "screen/character_screen.h"
#include "screen/entry_controls.h"
#include "screen/text_window.h"

namespace {

std::string Trimmed(const std::string& s)
{
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

int Usage()
{
    std::fprintf(stderr, "usage: qel_run_source [--screen quiet|shown] FILE\n");
    return 2;
}


// The character screen the program runs on: its settings, the form, the screen's hooks.
struct Screen {
    std::filesystem::path ini;
    std::unique_ptr<qel::screen::CharacterScreen> screen;
    std::unique_ptr<qel::screen::ScreenAssignmentHooks> hooks;

    Screen()
    {
        ini = std::filesystem::temp_directory_path() /
              ("qel_run_source_" + std::to_string(::getpid()) + ".ini");
        std::ofstream(ini) << "[QL5WIN]\nVideo Rows=25\nVideo Cols=80\n";
        qel::IniFile file(ini);
        qel::CreateSysData(file, qel::SysDataContext{});
        screen = std::make_unique<qel::screen::CharacterScreen>();
        qel::Services().screen = screen.get();
        screen->CreateScreenForm();
        hooks = std::make_unique<qel::screen::ScreenAssignmentHooks>(qel::DefaultAssignmentHooks());
        qel::Services().assignmentHooks = hooks.get();
    }
    ~Screen() { std::filesystem::remove(ini); }
};

// The field a ";SHOW" or ";RESULT" line names, shown in an entry control at the base
// window's cell (column 40, row 12).
bool ShowField(qel::TPrgData& p, const std::string& name)
{
    std::string field = name;
    int32_t element = 0;
    if (const auto open = name.find('['); open != std::string::npos) {
        field = name.substr(0, open);
        element = std::atoi(name.c_str() + open + 1);
    }
    const int32_t index = p.FindFieldIndex(field);
    if (index < 0) return false;
    const auto ref = static_cast<uint32_t>(index * p.FieldEntrySize());
    qel::TFldDesc d{};
    qel::ResolveOperand(p, 'F', ref, d);
    if (element > 0) {
        const std::optional<qel::TFldDesc> e = qel::ArrayElementOf(d, element);
        if (!e) return false;
        d = *e;
    }
    auto* window = dynamic_cast<qel::screen::TextWindow*>(qel::Windows(p)->CurrentWindow());
    return window != nullptr &&
           qel::screen::CreateEntryControl(p, {'F', ref, 39, 11}, d, *window) != nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string_view screenMode;
    int file = 1;
    if (argc == 4 && std::string_view(argv[1]) == "--screen") {
        screenMode = argv[2];
        if (screenMode != "quiet" && screenMode != "shown") return Usage();
        file = 3;
    } else if (argc != 2) {
        return Usage();
    }
    std::ifstream in(argv[file], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "qel_run_source: cannot read %s\n", argv[file]);
        return 1;
    }
    std::vector<std::string> lines;
    std::string result;
    std::string shown;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.starts_with(";RESULT ")) result = Trimmed(line.substr(8));
        if (line.starts_with(";SHOW ")) shown = Trimmed(line.substr(6));
        lines.push_back(line);
    }
    if (shown.empty()) shown = result;

    // A screen needs an application; without a display it is offscreen.
    std::unique_ptr<QApplication> app;
    if (!screenMode.empty()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int qtArgc = 1;
        static char name[] = "qel_run_source";
        static char* qtArgv[] = {name, nullptr};
        app = std::make_unique<QApplication>(qtArgc, qtArgv);
    }
    qel::SetDialogs(std::make_unique<qel::StderrDialogs>());
    qel::ProgramMemory();
    qel::bench::InstallStatementTables();
    qel::ServicesScope services;
    std::unique_ptr<Screen> screen;
    if (!screenMode.empty()) screen = std::make_unique<Screen>();
    std::unique_ptr<qel::TPrgData> program = qel::bench::BenchProgram();
    const int32_t start = program->InstructionCount();

    qel::TRTCompilerFull compiler;
    compiler.SourceList = std::move(lines);
    if (!compiler.Compile("BENCH.SRC") || compiler.ErrorCount() > 0) {
        std::fprintf(stderr, "qel_run_source: %s did not compile\n", argv[file]);
        return 1;
    }
    if (screen) {
        qel::Windows(*program)->SetBaseWindow(screen->screen->CreateBaseWindow(*program));
        screen->screen->ShowScreen();
        if (screenMode == "shown" && !ShowField(*program, shown)) {
            std::fprintf(stderr, "qel_run_source: no field %s to show\n", shown.c_str());
            return 1;
        }
        QCoreApplication::processEvents();
    }
    program->run.stopFlag = false;
    program->run.programCounter = start;
    const auto begin = std::chrono::steady_clock::now();
    qel::RunProgramLoop();
    // What the screen shows once the program is done.
    if (app) QCoreApplication::processEvents();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - begin;
    std::string value = "-";
    if (!result.empty()) {
        program->run.stopFlag = false;
        const qel::Operand op = qel::CompileExpression(*program, result);
        value = Trimmed(qel::ValueToText(qel::Resolve(*program, op)));
    }
    std::printf("%.1f %s\n", took.count(), value.c_str());
    if (screen) qel::ReleaseProgramControl(*program);
    qel::SetCurrentProgram(nullptr);
    return 0;
}
