// Reads arbitrary bytes as a closed spool in the "List to Screen" viewer: every page shown
// in turn, the last one, a page box, and, when the input asks, the pages printed to a
// printer that keeps nothing. A shown line is never longer than 255 characters nor a control
// line, and the page shown always lies within the page count. The first byte is the page
// count (its low four bits, plus one) and, in its high bit, whether to print; the rest is
// the spool. Every input must be shown without a crash, a leak or a sanitizer report.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "core/program/program.h"
#include "core/program/program_writer.h"
#include "core/shared/runtime_services.h"
#include "print/print_files.h"
#include "print/print_output.h"
#include "print/spool_viewer.h"
#include "tests/fuzz/silent_dialogs.h"

namespace {

class NoPrinter final : public qel::PrinterBackend {
public:
    bool Begin(const qel::PrinterSettings&, int32_t) override { return true; }
    bool End() override { return true; }
    void NewPage() override { }
    void Text(int32_t, int32_t, std::string_view) override { }
    void Raw(std::string_view) override { }
    void SetFontSize(int32_t) override { }
    void Box(int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t) override { }
    int32_t LineHeight() override { return 20; }
    int32_t CharacterWidth() override { return 10; }
};

struct Fixture {
    std::string spool;
    std::unique_ptr<qel::TPrgData> program;
    qel::PrintOutput output{
        [](std::string_view, bool) { return std::make_unique<NoPrinter>(); }};
    Fixture()
    {
        char tmpl[] = "/tmp/qel-spool-fuzz-XXXXXX";
        spool = std::string(::mkdtemp(tmpl) ? tmpl : "/tmp") + "/SPOOL";
        qel::EmptyProgramOptions options;
        options.fileName = "FUZZ.RUN";
        options.sourceName = "FUZZ.SRC";
        program = qel::BuildEmptyProgram(options);
        qel::SetCurrentProgram(program.get());
        qel::Services().print = &output;
    }
};

void CheckShown(const qel::SpoolViewer& v)
{
    if (v.Page() < 1 || v.Page() > v.PageCount()) std::abort();
    for (const std::string& line : v.Lines())
        if (line.size() > 255 || (!line.empty() && line[0] == qel::kSpoolControlMark[0]) ||
            (line.size() > 1 && line[1] == qel::kSpoolControlMark[0]))
            std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qel::fuzz::InstallSilentDialogs();
    static Fixture fixture;
    if (size == 0) return 0;
    std::ofstream(fixture.spool, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data) + 1, static_cast<std::streamsize>(size - 1));
    qel::TPrgData& p = *fixture.program;
    p.print.fileName = fixture.spool;
    const int32_t pages = 1 + (data[0] & 15);
    qel::SpoolViewer v(p, pages);
    CheckShown(v);
    for (int32_t page = 1; page < pages; ++page) {
        v.Next();
        CheckShown(v);
    }
    v.Last();
    v.ZoomIn();
    std::string box = std::to_string(pages / 2);
    (void)v.GotoPage(box);
    CheckShown(v);
    if (data[0] & 128) {
        v.PrintPages(1, pages);
        CheckShown(v);
    }
    return 0;
}
