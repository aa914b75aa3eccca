// Reads arbitrary bytes as the file of an IMPORT into arrays of every kind of field, in each
// of its layouts: fixed (F and S), delimited by a comma or a semicolon (L), one field a line
// (X) and a dBASE III table (D). At most four records are taken, and the counter ends
// holding how many were, or the number of the next when lines are left. The first byte chooses the layout; the rest is the file. Every
// input must be imported without a crash, a leak or a sanitizer report.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "data/commands/file_commands.h"
#include "tests/fuzz/program_fixture.h"

namespace {

struct Import {
    std::string file;
    qel::fuzz::FuzzProgram program;
    std::vector<int32_t> layouts;
    Import()
    {
        char tmpl[] = "/tmp/qel-import-fuzz-XXXXXX";
        file = std::string(::mkdtemp(tmpl) ? tmpl : "/tmp") + "/IN.TXT";
        qel::files::InstallFileCommands();
        program.Run(program.Compile({
            "DEFINE A TYPE A SIZE 8 ARRAY 4", "DEFINE I TYPE I ARRAY 4",
            "DEFINE N TYPE N SIZE 8 DEC 2 ARRAY 4", "DEFINE D TYPE D SIZE 10 ARRAY 4",
            "DEFINE T TYPE T SIZE 8 ARRAY 4", "DEFINE L TYPE L ARRAY 4",
            "DEFINE R TYPE R ARRAY 4", "DEFINE C TYPE R", "QUIT"}));
        const std::string head = "IMPORT A,I,N,D,T,L,R FROM '" + file + "' MEM MAXA 4 CNTR C TYPE ";
        for (const char* layout : {"'F'", "'S'", "'L'", "'L' DLM ';'", "'X'", "'D'"})
            layouts.push_back(program.Compile({"C = 0", head + layout, "QUIT"}));
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Import import;
    if (size == 0) return 0;
    std::ofstream(import.file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data) + 1, static_cast<std::streamsize>(size - 1));
    import.program.Run(import.layouts[data[0] % import.layouts.size()]);
    const int32_t taken = import.program.Int("C");
    if (taken < 0 || taken > 5) std::abort();
    return 0;
}
