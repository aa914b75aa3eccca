// Opens a real table whose tag store (".MDX") is damaged, walks it along every tag it
// finds, then changes a record and appends one, so that keys are filed. An input whose
// first byte is odd is the whole tag store; else the rest patches the real one (Patched).
// Every input must be refused with an error code or used without a crash, a leak or a
// sanitizer report.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/fuzz/table_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const qel::fuzz::TableFixture fixture;
    if (size == 0) return 0;
    fixture.restore();
    fixture.write("T.MDX", data[0] & 1
                               ? std::string(reinterpret_cast<const char*>(data) + 1, size - 1)
                               : qel::fuzz::Patched(fixture.saved("T.MDX"), data + 1, size - 1));
    const qel::Code4 ctx = fixture.context();
    if (const qel::Data4 d = qel::d4open(ctx, fixture.table())) {
        qel::fuzz::TableFixture::walk(d);
        if (qel::d4goLow(d, 2) == 0) {
            qel::f4assign(qel::d4field(d, "NAME"), "CHANGED");
            qel::d4flush(d);
        }
        qel::d4appendStart(d, 0);
        qel::f4assign(qel::d4field(d, "NAME"), "ADDED");
        qel::d4append(d);
        qel::fuzz::TableFixture::walk(d);
        qel::d4close(d);
    }
    qel::code4errorCode(ctx, 0);
    return 0;
}
