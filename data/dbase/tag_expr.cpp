// The expression reader: a recursive-descent parser of dBASE expression text into a typed
// tree (tag_expr_tree.h). See tag_expr.h for the invariants.
#include "data/dbase/tag_expr.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "data/dbase/table_codes.h"
#include "data/dbase/tag_expr_tree.h"
#include "platform/calendar.h"
#include "platform/codepage.h"

namespace qel {

using namespace tag_expr_detail;

namespace {

// One row of the function table. The argument bounds are tested before the per-function checks
// run, so those may index up to minArgs arguments without looking at the count again.
struct FunctionInfo {
    std::string_view name;
    Op op;
    int minArgs;
    int maxArgs;
};

// Function names may be shortened to their first four letters, as dBASE allows.
constexpr std::array kFunctions{
    FunctionInfo{"STR", Op::Str, 1, 3},         FunctionInfo{"DTOS", Op::Dtos, 1, 1},
    FunctionInfo{"DTOC", Op::Dtoc, 1, 1},       FunctionInfo{"STOD", Op::Stod, 1, 1},
    FunctionInfo{"CTOD", Op::Ctod, 1, 1},       FunctionInfo{"IIF", Op::Iif, 3, 3},
    FunctionInfo{"UPPER", Op::Upper, 1, 1},     FunctionInfo{"LOWER", Op::Lower, 1, 1},
    FunctionInfo{"TRIM", Op::Rtrim, 1, 1},      FunctionInfo{"RTRIM", Op::Rtrim, 1, 1},
    FunctionInfo{"LTRIM", Op::Ltrim, 1, 1},     FunctionInfo{"ALLTRIM", Op::Alltrim, 1, 1},
    FunctionInfo{"SUBSTR", Op::Substr, 2, 3},   FunctionInfo{"LEFT", Op::Left, 2, 2},
    FunctionInfo{"RIGHT", Op::Right, 2, 2},     FunctionInfo{"CHR", Op::Chr, 1, 1},
    FunctionInfo{"VAL", Op::Val, 1, 1},         FunctionInfo{"RECNO", Op::Recno, 0, 0},
    FunctionInfo{"DELETED", Op::Deleted, 0, 0},
};

}  // namespace

namespace {

using Node = TagExpr::Node;
using NodePtr = std::unique_ptr<Node>;

// End and Bad both stop the parser, but only End lets parseAll succeed. No grammar rule takes Bad,
// so a character or dotted word the lexer does not know fails the whole expression.
enum class Tok {
    End,
    Number,
    String,
    Name,
    LParen,
    RParen,
    Comma,
    Plus,
    Minus,
    Star,
    Slash,
    Eq,
    EqEq,
    Ne,
    Lt,
    Le,
    Gt,
    Ge,
    Dollar,
    And,
    Or,
    Not,
    True,
    False,
    Arrow,
    Bad,
};

// The text is filled only for Number, String and Name; for the other kinds the kind says it all.
struct Token {
    Tok kind = Tok::End;
    std::string text;
};

std::string Upper(std::string_view s)
{
    return UpperAscii(s);
}

// Cuts the expression into tokens on demand. It holds a view, not a copy, so the source text must
// outlive it; the tokens own their text.
class Lexer {
public:
    explicit Lexer(std::string_view s) : s_(s) { }

    Token next()
    {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
        if (pos_ >= s_.size()) return {Tok::End, {}};
        const char c = s_[pos_];
        // Three quoting styles, so a text can hold the quotes of another style: "it's" or [say
        // "x"]. There is no escape character; the first matching close ends the text. An unclosed
        // text is Bad.
        if (c == '"' || c == '\'' || c == '[') {
            const char close = c == '[' ? ']' : c;
            const std::size_t end = s_.find(close, pos_ + 1);
            if (end == std::string_view::npos) return {Tok::Bad, {}};
            Token t{Tok::String, std::string(s_.substr(pos_ + 1, end - pos_ - 1))};
            pos_ = end + 1;
            return t;
        }
        // A dot starts a number only when a digit follows, which tells .5 from .AND. or .T.; this
        // test must therefore come before the one for dotted words. The scan takes further dots
        // too, so 1.2.3 is one token, which parsePrimary turns down.
        if ((c >= '0' && c <= '9') || (c == '.' && pos_ + 1 < s_.size() && IsDigit(s_[pos_ + 1]))) {
            const std::size_t start = pos_;
            while (pos_ < s_.size() && (IsDigit(s_[pos_]) || s_[pos_] == '.')) ++pos_;
            return {Tok::Number, std::string(s_.substr(start, pos_ - start))};
        }
        // Names are raised to upper case here, so function and field lookups can compare exactly.
        // A bare AND without its dots is an ordinary name, not an operator.
        if (IsNameChar(c) && !IsDigit(c)) {
            const std::size_t start = pos_;
            while (pos_ < s_.size() && IsNameChar(s_[pos_])) ++pos_;
            return {Tok::Name, Upper(s_.substr(start, pos_ - start))};
        }
        if (c == '.') {
            const std::size_t end = s_.find('.', pos_ + 1);
            if (end == std::string_view::npos) return {Tok::Bad, {}};
            const std::string word = Upper(s_.substr(pos_ + 1, end - pos_ - 1));
            pos_ = end + 1;
            if (word == "AND") return {Tok::And, {}};
            if (word == "OR") return {Tok::Or, {}};
            if (word == "NOT") return {Tok::Not, {}};
            if (word == "T" || word == "Y") return {Tok::True, {}};
            if (word == "F" || word == "N") return {Tok::False, {}};
            return {Tok::Bad, {}};
        }
        // The character is consumed before the switch and n looks one further. At the end of the
        // text n is NUL, which completes no two-character operator; where n does complete one, the
        // extra ++pos_ consumes it.
        ++pos_;
        const char n = pos_ < s_.size() ? s_[pos_] : '\0';
        switch (c) {
        case '(':
            return {Tok::LParen, {}};
        case ')':
            return {Tok::RParen, {}};
        case ',':
            return {Tok::Comma, {}};
        case '+':
            return {Tok::Plus, {}};
        case '*':
            return {Tok::Star, {}};
        case '/':
            return {Tok::Slash, {}};
        case '$':
            return {Tok::Dollar, {}};
        case '#':
            return {Tok::Ne, {}};
        case '-':
            if (n == '>') return ++pos_, Token{Tok::Arrow, {}};
            return {Tok::Minus, {}};
        case '=':
            if (n == '=') return ++pos_, Token{Tok::EqEq, {}};
            return {Tok::Eq, {}};
        case '!':
            if (n == '=') return ++pos_, Token{Tok::Ne, {}};
            return {Tok::Not, {}};
        case '<':
            if (n == '>') return ++pos_, Token{Tok::Ne, {}};
            if (n == '=') return ++pos_, Token{Tok::Le, {}};
            return {Tok::Lt, {}};
        case '>':
            if (n == '=') return ++pos_, Token{Tok::Ge, {}};
            return {Tok::Gt, {}};
        default:
            return {Tok::Bad, {}};
        }
    }

private:
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    static bool IsNameChar(char c)
    {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || IsDigit(c);
    }
    std::string_view s_;
    std::size_t pos_ = 0;
};

// Recursive descent with one token of lookahead, loosest binding first: or, and, not, comparison,
// additive, multiplicative, unary, primary. Each level returns a typed node, or null for any
// failure, and a null is passed straight up, so a type error and a syntax error look the same to
// the caller.
class Parser {
public:
    Parser(std::string_view s, const std::vector<DbfField>& fields) : lex_(s), fields_(fields)
    {
        // Loads the first token; the parse methods expect tok_ to hold the next unread token when
        // they are entered.
        advance();
    }

    // Requires the text to be used up, so A B or a second comparison in A = B = C fails here
    // instead of being silently dropped.
    NodePtr parseAll()
    {
        NodePtr n = parseOr();
        if (!n || tok_.kind != Tok::End) return nullptr;
        return n;
    }

private:
    void advance() { tok_ = lex_.next(); }
    // Consumes the token only when it matches, so callers can try alternatives one after another.
    bool accept(Tok k)
    {
        if (tok_.kind != k) return false;
        advance();
        return true;
    }

    // Clamps the length to 0..kMaxText. As operand lengths are mostly clamped the same way, a long
    // chain of concatenations stays at the bound instead of growing without limit.
    static NodePtr Make(Op op, ExprType type, int len, int dec = 0)
    {
        auto n = std::make_unique<Node>();
        n->op = op;
        n->type = type;
        n->len = std::clamp(len, 0, kMaxText);
        n->dec = dec;
        return n;
    }

    // A node with its arguments in place: its depth, or null past the bound.
    static NodePtr Deep(NodePtr n)
    {
        // Bounds the tree, which Nest cannot do alone: 1+1+1+... is parsed by a loop without
        // nesting, yet makes the tree one level deeper with each operator, and the evaluator
        // recurses through those levels.
        for (const NodePtr& a : n->args) n->depth = std::max(n->depth, a->depth + 1);
        return n->depth <= kMaxDepth ? std::move(n) : nullptr;
    }

    // Counts one level of the parser's own recursion while it lives.
    class Nest {
    public:
        // Parentheses add no node, so ((((1)))) would pass Deep while using up the stack. This
        // counter covers that case, and the destructor takes the level back on every return path.
        explicit Nest(int& depth) : depth_(depth) { ++depth_; }
        ~Nest() { --depth_; }
        Nest(const Nest&) = delete;
        Nest& operator=(const Nest&) = delete;
        bool tooDeep() const { return depth_ > kMaxDepth; }

    private:
        int& depth_;
    };

    // Entry point for a whole expression, a parenthesised part and a function argument, so it is
    // where nesting is counted. With no .OR. present the operand passes through with whatever type
    // it has; only logical() insists on logical operands.
    NodePtr parseOr()
    {
        const Nest nest(nest_);
        if (nest.tooDeep()) return nullptr;
        NodePtr left = parseAnd();
        while (left && accept(Tok::Or)) left = logical(Op::Or, std::move(left), parseAnd());
        return left;
    }

    // Binds tighter than .OR., so A .OR. B .AND. C is read as A .OR. (B .AND. C).
    NodePtr parseAnd()
    {
        NodePtr left = parseNot();
        while (left && accept(Tok::And)) left = logical(Op::And, std::move(left), parseNot());
        return left;
    }

    // Accepts null operands, so the loops above can hand over the result of the next parse
    // unchecked; the null returned then ends the loop.
    NodePtr logical(Op op, NodePtr a, NodePtr b)
    {
        if (!a || !b || a->type != ExprType::Logical || b->type != ExprType::Logical)
            return nullptr;
        NodePtr n = Make(op, ExprType::Logical, 1);
        n->args.push_back(std::move(a));
        n->args.push_back(std::move(b));
        return Deep(std::move(n));
    }

    // The operand is a whole comparison, so .NOT. A = B negates the comparison rather than A.
    // Repeated .NOT. recurses without going through parseOr and so counts its own nesting.
    NodePtr parseNot()
    {
        if (accept(Tok::Not)) {
            const Nest nest(nest_);
            if (nest.tooDeep()) return nullptr;
            NodePtr a = parseNot();
            if (!a || a->type != ExprType::Logical) return nullptr;
            NodePtr n = Make(Op::Not, ExprType::Logical, 1);
            n->args.push_back(std::move(a));
            return Deep(std::move(n));
        }
        return parseComparison();
    }

    // Takes at most one comparison operator; comparisons do not chain. Both sides must have the
    // same type, which lets the evaluator pick the comparison by the left value's type alone.
    NodePtr parseComparison()
    {
        NodePtr left = parseAdditive();
        if (!left) return nullptr;
        Cmp cmp;
        switch (tok_.kind) {
        case Tok::Eq:
            cmp = Cmp::Eq;
            break;
        case Tok::EqEq:
            cmp = Cmp::ExactEq;
            break;
        case Tok::Ne:
            cmp = Cmp::Ne;
            break;
        case Tok::Lt:
            cmp = Cmp::Lt;
            break;
        case Tok::Le:
            cmp = Cmp::Le;
            break;
        case Tok::Gt:
            cmp = Cmp::Gt;
            break;
        case Tok::Ge:
            cmp = Cmp::Ge;
            break;
        // Builds its own node kind and returns from inside the switch, since it works on character
        // operands only. The text on the left is the one looked for in the text on the right.
        case Tok::Dollar: {
            advance();
            NodePtr right = parseAdditive();
            if (!right || left->type != ExprType::Char || right->type != ExprType::Char)
                return nullptr;
            NodePtr n = Make(Op::Contains, ExprType::Logical, 1);
            n->args.push_back(std::move(left));
            n->args.push_back(std::move(right));
            return Deep(std::move(n));
        }
        default:
            return left;
        }
        advance();
        NodePtr right = parseAdditive();
        if (!right || right->type != left->type) return nullptr;
        NodePtr n = Make(Op::Compare, ExprType::Logical, 1);
        n->cmp = cmp;
        n->args.push_back(std::move(left));
        n->args.push_back(std::move(right));
        return Deep(std::move(n));
    }

    // Loops instead of recursing on the right side, which makes it left-associative: 10-3-2 is
    // (10-3)-2 = 5.
    NodePtr parseAdditive()
    {
        NodePtr left = parseMultiplicative();
        while (left && (tok_.kind == Tok::Plus || tok_.kind == Tok::Minus)) {
            const bool plus = tok_.kind == Tok::Plus;
            advance();
            NodePtr right = parseMultiplicative();
            // additive() reads both operands' types at once, so a missing right side has to be
            // caught before the call.
            if (!right) return nullptr;
            left = additive(plus, std::move(left), std::move(right));
        }
        return left;
    }

    // Chooses the operation and result type from the operand types. Date plus or minus number is a
    // date, number plus date is a date, date minus date is a number of days; date plus date and
    // number minus date are refused. Both text operators give the sum of the lengths, since the
    // minus form moves the left side's trailing blanks to the end and drops none.
    NodePtr additive(bool plus, NodePtr a, NodePtr b)
    {
        const ExprType ta = a->type, tb = b->type;
        NodePtr n;
        if (ta == ExprType::Char && tb == ExprType::Char)
            n = Make(plus ? Op::Concat : Op::ConcatTrim, ExprType::Char, a->len + b->len);
        else if (ta == ExprType::Num && tb == ExprType::Num)
            n = Make(plus ? Op::Add : Op::Sub, ExprType::Num, kNumberLength,
                     std::max(a->dec, b->dec));
        else if (ta == ExprType::Date && tb == ExprType::Num)
            n = Make(plus ? Op::Add : Op::Sub, ExprType::Date, 8);
        else if (plus && ta == ExprType::Num && tb == ExprType::Date)
            n = Make(Op::Add, ExprType::Date, 8);
        else if (!plus && ta == ExprType::Date && tb == ExprType::Date)
            n = Make(Op::Sub, ExprType::Num, kNumberLength);
        else
            return nullptr;
        n->args.push_back(std::move(a));
        n->args.push_back(std::move(b));
        return Deep(std::move(n));
    }

    NodePtr parseMultiplicative()
    {
        NodePtr left = parseUnary();
        while (left && (tok_.kind == Tok::Star || tok_.kind == Tok::Slash)) {
            const Op op = tok_.kind == Tok::Star ? Op::Mul : Op::Div;
            advance();
            NodePtr right = parseUnary();
            if (!right || left->type != ExprType::Num || right->type != ExprType::Num)
                return nullptr;
            // The decimals are the larger of the two operands', not what the result needs:
            // 1.25*1.5 has 2 and 1/3 has 0. They only govern how the value is formatted as key
            // text; the evaluator computes with the full double.
            NodePtr n = Make(op, ExprType::Num, kNumberLength, std::max(left->dec, right->dec));
            n->args.push_back(std::move(left));
            n->args.push_back(std::move(right));
            left = Deep(std::move(n));
        }
        return left;
    }

    // Minus may be repeated and must be applied to a number. One leading plus is dropped without a
    // type check and without a node, and what follows it must be a primary, so +-5 does not parse.
    NodePtr parseUnary()
    {
        if (accept(Tok::Minus)) {
            const Nest nest(nest_);
            if (nest.tooDeep()) return nullptr;
            NodePtr a = parseUnary();
            if (!a || a->type != ExprType::Num) return nullptr;
            NodePtr n = Make(Op::Neg, ExprType::Num, a->len, a->dec);
            n->args.push_back(std::move(a));
            return Deep(std::move(n));
        }
        accept(Tok::Plus);
        return parsePrimary();
    }

    NodePtr parsePrimary()
    {
        switch (tok_.kind) {
        case Tok::Number: {
            // Copied first, because advance() overwrites tok_.
            const std::string text = tok_.text;
            advance();
            const std::size_t dot = text.find('.');
            if (dot != std::string::npos && text.find('.', dot + 1) != std::string::npos)
                return nullptr;
            // Width and decimals come from how the number is written: 12.50 has its dot at index
            // 2, so the length is 5 and the decimals 5-2-1 = 2, while 5. has none.
            const int dec = dot == std::string::npos ? 0 : static_cast<int>(text.size() - dot - 1);
            NodePtr n = Make(Op::Literal, ExprType::Num, static_cast<int>(text.size()), dec);
            n->literal.type = ExprType::Num;
            n->literal.number = ParseNumber(text);
            return n;
        }
        case Tok::String: {
            // The node is filled from tok_ before advance() replaces it; the logical literals
            // below keep the same order.
            NodePtr n = Make(Op::Literal, ExprType::Char, static_cast<int>(tok_.text.size()));
            n->literal.type = ExprType::Char;
            n->literal.text = tok_.text;
            advance();
            return n;
        }
        case Tok::True:
        case Tok::False: {
            NodePtr n = Make(Op::Literal, ExprType::Logical, 1);
            n->literal.type = ExprType::Logical;
            n->literal.logical = tok_.kind == Tok::True;
            advance();
            return n;
        }
        case Tok::LParen: {
            advance();
            NodePtr n = parseOr();
            if (!n || !accept(Tok::RParen)) return nullptr;
            return n;
        }
        case Tok::Name: {
            std::string name = tok_.text;
            advance();
            if (accept(Tok::Arrow)) {  // ALIAS->FIELD: the alias is this table
                if (tok_.kind != Tok::Name) return nullptr;
                name = tok_.text;
                advance();
                return field(name);
            }
            // Only an opening parenthesis makes a name a function, so a field called LEFT can
            // still be used by its bare name.
            if (accept(Tok::LParen)) return function(name);
            return field(name);
        }
        default:
            return nullptr;
        }
    }

    // Copies offset, type and width out of the field list into the node, so the finished tree does
    // not refer to the list. The first field with the name decides; an unknown name gives null.
    NodePtr field(const std::string& name)
    {
        for (const DbfField& f : fields_) {
            if (f.name != name) continue;
            NodePtr n;
            switch (f.type) {
            case 'C':
                n = Make(Op::Field, ExprType::Char, f.length);
                break;
            case 'N':
            case 'F':
                n = Make(Op::Field, ExprType::Num, f.length, f.decimals);
                break;
            case 'D':
                n = Make(Op::Field, ExprType::Date, 8);
                break;
            case 'L':
                n = Make(Op::Field, ExprType::Logical, 1);
                break;
            default:
                return nullptr;  // memo contents are not key material
            }
            n->offset = f.offset;
            n->fieldType = f.type;
            // The evaluator reads exactly len bytes at offset, so the stored width replaces the
            // one Make clamped. A date is then set back to 8, the width of CCYYMMDD.
            n->len = f.length;
            if (f.type == 'D') n->len = 8;
            return n;
        }
        return nullptr;
    }

    // Key lengths must be known before any record is read, so a width or count only shapes the
    // length when it is a plain numeric literal. Anything else, a negated literal or RECNO()
    // included, gives the fallback. Clamping before the cast keeps a huge literal from overflowing
    // the int.
    static int ConstantInt(const NodePtr& n, int fallback)
    {
        if (n->op == Op::Literal && n->type == ExprType::Num)
            return static_cast<int>(std::clamp(n->literal.number, -1.0, double{kMaxText}));
        return fallback;
    }

    // Finds the function, parses its arguments, checks their number and types, then fixes the
    // result's type and length. The lengths are upper bounds for what the evaluator can return;
    // keyText pads shorter results.
    NodePtr function(const std::string& name)
    {
        const FunctionInfo* info = nullptr;
        for (const FunctionInfo& f : kFunctions) {
            // A full match works at any length, a shortened name from four letters on: SUBS finds
            // SUBSTR, while SUB finds nothing.
            if (f.name == name || (name.size() >= 4 && f.name.substr(0, name.size()) == name)) {
                info = &f;
                break;
            }
        }
        if (!info) return nullptr;
        std::vector<NodePtr> args;
        if (!accept(Tok::RParen)) {
            // Entered only when the list is not empty, so after each comma an argument has to
            // follow; LEFT(NAME,) fails in parseOr.
            do {
                NodePtr a = parseOr();
                if (!a) return nullptr;
                args.push_back(std::move(a));
            } while (accept(Tok::Comma));
            if (!accept(Tok::RParen)) return nullptr;
        }
        const int count = static_cast<int>(args.size());
        if (count < info->minArgs || count > info->maxArgs) return nullptr;
        // Tests presence and type together, so it can be asked about an optional argument that was
        // not given.
        auto is = [&](int i, ExprType t) { return i < count && args[i]->type == t; };
        NodePtr n;
        switch (info->op) {
        case Op::Str: {
            if (!is(0, ExprType::Num) || (count > 1 && !is(1, ExprType::Num)) ||
                (count > 2 && !is(2, ExprType::Num)))
                return nullptr;
            // Without the optional arguments the text is 10 wide with no decimals. The evaluator
            // formats with this stored width, so it is also what a computed width argument ends up
            // as.
            const int len = count > 1 ? ConstantInt(args[1], 10) : 10;
            const int dec = count > 2 ? ConstantInt(args[2], 0) : 0;
            if (len < 1 || dec < 0) return nullptr;
            n = Make(Op::Str, ExprType::Char, len, dec);
            break;
        }
        case Op::Dtos:
        case Op::Dtoc:
            if (!is(0, ExprType::Date)) return nullptr;
            n = Make(info->op, ExprType::Char, 8);
            break;
        case Op::Stod:
        case Op::Ctod:
            if (!is(0, ExprType::Char)) return nullptr;
            n = Make(info->op, ExprType::Date, 8);
            break;
        case Op::Iif:
            // Exactly three arguments are guaranteed by the count check. Both branches must agree
            // in type, since the tree's type cannot depend on the record, and the wider branch
            // sets the length.
            if (!is(0, ExprType::Logical) || args[1]->type != args[2]->type) return nullptr;
            n = Make(Op::Iif, args[1]->type, std::max(args[1]->len, args[2]->len),
                     std::max(args[1]->dec, args[2]->dec));
            break;
        case Op::Upper:
        case Op::Lower:
        case Op::Rtrim:
        case Op::Ltrim:
        case Op::Alltrim:
            if (!is(0, ExprType::Char)) return nullptr;
            // Trimming keeps the argument's full length, because how many blanks go differs by
            // record.
            n = Make(info->op, ExprType::Char, args[0]->len);
            break;
        case Op::Substr: {
            if (!is(0, ExprType::Char) || !is(1, ExprType::Num) ||
                (count > 2 && !is(2, ExprType::Num)))
                return nullptr;
            // Positions count from 1. On a 10-byte field, SUBSTR(NAME,3,4) leaves rest = 8 and
            // gives 4, while SUBSTR(NAME,9,4) leaves rest = 2 and gives 2. A start that is not a
            // literal counts as 1 and a count that is not one as rest, the widest possible result.
            const int start = std::max(ConstantInt(args[1], 1), 1);
            const int rest = std::max(args[0]->len - start + 1, 0);
            n = Make(Op::Substr, ExprType::Char,
                     count > 2 ? std::min(ConstantInt(args[2], rest), rest) : rest);
            break;
        }
        case Op::Left:
        case Op::Right:
            if (!is(0, ExprType::Char) || !is(1, ExprType::Num)) return nullptr;
            // A literal count is held to the argument's length, so LEFT of 20 on a 10-byte field
            // is 10 wide; a computed count takes the full length.
            n = Make(info->op, ExprType::Char,
                     std::clamp(ConstantInt(args[1], args[0]->len), 0, args[0]->len));
            break;
        case Op::Chr:
            if (!is(0, ExprType::Num)) return nullptr;
            n = Make(Op::Chr, ExprType::Char, 1);
            break;
        case Op::Val:
            if (!is(0, ExprType::Char)) return nullptr;
            n = Make(Op::Val, ExprType::Num, kNumberLength, 2);
            break;
        case Op::Recno:
            // Ten digits hold the largest 32-bit record number, 4294967295.
            n = Make(Op::Recno, ExprType::Num, 10);
            break;
        case Op::Deleted:
            n = Make(Op::Deleted, ExprType::Logical, 1);
            break;
        default:
            return nullptr;
        }
        // The arguments move in last, since the cases above still read them; Deep then measures
        // the depth over them.
        n->args = std::move(args);
        return Deep(std::move(n));
    }

    Lexer lex_;
    Token tok_;
    // Current nesting of the parser's recursion, changed only through Nest.
    int nest_ = 0;
    // A reference to the caller's list, which must stay alive while parsing goes on.
    const std::vector<DbfField>& fields_;
};

}  // namespace

// Defined here, where Node is a complete type; the header only declares it, and unique_ptr needs
// the full type to delete it.
TagExpr::~TagExpr() = default;

// Sets error on both outcomes, so the caller need not clear it first. The parser reports no
// position or cause: any null root becomes kErrExpr.
std::unique_ptr<TagExpr> TagExpr::parse(std::string_view source,
                                        const std::vector<DbfField>& fields, int& error)
{
    error = table::kSuccess;
    Parser parser(source, fields);
    NodePtr root = parser.parseAll();
    if (!root) {
        error = table::kErrExpr;
        return nullptr;
    }
    // The constructor is private, which rules out make_unique. An object is made only once there
    // is a root, so the other methods use root_ without a null check.
    std::unique_ptr<TagExpr> expr(new TagExpr);
    expr->source_ = std::string(source);
    expr->root_ = std::move(root);
    return expr;
}

ExprType TagExpr::type() const
{
    return root_->type;
}

int TagExpr::length() const
{
    return root_->len;
}

int TagExpr::decimals() const
{
    return root_->dec;
}

}  // namespace qel
