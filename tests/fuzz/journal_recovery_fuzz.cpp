// Leaves a dead runtime's journal beside a real table and lets a runtime that opens the log
// recover it: the undo path on real files. The input is a list of entries, each
//   kind selector | file selector | record number | flags | data length | data |
//   after length | after
// (one byte each but the data): the kinds are the table engine's, the file the table or
// its memo file, and the flags may make the data or the after-image exactly a record wide,
// or the after-image the record as it is on disk (so that the undo applies). An input whose
// first byte is odd is instead the journal's bytes after its header, which only the
// journal's reader sees: undo on the paths such bytes name would touch files anywhere.
// Every input must be recovered or refused without a crash, a leak or a sanitizer report,
// and the table must still open and walk afterwards.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/shared/journal.h"
#include "tests/fuzz/table_fixture.h"

namespace {

struct Reader {
    const uint8_t* p;
    size_t n;
    bool byte(uint8_t& out)
    {
        if (n == 0) return false;
        out = *p++;
        --n;
        return true;
    }
    std::vector<uint8_t> bytes(size_t count)
    {
        count = std::min(count, n);
        std::vector<uint8_t> out(p, p + count);
        p += count;
        n -= count;
        return out;
    }
};

std::vector<uint8_t> DiskRecord(const qel::fuzz::TableFixture& f, uint64_t recno)
{
    const std::string& dbf = f.saved("T.DBF");
    const size_t header = static_cast<uint8_t>(dbf[8]) | (size_t{static_cast<uint8_t>(dbf[9])} << 8);
    const size_t width = static_cast<uint8_t>(dbf[10]) | (size_t{static_cast<uint8_t>(dbf[11])} << 8);
    const size_t at = header + (recno - 1) * width;
    if (recno == 0 || at + width > dbf.size()) return {};
    return std::vector<uint8_t>(dbf.begin() + static_cast<long>(at),
                                dbf.begin() + static_cast<long>(at + width));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const qel::fuzz::TableFixture fixture;
    static const size_t width = [] {
        const std::string& dbf = fixture.saved("T.DBF");
        return static_cast<uint8_t>(dbf[10]) | (size_t{static_cast<uint8_t>(dbf[11])} << 8);
    }();
    if (size == 0) return 0;
    fixture.restore();
    if (data[0] & 1) {
        const std::string path = fixture.dir() + "/" + qel::Journal::fileName("raw");
        fixture.write(qel::Journal::fileName("raw"),
                      "QELJNL2\n" + std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
        std::vector<qel::JournalEntry> entries;
        qel::Journal::read(path, entries);
        return 0;
    }
    {
        std::unique_ptr<qel::Journal> j;
        if (qel::Journal::open(fixture.dir(), "dead", j) != 0) return 0;
        Reader in{data + 1, size - 1};
        uint8_t kind = 0, file = 0, recno = 0, flags = 0, len = 0;
        while (in.byte(kind) && in.byte(file) && in.byte(recno) && in.byte(flags)) {
            qel::JournalEntry e;
            static const qel::JournalKind kinds[] = {qel::JournalKind::DbfRecord,
                                                     qel::JournalKind::DbfAppended,
                                                     qel::JournalKind::FileBackup};
            e.kind = kinds[kind % 3];
            e.path = file & 1 ? fixture.memo() : fixture.table();
            e.position = recno;
            if (flags & 1) {
                e.data = in.bytes(width);
            } else if (in.byte(len)) {
                e.data = in.bytes(len);
            }
            if (e.kind == qel::JournalKind::FileBackup && (flags & 8)) {
                const std::string backup = e.path + ".old";
                e.data.assign(backup.begin(), backup.end());
                fixture.write(backup.substr(backup.rfind('/') + 1), "a backup of nothing");
            }
            if (flags & 4)
                e.after = DiskRecord(fixture, e.position);
            else if (flags & 2)
                e.after = in.bytes(width);
            else if (in.byte(len))
                e.after = in.bytes(len);
            if (j->add(std::move(e)) != 0) break;
        }
        // Released without a clear: the journal stays, as a killed runtime leaves it.
    }
    const qel::Code4 ctx = qel::code4initP();
    if (qel::code4logCreate(ctx, fixture.dir() + "/QELPRO.LOG", "FUZZ") == 0)
        if (const qel::Data4 d = qel::d4open(ctx, fixture.table())) {
            qel::fuzz::TableFixture::walk(d);
            qel::d4close(d);
        }
    qel::code4initUndo(ctx);
    return 0;
}
