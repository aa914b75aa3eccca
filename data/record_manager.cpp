// The record manager's entry point and currency: see record_manager.h.
#include "data/record_manager.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "platform/bytes.h"

namespace qel::rm {

namespace {

// Serves numbered file operations for programs that hold only an opaque position block. Each
// request is packed into a Call, and those that need an open file first turn the block into an
// entry of opens_. Handlers check buffers and key number, ask the entry's RmFile to do the work,
// and return a status. Most reads, and writes made with a key number, end in giveRecord, which
// fills the buffers and moves the currency. Later next, previous, update and delete requests start
// from that currency, so they depend on an earlier request having set it.
constexpr uint8_t kBlockTag[4] = {'Q', 'R', 'M', 'P'};
// The open's number sits right after the four tag bytes, in bytes 4 to 7, low byte first: open 1
// is stored as 01 00 00 00.
constexpr size_t kBlockOpenAt = 4;
// The most a variable-length record may hold.
constexpr uint32_t kMostRecordBytes = 65535;
// Reported by the version operation: major, minor and a platform letter per component.
constexpr uint16_t kVersionMajor = 9;

}  // namespace

// One request's arguments, passed to the handlers as a unit. The length is a reference, so a
// handler that assigns it reports the size straight back to the program.
struct RecordManager::Call {
    uint8_t* block;
    uint8_t* data;
    uint32_t& dataLength;
    uint8_t* key;
    uint8_t keyLength;
    int8_t keyNumber;
    ClientId client;

    // Takes the key buffer as text up to the first zero byte, or the whole length if there is
    // none: "A.DAT" and a zero in a 10-byte buffer gives 5 characters. A null key buffer has
    // length 0 and gives empty text, which open and create refuse.
    std::string keyText() const
    {
        const uint8_t* end = std::find(key, key + keyLength, uint8_t{0});
        return std::string(reinterpret_cast<const char*>(key), end - key);
    }
};

RecordManager::Open* RecordManager::find(const uint8_t* block)
{
    // The tag is tested before the number is read, so a block that was never opened, or was zeroed
    // by close, cannot match an entry by chance of its other bytes.
    if (!block || std::memcmp(block, kBlockTag, sizeof kBlockTag) != 0) return nullptr;
    const uint32_t id = loadLE<uint32_t>(block + kBlockOpenAt);
    auto it = opens_.find(id);
    return it == opens_.end() ? nullptr : &it->second;
}

int16_t RecordManager::call(uint16_t operation, uint8_t* positionBlock, void* dataBuffer,
                            uint32_t* dataLength, void* keyBuffer, uint8_t keyLength,
                            int8_t keyNumber, const uint8_t* clientId)
{
    uint32_t noLength = 0;
    // A null buffer is given length 0 whatever the program passed, so the length checks in the
    // handlers also cover missing buffers. With no data buffer the program's own length variable
    // is left alone.
    Call c{positionBlock,
           static_cast<uint8_t*>(dataBuffer),
           dataBuffer && dataLength ? *dataLength : noLength,
           static_cast<uint8_t*>(keyBuffer),
           keyBuffer ? keyLength : uint8_t{0},
           keyNumber,
           {}};
    if (clientId) std::copy_n(clientId, kClientIdSize, c.client.begin());

    // These operations come first because they need no open file: the block may still hold
    // anything when open is called, and stop and reset work across all entries.
    switch (operation) {
    case kOpOpen:
        return open(c);
    case kOpCreate:
        return create(c);
    case kOpVersion:
        return version(c);
    case kOpStop:
        closeWhere(nullptr);
        return kStatusSuccess;
    case kOpReset:
        closeWhere(&c.client);
        return kStatusSuccess;
    default:
        break;
    }

    // From here on handlers may rely on a live entry, which is why close can read the number from
    // the block without checking it again.
    Open* o = find(positionBlock);
    if (!o) return kStatusFileNotOpen;
    switch (operation) {
    case kOpClose:
        return close(c);
    case kOpInsert:
        return insert(c, *o);
    case kOpUpdate:
        return update(c, *o);
    case kOpDelete:
        return remove(c, *o);
    case kOpStat:
        return stat(c, *o);
    case kOpGetEqual:
    case kOpGetNext:
    case kOpGetPrevious:
    case kOpGetGreater:
    case kOpGetGreaterOrEqual:
    case kOpGetLess:
    case kOpGetLessOrEqual:
    case kOpGetFirst:
    case kOpGetLast:
    case kOpGetEqualKeyOnly:
        return get(c, *o, operation);
    case kOpGetPosition:
        return getPosition(c, *o);
    case kOpGetDirect:
        return getDirect(c, *o);
    case kOpStepNext:
    case kOpStepFirst:
    case kOpStepLast:
    case kOpStepPrevious:
        return stepTo(c, *o, operation);
    default:
        // Locks (and the lock biases), transactions, owners, percentages and the lock
        // holder are not served yet.
        return kStatusInvalidOperation;
    }
}

int16_t RecordManager::open(Call& c)
{
    if (!c.block) return kStatusFileNotOpen;
    const std::string path = c.keyText();
    if (path.empty()) return kStatusInvalidFileName;
    const int8_t mode = c.keyNumber;
    if (mode != kModeNormal && mode != kModeAccelerated && mode != kModeReadOnly &&
        mode != kModeExclusive)
        return kStatusInvalidOperation;
    std::unique_ptr<RmFile> file;
    // The file is opened before the block or any earlier entry is touched, so a failure here
    // leaves a reused block still naming its old open.
    const int16_t rc = RmFile::open(path, mode == kModeReadOnly, file);
    if (rc != kStatusSuccess) return rc;
    // A block that still names a live open is being reused without a close: that open
    // can no longer be reached, so it goes.
    if (find(c.block)) opens_.erase(loadLE<uint32_t>(c.block + kBlockOpenAt));
    const uint32_t id = nextOpen_++;
    // The entry is held by reference while it is filled; map elements do not move when others are
    // added or erased, so handlers can keep such references too.
    Open& o = opens_[id];
    o.file = std::move(file);
    o.client = c.client;
    std::memset(c.block, 0, kPositionBlockSize);
    std::memcpy(c.block, kBlockTag, sizeof kBlockTag);
    storeLE<uint32_t>(c.block + kBlockOpenAt, id);
    return kStatusSuccess;
}

int16_t RecordManager::close(Call& c)
{
    opens_.erase(loadLE<uint32_t>(c.block + kBlockOpenAt));
    // Clearing the tag makes find refuse this block from now on. A copy of the block keeps its tag
    // but fails too, because its number is no longer in the map.
    std::memset(c.block, 0, kPositionBlockSize);
    return kStatusSuccess;
}

// Null closes everything, otherwise just the opens made under that client id. Programs' blocks are
// not touched here; they go dead because their numbers leave the map.
void RecordManager::closeWhere(const ClientId* client)
{
    std::erase_if(opens_, [&](const auto& kv) { return !client || kv.second.client == *client; });
}

int16_t RecordManager::create(Call& c)
{
    const std::string path = c.keyText();
    if (path.empty()) return kStatusInvalidFileName;
    if (!c.data) return kStatusDataBufferLength;
    FileSpec spec;
    const int16_t rc = ParseFileSpec(std::span<const uint8_t>(c.data, c.dataLength), spec);
    if (rc != kStatusSuccess) return rc;
    // Creating has no key to name, so the key number carries a choice instead:
    // kCreateRefuseExisting asks for an existing file to be refused.
    return RmFile::create(path, spec, c.keyNumber == kCreateRefuseExisting);
}

int16_t RecordManager::stat(Call& c, Open& o)
{
    std::vector<uint8_t> bytes = EncodeFileSpec(o.file->spec());
    if (c.dataLength < bytes.size()) return kStatusDataBufferLength;
    // The count is poked into the encoded bytes because it comes from the file's present state,
    // not from the spec. The size test above also catches a null data buffer, whose length is 0.
    pokeLE<uint32_t>(bytes, spec::kRecordCount, o.file->recordCount());
    std::copy(bytes.begin(), bytes.end(), c.data);
    c.dataLength = static_cast<uint32_t>(bytes.size());
    return kStatusSuccess;
}

int16_t RecordManager::version(Call& c)
{
    if (!c.data || c.dataLength < kVersionSize) return kStatusDataBufferLength;
    std::span<uint8_t> out(c.data, kVersionSize);
    std::fill(out.begin(), out.end(), uint8_t{0});
    // Three components (requester, engine, server), each major, minor and a platform letter.
    for (size_t i = 0; i < 3; ++i) {
        // Components start at bytes 0, 5 and 10, with their letters at 4, 9 and 14. Each reads 09
        // 00 00 00 and then the letter.
        pokeLE<uint16_t>(out, 5 * i, kVersionMajor);
        pokeLE<uint16_t>(out, 5 * i + 2, 0);
        out[5 * i + 4] = 'L';
    }
    c.dataLength = kVersionSize;
    return kStatusSuccess;
}

// Copies the record at `pos` out (unless only the key is wanted), writes `key`'s native
// form into the key buffer and moves the currency onto the record. Nothing changes on
// failure.
int16_t RecordManager::giveRecord(Call& c, Open& o, uint32_t pos, int key, bool keyOnly)
{
    std::vector<uint8_t> record;
    const int16_t rc = o.file->read(pos, record);
    if (rc != kStatusSuccess) return rc;
    // Every check that can refuse the request comes before the first write to a buffer or to the
    // currency; keep new checks above the copies.
    if (!keyOnly && (!c.data || c.dataLength < record.size())) return kStatusDataBufferLength;
    std::string native;
    if (key >= 0) {
        const KeyDef& def = o.file->spec().keys[static_cast<size_t>(key)];
        // The other keyed callers have tested this already, but getDirect relies on the test here.
        if (c.keyLength < def.length) return kStatusKeyBufferShort;
        native = NativeKey(def, record);
    }
    if (!keyOnly) {
        std::copy(record.begin(), record.end(), c.data);
        c.dataLength = static_cast<uint32_t>(record.size());
    }
    // Without a key the native form is empty, so nothing is written and a null key buffer does no
    // harm.
    std::copy(native.begin(), native.end(), c.key);
    if (key >= 0) {
        // Whenever a key is set, keyPos and physical name the same record. A keyless access drops
        // the key, so a later get-next by key is refused until a keyed access sets it again.
        o.cur.key = key;
        o.cur.normal = o.file->keyOf(static_cast<size_t>(key), record);
        o.cur.keyPos = pos;
    } else {
        o.cur.key = -1;
    }
    o.cur.physical = pos;
    o.cur.onRecord = true;
    return kStatusSuccess;
}

int16_t RecordManager::get(Call& c, Open& o, uint16_t op)
{
    const FileSpec& spec = o.file->spec();
    if (c.keyNumber < 0 || static_cast<size_t>(c.keyNumber) >= spec.keys.size())
        return kStatusInvalidKeyNumber;
    const size_t key = static_cast<size_t>(c.keyNumber);
    const KeyDef& def = spec.keys[key];
    // NormaliseKey below reads def.length bytes from the key buffer, so a shorter one must be
    // refused first.
    if (c.keyLength < def.length) return kStatusKeyBufferShort;

    Seek how = Seek::First;
    std::string normal;
    uint32_t pos = 0;
    switch (op) {
    case kOpGetNext:
    case kOpGetPrevious:
        if (o.cur.key < 0) return kStatusInvalidPositioning;
        if (o.cur.key != c.keyNumber) return kStatusDifferentKeyNumber;
        how = op == kOpGetNext ? Seek::After : Seek::Before;
        // The walk resumes from the saved key and position, not from the program's key buffer.
        // Both survive a delete, so the walk can go on from where the removed record stood.
        normal = o.cur.normal;
        pos = o.cur.keyPos;
        break;
    case kOpGetFirst:
        how = Seek::First;
        break;
    case kOpGetLast:
        how = Seek::Last;
        break;
    default: {
        static constexpr std::pair<uint16_t, Seek> kByKey[] = {
            {kOpGetEqual, Seek::Equal},     {kOpGetEqualKeyOnly, Seek::Equal},
            {kOpGetGreater, Seek::Greater}, {kOpGetGreaterOrEqual, Seek::GreaterOrEqual},
            {kOpGetLess, Seek::Less},       {kOpGetLessOrEqual, Seek::LessOrEqual},
        };
        // Just the six operations in the table reach this branch, so a match is always found and
        // the initial Seek::First is never what is used.
        for (const auto& [code, seek] : kByKey)
            if (code == op) how = seek;
        normal = NormaliseKey(def, std::span<const uint8_t>(c.key, def.length));
        break;
    }
    }
    KeyEntry entry;
    int16_t rc = o.file->seek(key, how, normal, pos, entry);
    // Running off the end means "no such key" for an exact match, but stays end of file for the
    // walking and comparing operations.
    if (rc == kStatusEndOfFile && how == Seek::Equal) return kStatusKeyNotFound;
    if (rc != kStatusSuccess) return rc;
    return giveRecord(c, o, entry.pos, c.keyNumber, op == kOpGetEqualKeyOnly);
}

int16_t RecordManager::getPosition(Call& c, Open& o)
{
    if (!o.cur.onRecord) return kStatusInvalidPositioning;
    if (!c.data || c.dataLength < kPositionSize) return kStatusDataBufferLength;
    storeLE<uint32_t>(c.data, o.cur.physical);
    c.dataLength = kPositionSize;
    return kStatusSuccess;
}

int16_t RecordManager::getDirect(Call& c, Open& o)
{
    if (!c.data || c.dataLength < kPositionSize) return kStatusDataBufferLength;
    const int key = c.keyNumber;
    if (key >= 0 && static_cast<size_t>(key) >= o.file->spec().keys.size())
        return kStatusInvalidKeyNumber;
    const uint32_t pos = loadLE<uint32_t>(c.data);
    // Zero is the currency's mark for no position, so it can't be accepted as a record's address.
    if (pos == 0) return kStatusInvalidRecordAddress;
    return giveRecord(c, o, pos, key, false);
}

int16_t RecordManager::stepTo(Call& c, Open& o, uint16_t op)
{
    Step how = Step::First;
    if (op == kOpStepLast) how = Step::Last;
    if (op == kOpStepNext || op == kOpStepPrevious) {
        // This tests the position and not onRecord, so stepping still works after a delete.
        if (o.cur.physical == 0) return kStatusInvalidPositioning;
        how = op == kOpStepNext ? Step::Next : Step::Previous;
    }
    uint32_t pos = 0;
    const int16_t rc = o.file->step(how, o.cur.physical, pos);
    if (rc != kStatusSuccess) return rc;
    return giveRecord(c, o, pos, -1, false);
}

namespace {

// The spec's record length is the least allowed for both kinds. With a length of 100, a fixed file
// takes exactly 100 bytes and a variable one 100 to 65535.
bool RecordLengthFits(const FileSpec& spec, uint32_t length)
{
    if (length < spec.recordLength) return false;
    if (spec.fileFlags & kFileVariableLength) return length <= kMostRecordBytes;
    return length == spec.recordLength;
}

}  // namespace

int16_t RecordManager::insert(Call& c, Open& o)
{
    const FileSpec& spec = o.file->spec();
    if (!c.data || !RecordLengthFits(spec, c.dataLength)) return kStatusDataBufferLength;
    const bool keyed = c.keyNumber >= 0;
    if (keyed && static_cast<size_t>(c.keyNumber) >= spec.keys.size())
        return kStatusInvalidKeyNumber;
    // Tested before the file is changed: giveRecord would also refuse a short key buffer, but by
    // then the record would be stored.
    if (keyed && c.keyLength < spec.keys[static_cast<size_t>(c.keyNumber)].length)
        return kStatusKeyBufferShort;
    // The file works on a copy, since it may fill in values; the program's buffer is written only
    // after success.
    std::vector<uint8_t> record(c.data, c.data + c.dataLength);
    uint32_t pos = 0;
    const int16_t rc = o.file->insert(record, pos);
    if (rc != kStatusSuccess) return rc;
    // An auto-increment value given by the insert goes back to the program.
    std::copy(record.begin(), record.end(), c.data);
    // The data has already been copied back, so giveRecord is asked for the key and the currency
    // alone.
    return giveRecord(c, o, pos, keyed ? c.keyNumber : -1, true);
}

int16_t RecordManager::update(Call& c, Open& o)
{
    const FileSpec& spec = o.file->spec();
    if (!o.cur.onRecord) return kStatusInvalidPositioning;
    if (!c.data || !RecordLengthFits(spec, c.dataLength)) return kStatusDataBufferLength;
    const bool keyed = c.keyNumber >= 0;
    if (keyed && static_cast<size_t>(c.keyNumber) >= spec.keys.size())
        return kStatusInvalidKeyNumber;
    if (keyed && c.keyLength < spec.keys[static_cast<size_t>(c.keyNumber)].length)
        return kStatusKeyBufferShort;
    std::vector<uint8_t> record(c.data, c.data + c.dataLength);
    const uint32_t pos = o.cur.physical;
    const int16_t rc = o.file->update(pos, record);
    if (rc != kStatusSuccess) return rc;
    std::copy(record.begin(), record.end(), c.data);
    if (keyed) return giveRecord(c, o, pos, c.keyNumber, true);
    // An update without a key number keeps the key being walked by, but the change may have
    // altered that key's value. The saved form is recomputed so next and previous start from the
    // record's new place.
    if (o.cur.key >= 0) o.cur.normal = o.file->keyOf(static_cast<size_t>(o.cur.key), record);
    return kStatusSuccess;
}

int16_t RecordManager::remove(Call&, Open& o)
{
    if (!o.cur.onRecord) return kStatusInvalidPositioning;
    const int16_t rc = o.file->remove(o.cur.physical);
    if (rc != kStatusSuccess) return rc;
    // Only the flag changes. The saved key and positions stay as the starting point for next and
    // previous, while update, delete and get-position are refused until another record is reached.
    o.cur.onRecord = false;
    return kStatusSuccess;
}

RecordManager& TheRecordManager()
{
    // Built on first use and shared by all callers, so open numbers are unique across the whole
    // process.
    static RecordManager manager;
    return manager;
}

int16_t RecordManagerCall(uint16_t operation, uint8_t* positionBlock, void* dataBuffer,
                          uint32_t* dataLength, void* keyBuffer, uint8_t keyLength,
                          int8_t keyNumber, const uint8_t* clientId)
{
    return TheRecordManager().call(operation, positionBlock, dataBuffer, dataLength, keyBuffer,
                                   keyLength, keyNumber, clientId);
}

}  // namespace qel::rm
