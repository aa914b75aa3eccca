// Opens a data dictionary one of whose tables is damaged and asks it everything the runtime
// asks: fields, free-standing fields, dBASE names, keys and their segments, locations,
// definitions and index expressions, messages and stored files; adds each definition's
// fields to a program as an open with ADDALLFLDS does, over a record that some of them do
// not fit, and checks that every field added lies inside it; then marks a definition's
// fields created, which writes its records. The dictionary is written once in both forms;
// the first byte chooses the form (its lowest bit: record-manager files) and the file of it
// that the rest of the input patches (Patched). Every input must be refused with the path
// that failed or answered without a crash, a leak or a sanitizer report.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/program/program.h"
#include "core/program/program_writer.h"
#include "data/dbase/table_api.h"
#include "data/dictionary/dict_builder.h"
#include "data/dictionary/dictionary.h"
#include "data/manager/data_manager.h"
#include "tests/fuzz/dictionary_lookups.h"
#include "tests/fuzz/silent_dialogs.h"
#include "tests/fuzz/table_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kDescription = R"(FILE CUST
  NAME CUSTOMER
  LOCATION C:\DATA\
  FIELD CUSTNO  A 6 DICT
  FIELD NAME    A 30
  FIELD BALANCE N 12 2
  FIELD QTY     I 4 ARRAY 3
  FIELD SINCE   D 8
  FIELD ACTIVE  L 1
  KEY CUSTKEY  1 CUSTNO
  KEY NAMEKEY  2 NAME CUSTNO DUPLICATES IGNORECASE NOEMPTY
  KEY SINCEKEY 3 CUSTNO SINCE ACTIVE DESCENDING
END
FILE ORDERS
  KIND B
  FIELD ORDERNO  R 8
  FIELD ORDCUST  A 6
  FIELD ORDERED  D 8 DBF ORDDATE
  KEY ORDERKEY 1 ORDERNO
END
FIELD ZIPCODE A 10 DICT
MESSAGE 500 First line\nSecond line
STORE ORDERS.RUN
)";

class Dictionary {
public:
    Dictionary()
    {
        char tmpl[] = "/tmp/qel-dicttables-fuzz-XXXXXX";
        dir_ = ::mkdtemp(tmpl) ? tmpl : "/tmp";
        std::ofstream(dir_ / "ORDERS.RUN", std::ios::binary) << "QEL32 a stored program";
        std::string error;
        const auto description = qel::dict::ParseDictionaryDescription(kDescription, dir_, error);
        if (!description ||
            !qel::dict::WriteDictionary(*description, dir_, qel::dict::DictForm::Both, error))
            std::abort();
        fs::remove(dir_ / "ORDERS.RUN");
        for (const auto& e : fs::directory_iterator(dir_)) {
            std::ifstream in(e.path(), std::ios::binary);
            const std::string name = e.path().filename().string();
            saved_[name].assign(std::istreambuf_iterator<char>(in), {});
        }
        // In name order, so that an input damages the same file on every machine; the
        // engines' journals and lock files are left whole.
        for (const auto& [name, bytes] : saved_) {
            if (name.ends_with(".B")) records_.push_back(name);
            if (name.ends_with(".DBF") || name.ends_with(".DBT") || name.ends_with(".MDX"))
                tables_.push_back(name);
        }
    }

    std::string folder() const { return dir_.string() + "\\"; }
    // The files as they were written, `damaged` patched.
    void restore(bool records, uint8_t which, const uint8_t* patches, size_t size) const
    {
        const std::vector<std::string>& names = records ? records_ : tables_;
        const std::string& damaged = names[which % names.size()];
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir_, ec)) fs::remove_all(e.path(), ec);
        for (const auto& [name, bytes] : saved_)
            std::ofstream(dir_ / name, std::ios::binary)
                << (name == damaged ? qel::fuzz::Patched(bytes, patches, size) : bytes);
    }

private:
    fs::path dir_;
    std::map<std::string, std::string> saved_;
    std::vector<std::string> tables_, records_;
};

// CUST's fields take 55 bytes and ORDERS' 14: in this record CUST's run past it from
// BALANCE on.
constexpr int32_t kRecordLength = 40;

// The definition's fields added to a new program over a record of kRecordLength bytes;
// aborts when one of them lies outside the record.
void AddFieldsOverAShortRecord(qel::dict::DataDictionary& dictionary, qel::Code4 context)
{
    qel::EmptyProgramOptions options;
    options.fileName = "FUZZ.RUN";
    const std::unique_ptr<qel::TPrgData> program = qel::BuildEmptyProgram(options);
    qel::SetCurrentProgram(program.get());
    {
        qel::files::TBtrv manager(context, dictionary);
        for (const char* fdName : {"CUST", "ORDERS"}) {
            qel::files::SlotRequest request;
            request.kind = 'D';
            request.recordLength = kRecordLength;
            request.fdName = fdName;
            const int32_t handle = manager.AllocSlot(request);
            const qel::files::TFileControl* slot = manager.Slot(handle);
            if (slot == nullptr) std::abort();
            (void)manager.AddFileFieldsToProgram(handle, false);
            const int64_t first = slot->recordBuffer, end = first + kRecordLength;
            qel::TFieldEntry e;
            for (int32_t i = 0; program->GetFieldEntryAt(i, e); ++i) {
                if (!e.fileBound || e.ownerHandle != handle) continue;
                const int64_t span = int64_t{e.storageSize} * std::max(e.elemCount, 1);
                if (e.data < first || e.data + span > end) std::abort();
            }
        }
    }
    qel::SetCurrentProgram(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qel::fuzz::InstallSilentDialogs();
    static const qel::Code4 ctx = [] {
        const qel::Code4 c = qel::code4initP();
        qel::code4safety(c, 0);
        return c;
    }();
    static const Dictionary fixture;
    if (size == 0) return 0;
    const bool records = data[0] & 1;
    fixture.restore(records, data[0] >> 1, data + 1, size - 1);
    {
        qel::dict::DataDictionary dictionary(ctx);
        qel::dict::DictionarySettings settings;
        settings.dataDictPath = fixture.folder();
        settings.btrieveDictionary = records;
        settings.useFileMgr = true;
        std::string failed;
        if (dictionary.OpenDictionary(settings, failed)) {
            qel::fuzz::LookUpEverything(dictionary, {"BALANCE", "QTY", "ORDERS", "ORDERNO",
                                                     "ORDERED", "NAMEKEY", "SINCEKEY",
                                                     "ORDERKEY", "CUSTOMER", "ORDERS.RUN"});
            AddFieldsOverAShortRecord(dictionary, ctx);
            (void)dictionary.MarkFieldsCreated("CUST");
        }
    }
    qel::code4errorCode(ctx, 0);
    return 0;
}
