// core/'s folders are layers: a file includes the headers of its own folder and of the folders
// below it, never one above, so each layer can be read knowing only what lies under it. The
// order is written here and in docs/architecture.md; the check reads the includes themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qel {
namespace {

namespace fs = std::filesystem;

// From the bottom up.
const std::vector<std::string> kLayers = {"shared", "program", "values", "vm", "output", "runtime"};

// The accelerator is a leaf of vm: it stands on vm and what vm stands on, and the only way in is
// the execute loop's call through its one entry header.
constexpr const char* kLeaf = "accel";
constexpr const char* kLeafParent = "vm";
const std::pair<std::string, std::string> kLeafEntry = {"core/vm/execute_loop.cpp",
                                                        "core/accel/fast_statements.h"};

// Upward includes that stand until their design changes, each with its reason; a new one is
// argued here or, better, mended by moving the declaration down.
const std::set<std::pair<std::string, std::string>> kKnownUpward = {
    // Destroy releases what program control added to the program (ReleaseProgramControl).
    {"core/program/program.cpp", "core/runtime/program_control_state.h"},
    // A message box's buttons are spaced by the system settings' cell width.
    {"core/program/run_errors.cpp", "core/runtime/sys_data.h"},
    // A program's printer settings and page flag are kept in its control state.
    {"core/output/output_position.cpp", "core/runtime/program_control_state.h"},
    {"core/output/print_destination.cpp", "core/runtime/program_control_state.h"},
    // TLLFC's handler finds library programs by handle; it moves to runtime/ once the
    // evaluator no longer installs it.
    {"core/vm/function_args_library.h", "core/runtime/library_programs.h"},
    // The loop's pump between statements opens the key gate that holds keys typed while a
    // program computes; the gate belongs to the waits.
    {"core/vm/default_loop_platform.cpp", "core/output/key_wait.h"},
    // An event run watches its program's control state, so that a run whose program ended
    // under it stops instead of touching freed memory.
    {"core/vm/event_runs.cpp", "core/runtime/program_control_state.h"},
    // A chain to a form program and the repaint after an event go to the screen service.
    {"core/vm/execute_loop.cpp", "core/output/control_services.h"},
};

const fs::path& SourceRoot()
{
    static const fs::path root = fs::path(QEL_TESTS_DIR).parent_path();
    return root;
}

int Rank(const std::string& folder)
{
    const auto at = std::find(kLayers.begin(), kLayers.end(), folder);
    if (at != kLayers.end()) return static_cast<int>(at - kLayers.begin());
    if (folder == kLeaf) return Rank(kLeafParent);
    return -1;
}

// What is wrong with `file` (in core/`folder`) including `header`; empty when nothing is.
std::string Breach(const std::string& file, const std::string& folder, const std::string& header)
{
    if (header.rfind("platform/", 0) == 0) return {};
    if (header.rfind("core/", 0) != 0) return "core includes nothing above it but platform/";
    const std::string target = header.substr(5, header.find('/', 5) - 5);
    if (target == folder) return {};
    if (Rank(target) < 0) return "core/" + target + "/ has no place in the layers";
    if (target == kLeaf) {
        if (std::make_pair(file, header) == kLeafEntry) return {};
        return "only " + kLeafEntry.first + " reaches accel/, through " + kLeafEntry.second;
    }
    if (Rank(target) <= Rank(folder)) return {};
    if (kKnownUpward.contains({file, header})) return {};
    return target + "/ lies above " + folder + "/";
}

TEST(CoreLayers, EveryIncludeKeepsTheOrder)
{
    const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<std::string> breaches;
    std::set<std::pair<std::string, std::string>> seen;
    int files = 0;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(SourceRoot() / "core")) {
        const std::string ext = e.path().extension().string();
        if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        ++files;
        const std::string file = fs::relative(e.path(), SourceRoot()).generic_string();
        const std::string folder = file.substr(5, file.find('/', 5) - 5);
        EXPECT_GE(Rank(folder), 0) << file << ": core/" << folder << "/ has no place in the layers";
        std::ifstream in(e.path());
        std::string line;
        for (int n = 1; std::getline(in, line); ++n) {
            std::smatch m;
            if (!std::regex_search(line, m, include)) continue;
            seen.insert({file, m[1].str()});
            if (std::string why = Breach(file, folder, m[1].str()); !why.empty())
                breaches.push_back(file + ":" + std::to_string(n) + " includes " + m[1].str() +
                                   ": " + why);
        }
    }
    EXPECT_GT(files, 100);
    for (const std::string& b : breaches) ADD_FAILURE() << b;
    // An exception that no longer occurs is struck off, so the list only shrinks.
    for (const auto& known : kKnownUpward)
        EXPECT_TRUE(seen.contains(known)) << known.first << " no longer includes " << known.second
                                          << ": strike it from kKnownUpward";
}

TEST(CoreLayers, TheRuleCatchesWhatBreaksIt)
{
    struct Case {
        const char* file;
        const char* folder;
        const char* header;
        bool allowed;
    };
    const Case cases[] = {
        {"core/vm/flow_commands.cpp", "vm", "core/program/program.h", true},
        {"core/vm/flow_commands.cpp", "vm", "core/vm/traps.h", true},
        {"core/values/values.cpp", "values", "core/vm/operands.h", false},
        {"core/program/program.h", "program", "core/shared/runtime_services.h", true},
        {"core/shared/runtime_settings.h", "shared", "core/program/program.h", false},
        {"core/accel/call_frames.cpp", "accel", "core/vm/execute_loop.h", true},
        {"core/accel/call_frames.cpp", "accel", "core/output/key_wait.h", false},
        {"core/vm/execute_loop.cpp", "vm", "core/accel/fast_statements.h", true},
        {"core/vm/execute_loop.cpp", "vm", "core/accel/scalar_eval.h", false},
        {"core/runtime/startup.cpp", "runtime", "core/accel/fast_statements.h", false},
        {"core/runtime/startup.cpp", "runtime", "screen/character_screen.h", false},
        {"core/runtime/startup.cpp", "runtime", "platform/paths.h", true},
        {"core/runtime/startup.cpp", "runtime", "core/nowhere/thing.h", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Breach(c.file, c.folder, c.header).empty(), c.allowed)
            << c.file << " including " << c.header;
}

}  // namespace
}  // namespace qel
