// The record manager's entry point and currency: see record_manager.h.
#include "data/recman/record_manager.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <span>
#include <vector>

#include "data/dbase/table_codes.h"
#include "data/shared/lock_file.h"
#include "platform/bytes.h"

namespace qel::rm {

namespace {

// open writes this tag into bytes 0 to 3 of the program's position block and the open's id, as a
// little-endian 32-bit number, at byte 4. find takes a block without the tag as not open.
constexpr uint8_t kBlockTag[4] = {'Q', 'R', 'M', 'P'};
constexpr size_t kBlockOpenAt = 4;
// The most a variable-length record may hold.
constexpr uint32_t kMostRecordBytes = 65535;
// Reported by the version operation: major, minor and a platform letter per component.
constexpr uint16_t kVersionMajor = 9;
// Owner hashes: a random salt, then SHA-256 over salt and name, iterated.
constexpr size_t kSaltSize = 16;
// The number of rounds is not stored with a hash. Changing it makes every owner name already set
// on a file fail to match.
constexpr int kHashRounds = 20000;

// Only RecordManagerCall asks this flag; a call made directly on a RecordManager does not.
bool g_loadable = true;

// Opens of one file are recognised by comparing this string, so two spellings of a path have to
// end up the same. weakly_canonical also takes a path whose last parts do not exist yet, which
// create needs. On an error the path is used as given.
std::string Canonical(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : p.string();
}

// The suffix is added to the whole name, so a.dat and a.idx get separate lock files, a.dat.lck and
// a.idx.lck.
std::string SidecarOf(const std::string& canonical)
{
    return canonical + ".lck";
}

// The lock file beside a data file, made if need be. Null when it cannot be had.
int OpenSidecar(const std::string& canonical, bool exclusive, std::shared_ptr<LockFile>& out)
{
    const std::string sidecar = SidecarOf(canonical);
    // This open only makes sure the lock file exists. Its descriptor is closed at once, and
    // LockFile::open works from the path.
    const int fd = ::open(sidecar.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return table::kErrOpen;
    ::close(fd);
    bool first = false;
    return LockFile::open(sidecar, exclusive, out, first);
}

// Gives the salt followed by the 32 digest bytes, 48 bytes with a 16-byte salt, so a stored value
// carries all that a later check needs. The first round hashes the salt twice, as salt, salt,
// name, because the loop puts the salt before an input that already starts with it. Hashes already
// stored depend on that exact order.
std::string OwnerHash(const std::string& name, const std::string& salt)
{
    QByteArray digest = QByteArray::fromStdString(salt + name);
    for (int i = 0; i < kHashRounds; ++i)
        digest = QCryptographicHash::hash(QByteArray::fromStdString(salt) + digest,
                                          QCryptographicHash::Sha256);
    return salt + digest.toStdString();
}

std::string NewOwnerHash(const std::string& name)
{
    std::string salt(kSaltSize, '\0');
    // A salt byte can have any value from 0 to 255, NUL included, so the stored hash is binary and
    // has to be carried with its length.
    for (char& ch : salt) ch = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return OwnerHash(name, salt);
}

bool OwnerMatches(const std::string& name, const std::string& stored)
{
    // A stored value no longer than the salt holds no digest and matches no name.
    if (stored.size() <= kSaltSize) return false;
    const std::string fresh = OwnerHash(name, stored.substr(0, kSaltSize));
    // Compared in full whatever differs first, so the time says nothing about the name.
    uint8_t diff = fresh.size() == stored.size() ? 0 : 1;
    for (size_t i = 0; i < std::min(fresh.size(), stored.size()); ++i)
        diff |= static_cast<uint8_t>(fresh[i] ^ stored[i]);
    return diff == 0;
}

// An owner name from a buffer: the bytes before the NUL. False when it is longer than a
// name may be.
bool OwnerName(const uint8_t* p, size_t n, std::string& out)
{
    out.clear();
    // A null buffer counts as an empty name, which open takes as no name given and setOwner
    // refuses. Without a NUL, all n bytes are the name.
    if (!p) return true;
    const uint8_t* end = std::find(p, p + n, uint8_t{0});
    out.assign(reinterpret_cast<const char*>(p), static_cast<size_t>(end - p));
    return out.size() <= kOwnerNameMax;
}

// Lists the operations that may carry a lock bias. A new reading operation has to be added here,
// or call turns down its biased codes. The range test relies on the codes from kOpGetEqual to
// kOpGetLast all being gets.
bool IsGet(uint16_t op)
{
    return (op >= kOpGetEqual && op <= kOpGetLast) || op == kOpGetEqualKeyOnly ||
           op == kOpGetDirect || op == kOpStepNext || op == kOpStepFirst || op == kOpStepLast ||
           op == kOpStepPrevious || op == kOpGetByPercentage;
}

}  // namespace

// Only the tag and the id are taken from the block, since it is the program's memory. A copy of a
// block whose open has been closed finds nothing, because its id has left opens_.
RecordManager::Open* RecordManager::find(const uint8_t* block)
{
    if (!block || std::memcmp(block, kBlockTag, sizeof kBlockTag) != 0) return nullptr;
    const uint32_t id = loadLE<uint32_t>(block + kBlockOpenAt);
    auto it = opens_.find(id);
    return it == opens_.end() ? nullptr : &it->second;
}

// Packs the raw arguments into a Call, splits the lock bias off the operation code and runs
// dispatch under the busy wait. dispatch can run several times for one call, so an operation that
// answers kStatusBusy must leave the Call and the currency as it found them.
int16_t RecordManager::call(uint16_t operation, uint8_t* positionBlock, void* dataBuffer,
                            uint32_t* dataLength, void* keyBuffer, uint8_t keyLength,
                            int8_t keyNumber, const uint8_t* clientId)
{
    uint32_t noLength = 0;
    // A missing data length counts as 0, and a null buffer has length 0 whatever length came with
    // it. The length checks in the operations therefore turn null buffers down too.
    Call c{positionBlock,
           static_cast<uint8_t*>(dataBuffer),
           dataBuffer && dataLength ? *dataLength : noLength,
           static_cast<uint8_t*>(keyBuffer),
           keyBuffer ? keyLength : uint8_t{0},
           keyNumber,
           {}};
    // Without a client id the id stays all zero, so all such calls act as one client and share its
    // transaction.
    if (clientId) std::copy_n(clientId, kClientIdSize, c.client.begin());

    // A lock bias rides on the operation code, and only on the operations that read one
    // record.
    uint16_t bias = 0;
    if (operation >= kBiasLockWait && operation < kBiasMultipleNoWait + kBiasLockWait) {
        // The hundreds are the bias and the rest is the operation: 205 splits into bias 200 and
        // operation 5. A code outside the range goes on whole, and dispatch refuses it if it knows
        // no such operation.
        bias = static_cast<uint16_t>(operation / 100 * 100);
        operation = static_cast<uint16_t>(operation % 100);
        if (!IsGet(operation)) return kStatusInvalidOperation;
    }
    // kStatusBusy is for use between the operations and the wait only; the assert holds that it
    // never reaches the program.
    const int16_t rc = whileBusy([&] { return dispatch(operation, c, bias); });
    assert(rc != kStatusBusy);
    return rc;
}

int16_t RecordManager::whileBusy(const std::function<int16_t()>& attempt)
{
    return waits_.whileBusy(attempt, kStatusBusy, kStatusFileLocked);
}

// The first switch takes the operations that need no open file, the second those that work on the
// open named by the position block. A new operation belongs in the first only if it can do without
// an Open.
int16_t RecordManager::dispatch(uint16_t operation, Call& c, uint16_t bias)
{
    switch (operation) {
    case kOpOpen:
        return open(c);
    case kOpCreate:
        return create(c);
    case kOpVersion:
        return version(c);
    case kOpBeginTransaction:
        return beginTransaction(c);
    case kOpEndTransaction:
        return endTransaction(c);
    case kOpAbortTransaction:
        return abortTransaction(c);
    case kOpStop:
        // Rolling back comes before closing, because closing gives up each open's locks and erases
        // the open. The clients go last, as their transactions are needed until then.
        for (auto& [id, cl] : clients_) rollBack(cl);
        closeWhere(nullptr);
        clients_.clear();
        return kStatusSuccess;
    case kOpReset:
        // The same order as for stop, but for the calling client alone: other clients keep their
        // opens and transactions. A client that is not known still gets success.
        if (auto it = clients_.find(c.client); it != clients_.end()) rollBack(it->second);
        closeWhere(&c.client);
        clients_.erase(c.client);
        return kStatusSuccess;
    default:
        break;
    }

    // Looked up on every try: a wait between tries may have closed it.
    Open* o = find(c.block);
    if (!o) return kStatusFileNotOpen;
    switch (operation) {
    case kOpClose:
        // close is not given the Open, because it erases the entry that o points to; o must not be
        // used after it.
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
        return get(c, *o, operation, bias);
    case kOpGetPosition:
        return getPosition(c, *o);
    case kOpGetDirect:
        return getDirect(c, *o, bias);
    case kOpStepNext:
    case kOpStepFirst:
    case kOpStepLast:
    case kOpStepPrevious:
        return stepTo(c, *o, operation, bias);
    case kOpUnlock:
        return unlock(c, *o);
    case kOpSetOwner:
        return setOwner(c, *o);
    case kOpClearOwner:
        return clearOwner(c, *o);
    case kOpGetByPercentage:
        return getByPercentage(c, *o, bias);
    case kOpFindPercentage:
        return findPercentage(c, *o);
    case kOpLockHolder:
        return lockHolder(c, *o);
    default:
        return kStatusInvalidOperation;
    }
}

// All checks that can refuse the open come before an entry is made in opens_ and before the block
// is written. A failed open therefore leaves the block as it was, and an earlier open that the
// block names stays usable.
int16_t RecordManager::open(Call& c)
{
    if (!c.block) return kStatusFileNotOpen;
    // For an open the key buffer holds the path, the key number the mode and the data buffer the
    // owner name, if there is one.
    const std::string given = c.keyText();
    if (given.empty()) return kStatusInvalidFileName;
    const int8_t mode = c.keyNumber;
    if (mode != kModeNormal && mode != kModeAccelerated && mode != kModeReadOnly &&
        mode != kModeExclusive)
        return kStatusInvalidOperation;
    std::string name;
    if (!OwnerName(c.data, c.dataLength, name)) return kStatusInvalidOwner;
    const std::string path = Canonical(given);
    const bool exclusive = mode == kModeExclusive;
    // One exclusive open on either side is enough to refuse, while two shared opens of a path
    // pass. This loop sees this manager's own opens; the lock file taken further down covers the
    // others.
    for (const auto& [id, other] : opens_)
        if (other.path == path && (exclusive || other.exclusive)) return kStatusFileLocked;

    // A runtime that died in a transaction on files here is undone before anyone reads them.
    recoverFolder(std::filesystem::path(path).parent_path().string());

    std::unique_ptr<RmFile> file;
    int16_t rc = RmFile::open(path, mode == kModeReadOnly, file);
    if (rc != kStatusSuccess) return rc;
    std::string stored;
    int ownerMode = 0;
    if (rc = file->owner(stored, ownerMode); rc != kStatusSuccess) return rc;
    bool full = true;
    // A file without an owner gives full access whatever name is passed. With an owner, a name
    // that is given must match, even where the read-only modes would have let in an open without a
    // name. No name at all opens such a file for reading only.
    if (!stored.empty()) {
        if (!name.empty()) {
            if (!OwnerMatches(name, stored)) return kStatusInvalidOwner;
        } else if (ownerMode == kOwnerReadOnly || ownerMode == kOwnerReadOnlyEnciphered) {
            full = false;
        } else {
            return kStatusInvalidOwner;
        }
    }
    std::shared_ptr<LockFile> locks;
    const int lrc = OpenSidecar(path, exclusive, locks);
    if (lrc == table::kErrAccess) return kStatusFileLocked;
    // Without a lock file (a read-only folder) the file is still read; nobody can write it
    // there anyway.
    if (locks) locks->claimHolderSlot(runtimeInfo());

    // A block that still names a live open is being reused without a close: that open
    // can no longer be reached, so it goes.
    if (find(c.block)) closeOpen(loadLE<uint32_t>(c.block + kBlockOpenAt));
    // Numbered across the runtime: lock owners are made from it, and every manager's opens
    // share the lock files.
    static uint32_t nextOpen = 1;
    const uint32_t id = nextOpen++;
    Open& o = opens_[id];
    o.id = id;
    o.file = std::move(file);
    o.client = c.client;
    o.path = path;
    o.locks = std::move(locks);
    o.exclusive = exclusive;
    o.fullAccess = full;
    // insert, update and remove ask writable alone. It is false for a read-only open and for one
    // let in without the owner name.
    o.writable = full && mode != kModeReadOnly;
    client(c.client);
    // The whole block is cleared first, so nothing of an earlier use stays in it. The program has
    // to provide all kPositionBlockSize bytes.
    std::memset(c.block, 0, kPositionBlockSize);
    std::memcpy(c.block, kBlockTag, sizeof kBlockTag);
    storeLE<uint32_t>(c.block + kBlockOpenAt, id);
    return kStatusSuccess;
}

int16_t RecordManager::close(Call& c)
{
    // dispatch has already found the open through this block, so the id can be read without
    // another check. Clearing the block afterwards removes the tag, and the next call with it gets
    // kStatusFileNotOpen.
    closeOpen(loadLE<uint32_t>(c.block + kBlockOpenAt));
    std::memset(c.block, 0, kPositionBlockSize);
    return kStatusSuccess;
}

// The locks are released while the lock file is still held, then the lock file is closed, and the
// entry goes last because o refers into it. An id that is not open is passed over.
void RecordManager::closeOpen(uint32_t id)
{
    auto it = opens_.find(id);
    if (it == opens_.end()) return;
    Open& o = it->second;
    releaseOpenLocks(o);
    if (o.locks) o.locks->close(o.exclusive);
    opens_.erase(it);
}

void RecordManager::closeWhere(const ClientId* client)
{
    // The ids are collected first because closeOpen erases from opens_, which would invalidate the
    // iterator of a loop over it. A null client selects every open.
    std::vector<uint32_t> ids;
    for (const auto& [id, o] : opens_)
        if (!client || o.client == *client) ids.push_back(id);
    for (uint32_t id : ids) closeOpen(id);
}

int16_t RecordManager::create(Call& c)
{
    const std::string given = c.keyText();
    if (given.empty()) return kStatusInvalidFileName;
    if (!c.data) return kStatusDataBufferLength;
    FileSpec spec;
    // The specification is parsed before any file is touched, so a bad one leaves an existing file
    // as it is.
    const int16_t rc = ParseFileSpec(std::span<const uint8_t>(c.data, c.dataLength), spec);
    if (rc != kStatusSuccess) return rc;
    // A file replaced under someone who has it open would vanish under them.
    const std::string path = Canonical(given);
    std::error_code ec;
    if (c.keyNumber != kCreateRefuseExisting && std::filesystem::exists(path, ec)) {
        // Any open of the path stops a replacement, shared ones too. The exclusive lock on the
        // sidecar then does the same for opens held elsewhere, and is given back whether or not
        // the create succeeded.
        for (const auto& [id, o] : opens_)
            if (o.path == path) return kStatusFileLocked;
        std::shared_ptr<LockFile> locks;
        if (OpenSidecar(path, true, locks) == table::kErrAccess) return kStatusFileLocked;
        const int16_t made = RmFile::create(path, spec, false);
        if (locks) locks->close(true);
        return made;
    }
    return RmFile::create(path, spec, c.keyNumber == kCreateRefuseExisting);
}

int16_t RecordManager::stat(Call& c, Open& o)
{
    std::vector<uint8_t> bytes = EncodeFileSpec(o.file->spec());
    // A null data buffer has length 0 and is refused here as well. Nothing is copied until the
    // count has been read, so a failure leaves the buffer alone.
    if (c.dataLength < bytes.size()) return kStatusDataBufferLength;
    uint32_t count = 0;
    if (const int16_t rc = o.file->recordCount(count); rc != kStatusSuccess) return rc;
    // The count is read from the file at each call and written over the field in the encoded
    // specification.
    pokeLE<uint32_t>(bytes, spec::kRecordCount, count);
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
        // Each component takes 5 bytes: major at 0, minor at 2, the letter at 4. The third starts
        // at byte 10 and ends with byte 14, so kVersionSize must be at least 15.
        pokeLE<uint16_t>(out, 5 * i, kVersionMajor);
        pokeLE<uint16_t>(out, 5 * i + 2, 0);
        out[5 * i + 4] = 'L';
    }
    c.dataLength = kVersionSize;
    return kStatusSuccess;
}

// Copies the record at `pos` out (unless only the key is wanted), writes `key`'s native
// form into the key buffer, locks the record as `bias` asks and moves the currency onto
// the record. A read that waited for its lock reads the record again, as its holder left
// it. Nothing changes on failure.
int16_t RecordManager::giveRecord(Call& c, Open& o, uint32_t pos, int key, bool keyOnly,
                                  uint16_t bias, std::vector<uint8_t>* read)
{
    std::vector<uint8_t> own;
    // A caller that already has the record's bytes passes them in and saves a second read.
    // readAgain may then replace the contents of that caller's vector.
    if (!read) {
        const int16_t rc = o.file->read(pos, own);
        if (rc != kStatusSuccess) return rc;
    }
    std::vector<uint8_t>& record = read ? *read : own;
    if (!keyOnly && (!c.data || c.dataLength < record.size())) return kStatusDataBufferLength;
    std::string native;
    // A negative key means no key: nothing is written to the key buffer, and the key currency is
    // dropped at the end. A later get next or previous then answers kStatusInvalidPositioning
    // until a keyed read sets it again.
    const KeyDef* def = key >= 0 ? &o.file->spec().keys[static_cast<size_t>(key)] : nullptr;
    if (def) {
        if (c.keyLength < def->length) return kStatusKeyBufferShort;
        native = NativeKey(*def, record);
    }
    // Last of the checks, so a lock is only taken by a read that then succeeds.
    // A read that waited gives what the lock now guards, not what stood before the wait.
    const auto readAgain = [&]() -> int16_t {
        // The record may have changed or grown during the wait, so its length is checked and its
        // key taken anew. Without this the program could get the new record with the old key.
        if (const int16_t rc = o.file->read(pos, record); rc != kStatusSuccess) return rc;
        if (!keyOnly && c.dataLength < record.size()) return kStatusDataBufferLength;
        if (def) native = NativeKey(*def, record);
        return kStatusSuccess;
    };
    if (const int16_t lrc = lockForGet(o, pos, bias, readAgain); lrc != kStatusSuccess)
        return lrc;
    if (!keyOnly) {
        std::copy(record.begin(), record.end(), c.data);
        c.dataLength = static_cast<uint32_t>(record.size());
    }
    std::copy(native.begin(), native.end(), c.key);
    if (def) {
        o.cur.key = key;
        // The currency keeps the key in its normalised form, the form seek is given. Together with
        // keyPos it marks the index entry from which the next get next or previous goes on.
        o.cur.normal = NormaliseKey(
            *def, std::span(reinterpret_cast<const uint8_t*>(native.data()), native.size()));
        o.cur.keyPos = pos;
    } else {
        o.cur.key = -1;
    }
    o.cur.physical = pos;
    o.cur.onRecord = true;
    return kStatusSuccess;
}

int16_t RecordManager::get(Call& c, Open& o, uint16_t op, uint16_t bias)
{
    const FileSpec& spec = o.file->spec();
    if (c.keyNumber < 0 || static_cast<size_t>(c.keyNumber) >= spec.keys.size())
        return kStatusInvalidKeyNumber;
    const size_t key = static_cast<size_t>(c.keyNumber);
    const KeyDef& def = spec.keys[key];
    // Asked even of get first and get last, which read nothing from the key buffer, because
    // giveRecord writes the found key into it.
    if (c.keyLength < def.length) return kStatusKeyBufferShort;

    Seek how = Seek::First;
    std::string normal;
    uint32_t pos = 0;
    switch (op) {
    case kOpGetNext:
    case kOpGetPrevious:
        // A get next needs a currency on the same key: after a get equal on key 0, a get next on
        // key 1 gives kStatusDifferentKeyNumber. onRecord is not asked, so after a delete the walk
        // goes on from where the deleted record's entry was.
        if (o.cur.key < 0) return kStatusInvalidPositioning;
        if (o.cur.key != c.keyNumber) return kStatusDifferentKeyNumber;
        how = op == kOpGetNext ? Seek::After : Seek::Before;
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
        // how still stands at Seek::First here, so an operation sent to this branch without a row
        // in the table would read the first record.
        for (const auto& [code, seek] : kByKey)
            if (code == op) how = seek;
        // Exactly def.length bytes are taken as the search key, even when the key buffer is
        // longer.
        normal = NormaliseKey(def, std::span<const uint8_t>(c.key, def.length));
        break;
    }
    }
    KeyEntry entry;
    std::vector<uint8_t> record;
    int16_t rc = o.file->seek(key, how, normal, pos, entry, &record);
    // A search for an equal key that finds none is reported as key not found; for the other
    // searches the end of the file keeps its own status.
    if (rc == kStatusEndOfFile && how == Seek::Equal) return kStatusKeyNotFound;
    if (rc != kStatusSuccess) return rc;
    return giveRecord(c, o, entry.pos, c.keyNumber, op == kOpGetEqualKeyOnly, bias, &record);
}

int16_t RecordManager::getPosition(Call& c, Open& o)
{
    // After a delete there is a physical position but no record on it, so the position is not
    // given out.
    if (!o.cur.onRecord) return kStatusInvalidPositioning;
    if (!c.data || c.dataLength < kPositionSize) return kStatusDataBufferLength;
    storeLE<uint32_t>(c.data, o.cur.physical);
    c.dataLength = kPositionSize;
    return kStatusSuccess;
}

int16_t RecordManager::getDirect(Call& c, Open& o, uint16_t bias)
{
    if (!c.data || c.dataLength < kPositionSize) return kStatusDataBufferLength;
    const int key = c.keyNumber;
    if (key >= 0 && static_cast<size_t>(key) >= o.file->spec().keys.size())
        return kStatusInvalidKeyNumber;
    // The data buffer brings the position in and takes the record out. giveRecord writes to it
    // only once nothing can fail any more, so a try repeated after a busy answer still finds the
    // position there.
    const uint32_t pos = loadLE<uint32_t>(c.data);
    if (pos == 0) return kStatusInvalidRecordAddress;
    return giveRecord(c, o, pos, key, false, bias);
}

int16_t RecordManager::stepTo(Call& c, Open& o, uint16_t op, uint16_t bias)
{
    Step how = Step::First;
    if (op == kOpStepLast) how = Step::Last;
    if (op == kOpStepNext || op == kOpStepPrevious) {
        // Position 0 means that nothing has been read yet. onRecord is not asked, so a program can
        // delete a record and step on from its place.
        if (o.cur.physical == 0) return kStatusInvalidPositioning;
        how = op == kOpStepNext ? Step::Next : Step::Previous;
    }
    uint32_t pos = 0;
    std::vector<uint8_t> record;
    const int16_t rc = o.file->step(how, o.cur.physical, pos, &record);
    if (rc != kStatusSuccess) return rc;
    // Key -1 ends the walk along a key: after a step, a get next has no key currency to go on
    // from.
    return giveRecord(c, o, pos, -1, false, bias, &record);
}

namespace {

// The specification's length is exact for fixed records and the least for variable ones. With 100,
// a fixed file takes 100 bytes only, a variable one 100 to 65535.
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
    if (!o.writable) return kStatusAccessDenied;
    if (!c.data || !RecordLengthFits(spec, c.dataLength)) return kStatusDataBufferLength;
    const bool keyed = c.keyNumber >= 0;
    if (keyed && static_cast<size_t>(c.keyNumber) >= spec.keys.size())
        return kStatusInvalidKeyNumber;
    // giveRecord makes the same check, but only once the record is in the file. Made here, a short
    // key buffer is refused before anything is written.
    if (keyed && c.keyLength < spec.keys[static_cast<size_t>(c.keyNumber)].length)
        return kStatusKeyBufferShort;
    // The file works on a copy, so the program's buffer stays unchanged if the insert fails.
    std::vector<uint8_t> record(c.data, c.data + c.dataLength);
    uint32_t pos = 0;
    Client& cl = client(o.client);
    RmFile::BeforeCommit note;
    // Outside a transaction this stays empty, and the insert takes no lock and writes no journal
    // entry through it.
    if (cl.inTran) {
        // The position is known only inside the file's own transaction: the record is
        // locked to the end and its undo is on disk before the record is.
        note = [&](uint32_t at, std::span<const uint8_t> image) {
            const int16_t rc = holdForTransaction(cl, o, at);
            if (rc != kStatusSuccess) return rc;
            return journal(cl, o, kJournalRmInserted, at,
                           std::vector<uint8_t>(image.begin(), image.end()));
        };
    }
    recoverOrphans(o);
    const int16_t rc = o.file->insert(record, pos, note);
    if (rc != kStatusSuccess) return rc;
    // An auto-increment value given by the insert goes back to the program.
    std::copy(record.begin(), record.end(), c.data);
    // With keyOnly set, this sends back the key and moves the currency to the new record without
    // copying the record again. A negative key number leaves the currency without a key.
    return giveRecord(c, o, pos, keyed ? c.keyNumber : -1, true, 0, &record);
}

int16_t RecordManager::update(Call& c, Open& o)
{
    const FileSpec& spec = o.file->spec();
    if (!o.writable) return kStatusAccessDenied;
    if (!o.cur.onRecord) return kStatusInvalidPositioning;
    if (!c.data || !RecordLengthFits(spec, c.dataLength)) return kStatusDataBufferLength;
    const bool keyed = c.keyNumber >= 0;
    if (keyed && static_cast<size_t>(c.keyNumber) >= spec.keys.size())
        return kStatusInvalidKeyNumber;
    if (keyed && c.keyLength < spec.keys[static_cast<size_t>(c.keyNumber)].length)
        return kStatusKeyBufferShort;
    std::vector<uint8_t> record(c.data, c.data + c.dataLength);
    const uint32_t pos = o.cur.physical;
    bool temporary = false;
    // beginWrite and endWrite belong together: what the first puts in temporary is what the second
    // needs. Once beginWrite has succeeded, every path has to reach endWrite, so rc is looked at
    // only after it.
    int16_t rc = beginWrite(o, pos, &record, temporary);
    if (rc != kStatusSuccess) return rc;
    rc = o.file->update(pos, record);
    endWrite(o, pos, temporary, rc == kStatusSuccess);
    if (rc != kStatusSuccess) return rc;
    std::copy(record.begin(), record.end(), c.data);
    if (keyed) return giveRecord(c, o, pos, c.keyNumber, true, 0, &record);
    // Without a key number the currency stays on its key, but the update may have changed the
    // key's value. If it went from 10 to 50, the next get next goes on from 50.
    if (o.cur.key >= 0) o.cur.normal = o.file->keyOf(static_cast<size_t>(o.cur.key), record);
    return kStatusSuccess;
}

int16_t RecordManager::remove(Call&, Open& o)
{
    if (!o.writable) return kStatusAccessDenied;
    if (!o.cur.onRecord) return kStatusInvalidPositioning;
    const uint32_t pos = o.cur.physical;
    bool temporary = false;
    int16_t rc = beginWrite(o, pos, nullptr, temporary);
    if (rc != kStatusSuccess) return rc;
    rc = o.file->remove(pos);
    endWrite(o, pos, temporary, rc == kStatusSuccess);
    if (rc != kStatusSuccess) return rc;
    // Only onRecord is cleared. Another delete, an update or a get position is now refused, while
    // the key and the physical position stay for get next and step next to go on from.
    o.cur.onRecord = false;
    return kStatusSuccess;
}

// ---- Owners -------------------------------------------------------------------------------

int16_t RecordManager::setOwner(Call& c, Open& o)
{
    // The owner cannot be changed while this client has a transaction open.
    if (client(o.client).inTran) return kStatusNotInTransaction;
    if (!o.fullAccess || !o.writable) return kStatusAccessDenied;
    if (c.keyNumber < kOwnerNoAccess || c.keyNumber > kOwnerReadOnlyEnciphered)
        return kStatusInvalidOperation;
    std::string name, confirm;
    // The name has to come twice, in the data buffer and in the key buffer, and both must be the
    // same. A null buffer reads as an empty name and is refused.
    if (!OwnerName(c.data, c.dataLength, name) || !OwnerName(c.key, c.keyLength, confirm) ||
        name.empty() || name != confirm)
        return kStatusInvalidOwner;
    std::string stored;
    int mode = 0;
    if (const int16_t rc = o.file->owner(stored, mode); rc != kStatusSuccess) return rc;
    // An owner is never replaced directly: it has to be cleared first.
    if (!stored.empty()) return kStatusOwnerAlreadySet;
    // The file gets the salted hash, not the name. The key number is stored as the access mode
    // that open consults when no name is given.
    return o.file->setOwner(NewOwnerHash(name), c.keyNumber);
}

int16_t RecordManager::clearOwner(Call&, Open& o)
{
    if (client(o.client).inTran) return kStatusNotInTransaction;
    if (!o.fullAccess || !o.writable) return kStatusAccessDenied;
    // An empty hash is how open recognises a file without an owner.
    return o.file->setOwner(std::string(), 0);
}

// ---- Percentages ----------------------------------------------------------------------------

int16_t RecordManager::getByPercentage(Call& c, Open& o, uint16_t bias)
{
    if (!c.data || c.dataLength < kPositionSize) return kStatusDataBufferLength;
    const int key = c.keyNumber;
    // The size is cast to int so that a negative key number is compared as signed. kKeyPhysical
    // selects the physical order in place of a key.
    if (key < kKeyPhysical || key >= static_cast<int>(o.file->spec().keys.size()))
        return kStatusInvalidKeyNumber;
    const uint32_t percent = loadLE<uint32_t>(c.data);
    if (percent > kPercentMax) return kStatusInvalidOperation;
    uint32_t count = 0;
    int16_t rc = o.file->entryCount(key, count);
    if (rc != kStatusSuccess) return rc;
    // An empty file has to leave here, since count - 1 below would wrap around. With 5 entries the
    // ranks run from 0 to 4, and half of kPercentMax gives rank 2.
    if (count == 0) return kStatusEndOfFile;
    // Rounded to the nearest entry, so the percentage find gives for an entry finds it again.
    const auto rank =
        static_cast<uint32_t>((uint64_t{percent} * (count - 1) + kPercentMax / 2) / kPercentMax);
    KeyEntry entry;
    rc = o.file->entryAt(key, rank, entry);
    if (rc != kStatusSuccess) return rc;
    return giveRecord(c, o, entry.pos, key, false, bias);
}

int16_t RecordManager::findPercentage(Call& c, Open& o)
{
    if (!c.data || c.dataLength < kPositionSize) return kStatusDataBufferLength;
    const int key = c.keyNumber;
    if (key < kKeyPhysical || key >= static_cast<int>(o.file->spec().keys.size()))
        return kStatusInvalidKeyNumber;
    if (!o.cur.onRecord) return kStatusInvalidPositioning;
    std::string normal;
    if (key >= 0) {
        std::vector<uint8_t> record;
        const int16_t rc = o.file->read(o.cur.physical, record);
        if (rc != kStatusSuccess) return rc;
        // The key is taken from the record as it now stands in the file, because the key asked for
        // need not be the one the currency is on. For the physical order normal stays empty.
        normal = o.file->keyOf(static_cast<size_t>(key), record);
    }
    uint32_t count = 0, rank = 0;
    int16_t rc = o.file->entryCount(key, count);
    if (rc == kStatusSuccess) rc = o.file->rankOf(key, normal, o.cur.physical, rank);
    if (rc != kStatusSuccess) return rc;
    // One entry or none gives 0, which avoids dividing by zero. With 5 entries, rank 2 gives half
    // of kPercentMax. Count and rank come from two separate calls, so the result is capped in case
    // the rank lies past the count.
    const uint32_t percent = count <= 1
                                 ? 0
                                 : static_cast<uint32_t>(std::min<uint64_t>(
                                       uint64_t{rank} * kPercentMax / (count - 1), kPercentMax));
    storeLE<uint32_t>(c.data, percent);
    c.dataLength = kPositionSize;
    return kStatusSuccess;
}

RecordManager& TheRecordManager()
{
    // Built at the first call and kept to the end of the process, so all callers share one set of
    // opens and clients.
    static RecordManager manager;
    return manager;
}

int16_t RecordManagerCall(uint16_t operation, uint8_t* positionBlock, void* dataBuffer,
                          uint32_t* dataLength, void* keyBuffer, uint8_t keyLength,
                          int8_t keyNumber, const uint8_t* clientId)
{
    // Asked before TheRecordManager, so a manager that counts as not loaded is not even built by
    // the call.
    if (!g_loadable) return kStatusNotLoaded;
    return TheRecordManager().call(operation, positionBlock, dataBuffer, dataLength, keyBuffer,
                                   keyLength, keyNumber, clientId);
}

}  // namespace qel::rm

namespace qel::rm {

bool RecordManagerLoaded()
{
    return g_loadable;
}

void SetRecordManagerLoadableForTest(bool loadable)
{
    // Opens made earlier are not closed by this; they answer again once the flag is back to true.
    g_loadable = loadable;
}

}  // namespace qel::rm
