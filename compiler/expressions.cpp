// Expressions and operands of source statements. The expression code itself, its tokenizer,
// precedence and records are the core's (core/vm/expr_compiler.h), shared with the compiler of
// texts at run time; this file gives it the source compiler's answers: names become fields
// of the compile (created when new), unknown calls become label references while UDX is on,
// tokens are replaced by the named constants, failures are compile errors, and constants that
// the pool cannot take end the compile.
//
// Invariants: every operand handed out refers to a constant, field or label that exists; a
// failure is reported once and gives the empty operand; CompileAbort always passes through.
#include <exception>

#include "compiler/rt_compiler.h"
#include "core/program/program.h"
#include "core/vm/expr_compiler.h"

namespace qel {

namespace {

constexpr std::string_view kFatalProblem =
    "There is a fatal problem with the following expression.  The problem may have to do with "
    "parentheses: ";

class SourceHooks : public ExprCompileHooks {
public:
    explicit SourceHooks(TRTCompilerFull& compiler) : c_(compiler) { }

    std::optional<int32_t> FieldIndex(TPrgData&, std::string_view name, std::string& why) override
    {
        const int32_t index = c_.FieldNumber(name, 0);
        if (index >= 0) return index;
        why = "The field table cannot take the field: " + std::string(name);
        return std::nullopt;
    }
    int32_t UserFunction(TPrgData&, std::string_view name) override
    {
        return c_.udx ? c_.DefineOrFindLabel(name, false) : 0;
    }
    void Report(std::string_view message) override { c_.ReportError(message); }
    int32_t AddConst(TPrgData&, std::span<const uint8_t> record) override
    {
        return c_.AddConstant(0, record);  // raw: the record is whole already
    }
    std::string Replace(std::string_view token) override { return c_.ReplaceConstant(token); }
    bool SuffixAfterAnyDigit() const override { return true; }

private:
    TRTCompilerFull& c_;
};

// Runs one compile; an exception other than the end of the compile is this text's problem.
template <class Compile>
Operand Guarded(TRTCompilerFull& c, std::string_view text, Compile compile)
{
    if (c.program == nullptr) return {};
    SourceHooks hooks(c);
    try {
        return compile(*c.program, hooks);
    } catch (const CompileAbort&) {
        throw;
    } catch (const std::exception&) {
        c.ReportError(kFatalProblem, text);
        return {};
    }
}

bool StartsWithLetter(std::string_view s)
{
    return !s.empty() && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'));
}

}  // namespace

// Nested mode only exists inside the shared compiler (arguments and indexes are compiled
// into the code being written); a caller outside it always gets a whole expression.
Operand TRTCompilerFull::CompileExpr(std::string_view text, bool)
{
    if (TrimBlanks(text).empty()) return {};
    return Guarded(*this, text, [&](TPrgData& p, ExprCompileHooks& hooks) {
        return CompileExpressionWith(p, hooks, text);
    });
}

Operand TRTCompilerFull::CompileFieldRef(std::string_view text, bool)
{
    if (TrimBlanks(text).empty()) return {};
    return Guarded(*this, text, [&](TPrgData& p, ExprCompileHooks& hooks) {
        return CompileFieldRefWith(p, hooks, text);
    });
}

Operand TRTCompilerFull::CompileLiteral(std::string_view token)
{
    if (TrimBlanks(token).empty()) return {};
    return Guarded(*this, token, [&](TPrgData& p, ExprCompileHooks& hooks) {
        return CompileLiteralWith(p, hooks, token);
    });
}

std::vector<std::string> TRTCompilerFull::SplitList(std::string_view text, char separator,
                                                    std::size_t maximum)
{
    std::vector<std::string> items;
    if (TrimBlanks(text).empty()) return items;
    std::string current;
    int depth = 0;
    auto finish = [&] {
        std::string item = TrimBlanks(current);
        if (StartsWithLetter(item)) item = ReplaceConstant(item);
        items.push_back(std::move(item));
        current.clear();
    };
    for (std::size_t i = 0; i < text.size() && items.size() < maximum; ++i) {
        const char ch = text[i];
        if (ch == '"' || ch == '\'') {
            const auto end = text.find(ch, i + 1);
            const std::size_t stop = end == std::string_view::npos ? text.size() : end + 1;
            current.append(text.substr(i, stop - i));
            i = stop - 1;
            continue;
        }
        if (ch == '(' || ch == '[') ++depth;
        if ((ch == ')' || ch == ']') && depth > 0) --depth;
        if (ch == separator && depth == 0) {
            finish();
            continue;
        }
        current += ch;
    }
    if (items.size() < maximum) finish();
    return items;
}

}  // namespace qel
