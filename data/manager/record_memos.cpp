// The memos of record-manager records: long texts kept in the record-manager file
// "WBTRVMEMO.B" as 528-byte segments (memo number, bytes in the segment, segment number from
// 1, time stamp, 512 bytes of text) under key 0 (number and segment). Memo 0, segment 0, is
// the counter: its byte count is the last memo number given. A record holds a 12-byte
// reference (number, text length, time stamp) at its memo field.
//
// Invariants:
//  - A stored memo is never changed in place. A changed text is written under a new number
//    and the record takes the new reference; the old segments go only once the record write
//    has succeeded, and a record write that fails takes the new segments away again and
//    gives the record its old reference back (SaveRecord drives both halves).
//  - A reference counts only while segment 1 of its number carries its time stamp: anything
//    else reads as no memo, so a number given again can never show another record's text.
//  - A number is given once: the counter is read and written under its lock, and a counter
//    that has gone missing while memos remain is rebuilt from the highest number stored.
//    The counter is written outside any transaction, so its lock lasts only while a number
//    is taken; a rollback leaves the number unused, never given again.
//  - Each client writes through its own open of the memo file. A save writes its memos
//    under the client its record is written by (the slot's, whichever program saves), so
//    record and memos fall in one transaction and a rollback takes both back or neither.
//  - A spec's index lives in its program's field entry; the list is emptied only after every
//    entry that held an index was set back to -1.
#include <algorithm>
#include <ctime>
#include <limits>

#include "core/program/program.h"
#include "core/program/program_lists.h"
#include "core/program/run_errors.h"
#include "core/shared/runtime_settings.h"
#include "data/dictionary/dictionary.h"
#include "data/manager/data_manager.h"
#include "data/recman/record_manager.h"
#include "platform/bytes.h"
#include "platform/paths.h"

namespace qel::files {

namespace {

inline constexpr std::size_t kNumberAt = 0, kBytesAt = 4, kSegmentAt = 8, kStampAt = 12,
                             kTextAt = 16;
inline constexpr std::size_t kSegmentText = kMemoSegmentSize - kTextAt;  // 512
inline constexpr std::size_t kReferenceLengthAt = 4, kReferenceStampAt = 8;

inline constexpr std::string_view kOpenFailedText =
    "The Btrieve Memo file (WBTRVMEMO.B) could not be opened and Btrieve Memos will not be "
    "available.";
inline constexpr std::string_view kSegmentFailedText =
    "Problem with the Btrieve Memo file.  Unable to save memo record.";
inline constexpr std::string_view kCounterInsertText =
    "Problem with the Btrieve Memo file.  Unable to save main memo record.";
inline constexpr std::string_view kCounterReadText =
    "Problem with the Btrieve Memo file.  Unable to get new memo number.";
inline constexpr std::string_view kCounterWriteText =
    "Problem with the Btrieve Memo file.  Unable to save new memo number.";

int32_t Field(const MemoSegment& r, std::size_t at)
{
    return peekLE<int32_t>(std::span<const uint8_t>(r), at);
}

void SetField(MemoSegment& r, std::size_t at, int32_t value)
{
    pokeLE<int32_t>(std::span<uint8_t>(r), at, value);
}

// Milliseconds since local midnight, the stamp a new memo gets.
int32_t StampNow()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    return ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 +
           static_cast<int32_t>(now.tv_nsec / 1000000);
}

// The program whose serial number this is, when it still runs.
TPrgData* ProgramOfSerial(int32_t serial)
{
    TPrgData* current = CurrentProgram();
    if (current != nullptr && current->serialNumber == serial) return current;
    for (const RunningProgramEntry& e : RunningPrograms().Entries())
        if (e.program != nullptr && e.program->serialNumber == serial) return e.program;
    return nullptr;
}

// Makes `client` the memo writer while it lives, then gives the one before it back.
class MemoWriterScope {
public:
    MemoWriterScope(std::optional<ClientId>& writer, const ClientId& client)
        : writer_(writer), before_(writer)
    {
        writer_ = client;
    }
    ~MemoWriterScope() { writer_ = before_; }
    MemoWriterScope(const MemoWriterScope&) = delete;
    MemoWriterScope& operator=(const MemoWriterScope&) = delete;

private:
    std::optional<ClientId>& writer_;
    std::optional<ClientId> before_;
};

void SetEntryMemoIndex(TPrgData& program, int32_t fieldRef, int32_t index)
{
    TFieldEntry entry;
    if (fieldRef == 0 || !program.GetFieldEntry(fieldRef, entry)) return;
    entry.memoIndex = index;
    program.PutFieldEntry(fieldRef, entry);
}

}  // namespace

bool TBtrv::OpenMemoFile()
{
    if (!Settings().useBtrvMemos) return false;
    if (memoState_ == MemoFileState::Open) return true;
    if (memoState_ == MemoFileState::Unavailable) return false;
    memoState_ = MemoFileState::Unavailable;
    std::optional<std::filesystem::path> path;
    if (LookupLocation("WBTRVMEMO", "B") == 0) {
        const std::string location = TrimRight(dictionary_.cb().GetLocField(dict::kLocLocation));
        const std::string name = FileAtLocation(location, "WBTRVMEMO.B");
        if (name.size() <= kMaxFullName) path = ResolvePath(name);
    }
    if (path) {
        memoPath_ = path->string();
        std::array<uint8_t, rm::kPositionBlockSize> block{};
        if (OpenMemoBlock(SystemClient(), block) == rm::kStatusSuccess) {
            memoOpens_[SystemClient()] = block;
            memoState_ = MemoFileState::Open;
            return true;
        }
    }
    RunWarning(kOpenFailedText);
    Settings().useBtrvMemos = false;
    return false;
}

int16_t TBtrv::OpenMemoBlock(const ClientId& client, std::array<uint8_t, rm::kPositionBlockSize>& block)
{
    std::array<uint8_t, rm::kKeyBufferSize> key{};
    std::copy_n(memoPath_.begin(), std::min(memoPath_.size(), key.size() - 1), key.begin());
    uint8_t owner = 0;
    uint32_t length = 1;
    block.fill(0);
    return rm::RecordManagerCall(rm::kOpOpen, block.data(), &owner, &length, key.data(),
                                 static_cast<uint8_t>(key.size()), rm::kModeNormal,
                                 client.data());
}

int16_t TBtrv::MemoCall(uint16_t operation, void* data, uint32_t& length, uint8_t* key)
{
    const TPrgData* p = CurrentProgram();
    const ClientId client =
        memoWriter_ ? *memoWriter_ : p != nullptr ? ProgramClient(*p) : SystemClient();
    auto it = memoOpens_.find(client);
    if (it == memoOpens_.end()) {
        std::array<uint8_t, rm::kPositionBlockSize> block{};
        const int16_t status = OpenMemoBlock(client, block);
        if (status != rm::kStatusSuccess) return status;
        it = memoOpens_.emplace(client, block).first;
    }
    std::array<uint8_t, rm::kKeyBufferSize> spare{};
    uint8_t* keyBuffer = key != nullptr ? key : spare.data();
    const uint32_t given = length;
    int16_t status =
        rm::RecordManagerCall(operation, it->second.data(), data, &length, keyBuffer,
                              static_cast<uint8_t>(rm::kKeyBufferSize), 0, client.data());
    // A reset of the client closes its opens: open again once and retry.
    if (status == rm::kStatusFileNotOpen && OpenMemoBlock(client, it->second) == 0) {
        length = given;
        status = rm::RecordManagerCall(operation, it->second.data(), data, &length, keyBuffer,
                                       static_cast<uint8_t>(rm::kKeyBufferSize), 0,
                                       client.data());
    }
    return status;
}

void TBtrv::CloseMemoOpen(const ClientId& client)
{
    // The system's open stands for the file being open; it goes only with the manager.
    if (client == SystemClient()) return;
    const auto it = memoOpens_.find(client);
    if (it == memoOpens_.end()) return;
    uint32_t length = 0;
    rm::RecordManagerCall(rm::kOpClose, it->second.data(), nullptr, &length, nullptr, 0, 0,
                          client.data());
    memoOpens_.erase(it);
}

void TBtrv::CloseMemoFile()
{
    for (auto& [client, block] : memoOpens_) {
        uint32_t length = 0;
        rm::RecordManagerCall(rm::kOpClose, block.data(), nullptr, &length, nullptr, 0, 0,
                              client.data());
    }
    memoOpens_.clear();
    if (memoState_ == MemoFileState::Open) memoState_ = MemoFileState::NotTried;
}

bool TBtrv::GetMemoSegment(int32_t number, int32_t segment, int32_t stamp, bool lock,
                           MemoSegment& record)
{
    std::array<uint8_t, rm::kKeyBufferSize> key{};
    storeLE<int32_t>(key.data(), number);
    storeLE<int32_t>(key.data() + 4, segment);
    record.fill(0);
    uint32_t length = kMemoSegmentSize;
    const uint16_t operation = lock ? rm::kOpGetEqual + rm::kBiasLockWait : rm::kOpGetEqual;
    const int16_t status = MemoCall(operation, record.data(), length, key.data());
    memoStatus_ = status;
    if (status == rm::kStatusSuccess && Field(record, kNumberAt) == number &&
        Field(record, kSegmentAt) == segment && Field(record, kStampAt) == stamp)
        return true;
    record.fill(0);
    if (lock && status == rm::kStatusSuccess) {
        length = 0;
        MemoCall(rm::kOpUnlock, nullptr, length, nullptr);
    }
    return false;
}

bool TBtrv::PutMemoSegment(MemoSegment& record, bool update)
{
    uint32_t length = kMemoSegmentSize;
    const int16_t status =
        MemoCall(update ? rm::kOpUpdate : rm::kOpInsert, record.data(), length, nullptr);
    record.fill(0);
    length = 0;
    MemoCall(rm::kOpUnlock, nullptr, length, nullptr);
    memoStatus_ = status;
    return status == rm::kStatusSuccess;
}

bool TBtrv::DeleteMemoSegment()
{
    uint32_t length = 0;
    const int16_t status = MemoCall(rm::kOpDelete, nullptr, length, nullptr);
    length = 0;
    MemoCall(rm::kOpUnlock, nullptr, length, nullptr);
    return status == rm::kStatusSuccess;
}

int32_t TBtrv::NextMemoNumber()
{
    // The counter goes through the system's client, which never has a transaction: under a
    // transaction's client its lock would last to the transaction's end, and every other
    // program's memo save would wait for it. A number a rolled-back memo took stays unused.
    const MemoWriterScope counterWriter(memoWriter_, SystemClient());
    MemoSegment counter{};
    if (!GetMemoSegment(0, 0, 0, true, counter)) {
        if (memoStatus_ != rm::kStatusKeyNotFound && memoStatus_ != rm::kStatusSuccess) {
            RunWarning(kCounterReadText);
            return 0;
        }
        // Numbering starts after the highest memo stored, so that a lost counter never
        // gives a number that is in use.
        MemoSegment last{};
        std::array<uint8_t, rm::kKeyBufferSize> key{};
        uint32_t length = kMemoSegmentSize;
        const int16_t status = MemoCall(rm::kOpGetLast, last.data(), length, key.data());
        const int32_t highest = status == rm::kStatusSuccess ? Field(last, kNumberAt) : 0;
        counter.fill(0);
        SetField(counter, kBytesAt, std::max(highest, 1));
        // Another runtime that rebuilt it first has made it: read that one.
        if (!PutMemoSegment(counter, false) && memoStatus_ != rm::kStatusDuplicateKey) {
            RunWarning(kCounterInsertText);
            return 0;
        }
        if (!GetMemoSegment(0, 0, 0, true, counter)) {
            RunWarning(kCounterReadText);
            return 0;
        }
    }
    // A counter outside the numbers that can be given (a damaged file) gives none, and
    // lets go of its lock so that every other client may still save.
    const int64_t number = static_cast<int64_t>(Field(counter, kBytesAt)) + 1;
    if (number <= 1 || number > std::numeric_limits<int32_t>::max()) {
        uint32_t length = 0;
        MemoCall(rm::kOpUnlock, nullptr, length, nullptr);
        RunWarning(kCounterWriteText);
        return 0;
    }
    SetField(counter, kBytesAt, static_cast<int32_t>(number));
    if (!PutMemoSegment(counter, true)) {
        RunWarning(kCounterWriteText);
        return 0;
    }
    return static_cast<int32_t>(number);
}

std::string TBtrv::ReadMemoReference(std::span<const uint8_t> reference)
{
    const int32_t number = peekLE<int32_t>(reference, 0);
    const int32_t length = peekLE<int32_t>(reference, kReferenceLengthAt);
    const int32_t stamp = peekLE<int32_t>(reference, kReferenceStampAt);
    std::string text;
    if (number == 0 || length == 0) return text;
    MemoSegment record{};
    for (int32_t segment = 1; GetMemoSegment(number, segment, stamp, false, record); ++segment) {
        const auto bytes = static_cast<std::size_t>(
            std::clamp<int32_t>(Field(record, kBytesAt), 0, static_cast<int32_t>(kSegmentText)));
        text.append(reinterpret_cast<const char*>(record.data() + kTextAt), bytes);
        if (bytes < kSegmentText) break;
    }
    return text;
}

int32_t TBtrv::WriteMemo(std::string_view text, int32_t& stamp)
{
    const int32_t number = NextMemoNumber();
    if (number == 0) return 0;
    stamp = StampNow();
    const std::size_t segments = std::max<std::size_t>(1, (text.size() + kSegmentText - 1) / kSegmentText);
    for (std::size_t i = 0; i < segments; ++i) {
        const std::string_view part = text.substr(std::min(text.size(), i * kSegmentText), kSegmentText);
        MemoSegment record{};
        SetField(record, kNumberAt, number);
        SetField(record, kBytesAt, static_cast<int32_t>(part.size()));
        SetField(record, kSegmentAt, static_cast<int32_t>(i + 1));
        SetField(record, kStampAt, stamp);
        std::copy(part.begin(), part.end(), record.begin() + kTextAt);
        if (!PutMemoSegment(record, false)) {
            const int16_t failed = memoStatus_;
            RunWarning(kSegmentFailedText);
            DeleteMemo(number, stamp);
            memoStatus_ = failed;
            return 0;
        }
    }
    return number;
}

void TBtrv::DeleteMemo(int32_t number, int32_t stamp)
{
    if (number == 0) return;
    MemoSegment record{};
    for (int32_t segment = 1; GetMemoSegment(number, segment, stamp, true, record); ++segment)
        if (!DeleteMemoSegment()) break;
}

bool TBtrv::SaveMemos(int32_t handle, std::vector<MemoSave>& saved)
{
    saved.clear();
    TFileControl* slot = Slot(handle);
    if (slot == nullptr || slot->memos.empty() || !OpenMemoFile()) return true;
    const MemoWriterScope writer(memoWriter_, slot->client);
    for (std::size_t i = 0; i < slot->memos.size(); ++i) {
        MemoFieldSpec& spec = slot->memos[i];
        if (!spec.changed) continue;
        const std::span<uint8_t> reference = ProgramMemory().span(spec.field.data, kMemoReferenceWidth);
        MemoSave s;
        s.spec = i;
        std::copy(reference.begin(), reference.end(), s.before.begin());
        s.number = WriteMemo(spec.text, s.stamp);
        slot = Slot(handle);  // the warnings may have run the program's messages
        if (s.number == 0 || slot == nullptr) {
            FinishMemos(handle, saved, false, false);
            const int32_t status = memoStatus_ != rm::kStatusSuccess ? memoStatus_ : kStatusFailure;
            if (slot != nullptr) slot->status = status;
            lastStatus_ = status;
            return false;
        }
        pokeLE<int32_t>(reference, 0, s.number);
        pokeLE<int32_t>(reference, kReferenceLengthAt, static_cast<int32_t>(spec.text.size()));
        pokeLE<int32_t>(reference, kReferenceStampAt, s.stamp);
        saved.push_back(s);
    }
    return true;
}

void TBtrv::FinishMemos(int32_t handle, std::vector<MemoSave>& saved, bool written, bool update)
{
    TFileControl* slot = Slot(handle);
    std::optional<MemoWriterScope> writer;
    if (slot != nullptr) writer.emplace(memoWriter_, slot->client);
    for (const MemoSave& s : saved) {
        if (!written) {
            DeleteMemo(s.number, s.stamp);
            if (slot != nullptr && s.spec < slot->memos.size())
                ProgramMemory().writeBytes(slot->memos[s.spec].field.data, std::span(s.before));
            continue;
        }
        // A new record may share its reference with the record it was copied from (a
        // clear that kept the contents): only an update owns the memo it replaces.
        if (update) {
            const std::span<const uint8_t> before(s.before);
            DeleteMemo(peekLE<int32_t>(before, 0), peekLE<int32_t>(before, kReferenceStampAt));
        }
    }
    saved.clear();
}

std::string TBtrv::ReadMemo(const TFldDesc& field)
{
    if (!Settings().useBtrvMemos) return {};
    if (const TFileControl* slot = Slot(field.fileHandle);
        slot != nullptr && field.memoIndex >= 0 &&
        static_cast<std::size_t>(field.memoIndex) < slot->memos.size() &&
        slot->memos[static_cast<std::size_t>(field.memoIndex)].field.fieldRef == field.fieldRef)
        return slot->memos[static_cast<std::size_t>(field.memoIndex)].text;
    if (!ProgramMemory().valid(field.data, kMemoReferenceWidth) || !OpenMemoFile()) return {};
    return ReadMemoReference(ProgramMemory().span(field.data, kMemoReferenceWidth));
}

std::optional<int32_t> TBtrv::AddMemoField(const TFldDesc& field)
{
    if (!Settings().useBtrvMemos) return std::nullopt;
    TFileControl* slot = Slot(field.fileHandle);
    // The reference must lie whole inside the record, or writing it would spill over.
    if (slot == nullptr || !slot->IsBtrieve() || slot->recordBuffer == kNil ||
        field.data < slot->recordBuffer ||
        field.data - slot->recordBuffer + kMemoReferenceWidth > static_cast<uint32_t>(slot->recordLength))
        return std::nullopt;
    if (!OpenMemoFile()) return std::nullopt;
    const std::span<const uint8_t> reference = ProgramMemory().span(field.data, kMemoReferenceWidth);
    MemoFieldSpec spec;
    TPrgData* p = CurrentProgram();
    spec.owner = p != nullptr ? p->serialNumber : 0;
    spec.field = field;
    spec.number = peekLE<int32_t>(reference, 0);
    spec.length = peekLE<int32_t>(reference, kReferenceLengthAt);
    spec.stamp = peekLE<int32_t>(reference, kReferenceStampAt);
    spec.text = ReadMemoReference(reference);
    slot = Slot(field.fileHandle);
    if (slot == nullptr) return std::nullopt;
    const auto index = static_cast<int32_t>(slot->memos.size());
    spec.field.memoIndex = index;
    slot->memos.push_back(std::move(spec));
    if (p != nullptr) SetEntryMemoIndex(*p, field.fieldRef, index);
    return index;
}

void TBtrv::SetMemoText(int32_t handle, int32_t index, std::string_view text)
{
    TFileControl* slot = Slot(handle);
    if (slot == nullptr || index < 0 || static_cast<std::size_t>(index) >= slot->memos.size())
        return;
    MemoFieldSpec& spec = slot->memos[static_cast<std::size_t>(index)];
    if (spec.text == text) return;
    spec.text = std::string(text);
    spec.changed = true;
    slot->memoChanged = true;
}

void TBtrv::ClearMemos(int32_t handle)
{
    TFileControl* slot = Slot(handle);
    if (slot == nullptr || slot->memos.empty()) return;
    std::vector<MemoFieldSpec> memos = std::move(slot->memos);
    slot->memos.clear();
    for (const MemoFieldSpec& spec : memos)
        if (TPrgData* owner = ProgramOfSerial(spec.owner))
            SetEntryMemoIndex(*owner, spec.field.fieldRef, -1);
}

}  // namespace qel::files
