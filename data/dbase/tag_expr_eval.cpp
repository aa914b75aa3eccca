// The expression evaluator: walks a parsed tree (tag_expr_tree.h) over one record's bytes.
// See tag_expr.h for the invariants.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "data/dbase/tag_expr.h"
#include "data/dbase/tag_expr_tree.h"
#include "platform/bytes.h"
#include "platform/calendar.h"
#include "platform/codepage.h"

namespace qel {

using namespace tag_expr_detail;

namespace {

using Node = TagExpr::Node;

// dBASE comparison of texts without SET EXACT: the right side's length decides how much of
// the left side takes part, so "ABC" = "AB" holds and "AB" = "ABC" does not.
int CompareTexts(const std::string& a, const std::string& b, bool exact)
{
    if (exact) {
        // Trailing blanks do not count in an exact comparison: "AB  " equals "AB". For an
        // all-blank text find_last_not_of gives npos, and npos + 1 wraps to 0, leaving nothing to
        // compare.
        const std::size_t ea = a.find_last_not_of(' ') + 1;
        const std::size_t eb = b.find_last_not_of(' ') + 1;
        const int c = std::string_view(a).substr(0, ea).compare(std::string_view(b).substr(0, eb));
        return c;
    }
    // Only the first b.size() bytes are compared, so "ABC" against "AB" gives 0, and an empty
    // right side equals any left side. The ordering operators use the same result, so "ABC" <=
    // "AB" holds too.
    if (a.size() >= b.size()) {
        const int c = std::memcmp(a.data(), b.data(), b.size());
        return (c > 0) - (c < 0);
    }
    const int c = std::memcmp(a.data(), b.data(), a.size());
    // The left side is shorter: when it matches as far as it goes it still ranks below, so "AB"
    // against "ABC" is -1.
    return c != 0 ? (c < 0 ? -1 : 1) : -1;
}

// Pads with blanks or cuts to exactly len bytes; a negative length counts as 0.
std::string Fit(std::string s, int len)
{
    s.resize(static_cast<std::size_t>(std::max(len, 0)), ' ');
    return s;
}

int32_t JulianFromUsDate(std::string_view text)
{
    // MM/DD/YY or MM/DD/YYYY; two-digit years fall in the 1900s, as SET CENTURY OFF does.
    int parts[3] = {0, 0, 0};
    int p = 0;
    bool any = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            // Tested before the multiplication, so a part never gets past 99999 and cannot
            // overflow.
            if (parts[p] > 9999) return 0;  // no month, day or year has this many digits
            parts[p] = parts[p] * 10 + (c - '0');
            any = true;
        } else if ((c == '/' || c == '.' || c == '-') && p < 2) {
            // The p < 2 condition above keeps the index inside parts; a third separator falls
            // through to the last branch and the text is refused.
            ++p;
        } else if (c != ' ') {
            return 0;
        }
    }
    // A text of blanks and separators has no digits and gives the blank date, so the "  /  /  "
    // written for a blank date reads back as one.
    if (!any || p != 2) return 0;
    int year = parts[2] < 100 ? parts[2] + 1900 : parts[2];
    const auto day = DayNumberOf(year, parts[0], parts[1]);
    return day ? *day + kJulianDayOfDayZero : 0;
}

// Recurses over the tree, whose depth the parser has bounded. The operand types were checked there
// too, so each case reads the member of ExprValue that belongs to its operand's type without
// testing it.
ExprValue Eval(const Node& n, const ExprRecord& r)
{
    ExprValue v;
    v.type = n.type;
    switch (n.op) {
    case Op::Literal:
        return n.literal;
    case Op::Field: {
        // A record too short for the field leaves the value at its default: empty text, 0, the
        // blank date or false.
        if (!fitsIn(r.bytes.size(), n.offset, static_cast<std::size_t>(n.len))) break;
        const std::string_view raw(reinterpret_cast<const char*>(r.bytes.data()) + n.offset,
                                   static_cast<std::size_t>(n.len));
        switch (n.type) {
        case ExprType::Char:
            v.text.assign(raw);
            break;
        case ExprType::Num:
            v.number = ParseNumber(raw);
            break;
        case ExprType::Date:
            v.julian = JulianFromDateText(raw);
            break;
        case ExprType::Logical:
            v.logical = raw[0] == 'T' || raw[0] == 't' || raw[0] == 'Y' || raw[0] == 'y';
            break;
        }
        break;
    }
    case Op::Concat: {
        v.text = Eval(*n.args[0], r).text + Eval(*n.args[1], r).text;
        break;
    }
    case Op::ConcatTrim: {
        std::string a = Eval(*n.args[0], r).text;
        const std::size_t keep = a.find_last_not_of(' ') + 1;
        // The blanks cut from the left side are put back at the end: "AB  " - "CD" gives "ABCD  ",
        // the same total length the parser gave the node.
        const std::size_t blanks = a.size() - keep;
        a.resize(keep);
        v.text = a + Eval(*n.args[1], r).text + std::string(blanks, ' ');
        break;
    }
    case Op::Add:
    case Op::Sub: {
        const ExprValue a = Eval(*n.args[0], r), b = Eval(*n.args[1], r);
        const double sign = n.op == Op::Add ? 1 : -1;
        if (n.type == ExprType::Num) {
            // A numeric result with a date on the left can only be date minus date, the difference
            // in days.
            if (a.type == ExprType::Date)
                v.number = a.julian - b.julian;
            else
                v.number = a.number + sign * b.number;
        } else {  // a date moved by a number of days
            // The date may stand on either side of a plus. A blank date stays blank whatever is
            // added, and a result outside the range becomes blank as well; the range test comes
            // before the cast so the conversion to int32_t cannot overflow.
            const double base = a.type == ExprType::Date ? a.julian : b.julian;
            const double days = a.type == ExprType::Date ? b.number : a.number;
            const double j = base == 0 ? 0 : base + sign * days;
            v.julian = j > 0 && j < 1e8 ? static_cast<int32_t>(j) : 0;
        }
        break;
    }
    case Op::Mul:
    case Op::Div: {
        const double a = Eval(*n.args[0], r).number, b = Eval(*n.args[1], r).number;
        // Division by zero gives 0 rather than an infinity.
        v.number = n.op == Op::Mul ? a * b : (b == 0 ? 0 : a / b);
        break;
    }
    case Op::Neg:
        v.number = -Eval(*n.args[0], r).number;
        break;
    case Op::Compare: {
        const ExprValue a = Eval(*n.args[0], r), b = Eval(*n.args[1], r);
        int c = 0;
        switch (a.type) {
        case ExprType::Char:
            c = CompareTexts(a.text, b.text, n.cmp == Cmp::ExactEq);
            break;
        case ExprType::Num:
            c = a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
            break;
        case ExprType::Date:
            c = a.julian < b.julian ? -1 : a.julian > b.julian ? 1 : 0;
            break;
        case ExprType::Logical:
            // False ranks below true.
            c = int{a.logical} - int{b.logical};
            break;
        }
        switch (n.cmp) {
        case Cmp::Eq:
        case Cmp::ExactEq:
            v.logical = c == 0;
            break;
        case Cmp::Ne:
            v.logical = c != 0;
            break;
        case Cmp::Lt:
            v.logical = c < 0;
            break;
        case Cmp::Le:
            v.logical = c <= 0;
            break;
        case Cmp::Gt:
            v.logical = c > 0;
            break;
        case Cmp::Ge:
            v.logical = c >= 0;
            break;
        }
        break;
    }
    case Op::Contains:
        // Case counts, and so do the left text's trailing blanks, so a padded field is found only
        // together with its padding.
        v.logical = Eval(*n.args[1], r).text.find(Eval(*n.args[0], r).text) != std::string::npos;
        break;
    case Op::And:
        v.logical = Eval(*n.args[0], r).logical && Eval(*n.args[1], r).logical;
        break;
    case Op::Or:
        v.logical = Eval(*n.args[0], r).logical || Eval(*n.args[1], r).logical;
        break;
    case Op::Not:
        v.logical = !Eval(*n.args[0], r).logical;
        break;
    case Op::Str: {
        const double x = Eval(*n.args[0], r).number;
        // Decimals need room for a digit and the point. With width 5, 2 decimals fit (2 < 4); with
        // width 3 they do not (2 >= 2), and the number is written without any.
        const int dec = n.dec >= n.len - 1 ? 0 : n.dec;
        v.text = FormatNumber(x, n.len, dec);
        break;
    }
    case Op::Dtos:
        v.text = DateTextFromJulian(Eval(*n.args[0], r).julian);
        break;
    case Op::Dtoc: {
        const std::string s = DateTextFromJulian(Eval(*n.args[0], r).julian);
        // 19990315 becomes 03/15/99. The century is lost, so reading such a text back puts a 2005
        // date in 1905.
        v.text =
            s[0] == ' ' ? "  /  /  " : s.substr(4, 2) + "/" + s.substr(6, 2) + "/" + s.substr(2, 2);
        break;
    }
    case Op::Stod:
        v.julian = JulianFromDateText(Eval(*n.args[0], r).text);
        break;
    case Op::Ctod:
        v.julian = JulianFromUsDate(Eval(*n.args[0], r).text);
        break;
    case Op::Iif:
        // Evaluates the condition, then only the chosen branch. A text is fitted to the wider
        // branch's length, so "A" chosen over "ABC" comes out as "A" and two blanks.
        v = Eval(*n.args[Eval(*n.args[0], r).logical ? 1 : 2], r);
        if (v.type == ExprType::Char) v.text = Fit(std::move(v.text), n.len);
        break;
    case Op::Upper:
        v.text = UpperCase1252(Eval(*n.args[0], r).text);
        break;
    case Op::Lower:
        v.text = LowerCase1252(Eval(*n.args[0], r).text);
        break;
    case Op::Rtrim:
    case Op::Ltrim:
    case Op::Alltrim: {
        std::string s = Eval(*n.args[0], r).text;
        // An all-blank text ends up empty by either trim. The result is really shorter here, so a
        // text joined to it follows directly; padding happens only in keyText.
        if (n.op != Op::Ltrim) s.erase(s.find_last_not_of(' ') + 1);
        if (n.op != Op::Rtrim) s.erase(0, std::min(s.find_first_not_of(' '), s.size()));
        v.text = std::move(s);
        break;
    }
    case Op::Substr: {
        const std::string s = Eval(*n.args[0], r).text;
        const double start = Eval(*n.args[1], r).number;
        // Turns the 1-based start into an offset, with anything up to 1 meaning the beginning:
        // start 3, count 2 on "ABCDEF" gives offset 2 and "CD". Both numbers are capped as doubles
        // before the cast, as a huge double does not convert to size_t.
        const std::size_t from =
            start <= 1 ? 0 : static_cast<std::size_t>(std::min(start - 1, double{kMaxText}));
        std::size_t count = s.size();
        if (n.args.size() > 2) {
            const double c = Eval(*n.args[2], r).number;
            count = c <= 0 ? 0 : static_cast<std::size_t>(std::min(c, double{kMaxText}));
        }
        // substr throws when the offset is past the end, so that case gives an empty text instead.
        v.text = from < s.size() ? s.substr(from, count) : std::string();
        break;
    }
    case Op::Left:
    case Op::Right: {
        const std::string s = Eval(*n.args[0], r).text;
        const double c = Eval(*n.args[1], r).number;
        // Capped at the text's size, so the subtraction for the right-hand form cannot wrap: 5
        // from the right of "ABC" is all of "ABC".
        const std::size_t count =
            c <= 0 ? 0
                   : std::min(s.size(), static_cast<std::size_t>(std::min(c, double{kMaxText})));
        v.text = n.op == Op::Left ? s.substr(0, count) : s.substr(s.size() - count);
        break;
    }
    case Op::Chr: {
        const double c = Eval(*n.args[0], r).number;
        // A code outside 0 to 255 gives a NUL byte, so the result is one byte long in either case.
        v.text.assign(1, static_cast<char>(c >= 0 && c < 256 ? static_cast<int>(c) : 0));
        break;
    }
    case Op::Val:
        v.number = ParseNumber(Eval(*n.args[0], r).text);
        break;
    case Op::Recno:
        v.number = r.recno;
        break;
    case Op::Deleted:
        // The first record byte is the deletion mark, '*' for a deleted record.
        v.logical = !r.bytes.empty() && r.bytes[0] == '*';
        break;
    }
    return v;
}

}  // namespace

ExprValue TagExpr::evaluate(const ExprRecord& record) const
{
    return Eval(*root_, record);
}

bool TagExpr::isTrue(const ExprRecord& record) const
{
    // An expression that is not logical counts as false and is not evaluated.
    return root_->type == ExprType::Logical && Eval(*root_, record).logical;
}

std::string TagExpr::keyText(const ExprRecord& record) const
{
    ExprValue v = Eval(*root_, record);
    switch (v.type) {
    case ExprType::Char:
        return Fit(std::move(v.text), root_->len);
    case ExprType::Num:
        // Drops the decimals when the width has no room for them, by the same rule as the Str
        // case.
        return FormatNumber(v.number, root_->len, root_->dec >= root_->len - 1 ? 0 : root_->dec);
    case ExprType::Date:
        return DateTextFromJulian(v.julian);
    case ExprType::Logical:
        return v.logical ? "T" : "F";
    }
    return {};
}

std::string SortableNumberKey(double value)
{
    if (value == 0) value = 0;  // -0 sorts with 0
    uint64_t bits = std::bit_cast<uint64_t>(value);
    // Negative numbers: every bit flipped, so larger magnitudes sort first; positive: the
    // sign bit set, so they sort after every negative.
    bits = (bits & (uint64_t{1} << 63)) ? ~bits : bits | (uint64_t{1} << 63);
    std::string key(8, '\0');
    // Highest byte first whatever the machine's byte order, so memcmp meets the sign and exponent
    // before the fraction.
    for (int i = 0; i < 8; ++i) key[i] = static_cast<char>(bits >> (56 - 8 * i));
    return key;
}

}  // namespace qel
