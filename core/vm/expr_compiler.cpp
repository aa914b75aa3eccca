// The expression compiler: tokenizer, operand compiler, calls and array elements, and the
// operator pass by parenthesis level and precedence class. One implementation serves texts
// compiled at run time (RunTimeHooks, with caching) and source statements (the compiler's
// hooks); what differs between the two goes through ExprCompileHooks only.
#include "core/vm/expr_compiler.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <stdexcept>

#include "core/program/expr_code.h"
#include "core/program/language_tables.h"
#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "platform/bytes.h"

namespace qel {

namespace {

// The one-byte codes that stand for multi-character operators in the token list.
constexpr char kCodeNotEqual = static_cast<char>(163);
// These values let a two-character comparison or a word operator be a one-character token, which
// is the only length OperatorClass gives a class to.
constexpr char kCodeGreaterEqual = static_cast<char>(161);
constexpr char kCodeLessEqual = static_cast<char>(204);
constexpr char kCodeAnd = static_cast<char>(166);
constexpr char kCodeNot = static_cast<char>(252);
constexpr char kCodeOr = static_cast<char>(254);
constexpr char kCodeContains = static_cast<char>(164);

// The brackets CompileText puts around the text count too, which leaves 47 tokens for the text
// itself. A call with its arguments, or an element with its index, is one token here, and its
// inside is split with a limit of its own.
constexpr std::size_t kMaxExprTokens = 49;
// This is the splitter's limit. A built-in call can still be refused later by EncodeExprRecord:
// MaxBuiltinArgs gives 18 with a call base of 20 and 8 with a call base of 10.
constexpr std::size_t kMaxArguments = 24;
constexpr int kMaxCalls = 30;
// Counts bracket pairs in one text, not their depth, because OperatorPass keeps a level after it
// closes: "(A) + (B)" uses three with the outer pair.
constexpr std::size_t kMaxLevels = 20;
// The level's own two brackets are entries as well, so 18 operators fit between them.
constexpr std::size_t kMaxLevelEntries = 20;
// The lowest and highest class, so that sorting a level leaves its opening bracket first and its
// closing bracket last.
constexpr int kOpenClass = 0;
constexpr int kCloseClass = 999;
// The space EmitBinaryOp requires before it writes, because it encodes straight into the code and
// not into a buffer it could measure first.
constexpr std::size_t kBinaryRoom = 20;

constexpr std::string_view kFatalProblem =
    "There is a fatal problem with the following expression.  The problem may have to do with "
    "parentheses: ";
constexpr std::string_view kTooComplex =
    "This expression is too complex.  Please break into two parts: ";
constexpr std::string_view kUnbalanced = "The parentheses are unbalanced in this expression: ";
constexpr std::string_view kBadOperator = "The math op following is not acceptable: ";
constexpr std::string_view kBadFunction = "The function name used was not acceptable: ";
constexpr std::string_view kArrayError = "Error in array field: ";
constexpr std::string_view kBrackets = "The array brackets ([]) are not matched. ";
constexpr std::string_view kNotConverted =
    "This value could not be converted from its alpha form into the binary form it needs: ";

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsNameStart(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsOperatorChar(char c)
{
    // Only these two codes are listed because SplitExpression writes them into its copy of the
    // text and then meets them while scanning. The other codes go straight into the token list.
    return std::string_view("()*+-/<=>^").find(c) != std::string_view::npos || c == kCodeNotEqual ||
           c == kCodeContains;
}

bool IsComparisonChar(char c)
{
    return c == '<' || c == '=' || c == '>';
}

int OperatorClass(std::string_view token)
{
    // A lower class is worked out first, and equal classes run from left to right. So 2 * 3 ^ 2 is
    // (2 * 3) ^ 2 = 36, .NOT. A = B negates the comparison, and .AND. and .OR. have no precedence
    // over each other. Zero means the token is an operand or a bracket.
    if (token.size() != 1) return 0;
    switch (token[0]) {
    case '*':
    case '/':
    case '^':
        return 1;
    case '+':
    case '-':
        return 2;
    case '=':
    case '<':
    case '>':
    case kCodeNotEqual:
    case kCodeGreaterEqual:
    case kCodeLessEqual:
    case kCodeContains:
        return 3;
    case kCodeNot:
        return 4;
    case kCodeAnd:
    case kCodeOr:
        return 5;
    default:
        return 0;
    }
}

// The operator code of a token; nullopt when it is no operator.
std::optional<uint8_t> OperatorCode(std::string_view token)
{
    // The order is part of the code format: a token's place plus one must equal its
    // ExprOperatorCode. '<' is at place 7 and gives 8, kOpLess. Inserting or moving an entry would
    // change the operators that are written.
    static constexpr char kCodes[] = {'+',
                                      '-',
                                      '*',
                                      '/',
                                      '^',
                                      kCodeContains,
                                      '=',
                                      '<',
                                      '>',
                                      kCodeNotEqual,
                                      kCodeGreaterEqual,
                                      kCodeLessEqual,
                                      kCodeAnd,
                                      kCodeNot,
                                      kCodeOr};
    if (token.size() == 1)
        for (std::size_t i = 0; i < std::size(kCodes); ++i)
            if (kCodes[i] == token[0]) return static_cast<uint8_t>(i + 1);
    if (token == "<>" || token == "#" || token == "><") return kOpNotEqual;
    if (token == "<=" || token == "=<") return kOpLessEqual;
    if (token == ">=" || token == "=>") return kOpGreaterEqual;
    if (token == ">>" || token == "<<") return kOpConcat;
    return std::nullopt;
}

std::string Trim(std::string_view s)
{
    // Only blanks are removed, not tabs, and a text of nothing but blanks becomes empty.
    const auto first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return std::string(s.substr(first, s.find_last_not_of(' ') - first + 1));
}

// The end (one past) of the bracket pair that opens at `open`, skipping quoted texts; npos
// when it does not close.
std::size_t MatchingClose(std::string_view t, std::size_t open, char opening, char closing)
{
    // Only the pair asked for is counted, so brackets of the other kind inside do not matter. For
    // "A[B[1]]" opened at 1, the depth goes 1, 2, 1, 0 and the result is 7.
    int depth = 0;
    for (std::size_t i = open; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '"' || c == '\'') {
            const auto end = t.find(c, i + 1);
            // A quote that does not end hides whatever closing bracket follows it, so the pair
            // counts as open.
            if (end == std::string_view::npos) return std::string_view::npos;
            i = end;
        } else if (c == opening) {
            ++depth;
        } else if (c == closing && --depth == 0) {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

std::optional<std::vector<ExprToken>> SplitArguments(std::string_view text, std::size_t maximum,
                                                     ExprCompileHooks& hooks)
{
    std::vector<ExprToken> out;
    // A blank text means no arguments at all, while "A,,B" gives three, the middle one empty.
    // CompileCall keeps an empty one as an empty operand so that later arguments hold their
    // positions.
    if (Trim(text).empty()) return out;
    std::string current;
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"' || c == '\'') {
            const auto end = text.find(c, i + 1);
            // A quoted text is copied whole, so commas and brackets in it do not split or nest.
            // Without a closing quote it takes the rest of the text.
            const std::size_t stop = end == std::string_view::npos ? text.size() : end + 1;
            current.append(text.substr(i, stop - i));
            i = stop - 1;
            continue;
        }
        if (c == '(') ++depth;
        if (c == ')') --depth;
        // Only a comma outside parentheses separates arguments, so "F(A,B),C" gives two. Square
        // brackets are not counted.
        if (c == ',' && depth <= 0) {
            out.push_back({Trim(current)});
            current.clear();
            continue;
        }
        current += c;
    }
    out.push_back({Trim(current)});
    if (out.size() > maximum) {
        hooks.Report(std::string(kTooComplex) + std::string(text));
        return std::nullopt;
    }
    return out;
}

// "A. ", "AND. " and the like after a "." at the start of a word: the operator's code and
// the characters it takes (the first "." included, the blank not). A word spelled out also
// ends before a bracket or the end of the text, where a name ".NOT." would hide a missing
// operand; a single letter there is the logical constant ".N." or a name.
std::optional<std::pair<char, std::size_t>> WordOperator(std::string_view rest)
{
    struct Word {
        std::string_view text;
        char code;
    };
    static constexpr Word kWords[] = {{"A.", kCodeAnd}, {"AND.", kCodeAnd}, {"O.", kCodeOr},
                                      {"OR.", kCodeOr}, {"N.", kCodeNot},   {"NOT.", kCodeNot}};
    // The point that ends the word is part of each entry, so "AND. B" cannot match "A.". For
    // ".AND. B" the result is the code and 5, which moves the scan to the blank after the word.
    for (const Word& w : kWords) {
        if (!rest.starts_with(w.text)) continue;
        const std::string_view after = rest.substr(w.text.size());
        const bool spelled = w.text.size() > 2;
        if ((!after.empty() && after[0] == ' ') ||
            (spelled && (after.empty() || after[0] == '(' || after[0] == ')')))
            return std::pair{w.code, w.text.size() + 1};
    }
    return std::nullopt;
}

std::optional<std::vector<ExprToken>> SplitExpression(std::string_view text, std::size_t maximum,
                                                      ExprCompileHooks& hooks)
{
    std::string t(text);
    for (std::size_t i = 1; i < t.size(); ++i)
        if (t[i - 1] == ' ' && (t[i] == '#' || t[i] == '$'))
            t[i] = t[i] == '#' ? kCodeNotEqual : kCodeContains;

    std::vector<ExprToken> out;
    ExprToken current;
    bool full = false;
    int calls = 0;
    // Empty tokens are dropped here, so the scan may end the current word at any place without
    // testing it. Replace receives a call or an element as one text, brackets included.
    auto push = [&](ExprToken token) {
        if (token.text.empty()) return;
        if (IsAsciiLetter(token.text[0])) token.text = hooks.Replace(token.text);
        if (out.size() >= maximum)
            full = true;
        else
            out.push_back(std::move(token));
    };
    // The word is reset with its call and array marks, which would otherwise pass to the next
    // token.
    auto endCurrent = [&] {
        push(std::move(current));
        current = {};
    };
    // Tells a sign from a subtraction: in "A * -1" the token before is an operator and the minus
    // belongs to the number, in "A -1" it is an operand and the minus subtracts. An empty list
    // occurs only for texts split without outer brackets, as TokenizeExpr does.
    auto afterOperator = [&] {
        return out.empty() || out.back().text == "(" || OperatorClass(out.back().text) > 0;
    };

    std::size_t i = 0;
    while (i < t.size() && !full) {
        const char c = t[i];
        const char next = i + 1 < t.size() ? t[i + 1] : '\0';
        if (c == ' ') {
            endCurrent();
            ++i;
        } else if (c == '"' || c == '\'') {
            const auto end = t.find(c, i + 1);
            const std::size_t stop = end == std::string::npos ? t.size() : end + 1;
            current.text.append(t, i, stop - i);
            i = stop;
        } else if (c == '[') {
            // The index stays in the token unread, and the mark sends the token to CompileArray,
            // which compiles the index as an expression. Splitting it here would mix its operators
            // with those of the surrounding text.
            const std::size_t stop = MatchingClose(t, i, '[', ']');
            if (stop == std::string::npos) {
                hooks.Report(std::string(kBrackets) + t.substr(i));
                return std::nullopt;
            }
            current.text.append(t, i, stop - i);
            current.array = true;
            i = stop;
        } else if (c == '.' && current.text.empty() &&
                   (i == 0 || t[i - 1] == ' ' || t[i - 1] == '(')) {
            // Only a point that starts a word can begin an operator. One inside a word, as in
            // "1.5", is added to that word by the last branch.
            if (const auto word = WordOperator(std::string_view(t).substr(i + 1))) {
                push({std::string(1, word->first)});
                i += word->second;
            } else {
                current.text += c;
                ++i;
            }
        } else if (c == '-' && current.text.empty() && (next == '.' || IsDigit(next)) &&
                   afterOperator()) {
            // The sign joins the number, so NumberOperand or a suffixed constant takes it in and
            // no subtraction is written.
            current.text += c;
            ++i;
        } else if (c == '(' && !current.text.empty() && IsNameStart(current.text[0])) {
            // A bracket directly after a name makes a call, and the whole call becomes one token.
            // With a blank between them the name has already ended, and the bracket is an ordinary
            // grouping bracket.
            const std::size_t stop = MatchingClose(t, i, '(', ')');
            if (stop == std::string::npos) {
                hooks.Report(std::string(kUnbalanced) + std::string(text));
                return std::nullopt;
            }
            // Counts the calls side by side in this text. Calls inside arguments are counted when
            // CompileCall has those arguments split.
            if (++calls > kMaxCalls) {
                hooks.Report(std::string(kTooComplex) + std::string(text));
                return std::nullopt;
            }
            current.text.append(t, i, stop - i);
            current.call = true;
            endCurrent();
            i = stop;
        } else if (IsOperatorChar(c)) {
            if (IsComparisonChar(c) && IsComparisonChar(next)) {
                const std::string pair{c, next};
                char code = 0;
                if (pair == "<>" || pair == "><") code = kCodeNotEqual;
                if (pair == ">=" || pair == "=>") code = kCodeGreaterEqual;
                if (pair == "<=" || pair == "=<") code = kCodeLessEqual;
                if (code == 0) {
                    current.text += c;
                    ++i;
                    continue;
                }
                // The word before the operator must go into the list first, because EmitBinaryOp
                // finds operands by their place beside the operator.
                endCurrent();
                push({std::string(1, code)});
                i += 2;
                continue;
            }
            endCurrent();
            push({std::string(1, c)});
            ++i;
        } else {
            current.text += c;
            ++i;
        }
    }
    // The last word has no blank or operator after it to end it.
    endCurrent();
    if (full) {
        // Reading on would compile a different expression than the one written.
        hooks.Report(std::string(kTooComplex) + std::string(text));
        return std::nullopt;
    }
    return out;
}

bool IsWholeNumber(std::string_view s, bool signAllowed)
{
    // One sign is skipped at most, and at least one digit must follow, so "-" alone is no number.
    // The size of the value is not checked here.
    if (signAllowed && !s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
    return !s.empty() && std::all_of(s.begin(), s.end(), IsDigit);
}

// Inside the running program: only the fields and labels it has, every failure a warning.
class RunTimeHooks : public ExprCompileHooks {
public:
    std::optional<int32_t> FieldIndex(TPrgData& program, std::string_view name,
                                      std::string& why) override
    {
        const int32_t index = program.FindFieldIndex(name);
        if (index >= 0) return index;
        // The reason is handed back and not reported here. ParseField passes it to Fail, which
        // reports it only if nothing has failed before.
        why = "The field: " + std::string(name) +
              " was not found.  You may include only active fields in an expression to be "
              "compiled at runtime.";
        return std::nullopt;
    }
    int32_t UserFunction(TPrgData& program, std::string_view name) override
    {
        // CompileCall takes zero or less as no such function.
        return program.LabelNumber(name);
    }
    void Report(std::string_view message) override { RunWarning(message); }
    int32_t AddConst(TPrgData& program, std::span<const uint8_t> record) override
    {
        return program.AddConst(record);
    }
};

// Compiles one text into one code. Arguments and indexes inside the text go through the same
// object, so their records precede the record that uses them and all share one count of
// temporaries. Once a compilation has failed it stays failed, and its result is an empty operand.
class Compiler {
public:
    Compiler(TPrgData& p, ExprCompileHooks& hooks) : p_(p), hooks_(hooks), layout_(LayoutOf(p)) { }

    // With `fresh` a new code is begun and, if records were needed, stored as a constant. Without
    // it the text is a part of the code being written and the result is the temporary holding its
    // value. Either way, a text that needs no record gives its field or constant directly.
    Operand Compile(std::string_view text, bool fresh)
    {
        if (fresh) {
            // The four bytes after the header code are the final temporary, filled in once the
            // last record is known.
            code_.assign({kRecordHeader, 0, 0, 0, 0});
            temps_ = 0;
        }
        const std::size_t before = code_.size();
        const std::optional<Operand> op = CompileText(text);
        if (!op || failed_) return {};
        // No record was written, so a lone field or constant is returned without a code around it.
        if (code_.size() == before) return *op;
        // The outermost operation of a text is written last, so the latest temporary holds the
        // value of the whole text.
        if (!fresh) return {'F', static_cast<uint32_t>(lastTemp_)};
        storeLE<int32_t>(code_.data() + 1, lastTemp_);
        code_.push_back(kRecordEnd);
        std::vector<uint8_t> constant{'A', 0, 0, 0};
        // The length fits in 16 bits because records stop being added near kMaxExprCode, 1024
        // bytes.
        storeLE<uint16_t>(constant.data() + 2, static_cast<uint16_t>(code_.size()));
        constant.insert(constant.end(), code_.begin(), code_.end());
        const int32_t at = hooks_.AddConst(p_, constant);
        if (at < 0) {
            failed_ = true;
            return {};
        }
        return {'X', static_cast<uint32_t>(at)};
    }

    // A field reference on its own: its index, if any, is a whole expression of its own.
    Operand FieldRef(std::string_view text)
    {
        const std::string t = Trim(text);
        // A quoted text starting with "@" becomes an alpha constant. Other texts, quoted or not,
        // go on to be looked up as field names.
        if (t.size() >= 2 && (t[0] == '"' || t[0] == '\'') && t[1] == '@') {
            const std::optional<Operand> op = CompileOperand(t);
            return op && !failed_ ? *op : Operand{};
        }
        if (t.empty()) return {};
        const std::optional<Operand> op = FieldOperand(t, true);
        return op && !failed_ ? *op : Operand{};
    }

    Operand Literal(std::string_view token)
    {
        // The text is taken as one token, with no splitting, so operators in it are not seen. A
        // field name is accepted as well as a constant.
        const std::optional<Operand> op = TokenOperand(Trim(token));
        return op && !failed_ ? *op : Operand{};
    }

    bool failed() const { return failed_; }

private:
    void Fail(std::string_view message, std::string_view text = {})
    {
        // Only the first failure is reported, since those after it usually follow from it. Places
        // where a hook has already spoken set the flag directly and skip this method.
        if (!failed_) hooks_.Report(std::string(message) + std::string(text));
        failed_ = true;
    }

    std::optional<Operand> CompileText(std::string_view text)
    {
        // The added brackets give OperatorPass one level that encloses everything, so operators
        // outside any written bracket need no case of their own. An empty text becomes just "("
        // and ")".
        std::optional<std::vector<ExprToken>> tokens =
            SplitExpression("(" + std::string(text) + ")", kMaxExprTokens, hooks_);
        // The splitter has already reported the reason.
        if (!tokens) {
            failed_ = true;
            return std::nullopt;
        }
        std::vector<std::string> t;
        // Calls and then elements are compiled before any operator, because an operator's record
        // can only name a temporary that an earlier record fills. Each is replaced by a token such
        // as "~F0", which TokenOperand reads back as an operand. In "A[1] + F(B)" the call's
        // record comes before the element's.
        for (ExprToken& token : *tokens) {
            if (token.call) {
                const std::optional<int32_t> temp = CompileCall(token.text, text);
                if (!temp) return std::nullopt;
                token.text = "~F" + std::to_string(*temp);
            }
        }
        for (ExprToken& token : *tokens) {
            if (token.array) {
                const std::optional<int32_t> temp = CompileArray(token.text, text);
                if (!temp) return std::nullopt;
                token.text = "~F" + std::to_string(*temp);
            }
            t.push_back(token.text);
        }
        // Brackets with nothing inside ("()", "A ()") hold no operand; only the pair put
        // around the whole text may be empty, for a text that is empty.
        for (std::size_t i = 2; i < t.size(); ++i) {
            if (t[i - 1] == "(" && t[i] == ")") {
                Fail(kFatalProblem, text);
                return std::nullopt;
            }
        }
        // One word among any number of brackets needs no operator, so "((A))" gives the field
        // itself and no code.
        const auto operands = std::count_if(
            t.begin(), t.end(), [](const std::string& s) { return s != "(" && s != ")"; });
        if (operands == 1) {
            const auto single = std::find_if(
                t.begin(), t.end(), [](const std::string& s) { return s != "(" && s != ")"; });
            return TokenOperand(*single);
        }
        // The pass empties the tokens it uses up, so a well-formed text leaves at most one behind,
        // its value.
        if (!OperatorPass(t, text)) return std::nullopt;
        const auto rest =
            std::find_if(t.begin(), t.end(), [](const std::string& s) { return !s.empty(); });
        // Nothing is left of an empty text, which is no failure and gives an empty operand.
        if (rest == t.end()) return Operand{};
        const std::optional<Operand> op = TokenOperand(*rest);
        // More than one token left means operands without an operator between them, as in "A B".
        if (!op ||
            std::any_of(rest + 1, t.end(), [](const std::string& s) { return !s.empty(); })) {
            Fail(kFatalProblem, text);
            return std::nullopt;
        }
        return op;
    }

    // Sorts the operators of each bracket level and writes a record for each. In "(2 + 3 * 4)" the
    // operators are at 2 and 4 and sort as 4, 2. The product is written first and its temporary
    // put at 4, then the sum takes the 2 at its left and that temporary at its right.
    bool OperatorPass(std::vector<std::string>& t, std::string_view text)
    {
        struct Entry {
            int cls;
            std::size_t index;
        };
        std::vector<std::vector<Entry>> levels;
        // The levels not yet closed, as places in `levels`. The last one receives the operators
        // being read.
        std::vector<std::size_t> open;
        for (std::size_t i = 0; i < t.size(); ++i) {
            if (t[i] == "(") {
                if (levels.size() >= kMaxLevels) {
                    Fail(kTooComplex, text);
                    return false;
                }
                // The bracket is the level's first entry. Its place and that of the closing one
                // later bound the search for operands inside.
                levels.push_back({{kOpenClass, i}});
                open.push_back(levels.size() - 1);
                continue;
            }
            const bool close = t[i] == ")";
            const int cls = close ? kCloseClass : OperatorClass(t[i]);
            if (cls == 0) continue;
            // The outer pair has closed too early. "A) + (B" becomes "(A) + (B)" with the added
            // brackets, and its "+" belongs to no level.
            if (open.empty()) {
                Fail(kUnbalanced, text);
                return false;
            }
            std::vector<Entry>& level = levels[open.back()];
            level.push_back({cls, i});
            if (level.size() > kMaxLevelEntries) {
                Fail(kTooComplex, text);
                return false;
            }
            if (close) open.pop_back();
        }
        if (!open.empty()) {
            Fail(kUnbalanced, text);
            return false;
        }
        // Inner levels come after the levels that enclose them.
        for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
            // The sort has to be stable so that equal classes keep their written order: 8 - 3 - 2
            // must give 3, not 7.
            std::stable_sort(level->begin(), level->end(),
                             [](const Entry& a, const Entry& b) { return a.cls < b.cls; });
            const std::size_t first = level->front().index, last = level->back().index;
            // The two brackets are entries too, so operators are present only above two.
            const bool hasOperators = level->size() > 2;
            if (!hasOperators) {
                std::vector<std::size_t> inside;
                for (std::size_t i = first + 1; i < last; ++i)
                    if (!t[i].empty()) inside.push_back(i);
                if (inside.size() == 1) {
                    // A bracketed single operand is compiled now and put back as an operand token.
                    // In "(A) * 2" the enclosing level then finds it past the emptied bracket.
                    const std::optional<Operand> op = TokenOperand(t[inside[0]]);
                    if (!op) return false;
                    t[inside[0]] = "~" + std::string(1, op->type) + std::to_string(op->ref);
                }
            } else {
                // The first and last entries are the brackets and are skipped.
                for (std::size_t e = 1; e + 1 < level->size(); ++e)
                    if (!EmitBinaryOp(t, (*level)[e].index, text)) return false;
            }
            // Emptying the brackets lets an enclosing level, worked later, look through them to
            // the value inside.
            t[first].clear();
            t[last].clear();
        }
        return true;
    }

    bool EmitBinaryOp(std::vector<std::string>& t, std::size_t at, std::string_view text)
    {
        const std::optional<uint8_t> code = OperatorCode(t[at]);
        if (!code) {
            Fail(kBadOperator, t[at]);
            return false;
        }
        // The token is emptied once read, so that no later operator takes the same operand again.
        auto operandAt = [&](std::size_t i) -> std::optional<Operand> {
            if (t[i] == "(" || t[i] == ")") return Operand{};
            std::optional<Operand> op = TokenOperand(t[i]);
            t[i].clear();
            return op;
        };
        // An operator with nothing on one side ("2 *", "(2 +)", "2 + * 3") means nothing: it
        // is refused rather than run on an empty operand.
        auto isOperand = [&](std::size_t i) {
            return !t[i].empty() && t[i] != "(" && t[i] != ")" && OperatorClass(t[i]) == 0;
        };
        std::optional<Operand> left = Operand{}, right = Operand{};
        // .NOT. works on its right operand alone, and the left one stays empty in the record.
        if (*code != kOpNot) {
            std::size_t i = at;
            // Passes over places emptied by earlier operators and stops at the nearest token,
            // which may be the result of one of them.
            while (i > 0 && t[--i].empty()) { }
            const bool noLeft = i == at || !isOperand(i);
            if ((*code == kOpSubtract || *code == kOpAdd) && noLeft) {
                // A sign before a name or a bracket: 0 - A, never an operation on nothing.
                static constexpr uint8_t kZero[] = {'R', 0, 0, 0, 0};
                // For "(-A)" this writes the record 0 - A. A number with its sign does not come
                // here, as the sign is already in its token.
                left = AddConst(kZero, 'C');
            } else if (noLeft) {
                Fail(kFatalProblem, text);
                return false;
            } else {
                left = operandAt(i);
            }
        }
        std::size_t j = at + 1;
        while (j < t.size() && t[j].empty()) ++j;
        // A following operator is no operand either. In "A * -B" the product is worked first and
        // finds the minus at its right, so the text is refused, while "A * (-B)" has its bracket
        // worked out beforehand.
        if (j == t.size() || !isOperand(j)) {
            Fail(kFatalProblem, text);
            return false;
        }
        right = operandAt(j);
        // An operand that could not be compiled has already set the failure flag.
        if (!left || !right) return false;
        if (code_.size() + kBinaryRoom > kMaxExprCode) {
            Fail(kTooComplex);
            return false;
        }
        // Taken after both operands, so that the latest temporary is the one this record writes,
        // as Compile relies on.
        const std::optional<int32_t> temp = NextTemp(text);
        if (!temp) return false;
        BinaryRecord record;
        record.op = *code;
        record.left = *left;
        record.right = *right;
        record.result = *temp;
        EncodeExprRecord(record, layout_, code_);
        // The result takes the operator's place, between the two emptied operands, where the
        // neighbouring operators on either side will find it.
        t[at] = "~F" + std::to_string(*temp);
        return true;
    }

    std::optional<int32_t> NextTemp(std::string_view text)
    {
        // Temporaries are the entries below the first own field; one more would overwrite
        // the program's own fields.
        if (temps_ >= static_cast<int32_t>(p_.header.firstOwnField)) {
            Fail(kTooComplex, text);
            return std::nullopt;
        }
        // A temporary is named by the offset of its field entry, the form ParseField gives to
        // fields too: the third is at twice the entry size. Numbers are not reused within one
        // code.
        lastTemp_ = temps_++ * p_.FieldEntrySize();
        return lastTemp_;
    }

    bool Append(const ExprRecord& record, std::string_view text)
    {
        // Encoded apart, so a record that is too long leaves the code untouched. The extra byte is
        // kept for the end record: at 1000 bytes, a record of 23 fits and one of 24 does not.
        std::vector<uint8_t> bytes;
        if (!EncodeExprRecord(record, layout_, bytes) ||
            code_.size() + bytes.size() + 1 > kMaxExprCode) {
            Fail(kTooComplex, text);
            return false;
        }
        code_.insert(code_.end(), bytes.begin(), bytes.end());
        return true;
    }

    std::optional<int32_t> CompileCall(const std::string& token, std::string_view text)
    {
        const std::size_t open = token.find('(');
        const std::string name = token.substr(0, open);
        // Takes what lies between the brackets: for "ABS(X)" the bracket is at 3 and the length 6,
        // which gives one character from 4.
        const std::string inner = token.substr(open + 1, token.size() - open - 2);
        std::optional<std::vector<ExprToken>> args = SplitArguments(inner, kMaxArguments, hooks_);
        if (!args) {
            failed_ = true;
            return std::nullopt;
        }
        std::vector<Operand> operands;
        for (const ExprToken& arg : *args) {
            // Each argument's records go into the same code ahead of the call's, so nested calls
            // run before the call that uses them.
            operands.push_back(arg.text.empty() ? Operand{} : Compile(arg.text, false));
            if (failed_) return std::nullopt;
        }
        // A built-in function wins over a label of the same name, and the label is looked up only
        // when there is no built-in one. Slots count from 1, while the record holds the slot less
        // one.
        const int slot = FunctionSlot(name);
        const int32_t label = slot > 0 ? 0 : hooks_.UserFunction(p_, name);
        if (slot <= 0 && label <= 0) {
            Fail(kBadFunction, name);
            return std::nullopt;
        }
        // Taken after the arguments, so that the call's result is the latest temporary. A user
        // call names it twice, as the function's result and as the record's.
        const std::optional<int32_t> temp = NextTemp(text);
        if (!temp) return std::nullopt;
        const ExprRecord record = slot > 0
                                      ? ExprRecord{BuiltinCallRecord{slot - 1, operands, *temp}}
                                      : ExprRecord{UserCallRecord{label, *temp, operands, *temp}};
        if (!Append(record, text)) return std::nullopt;
        return temp;
    }

    struct FieldParts {
        char kind = 'F';  // F, M ("&") or q ("@")
        int32_t ref = 0;
        // Kept apart from the index because brackets around an empty text give an empty operand,
        // which would look like no index at all.
        bool subscript = false;
        Operand index;
    };

    // `wholeIndex`: the index is compiled as an expression of its own (a field reference
    // outside an expression), not into the code being written.
    std::optional<FieldParts> ParseField(std::string_view token, bool wholeIndex = false)
    {
        std::string name = Trim(token);
        FieldParts parts;
        // The first "[" and the last "]" bound the index, so in "A[B[1]]" it is "B[1]" and is
        // compiled by the same path again. Without a closing bracket the index is the rest of the
        // text.
        const auto bracket = name.find('[');
        if (bracket != std::string::npos) {
            const auto close = name.rfind(']');
            const std::string sub = name.substr(
                bracket + 1, close == std::string::npos || close < bracket ? std::string::npos
                                                                           : close - bracket - 1);
            name.erase(bracket);
            parts.subscript = true;
            if (wholeIndex) {
                // A separate compiler writes a code of its own, with temporaries counted from
                // zero, and its failure has to be carried over by hand. Otherwise the index's
                // records would land in this object's code.
                Compiler inner(p_, hooks_);
                parts.index = inner.Compile(sub, true);
                failed_ = failed_ || inner.failed();
            } else {
                parts.index = Compile(sub, false);
            }
            if (failed_) return std::nullopt;
        }
        // The mark is taken off before the lookup, as fields are known by their bare names.
        if (!name.empty() && (name[0] == '&' || name[0] == '@')) {
            parts.kind = name[0] == '&' ? 'M' : 'q';
            name.erase(0, 1);
        }
        // Blanks may remain between the mark and the name or before the bracket.
        name = Trim(name);
        std::string why;
        const std::optional<int32_t> index = hooks_.FieldIndex(p_, name, why);
        if (!index) {
            Fail(why);
            return std::nullopt;
        }
        parts.ref = *index * p_.FieldEntrySize();
        return parts;
    }

    std::optional<int32_t> CompileArray(const std::string& token, std::string_view text)
    {
        // Compiles the index first, so its records precede the element's and the temporary taken
        // below is the latest.
        const std::optional<FieldParts> parts = ParseField(token);
        if (!parts) return std::nullopt;
        if (!parts->subscript) {
            Fail(kArrayError, token);
            return std::nullopt;
        }
        const std::optional<int32_t> temp = NextTemp(text);
        if (!temp) return std::nullopt;
        // The numbers are those ArrayRecord defines: a plain field, "&" and "@", in this order.
        const int kind = parts->kind == 'F' ? 0 : parts->kind == 'M' ? 1 : 2;
        if (!Append(ArrayRecord{kind, parts->index, parts->ref, *temp}, text)) return std::nullopt;
        return temp;
    }

    std::optional<Operand> AddConst(std::span<const uint8_t> bytes, char kind)
    {
        const int32_t at = hooks_.AddConst(p_, bytes);
        if (at < 0) {
            failed_ = true;  // the pool has said why
            return std::nullopt;
        }
        return Operand{kind, static_cast<uint32_t>(at)};
    }

    std::optional<Operand> FieldOperand(std::string_view token, bool wholeIndex = false)
    {
        const std::optional<FieldParts> parts = ParseField(token, wholeIndex);
        if (!parts) return std::nullopt;
        // A name alone or with "&" is fully described by its kind and offset. The other forms need
        // two operands and go through a constant.
        if (!parts->subscript && parts->kind != 'q')
            return Operand{parts->kind, static_cast<uint32_t>(parts->ref)};
        // "@NAME" alone is the value its reference field names: the first element.
        const Operand index = parts->subscript ? parts->index : Operand{'N', 0};
        // Inside the pair the reference field is written with kind M. That it is an "@" reference
        // is told by the kind of the operand returned.
        const Operand field{parts->kind == 'q' ? 'M' : parts->kind,
                            static_cast<uint32_t>(parts->ref)};
        std::vector<uint8_t> pair;
        // The field comes first and the index second, each in its operand bytes.
        for (const Operand& op : {field, index}) {
            const auto b = op.Bytes();
            pair.insert(pair.end(), b.begin(), b.end());
        }
        const char kind = parts->kind == 'F' ? 'Y' : parts->kind == 'M' ? 'y' : 'q';
        return AddConst(pair, kind);
    }

    std::optional<Operand> NumberOperand(const std::string& token)
    {
        const auto point = token.find('.');
        const bool negative = token[0] == '-';
        // The point is taken out so that one digit test covers both forms: "12.5" is tested as
        // "125".
        const std::string digits =
            point == std::string::npos ? token : token.substr(0, point) + token.substr(point + 1);
        // A second point is refused. Without any point, `point + 1` wraps to 0 and the search
        // finds nothing, so whole numbers pass.
        if (!IsWholeNumber(digits, true) || token.find('.', point + 1) != std::string::npos) {
            Fail(kNotConverted, token);
            return std::nullopt;
        }
        // Only whole numbers without a minus become integer constants. "-3" is stored as a real
        // with 0 decimals and length 2.
        if (point == std::string::npos && !negative) {
            int32_t whole = 0;
            const auto [end, error] =
                std::from_chars(token.data(), token.data() + token.size(), whole);
            // A value beyond the 32-bit range, such as 3000000000, gives an error here and falls
            // through to the real below.
            if (error == std::errc() && end == token.data() + token.size()) {
                std::vector<uint8_t> c{'R', 0, 0, 0, 0};
                storeLE<int32_t>(c.data() + 1, whole);
                return AddConst(c, 'C');
            }
            // Too large for an integer: kept exact as a real rather than wrapped.
        }
        // The digits after the point as written, trailing zeros included: "12.50" has length 5 and
        // its point at 2, which gives 2.
        const uint8_t decimals =
            point == std::string::npos ? 0 : static_cast<uint8_t>(token.size() - point - 1);
        // Twelve bytes: the type, the decimals, two for the length with sign and point counted,
        // and eight for the value.
        std::vector<uint8_t> c(12);
        c[0] = 'N';
        c[1] = decimals;
        storeLE<uint16_t>(c.data() + 2, static_cast<uint16_t>(token.size()));
        storeLE<double>(c.data() + 4, std::strtod(token.c_str(), nullptr));
        return AddConst(c, 'C');
    }

    // An operand token ("~", a type letter, a number) as it is; anything else compiled.
    std::optional<Operand> TokenOperand(const std::string& token)
    {
        // This form lets results already worked out stand in the token list beside source text:
        // "~F0" is kind F with reference 0.
        if (token.size() >= 3 && token[0] == '~' &&
            std::isalpha(static_cast<unsigned char>(token[1])) &&
            IsWholeNumber(std::string_view(token).substr(2), false)) {
            return Operand{token[1],
                           static_cast<uint32_t>(std::strtoul(token.c_str() + 2, nullptr, 10))};
        }
        return CompileOperand(token);
    }

    std::optional<Operand> CompileOperand(const std::string& token)
    {
        // The tests below run from the special to the general. The logical words must come before
        // names, since TRUE is also a well-formed name, and the suffixed numbers before plain
        // ones.
        if (token.empty()) return Operand{};
        const char first = token[0];
        const char last = token.back();
        const std::string_view body = std::string_view(token).substr(0, token.size() - 1);
        if (first == '%' && IsWholeNumber(std::string_view(token).substr(1), false)) {
            const uint8_t code = static_cast<uint8_t>(std::atoi(token.c_str() + 1));
            // This constant is the bare byte with no type letter before it, so its kind 's' has to
            // tell it apart.
            return AddConst(std::span(&code, 1), 's');
        }
        static constexpr std::string_view kTrue[] = {".T.", ".Y.", "TRUE", ".TRUE."};
        static constexpr std::string_view kFalse[] = {".F.", ".N.", "FALSE", ".FALSE."};
        for (const bool value : {true, false}) {
            for (std::string_view word : value ? std::span(kTrue) : std::span(kFalse)) {
                // The comparison is exact and in capitals, which holds because the callers raise
                // the text to upper case first.
                if (token == word) {
                    const uint8_t c[] = {'L', static_cast<uint8_t>(value ? 1 : 0)};
                    return AddConst(c, 'C');
                }
            }
        }
        const bool suffixed = last == '!' || last == 'B' || last == 'R';
        // With this hook on, a digit or sign before the suffix commits the token to being a
        // number: "1.5R" is refused, and so is "A1R", which otherwise would be looked up as a
        // field.
        if (suffixed && token.size() >= 2 && hooks_.SuffixAfterAnyDigit() &&
            (IsDigit(body.back()) || body.back() == '+' || body.back() == '-') &&
            !IsWholeNumber(body, true)) {
            Fail(kNotConverted, token);
            return std::nullopt;
        }
        // For a plain "123" the body "12" is a whole number too, but the last character matches no
        // suffix and the token goes on to NumberOperand.
        if (token.size() >= 2 && IsWholeNumber(body, true)) {
            const long value = std::strtol(std::string(body).c_str(), nullptr, 10);
            if (last == '!') {
                std::vector<uint8_t> c{'I', 0, 0};
                storeLE<int16_t>(c.data() + 1, static_cast<int16_t>(value));
                return AddConst(c, 'C');
            }
            if (last == 'B') {
                const uint8_t c[] = {'B', static_cast<uint8_t>(value)};
                return AddConst(c, 'C');
            }
            if (last == 'R') {
                std::vector<uint8_t> c{'R', 0, 0, 0, 0};
                storeLE<int32_t>(c.data() + 1, static_cast<int32_t>(value));
                return AddConst(c, 'C');
            }
        }
        if (first == '"' || first == '\'') {
            // The length test keeps a lone quote from counting as its own closing one. With or
            // without a closing quote, the text is what follows the first: both "AB" in full and
            // one left open give two characters.
            const std::size_t end =
                token.size() >= 2 && last == first ? token.size() - 1 : token.size();
            const std::string text = token.substr(1, end - 1);
            std::vector<uint8_t> c{'A', 0, 0, 0};
            storeLE<uint16_t>(c.data() + 2, static_cast<uint16_t>(text.size()));
            c.insert(c.end(), text.begin(), text.end());
            return AddConst(c, 'C');
        }
        if (first == '&' || first == '@' || IsNameStart(first)) return FieldOperand(token);
        if (first == '-' || IsDigit(first)) return NumberOperand(token);
        return Operand{};
    }

    TPrgData& p_;
    ExprCompileHooks& hooks_;
    ExprLayout layout_;
    std::vector<uint8_t> code_;
    // How many temporaries this code has taken. It is a count, while `lastTemp_` is an offset.
    int32_t temps_ = 0;
    int32_t lastTemp_ = 0;
    bool failed_ = false;
};

}  // namespace

std::string UpperOutsideQuotes(std::string_view text)
{
    std::string out(text);
    char quote = 0;
    for (char& c : out) {
        // Inside a quoted text only the same kind of quote ends it, so an apostrophe between
        // double quotes changes nothing. Only a to z are raised, and the length stays the same.
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

std::optional<std::vector<ExprToken>> TokenizeExpr(std::string_view text, std::size_t maximum,
                                                   int mode)
{
    // Failures are run-time warnings here, and the text is split as given, without being raised to
    // upper case. Any mode but kTokenizeArguments splits it as an expression.
    RunTimeHooks hooks;
    return mode == kTokenizeArguments ? SplitArguments(text, maximum, hooks)
                                      : SplitExpression(text, maximum, hooks);
}

Operand CompileExpressionWith(TPrgData& program, ExprCompileHooks& hooks, std::string_view text)
{
    // An empty text gives the same empty operand as a failure, but without a report.
    if (Trim(text).empty()) return {};
    Compiler compiler(program, hooks);
    // Nothing is remembered between calls here, and exceptions pass on to the caller, unlike in
    // CompileExpression.
    const Operand op = compiler.Compile(UpperOutsideQuotes(text), true);
    return compiler.failed() ? Operand{} : op;
}

Operand CompileFieldRefWith(TPrgData& program, ExprCompileHooks& hooks, std::string_view text)
{
    Compiler compiler(program, hooks);
    return compiler.FieldRef(UpperOutsideQuotes(text));
}

Operand CompileLiteralWith(TPrgData& program, ExprCompileHooks& hooks, std::string_view token)
{
    Compiler compiler(program, hooks);
    return compiler.Literal(UpperOutsideQuotes(token));
}

Operand CompileExpression(TPrgData& program, std::string_view text)
{
    if (Trim(text).empty()) return {};
    // The key is the text as written, before upper-casing, so "a + b" and "A + B" are kept
    // separately.
    const std::string key(text);
    // A function compiled again since is the one a call compiled now must reach.
    if (program.expr.compiledForLabels != program.labelsVersion) {
        program.expr.compiledExpressions.clear();
        program.expr.compiledForLabels = program.labelsVersion;
    }
    // A known text returns the operand made before, so an expression run in a loop does not add a
    // constant each time round.
    if (const auto known = program.expr.compiledExpressions.find(key);
        known != program.expr.compiledExpressions.end())
        return known->second;
    RunTimeHooks hooks;
    Compiler compiler(program, hooks);
    Operand op;
    try {
        op = compiler.Compile(UpperOutsideQuotes(text), true);
    } catch (const std::exception&) {
        RunWarning(std::string(kFatalProblem) + key);
        return {};
    }
    // Failures are not remembered: the same text is compiled again next time, with its warning,
    // and succeeds once its fields or functions exist.
    if (!compiler.failed() && op.type != 0) program.expr.compiledExpressions.emplace(key, op);
    return op;
}

}  // namespace qel
