// Opening, writing and closing the program's print file.
#include "print/print_files.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "platform/paths.h"

namespace qel {

namespace {

void Adopt(TPrgData& p, std::FILE* file)
{
    // The deleter also runs for a null pointer given here, and fclose must not get one, so callers
    // check the file first. The file closes when the last shared holder lets go.
    p.print.printFile = std::shared_ptr<std::FILE>(file, [](std::FILE* f) { std::fclose(f); });
}

}  // namespace

bool OpenPrintFile(TPrgData& p, std::string_view name)
{
    // The old file is closed before the name is looked at, so after a failed open the program has
    // no print file at all.
    ClosePrintFile(p);
    const auto path = ResolveNewPath(name);
    if (!path) return false;
    std::FILE* file = std::fopen(path->c_str(), "wb");
    if (file == nullptr) return false;
    Adopt(p, file);
    p.print.fileName = std::string(name);
    p.print.status = kPrintReady;
    return true;
}

bool OpenSpoolFile(TPrgData& p)
{
    ClosePrintFile(p);
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    if (ec) return false;
    std::string name = (folder / "QELXXXXXX").string();
    if (name.size() > kMaxSpoolName) return false;
    // mkstemp writes the real name over the six X's in place, so from here on the string is the
    // file's path.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return false;
    std::FILE* file = ::fdopen(fd, "wb");
    // Until fdopen succeeds the descriptor must be closed by hand, and the empty file would stay
    // behind; afterwards fclose closes both.
    if (file == nullptr) {
        ::close(fd);
        std::filesystem::remove(name, ec);
        return false;
    }
    Adopt(p, file);
    p.print.spoolFileName = name;
    p.print.fileName = name;
    p.print.status = kPrintReady;
    return true;
}

bool PrintFileOpen(const TPrgData& p)
{
    return p.print.printFile != nullptr;
}

void WritePrintFile(TPrgData& p, std::string_view bytes)
{
    std::FILE* file = p.print.printFile.get();
    if (file == nullptr || bytes.empty()) return;
    // fwrite may only fill the buffer, so a full disk can first show at fflush; both must succeed.
    const bool written =
        std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0;
    // Once per file: every later line would fail the same way.
    if (!written && p.print.status != kPrintFileFailed) {
        p.print.status = kPrintFileFailed;
        RunWarning("The print file " + p.print.fileName + " could not be written.");
    }
}

void WriteSpoolControlLine(TPrgData& p, std::string_view code)
{
    std::string line(kSpoolControlMark);
    line += code;
    line += kPrintLineEnd;
    WritePrintFile(p, line);
}

void ClosePrintFile(TPrgData& p)
{
    p.print.printFile.reset();
}

}  // namespace qel
