// Reads arbitrary bytes as the dictionary description qeldict reads. A description that is
// taken must pass the whole-description checks again. An input whose first byte is odd also
// has its dictionary written (as dBASE tables, or with the second bit as record-manager
// files), opened and asked about everything: every field it describes must be found as a
// field of its own file. STORE finds the files of a folder holding one program. Every input
// must be refused with its line or written without a crash, a leak or a sanitizer report.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "data/dbase/table_api.h"
#include "data/dictionary/dict_builder.h"
#include "data/dictionary/dictionary.h"
#include "tests/fuzz/dictionary_lookups.h"
#include "tests/fuzz/silent_dialogs.h"

namespace {

namespace fs = std::filesystem;

std::string Trimmed(std::string s)
{
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

struct Folders {
    fs::path base, dictionary;
    Folders()
    {
        char tmpl[] = "/tmp/qel-dictdesc-fuzz-XXXXXX";
        base = ::mkdtemp(tmpl) ? tmpl : "/tmp";
        dictionary = base / "dict";
        fs::create_directories(base / "PROGS");
        std::ofstream(base / "PROGS" / "ORDERS.RUN", std::ios::binary) << std::string("QEL32\0\x1A", 7);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const Folders folders;
    static const qel::Code4 ctx = qel::code4initP();
    qel::fuzz::InstallSilentDialogs();
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string error;
    const auto description = qel::dict::ParseDictionaryDescription(text, folders.base, error);
    if (!description) return 0;
    if (!qel::dict::CheckDescription(*description, error)) std::abort();
    if ((data[0] & 1) == 0) return 0;

    std::error_code ec;
    fs::remove_all(folders.dictionary, ec);
    fs::create_directories(folders.dictionary, ec);
    const auto form = data[0] & 2 ? qel::dict::DictForm::RecordManager : qel::dict::DictForm::DBase;
    if (!qel::dict::WriteDictionary(*description, folders.dictionary, form, error)) return 0;
    qel::dict::DataDictionary dictionary(ctx);
    qel::dict::DictionarySettings settings;
    settings.dataDictPath = folders.dictionary.string() + "\\";
    settings.btrieveDictionary = form == qel::dict::DictForm::RecordManager;
    settings.useFileMgr = !settings.btrieveDictionary;
    std::string failed;
    if (!dictionary.OpenDictionary(settings, failed)) std::abort();  // it was just written
    std::vector<std::string> names;
    for (const auto& file : description->files) {
        names.push_back(file.fdName);
        for (const auto& field : file.fields) {
            qel::dict::DictFieldEntry entry;
            if (!dictionary.LookupDictField(field.name, entry) ||
                Trimmed(entry.fdName) != file.fdName)
                std::abort();
            names.push_back(field.name);
        }
        for (const auto& key : file.keys) names.push_back(key.name);
    }
    for (const auto& field : description->freeFields) names.push_back(field.name);
    for (const auto& stored : description->stored) names.push_back(stored.name + "." + stored.type);
    qel::fuzz::LookUpEverything(dictionary, names);
    dictionary.CloseDictionary();
    qel::code4errorCode(ctx, 0);
    return 0;
}
