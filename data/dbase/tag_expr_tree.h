// The tree a tag expression parses into, shared by the reader (tag_expr.cpp) and the
// evaluator (tag_expr_eval.cpp); private to the expression engine.
//
// Invariants: a node's type, length and decimals are fixed when it is parsed, and its
// arguments are typed as its operation expects; the evaluator relies on both and checks
// nothing the parser has checked. No tree is deeper than kMaxDepth, and the parser nests
// no deeper than that either, so neither can run out of stack on text from a file.
#pragma once

#include <memory>
#include <vector>

#include "data/dbase/tag_expr.h"

namespace qel {
namespace tag_expr_detail {

enum class Op {
    Field,
    Literal,
    Concat,
    ConcatTrim,  // "-" on texts: the left side's trailing blanks move to the end
    Add,
    Sub,
    Mul,
    Div,
    Neg,
    Compare,
    Contains,  // a $ b: a occurs in b
    And,
    Or,
    Not,
    // Functions.
    Str,
    Dtos,
    Dtoc,
    Stod,
    Ctod,
    Iif,
    Upper,
    Lower,
    Rtrim,
    Ltrim,
    Alltrim,
    Substr,
    Left,
    Right,
    Chr,
    Val,
    Recno,
    Deleted,
};

enum class Cmp { Eq, ExactEq, Ne, Lt, Le, Gt, Ge };

constexpr int kNumberLength = 20;  // width of a computed number's key text
constexpr int kMaxText = 65535;
// Far beyond any expression a tag needs; evaluation recurses once per level.
constexpr int kMaxDepth = 100;

}  // namespace tag_expr_detail

struct TagExpr::Node {
    tag_expr_detail::Op op = tag_expr_detail::Op::Literal;
    ExprType type = ExprType::Char;
    int len = 0;
    int dec = 0;
    int depth = 1;  // levels of this node and its deepest argument
    uint32_t offset = 0;  // Field
    char fieldType = 'C';
    tag_expr_detail::Cmp cmp = tag_expr_detail::Cmp::Eq;
    ExprValue literal;
    std::vector<std::unique_ptr<Node>> args;
};

}  // namespace qel
