// Opens a table made of arbitrary bytes and walks it, reading every field and memo. Every
// input must be refused with an error code or read without a crash, leak or sanitizer
// report. The first byte picks whether a memo file of the remaining bytes goes with it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "data/dbase/table_api.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string dir = [] {
        char tmpl[] = "/tmp/qel-dbf-fuzz-XXXXXX";
        return std::string(::mkdtemp(tmpl) ? tmpl : "/tmp");
    }();
    static const qel::Code4 ctx = qel::code4initP();
    if (size == 0) return 0;
    const std::string table = dir + "/FUZZ.DBF";
    const std::string memo = dir + "/FUZZ.DBT";
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::ofstream(table, std::ios::binary | std::ios::trunc) << bytes;
    ::unlink(memo.c_str());
    if (data[0] & 1) std::ofstream(memo, std::ios::binary | std::ios::trunc) << bytes;
    const qel::Data4 d = qel::d4open(ctx, table);
    if (d) {
        int steps = 0;
        for (int rc = qel::d4top(d); rc == 0 && steps < 64; rc = qel::d4skip(d, 1), ++steps) {
            for (int j = 1; j <= qel::d4numFields(d); ++j) {
                const qel::Field4 f = qel::d4fieldJ(d, j);
                (void)qel::f4str(f);
                (void)qel::f4double2(f);
                (void)qel::f4memoLen(f);
            }
        }
        qel::d4changed(d, 0);
        qel::d4close(d);
    }
    qel::code4errorCode(ctx, 0);
    return 0;
}
