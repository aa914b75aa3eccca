// The dictionary behind the core's and the compiler's interfaces. See dictionary_services.h.
#include "app/dictionary_services.h"

#include <utility>

#include "core/shared/runtime_services.h"
#include "core/shared/runtime_settings.h"
#include "data/dictionary/file_manager.h"

namespace qel {

namespace {

// Adapts the data dictionary to what the core and the compiler ask of it. A lookup moves the
// dictionary to an entry, and the wanted columns are copied out before another lookup can move it.
// Open() installs the object as the source of message texts and Close() puts the earlier source
// back. This helper cuts trailing blanks only: "AB  " gives "AB", and a text of blanks gives an
// empty string.
std::string TrimRight(std::string_view text)
{
    const std::size_t end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

CompilerDictionary::Field FieldOf(const dict::DictFieldEntry& e)
{
    CompilerDictionary::Field f;
    f.name = TrimRight(e.name);
    f.fdName = TrimRight(e.fdName);
    f.type = e.type;
    f.offset = e.offset;
    f.decimals = e.decimals;
    f.dispLen = e.dispLen;
    f.storageSize = e.storageSize;
    f.elemCount = e.elemCount;
    return f;
}

}  // namespace

DictionaryServices::DictionaryServices()
    : context_(code4initP()), dictionary_(std::make_unique<dict::DataDictionary>(context_))
{
}

DictionaryServices::~DictionaryServices()
{
    Close();
    // Destroyed by hand because the context it was built on is undone next; as an ordinary member
    // it would go only after that. A context of zero is not undone.
    dictionary_.reset();
    if (context_ != 0) code4initUndo(context_);
}

std::optional<std::string> DictionaryServices::Open()
{
    const RuntimeSettings& s = Settings();
    dict::DictionarySettings settings;
    settings.dataDictPath = s.dataDictPath;
    settings.btrieveDictionary = s.btrieveDictionary;
    settings.useFileMgr = s.useFileMgr;
    std::string failed;
    if (!dictionary_->OpenDictionary(settings, failed)) return failed;
    if (dictionary_->FileManagerOpen()) Settings().fileMgrInUse = true;
    // A second Open() without a Close() must not store this object as its own predecessor, or
    // Close() would put it back.
    if (!installed_) {
        previous_ = std::exchange(Services().errorMessages, this);
        installed_ = true;
    }
    return std::nullopt;
}

void DictionaryServices::Close()
{
    // The destructor closes again after an earlier Close(); the flag keeps that second call from
    // overwriting a source installed since.
    if (installed_) {
        Services().errorMessages = previous_;
        installed_ = false;
    }
    dictionary_->CloseDictionary();
}

std::optional<std::string> DictionaryServices::Text(int number)
{
    return dictionary_->ErrorMessage(number);
}

std::optional<CompilerDictionary::Field> DictionaryServices::DictField(std::string_view name)
{
    dict::DictFieldEntry entry;
    if (!dictionary_->LookupDictField(name, entry)) return std::nullopt;
    Field f = FieldOf(entry);
    f.tableField = dictionary_->FindDbfField(name);
    // Read from the record FindDbfField has just found; after a miss the number keeps its default.
    if (f.tableField) f.tableFieldNumber = dictionary_->cb().GetDbfInt(dict::kDbfNumber);
    return f;
}

std::optional<CompilerDictionary::Field> DictionaryServices::DfldField(std::string_view name)
{
    dict::DictFieldEntry entry;
    if (!dictionary_->LookupDfldField(name, entry)) return std::nullopt;
    return FieldOf(entry);
}

std::optional<CompilerDictionary::Key> DictionaryServices::DictKey(std::string_view name)
{
    // The count doubles as the key's number, with zero meaning not found. The name below comes
    // from the record this call left current.
    const int number = dictionary_->GetKeyCount(name);
    if (number == 0) return std::nullopt;
    return Key{TrimRight(dictionary_->cb().GetKNumField(dict::kKNumFdName)), number};
}

std::optional<ProgramStream> DictionaryServices::FindProgramStream(std::string_view name)
{
    if (!dictionary_->FMgrSeek(name)) return std::nullopt;
    std::optional<std::vector<uint8_t>> bytes = dictionary_->FMgrReadMemo();
    if (!bytes) return std::nullopt;
    ProgramStream stream;
    stream.bytes = std::move(*bytes);
    // Taken from the entry that FMgrSeek found, so no other seek may come in between.
    stream.type = TrimRight(dictionary_->cb().Text(dict::TableId::FMgr, dict::kFMgrType));
    return stream;
}

std::string DictionaryServices::LoadFromFileManager(std::string_view kind, std::string_view caption)
{
    return dictionary_->LoadFromFileManager(kind, caption);
}

}  // namespace qel
