// Opens a damaged record-manager file and works on it: walks it by key and in physical
// order, reads its statistics and a percentage, inserts, updates and deletes a record, and
// undoes a transaction. An input whose first byte is odd is the whole file; else the rest
// patches a real one (two keys, one of them segmented, and a few records). Every input
// must be refused with a status or used without a crash, a leak or a sanitizer report.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "data/recman/record_manager.h"
#include "platform/bytes.h"
#include "tests/fuzz/table_fixture.h"

namespace {

using namespace qel::rm;
using Bytes = std::vector<uint8_t>;

constexpr uint16_t kLength = 16;

class Session {
public:
    explicit Session(RecordManager& rm) : rm_(rm) { client_[15] = 1; }
    int16_t call(uint16_t op, Bytes& data, int8_t keyNumber = 0)
    {
        uint32_t length = static_cast<uint32_t>(data.size());
        return rm_.call(op, block_, data.data(), &length, key_, sizeof key_, keyNumber, client_);
    }
    int16_t op(uint16_t op, int8_t keyNumber = 0)
    {
        Bytes data(kLength + 64, 0);
        return call(op, data, keyNumber);
    }
    void setKey(const std::string& text)
    {
        std::memset(key_, 0, sizeof key_);
        std::memcpy(key_, text.data(), std::min(text.size(), sizeof key_ - 1));
    }

private:
    RecordManager& rm_;
    uint8_t block_[kPositionBlockSize] = {};
    uint8_t key_[kKeyBufferSize] = {};
    uint8_t client_[kClientIdSize] = {};
};

// Two keys: a text of 8 bytes at 1 (duplicates), and an unsigned 2-byte value at 9 with a
// 4-byte integer at 11 (unique, segmented).
Bytes FileSpecBytes()
{
    Bytes b(spec::kHeaderSize + 3 * spec::kSegmentSize, 0);
    auto put16 = [&](size_t at, uint16_t v) { qel::storeLE<uint16_t>(b.data() + at, v); };
    put16(spec::kRecordLength, kLength);
    put16(spec::kPageSize, 4096);
    put16(spec::kKeyCount, 2);
    const struct {
        uint16_t position, length, flags;
        KeyType type;
    } segments[] = {
        {1, 8, kFlagExtended | kFlagDuplicates | kFlagModifiable, KeyType::String},
        {9, 2, kFlagExtended | kFlagSegmented, KeyType::Unsigned},
        {11, 4, kFlagExtended, KeyType::Integer},
    };
    for (size_t i = 0; i < std::size(segments); ++i) {
        const size_t at = spec::kHeaderSize + i * spec::kSegmentSize;
        put16(at + spec::kSegPosition, segments[i].position);
        put16(at + spec::kSegLength, segments[i].length);
        put16(at + spec::kSegFlags, segments[i].flags);
        b[at + spec::kSegExtendedType] = static_cast<uint8_t>(segments[i].type);
    }
    return b;
}

Bytes Record(int i)
{
    Bytes r(kLength, 0);
    std::memcpy(r.data(), ("NAME" + std::to_string(i % 3)).c_str(), 5);
    qel::storeLE<uint16_t>(r.data() + 8, static_cast<uint16_t>(i));
    qel::storeLE<int32_t>(r.data() + 10, -i);
    return r;
}

struct Fixture {
    std::string dir, file;
    std::string saved;
    Fixture()
    {
        char tmpl[] = "/tmp/qel-rm-fuzz-XXXXXX";
        dir = ::mkdtemp(tmpl) ? tmpl : "/tmp";
        file = dir + "/f.dat";
        RecordManager rm;
        Session s(rm);
        s.setKey(file);
        Bytes spec = FileSpecBytes();
        s.call(kOpCreate, spec);
        Bytes owner(1, 0);
        s.call(kOpOpen, owner);
        for (int i = 1; i <= 6; ++i) {
            Bytes r = Record(i);
            s.call(kOpInsert, r);
        }
        s.op(kOpClose);
        std::ifstream in(file, std::ios::binary);
        saved.assign(std::istreambuf_iterator<char>(in), {});
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const Fixture fixture;
    RecordManager rm;  // its own per input, so what one leaves behind ends with it
    if (size == 0) return 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(fixture.dir, ec))
        std::filesystem::remove_all(e.path(), ec);
    {
        std::ofstream out(fixture.file, std::ios::binary | std::ios::trunc);
        out << (data[0] & 1 ? std::string(reinterpret_cast<const char*>(data) + 1, size - 1)
                            : qel::fuzz::Patched(fixture.saved, data + 1, size - 1));
    }
    Session s(rm);
    s.setKey(fixture.file);
    Bytes owner(1, 0);
    if (s.call(kOpOpen, owner) != kStatusSuccess) return 0;
    Bytes stat(kStatBufferSize, 0);
    s.call(kOpStat, stat);
    for (int8_t key = -1; key <= 2; ++key) {
        const uint16_t first = key < 0 ? kOpStepFirst : kOpGetFirst;
        const uint16_t next = key < 0 ? kOpStepNext : kOpGetNext;
        int steps = 0;
        for (int16_t rc = s.op(first, key); rc == kStatusSuccess && steps < 32; ++steps)
            rc = s.op(next, key);
    }
    Bytes percent(kLength + 64, 0);
    qel::storeLE<uint32_t>(percent.data(), 5000);
    s.call(kOpGetByPercentage, percent, 0);
    s.op(kOpFindPercentage, 0);
    Bytes added = Record(99);
    s.call(kOpInsert, added);
    if (s.op(kOpGetFirst, 0) == kStatusSuccess) {
        Bytes changed = Record(98);
        s.call(kOpUpdate, changed, 0);
        s.op(kOpBeginTransaction);
        if (s.op(kOpGetLast, 1) == kStatusSuccess) s.op(kOpDelete);
        s.call(kOpInsert, added);
        s.op(kOpAbortTransaction);
    }
    s.op(kOpClose);
    return 0;
}
