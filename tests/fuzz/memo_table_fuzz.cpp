// Opens a damaged table together with its damaged memo file, reads every memo, writes one
// and compresses the memo file. An input whose first byte is odd is both files: the next
// two bytes give the table's length (little-endian), the table's bytes follow and the memo
// file's are the rest. Else the rest patches the real pair, table then memo (Patched).
// Every input must be refused with an error code or used without a crash, a leak or a
// sanitizer report.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string>

#include "tests/fuzz/table_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const qel::fuzz::TableFixture fixture;
    if (size < 3) return 0;
    std::string table, memo;
    if (data[0] & 1) {
        const size_t n = std::min<size_t>(size - 3, data[1] | (size_t{data[2]} << 8));
        const char* bytes = reinterpret_cast<const char*>(data) + 3;
        table.assign(bytes, n);
        memo.assign(bytes + n, size - 3 - n);
    } else {
        const std::string& t = fixture.saved("T.DBF");
        const std::string both = qel::fuzz::Patched(t + fixture.saved("T.DBT"), data + 1, size - 1);
        table = both.substr(0, t.size());
        memo = both.substr(t.size());
    }
    fixture.restore();
    std::filesystem::remove(fixture.tags());  // tags are the tag store target's
    fixture.write("T.DBF", table);
    fixture.write("T.DBT", memo);
    const qel::Code4 ctx = fixture.context();
    if (const qel::Data4 d = qel::d4open(ctx, fixture.table())) {
        qel::fuzz::TableFixture::walk(d);
        if (qel::d4goLow(d, 1) == 0) {
            for (int j = 1; j <= qel::d4numFields(d); ++j)
                if (qel::f4type(qel::d4fieldJ(d, j)) == 'M')
                    qel::f4memoAssign(qel::d4fieldJ(d, j), "a memo written over the old one");
            qel::d4flush(d);
        }
        qel::d4memoCompress(d);
        qel::fuzz::TableFixture::walk(d);
        qel::d4changed(d, 0);
        qel::d4close(d);
    }
    qel::code4errorCode(ctx, 0);
    return 0;
}
