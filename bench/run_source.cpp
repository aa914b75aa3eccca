// Compiles a source file into an empty character-screen program, runs it and prints the
// run's time in milliseconds (the compile is not counted) and the value of the field that
// the source names on a ";RESULT NAME" line. The language comparison in
// bench/languages/compare uses it.
//   qel_run_source [--screen quiet|shown] FILE
// --screen installs what a character screen installs in place of the defaults: its own loop
// platform and assignment hooks. "quiet" hooks say that no field the program stores into is
// shown; "shown" hooks show the result field, and every store into it formats its text into
// a row of an 80-column screen, as a redisplay would.
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/rt_compiler.h"
#include "core/program/program.h"
#include "core/program/program_writer.h"
#include "core/runtime/runtime_services.h"
#include "core/values/values.h"
#include "core/vm/assignment_commands.h"
#include "core/vm/default_loop_platform.h"
#include "core/vm/evaluator.h"
#include "core/vm/execute_loop.h"
#include "core/vm/expr_compiler.h"
#include "core/vm/operands.h"
#include "functions/function_library.h"
#include "platform/address_space.h"
#include "platform/dialogs.h"

namespace {

// A screen's platform: its own object, polling as the runtime's platform does.
class ScreenPlatform final : public qel::LoopPlatform {
public:
    qel::QueueStatus LookAtQueue() override { return base().LookAtQueue(); }
    std::optional<qel::KeyMessage> TakeKeyMessage() override { return base().TakeKeyMessage(); }
    void PumpScreen() override { base().PumpScreen(); }
    void DispatchSystemCommands() override { base().DispatchSystemCommands(); }
    void DispatchApplicationMessages() override { base().DispatchApplicationMessages(); }
    void EndLook() override { base().EndLook(); }
    void PollBetweenStatements(qel::TPrgData& p) override { base().PollBetweenStatements(p); }
    bool QuietPoll() override { return base().QuietPoll(); }
    int QuietPollBudget() override { return base().QuietPollBudget(); }
    void SpendQuietPolls(int used) override { base().SpendQuietPolls(used); }

private:
    static qel::ClockedLoopPlatform& base() { return qel::DefaultLoopPlatform(); }
};

// A screen's hooks: the fields it shows are redisplayed after every store into them.
class ScreenHooks final : public qel::AssignmentHooks {
public:
    std::optional<uint32_t> shown;  // the reference of the one field shown

    void RefreshScreenFields(qel::TPrgData& p) override
    {
        if (shown) RefreshScreenField(p, 'F', *shown, 0);
    }
    void RefreshScreenField(qel::TPrgData& p, char kind, uint32_t ref, int32_t) override
    {
        if (kind != 'F' || !shown || ref != *shown) return;
        const std::string text = qel::ValueToText(qel::Resolve(p, qel::Operand{kind, ref}));
        const std::size_t n = std::min(text.size(), row_.size());
        std::memcpy(row_.data(), text.data(), n);
        std::memset(row_.data() + n, ' ', row_.size() - n);
    }
    bool NeedsRefresh(const qel::TPrgData&, char kind, uint32_t ref) override
    {
        return kind == 'F' && shown && ref == *shown;
    }
    bool NeedsRefreshAll(const qel::TPrgData&) override { return shown.has_value(); }
    // A redisplay only formats the field into the row.
    bool RedisplayOnlyMarks(const qel::TPrgData&, char, uint32_t) override { return true; }
    bool RedisplayAllOnlyMarks(const qel::TPrgData&) override { return true; }
    void SetFormProperty(qel::TPrgData&, std::string_view, const qel::TFldDesc&) override { }
    std::optional<qel::RecordBufferView> RecordBuffer(int32_t) override { return std::nullopt; }
    bool CopyTableRecord(int32_t, int32_t) override { return false; }
    std::optional<qel::RecordBufferView> TableFieldBytes(const qel::TFldDesc&) override
    {
        return std::nullopt;
    }

private:
    std::array<char, 80> row_{};
};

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

}  // namespace

int main(int argc, char** argv)
{
    std::string_view screen;
    int file = 1;
    if (argc == 4 && std::string_view(argv[1]) == "--screen") {
        screen = argv[2];
        if (screen != "quiet" && screen != "shown") return Usage();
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
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.starts_with(";RESULT ")) result = Trimmed(line.substr(8));
        lines.push_back(line);
    }

    qel::SetDialogs(std::make_unique<qel::StderrDialogs>());
    qel::ProgramMemory();
    qel::InitCommandTable();
    qel::InitFunctionTable();
    qel::InstallExpressionLayer();
    qel::InstallFunctionLibrary();
    qel::EmptyProgramOptions options;
    options.fileName = "BENCH.RUN";
    options.sourceName = "BENCH.SRC";
    std::unique_ptr<qel::TPrgData> program = qel::BuildEmptyProgram(options);
    qel::SetCurrentProgram(program.get());
    const int32_t start = program->InstructionCount();

    qel::TRTCompilerFull compiler;
    compiler.SourceList = std::move(lines);
    if (!compiler.Compile(options.sourceName) || compiler.ErrorCount() > 0) {
        std::fprintf(stderr, "qel_run_source: %s did not compile\n", argv[file]);
        return 1;
    }
    ScreenPlatform platform;
    ScreenHooks hooks;
    qel::ServicesScope services;
    if (!screen.empty()) {
        const int32_t index = result.empty() ? -1 : program->FindFieldIndex(result);
        if (screen == "shown" && index >= 0)
            hooks.shown = static_cast<uint32_t>(index * program->FieldEntrySize());
        services->loopPlatform = &platform;
        services->assignmentHooks = &hooks;
    }
    program->run.stopFlag = false;
    program->run.programCounter = start;
    const auto begin = std::chrono::steady_clock::now();
    qel::RunProgramLoop();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - begin;
    std::string value = "-";
    if (!result.empty()) {
        program->run.stopFlag = false;
        const qel::Operand op = qel::CompileExpression(*program, result);
        value = Trimmed(qel::ValueToText(qel::Resolve(*program, op)));
    }
    std::printf("%.1f %s\n", took.count(), value.c_str());
    qel::SetCurrentProgram(nullptr);
    return 0;
}
