// From source lines to statement tokens: the line pass (continuations, block comments, "||",
// format sections) over a whole source or over one library routine, one statement's tokens,
// label definitions on the first token, and the replacement of names from the constants file.
//
// Invariants:
//  - The line counter counts physical lines of the current source from 1, whatever a line
//    turns into, so the line bytes of the code and the error boxes point at the line written.
//  - Text in quotes is never cut, upper-cased, commented out or replaced.
//  - A statement holds at most kMaxTokens tokens; a longer one is refused whole.
//  - The tokenizer's block-comment state lasts across statements until the next compile.
#include <algorithm>
#include <string>

#include "compiler/rt_compiler.h"
#include "core/program/program.h"
#include "core/vm/expr_compiler.h"

namespace qel {

namespace {

constexpr std::size_t kMaxTokens = 50;

// The one-byte codes that stand for two-character operators, shared with the expression code.
constexpr char kCodeNotEqual = static_cast<char>(0xA3);
constexpr char kCodeContains = static_cast<char>(0xA4);
constexpr char kCodeShift = static_cast<char>(0x60);

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Control characters count as blanks at the ends of lines and statements.
bool IsTrimmed(char c)
{
    return static_cast<unsigned char>(c) <= ' ';
}

std::string TrimLeft(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && IsTrimmed(text[i])) ++i;
    return std::string(text.substr(i));
}

std::string Trim(std::string_view text)
{
    std::size_t b = 0, e = text.size();
    while (b < e && IsTrimmed(text[b])) ++b;
    while (e > b && IsTrimmed(text[e - 1])) --e;
    return std::string(text.substr(b, e - b));
}

bool IsOps(char c)
{
    switch (c) {
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case '-':
    case '/':
    case '<':
    case '=':
    case '>':
    case kCodeNotEqual:
    case kCodeContains:
    case kCodeShift:
        return true;
    default:
        return false;
    }
}

bool IsNameChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || c == '_';
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto up = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
               return up(x) == up(y);
           });
}

// The length of the dot operator at text[at] (".A. ", ".AND. ", ".O. ", ".OR. ", ".N. ",
// ".NOT. " with the blank after it), without the blank; 0 for none. `negation` says whether
// it is .N. or .NOT.
std::size_t DotOperator(std::string_view text, std::size_t at, bool& negation)
{
    struct Word {
        std::string_view text;
        bool negation;
    };
    static constexpr Word kWords[] = {{".A. ", false},  {".AND. ", false}, {".O. ", false},
                                      {".OR. ", false}, {".N. ", true},    {".NOT. ", true}};
    const std::string_view rest = text.substr(at);
    for (const Word& w : kWords) {
        if (rest.starts_with(w.text)) {
            negation = w.negation;
            return w.text.size() - 1;
        }
    }
    return 0;
}

// Lines stored in the format-line buffer: DEL as a blank, no trailing blanks, never empty.
std::string FormatLine(std::string_view line)
{
    std::string out(line);
    std::replace(out.begin(), out.end(), static_cast<char>(127), ' ');
    while (!out.empty() && IsTrimmed(out.back())) out.pop_back();
    return out.empty() ? std::string(" ") : out;
}

// Removes "(* ... *)" outside quotes; `open` carries an unclosed comment to the next line.
// Only quotes of the code count: a quote that does not close on the line, or one in a
// trailing remark (an apostrophe in "; don't"), is plain text.
std::string RemoveBlockComments(std::string_view text, bool& open)
{
    std::string out;
    char quote = 0;
    bool remark = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (open) {
            if (c == '*' && next == ')') {
                open = false;
                ++i;
            }
        } else if (quote != 0) {
            out += c;
            if (c == quote) quote = 0;
        } else if (c == '(' && next == '*') {
            open = true;
            ++i;
        } else {
            if (c == ';' || (c == '&' && next == '&') || (c == '/' && next == '/')) remark = true;
            if (!remark && (c == '"' || c == '\'') && text.find(c, i + 1) != std::string_view::npos)
                quote = c;
            out += c;
        }
    }
    return out;
}

}  // namespace

void TRTCompilerFull::CompileSource(const std::vector<std::string>& lines, bool mainSource)
{
    CompileLines(lines, 0, mainSource ? SourceKind::Main : SourceKind::Include);
}

void TRTCompilerFull::CompileRoutine(const std::vector<std::string>& lines, std::size_t first)
{
    CompileLines(lines, first, SourceKind::Routine);
}

void TRTCompilerFull::CompileLines(const std::vector<std::string>& lines, std::size_t first,
                                   SourceKind kind)
{
    const bool mainSource = kind == SourceKind::Main;
    currentLine = static_cast<int>(first);
    std::string pending;
    bool commentOpen = false;
    bool routineEnded = false;
    auto stop = [&] { return abort || routineEnded || (mainSource && dontCompile); };

    // One logical line: format section or statements.
    auto compileText = [&](std::string text, std::size_t& at) {
        if (kind == SourceKind::Routine && text.size() > 1 && text[0] == ':') {
            routineEnded = true;
            return;
        }
        if (mainSource) text = RemoveBlockComments(text, commentOpen);
        if (kind != SourceKind::Routine && text.size() > 3 && text[0] == '\\') {
            at = ReadFormatSection(lines, at);
            return;
        }
        ++at;
        std::size_t begin = 0;
        for (std::size_t bar = text.find("||", 1);; bar = text.find("||", begin)) {
            const std::size_t end = bar == std::string::npos ? text.size() : bar;
            CompileLine(TrimLeft(std::string_view(text).substr(begin, end - begin)));
            if (stop() || bar == std::string::npos) return;
            begin = bar + 2;
            if (begin >= text.size()) return;
        }
    };

    std::size_t at = first;
    while (at < lines.size() && !stop()) {
        if (pending.size() + lines[at].size() > settings_.maxLineLength) {
            ++currentLine;
            ReportError("This line is longer than " + std::to_string(settings_.maxLineLength) +
                            " characters and is not compiled: ",
                        lines[at]);
            // Its continuation lines go with it: alone, each would compile as a statement.
            auto continues = [](const std::string& l) { return l.size() > 2 && l.back() == '\\'; };
            bool more = continues(lines[at++]);
            while (more && at < lines.size()) {
                ++currentLine;
                more = continues(lines[at++]);
            }
            pending.clear();
            continue;
        }
        std::string text = pending + TrimLeft(lines[at]);
        ++currentLine;
        if (text.size() > 2 && text.back() == '\\') {
            text.pop_back();
            pending = std::move(text);
            ++at;
            // A last line that continues into nothing is still compiled, not dropped.
            if (at == lines.size()) {
                std::size_t end = at - 1;
                compileText(std::move(pending), end);
            }
            continue;
        }
        pending.clear();
        compileText(std::move(text), at);
    }
    if (mainSource && !abort && !dontCompile && !structures.empty())
        ReportError("You have reached the end of the source file and a structure is still open.  "
                    "You have forgoten a(n): ",
                    structures.back().closing);
}

std::size_t TRTCompilerFull::ReadFormatSection(const std::vector<std::string>& lines,
                                               std::size_t at)
{
    const std::string header = TrimLeft(lines[at]);
    FormatSection section;
    section.kind = header.size() > 1
                       ? static_cast<char>(std::toupper(static_cast<unsigned char>(header[1])))
                       : '\0';
    std::string name = header.size() > 3 ? header.substr(3) : std::string();
    for (char& ch : name)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    section.name = Trim(std::string_view(name).substr(0, std::min<std::size_t>(name.size(), 8)));
    section.firstLine = nextFormatLine;
    section.sourceSlot = currentSlot;
    section.sourceLine = currentLine;
    const int32_t firstLine = nextFormatLine;

    auto store = [&](std::string_view line) {
        if (nextFormatLine < 1 || static_cast<std::size_t>(nextFormatLine) >= formatLines.size()) {
            ReportError("The compiler has used then entire Screen Buffer.  Please increase the "
                        "Screen Buffer size on the Defaults page and recompile this program.");
            abort = true;
            return false;
        }
        formatLines[static_cast<std::size_t>(nextFormatLine++)] = FormatLine(line);
        return true;
    };

    if (!store(header)) return lines.size();
    for (std::size_t i = at + 1; i < lines.size(); ++i) {
        ++currentLine;
        if (!store(lines[i])) return lines.size();
        if (lines[i].starts_with("\\\\")) {
            formatSections.push_back(section);
            return i + 1;
        }
    }
    // Without its closing line the section would swallow the rest of the source unnoticed.
    for (int32_t n = firstLine; n < nextFormatLine; ++n)
        formatLines[static_cast<std::size_t>(n)].clear();
    nextFormatLine = firstLine;
    ReportError("This format section is not closed by a \\\\ line: ", section.name);
    return lines.size();
}

void TRTCompilerFull::CompileLine(std::string_view statement)
{
    const std::string text = Trim(statement);
    if (text.empty() || text[0] == ';' || text.starts_with("&&") || text.starts_with("//") ||
        (text[0] == '*' && !text.starts_with("*)")))
        return;

    inStatement = true;
    lastReport.clear();
    const struct StatementEnd {
        TRTCompilerFull& c;
        ~StatementEnd() { c.inStatement = false; }
    } statementEnd{*this};
    tokens.clear();
    labelOffset = 0;
    Tokenize(UpperOutsideQuotes(text));
    if (tokens.size() > kMaxTokens) {
        tokens.clear();
        ReportError("This statement has more than 50 parts; split it into shorter statements: ",
                    text);
        return;
    }
    if (tokens.empty()) return;

    if (const auto colon = tokens[0].find(':'); colon != std::string::npos) {
        labelOffset = 1;
        if (program != nullptr && colon > 0) DefineOrFindLabel(tokens[0].substr(0, colon), true);
    }
    if (TokenCount() <= 0) return;

    const int32_t labelsBefore =
        program != nullptr ? static_cast<int32_t>(program->Labels().size()) : 0;
    CompileStatement();
    if (program == nullptr) return;
    // Labels this statement referenced first: remember where, for the unresolved-label report.
    const auto labelsAfter = static_cast<int32_t>(program->Labels().size());
    for (int32_t n = labelsBefore + 1; n <= labelsAfter; ++n) {
        LabelEntry entry;
        if (program->GetLabel(n, entry) && entry.position == -1) {
            labelFirstUse.emplace(n, Position());
        }
    }
}

void TRTCompilerFull::Tokenize(std::string_view s)
{
    std::string pending;
    char last = 0;
    bool blankSeen = false;

    auto emit = [&] {
        std::string t = Trim(pending);
        pending.clear();
        blankSeen = false;
        if (!t.empty()) tokens.push_back(std::move(t));
    };
    // The assignment splits apply to the first token of the statement proper: the first of
    // all or the one after a label token; "=" also to the one after THEN.
    auto afterLabelOnly = [&] {
        return tokens.empty() || (tokens.size() == 1 && tokens[0].find(':') != std::string::npos);
    };
    auto atAssignment = [&] { return afterLabelOnly() || tokens.back() == "THEN"; };
    auto skipBlanks = [&](std::size_t& i) {
        bool any = false;
        while (i < s.size() && IsBlank(s[i])) {
            ++i;
            any = true;
        }
        return any;
    };

    std::size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        const char next = i + 1 < s.size() ? s[i + 1] : '\0';

        if (commentOpen) {
            if (c == '*' && next == ')') {
                commentOpen = false;
                ++i;
            }
            ++i;
            continue;
        }
        if (c == '(' && next == '*') {
            commentOpen = true;
            i += 2;
            continue;
        }
        if (c == ';' || (c == '&' && next == '&') || (c == '/' && next == '/')) break;
        if (IsBlank(c)) {
            pending += ' ';
            blankSeen = true;
            ++i;
            continue;
        }
        if (c == '=' && atAssignment()) {
            emit();
            tokens.emplace_back("=");
            ++i;
            // A dot operator right after the blanks is read as one that follows a blank.
            blankSeen = skipBlanks(i);
            last = '=';
            continue;
        }
        if (c == '-' && next == '>' && afterLabelOnly()) {
            emit();
            tokens.emplace_back("->");
            i += 2;
            skipBlanks(i);
            last = '>';
            continue;
        }

        if (blankSeen) {
            blankSeen = false;
            bool negation = false;
            if (const std::size_t n = c == '.' ? DotOperator(s, i, negation) : 0; n > 0) {
                if (negation && !IsOps(last)) emit();
                pending.append(s.substr(i, n));
                last = '+';
                i += n;
                continue;
            }
            if ((c == '#' || c == '$') && IsBlank(next)) {
                c = c == '#' ? kCodeNotEqual : kCodeContains;
                pending += c;
                last = c;
                ++i;
                continue;
            }
            if (c == '#' || c == '$') c = c == '#' ? kCodeNotEqual : kCodeContains;
            const bool quote = c == '"' || c == '\'';
            bool newToken;
            if (quote)
                newToken = !IsOps(last);
            else
                newToken = (!IsOps(last) && !IsOps(c)) || (last == ')' && !IsOps(c)) ||
                           (c == '(' && !IsOps(last));
            if (newToken) emit();
        }

        if (c == '"' || c == '\'') {
            const std::size_t close = s.find(c, i + 1);
            if (close == std::string_view::npos) {
                ReportError("The quote marks are unbalanced in this expression: ", s);
                emit();
                return;
            }
            pending.append(s.substr(i, close + 1 - i));
            last = ' ';
            i = close + 1;
        } else if (c == '[') {
            int depth = 0;
            std::size_t j = i;
            for (; j < s.size(); ++j) {
                if (s[j] == '[') ++depth;
                if (s[j] == ']' && --depth == 0) break;
            }
            if (j >= s.size()) {
                ReportError("The array brackets ([]) are not matched.", s.substr(i));
                pending.append(s.substr(i));
                last = ']';
                break;
            }
            pending.append(s.substr(i, j + 1 - i));
            last = ']';
            i = j + 1;
        } else if (c == '(') {
            int depth = 0;
            std::size_t j = i;
            for (; j < s.size(); ++j) {
                const char g = s[j];
                if (g == '"' || g == '\'') {
                    const std::size_t close = s.find(g, j + 1);
                    if (close == std::string_view::npos) {
                        ReportError("The quote marks are unbalanced in this expression: ", s);
                        emit();
                        return;
                    }
                    j = close;
                } else if (g == '(') {
                    ++depth;
                } else if (g == ')' && --depth == 0) {
                    break;
                }
            }
            if (j >= s.size()) {
                ReportError("The parentheses are unbalanced in this expression: ", s.substr(i));
                pending.append(s.substr(i));
                last = ')';
                break;
            }
            pending.append(s.substr(i, j + 1 - i));
            last = ')';
            i = j + 1;
        } else {
            pending += c;
            if (static_cast<unsigned char>(c) > ' ') last = c;
            ++i;
        }
    }
    emit();

    if (!constants.empty())
        for (std::string& t : tokens) {
            const auto u = static_cast<unsigned char>(t[0]);
            if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')) t = ReplaceConstant(t);
        }
}

std::string TRTCompilerFull::ReplaceConstant(std::string_view token) const
{
    const std::size_t paren = token.find('(');
    const std::string_view key = token.substr(0, paren);
    if (key.empty()) return std::string(token);
    const auto found = std::find_if(constants.begin(), constants.end(),
                                    [key](const auto& c) { return EqualNoCase(c.first, key); });
    if (found == constants.end()) return std::string(token);
    if (paren == std::string_view::npos) return found->second;

    // Only whole names outside quotes: a longer name that starts with the key, and quoted
    // text, keep their letters.
    std::string out;
    char quote = 0;
    for (std::size_t i = 0; i < token.size();) {
        const char c = token[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
            out += c;
            ++i;
        } else if (c == '"' || c == '\'') {
            quote = c;
            out += c;
            ++i;
        } else if (EqualNoCase(token.substr(i, key.size()), key) &&
                   (i == 0 || !IsNameChar(token[i - 1])) &&
                   (i + key.size() >= token.size() || !IsNameChar(token[i + key.size()]))) {
            out += found->second;
            i += key.size();
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

const std::string& TRTCompilerFull::Token(int k) const
{
    static const std::string empty;
    const std::size_t at = static_cast<std::size_t>(labelOffset + k - 1);
    return k >= 1 && at < tokens.size() ? tokens[at] : empty;
}

int TRTCompilerFull::TokenCount() const
{
    return static_cast<int>(tokens.size()) - labelOffset;
}

}  // namespace qel
