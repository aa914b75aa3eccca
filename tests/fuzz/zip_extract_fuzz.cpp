// Extracts arbitrary bytes as a zip archive the way the unzip component does, into a folder
// of its own beside an empty one. Whatever the archive names, nothing may be written outside
// the target folder, and a damaged archive or entry must be reported (ZipError or an item
// failure), never crash. The first byte chooses the mask; the rest is the archive. Every
// input must be extracted or refused without a crash, a leak or a sanitizer report.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "controls/components/zip_archive.h"

namespace {

namespace fs = std::filesystem;

struct Folders {
    fs::path root, archive, target, beside;
    Folders()
    {
        char tmpl[] = "/tmp/qel-zip-fuzz-XXXXXX";
        root = ::mkdtemp(tmpl) ? tmpl : "/tmp/qel-zip-fuzz";
        archive = root / "IN.ZIP";
        target = root / "target" / "inner";
        beside = root / "beside";
    }
};

// Every file and folder under `root`, the target's contents left out.
std::size_t CountOutside(const Folders& f)
{
    std::size_t n = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(f.root, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->path() == f.target) {
            it.disable_recursion_pending();
            continue;
        }
        ++n;
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const Folders folders;
    static const char* const kMasks[] = {"*.*", "*.TXT", "A?C.*", "C:\\DATA\\*.DBF", "*"};
    if (size == 0) return 0;
    std::error_code ec;
    fs::remove_all(folders.target, ec);
    fs::remove_all(folders.beside, ec);
    fs::create_directories(folders.target, ec);
    fs::create_directories(folders.beside, ec);
    std::ofstream(folders.archive, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data) + 1, static_cast<std::streamsize>(size - 1));
    // IN.ZIP, target, target/inner, beside.
    const std::size_t before = CountOutside(folders);
    try {
        qel::ui::ExtractFromZip(folders.archive, kMasks[data[0] % std::size(kMasks)], folders.target,
                                [](const qel::ui::ZipItemFailure&) {});
    } catch (const qel::ui::ZipError&) {
    }
    if (CountOutside(folders) != before) std::abort();  // something was written outside
    return 0;
}
