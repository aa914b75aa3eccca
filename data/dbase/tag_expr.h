// The expression engine: dBASE expressions over one record, as tag keys and tag filters
// use them.
//
// An expression is parsed once against a table's field list into a typed tree; evaluating
// it reads only the record bytes it is given, so the same tree serves every handle on a
// table. Types are fixed at parse time (character, numeric, date, logical) and so is the
// key length (expr4len): a character key is always exactly that many bytes, padded with
// blanks, so that keys of one tag compare bytewise like fixed-width strings.
//
// Invariants:
//  - A parsed tree keeps each field's offset, width and type from the field list it was
//    parsed with; evaluation checks the record span is long enough before it reads, so it
//    never reads outside it.
//  - Nothing here throws or touches a file.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/dbase/dbf_file.h"

namespace qel {

enum class ExprType : char { Char = 'C', Num = 'N', Date = 'D', Logical = 'L' };

struct ExprValue {
    ExprType type = ExprType::Char;
    std::string text;    // Char
    double number = 0;   // Num
    int32_t julian = 0;  // Date: Julian day, 0 for the blank date
    bool logical = false;
};

// The record an expression is evaluated on.
struct ExprRecord {
    std::span<const uint8_t> bytes;  // the whole record, deletion byte first
    uint32_t recno = 0;
};

class TagExpr {
public:
    struct Node;
    ~TagExpr();

    // Parses `source`; nullptr (and kErrExpr in error) when it does not parse, names an
    // unknown field or function, or mixes types.
    static std::unique_ptr<TagExpr> parse(std::string_view source,
                                          const std::vector<DbfField>& fields, int& error);

    const std::string& source() const { return source_; }
    ExprType type() const;
    // The key length: the width of keyText().
    int length() const;
    int decimals() const;

    ExprValue evaluate(const ExprRecord& record) const;
    bool isTrue(const ExprRecord& record) const;
    // The value as key text: character values padded or cut to length(), numbers formatted
    // to length() and decimals(), dates as CCYYMMDD, logicals as T or F.
    std::string keyText(const ExprRecord& record) const;

private:
    TagExpr() = default;
    std::string source_;
    std::unique_ptr<Node> root_;
};

// The bytes a key of a numeric or date value is stored as: 8 bytes whose memcmp order is the
// numeric order.
std::string SortableNumberKey(double value);

}  // namespace qel
