// Parses arbitrary text as a tag expression over a fixed field list and evaluates what
// parses on arbitrary record bytes. Text up to the first NUL byte is the expression, the
// rest the record. Every input must be refused or evaluated without a crash, a stack
// overflow or a sanitizer report.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "data/dbase/tag_expr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // NAME C(8), QTY N(6,2), DUE D, OK L, CODE C(3): 27 bytes with the deletion byte.
    static const std::vector<qel::DbfField> fields = {
        {"NAME", 'C', 8, 0, 1}, {"QTY", 'N', 6, 2, 9},   {"DUE", 'D', 8, 0, 15},
        {"OK", 'L', 1, 0, 23},  {"CODE", 'C', 3, 0, 24},
    };
    const auto* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t textSize = nul ? static_cast<size_t>(nul - data) : size;
    const std::string_view text(reinterpret_cast<const char*>(data), textSize);
    const size_t recordAt = nul ? textSize + 1 : size;
    int error = 0;
    const auto expr = qel::TagExpr::parse(text, fields, error);
    if (!expr) return 0;
    const qel::ExprRecord record{{data + recordAt, size - recordAt}, 7};
    (void)expr->keyText(record);
    (void)expr->isTrue(record);
    (void)expr->evaluate(record);
    return 0;
}
