// Statements into instructions: the keyword record of a statement, its operand record filled
// from the statement's tokens by the record's option list and defaults, and the instruction
// appended to the program.
//
// Invariants: the operand record (`spec`) is zeroed before each statement's options are read,
// so a byte still 0 afterwards means "not given" and only such bytes take a default; every
// instruction's operand record is appended to the spec code right after the instruction, with
// the line bytes behind it exactly in debug mode; a special path (control structures, DEFINE)
// emits its own instructions, so no statement is emitted twice.
#include <algorithm>
#include <array>
#include <string>

#include "compiler/rt_compiler.h"
#include "core/program/opcodes.h"
#include "core/program/program.h"
#include "core/program/statement_layouts.h"
#include "platform/bytes.h"

namespace qel {

namespace {

// What an unknown word becomes while user commands are on: a call of the label of that name.
constexpr CommandKeywordRecord kUserCommandCall{.keyword = "",
                                                .opcode = kOpcodeCALLCMD,
                                                .specSize = RoutineRecord::kSize,
                                                .options = {},
                                                .defaults = {},
                                                .structure = true};

// Option kinds that stand alone: the token after the option word is the next option word.
bool TakesNoValue(uint16_t kind)
{
    switch (kind) {
    case 0:
    case 23:
    case 25:
    case 26:
    case 29:
        return true;
    default:
        return false;
    }
}

// Whether some statement reads a value after this option word, so that a statement which
// does not take the word can pass over its value too instead of misreading it as a word.
bool OptionTakesValue(int optionNumber)
{
    static const std::array<bool, kOptionWordCount + 1> takes = [] {
        std::array<bool, kOptionWordCount + 1> t{};
        for (const CommandKeywordRecord& r : CommandKeywordTable()) {
            for (const OptionSpec& s : r.options) {
                if (s.kind == 0) break;
                if (s.option <= kOptionWordCount && !TakesNoValue(s.kind)) t[s.option] = true;
            }
        }
        return t;
    }();
    return optionNumber >= 1 && optionNumber <= kOptionWordCount && takes[optionNumber];
}

const OptionSpec* FindOption(const CommandKeywordRecord& record, int optionNumber)
{
    for (const OptionSpec& s : record.options) {
        if (s.kind == 0) break;
        if (s.option == optionNumber && optionNumber != 0) return &s;
    }
    return nullptr;
}

// Kinds 7, 8, 9 and 37: the value counts when its whole text stands in the letters.
char LetterOf(const std::string& value, std::string_view letters)
{
    if (!value.empty() && letters.find(value) != std::string_view::npos) return value[0];
    return letters.empty() ? 0 : letters[0];
}

char ActionLetter(std::string_view word)
{
    if (word == "GOTO") return 'G';
    if (word == "GOSUB") return 'S';
    if (word == "IGNR") return 'I';
    if (word == "DFLT") return 'D';
    if (word == "RET_FALSE") return 'F';
    if (word == "RET_TRUE") return 'T';
    return 0;
}

std::string OperandBytes(const std::vector<Operand>& list)
{
    std::string bytes;
    for (const Operand& op : list) {
        const auto b = op.Bytes();
        bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    bytes.push_back('\0');
    return bytes;
}

}  // namespace

void TRTCompilerFull::CompileStatement()
{
    const int statementOffset = labelOffset;
    const auto first = static_cast<std::size_t>(labelOffset);
    // FOR(counter;init;stop;step) is one token; split it into the keyword and its items.
    if (first < tokens.size() && tokens[first].starts_with("FOR(")) {
        const std::string whole = tokens[first];
        tokens[first] = "FOR";
        const std::string inner = whole.size() > 5 ? whole.substr(4, whole.size() - 5) : "";
        tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(first) + 1, inner);
    }
    for (;;) {
        again = false;
        if (!FindCommandKeyword()) {
            ReportError("The command was not found: ", Token(1));
            break;
        }
        // An assignment's target is its leading value, and "=" or "->" its option word.
        const bool assignment =
            record == &CommandRecord(kRecordAssign) || record == &CommandRecord(kRecordArrow);
        tokenIndex = assignment ? 1 : 2;
        if (record->structure) {
            CompileSpecial();
        } else {
            CompileOptions();
            if (opcode <= kLastStatementOpcode) EmitInstruction();
        }
        // IF ... THEN statement: the statement after THEN is compiled on its own.
        if (!again || abort) break;
        labelOffset += 3;
        if (Token(1).empty()) break;
    }
    again = false;
    labelOffset = statementOffset;
}

bool TRTCompilerFull::FindCommandKeyword()
{
    const std::string& k = Token(1);
    if (k.starts_with("#")) {
        CompileDirective(k);
        record = &CommandRecord(kRecordComment);
    } else if (Token(2) == "=") {
        record = &CommandRecord(kRecordAssign);
    } else if (Token(2) == "->") {
        record = &CommandRecord(kRecordArrow);
    } else if (const int n = CommandRecordByKeyword(k); n >= 0 && CommandRecord(n).keyword == k) {
        record = &CommandRecord(n);
    } else if (udx || udc) {
        record = &kUserCommandCall;
    } else {
        return false;
    }
    opcode = record->opcode;
    specSize = record->specSize;
    return true;
}

void TRTCompilerFull::CompileOptions()
{
    spec.fill(0);
    const std::span<const OptionSpec> options = record->options;
    if (options.empty()) return;
    if (options.front().option == 0 && options.front().kind != 0) {
        CompileOption(options.front());
        ++tokenIndex;
    }
    while (!Token(tokenIndex).empty()) {
        const std::string word = Token(tokenIndex);
        const int n = OptionNumber(word);
        if (n == 0) {
            ReportError("This is not an allowed Option: ", word);
        } else if (const OptionSpec* s = FindOption(*record, n)) {
            ++tokenIndex;
            CompileOption(*s);
        } else {
            ReportError("This Option is not part of the command: ", word);
            // Its value goes with it, unless what follows is a word this statement takes.
            const std::string& next = Token(tokenIndex + 1);
            if (!next.empty() && OptionTakesValue(n) &&
                FindOption(*record, OptionNumber(next)) == nullptr)
                ++tokenIndex;
        }
        ++tokenIndex;
    }
    for (const TCDflt& d : record->defaults) {
        if (d.kind == 0) break;
        if (d.offset >= spec.size() || spec[d.offset] != 0) continue;
        switch (d.kind) {
        case 7:
            spec[d.offset] = 'Y';
            break;
        case 8:
            spec[d.offset] = 'N';
            break;
        case 9:
            if (!d.text.empty()) spec[d.offset] = static_cast<uint8_t>(d.text[0]);
            break;
        case 23:
            if (!d.text.empty()) {
                const auto letter = static_cast<uint8_t>(d.text[0]);
                const int32_t at = AddConstant('s', std::span(&letter, 1));
                PutSpec(d.offset, Operand{'s', static_cast<uint32_t>(at)});
            }
            break;
        default:
            break;
        }
    }
}

void TRTCompilerFull::CompileOption(const OptionSpec& s)
{
    const std::size_t o = s.offset;
    const std::string value = Token(tokenIndex);
    const std::string word = s.option == 0 ? std::string() : Token(tokenIndex - 1);

    // A label reference; an empty name is reported and leaves 0.
    const auto labelNumber = [&](const std::string& name) -> int32_t {
        if (name.empty()) {
            ReportError("***645***");
            return 0;
        }
        return DefineOrFindLabel(name, false);
    };
    const auto textOperand = [&](const std::string& text) {
        if (text.empty()) return Operand{};
        return Operand{'C', static_cast<uint32_t>(AddTextConstant(text))};
    };
    const auto textOrField = [&](const std::string& text) {
        if (text.starts_with("@")) return CompileFieldRef(text.substr(1));
        return textOperand(text);
    };
    const auto listOperand = [&](bool fields, bool chain) {
        if (value == "FLIST") {
            ++tokenIndex;
            PutSpec(o, CompileFieldRef(Token(tokenIndex)));
            return;
        }
        std::vector<Operand> list;
        for (const std::string& item : SplitList(value, ',', 99)) {
            const Operand op = fields ? CompileFieldRef(item) : CompileExpr(item);
            if (chain && op.type != 'C' && op.type != 'F') {
                ReportError("You can only have regular fields and constants in the CHAIN xxx "
                            "WITH option.  You used: ",
                            item);
                return;
            }
            list.push_back(op);
        }
        PutSpec(o, textOperand(OperandBytes(list)));
    };
    // Reported by the lookup when unknown.
    const auto keyOperand = [&](const std::string& name) { return IsDictKey(name, false); };

    switch (s.kind) {
    case 0:
        --tokenIndex;
        break;
    case 1:
    case 2:
        PutSpec(o, CompileExpr(value));
        break;
    case 3:
        PutSpec(o, CompileFieldRef(value));
        break;
    case 4:
    case 16:
        PutSpecDword(o, labelNumber(value));
        break;
    case 5:
        PutSpec(o, textOperand(value));
        break;
    case 6:
        PutSpec(o, textOrField(value));
        break;
    case 7:
        spec[o] = static_cast<uint8_t>(LetterOf(value, "YN"));
        break;
    case 8:
        spec[o] = static_cast<uint8_t>(LetterOf(value, "NY"));
        break;
    case 9:
        spec[o] = static_cast<uint8_t>(LetterOf(value, s.text));
        break;
    case 10:
        listOperand(false, false);
        break;
    case 12:
        listOperand(true, false);
        break;
    case 34:
        listOperand(false, true);
        break;
    case 15: {
        std::string numbers;
        for (const std::string& name : SplitList(value, ',', 99)) {
            const int n = KeyTrapNumber(name);
            if (n == 0) {
                ReportError("This is not an allowed Option: ", name);
                return;
            }
            numbers.push_back(static_cast<char>(n));
        }
        numbers.push_back('\0');
        PutSpec(o, textOperand(numbers));
        break;
    }
    case 17:
        if (spec[FindRecord::kType] == 'N' || spec[FindRecord::kType] == 'P') {
            PutSpec(o, textOrField(value));
        } else if (const auto key = keyOperand(value)) {
            spec[FindRecord::kKey] = 'N';
            PutSpecDword(FindRecord::kKeyNumber, key->keyNumber);
            PutSpec(o, Operand{'N', static_cast<uint32_t>(FileNumber(key->fdName))});
        }
        break;
    case 18:
        if (spec[FindRecord::kType] == 'R') listOperand(true, false);
        break;
    case 19:
        if (value == "NO_ERR")
            PutSpecDword(o, -1);
        else if (!value.empty())
            PutSpecDword(o, DefineOrFindLabel(value, false));
        break;
    case 20:
        if (value == "@0") {
            PutSpec(o, Operand{'N', 255});
        } else if (value.starts_with("@")) {
            PutSpec(o, CompileExpr(value.substr(1)));
        } else if (const auto key = keyOperand(value)) {
            PutSpec(o, Operand{'N', static_cast<uint32_t>(key->keyNumber)});
        }
        break;
    case 22:
        // A file by name is its entry in the program's shared-buffer table; "@" names a
        // field (or expression) that holds a file's handle.
        if (value.empty())
            ReportError("You must have the FD in this command.");
        else if (value.starts_with("@") && value.size() > 1)
            PutSpec(o, CompileExpr(value.substr(1)));
        else
            PutSpec(o, Operand{'N', static_cast<uint32_t>(FileNumber(value))});
        break;
    case 23:
        if (!s.text.empty()) spec[o] = static_cast<uint8_t>(s.text[0]);
        --tokenIndex;
        break;
    case 24: {
        const std::vector<std::string> items = SplitList(value, ',', 2);
        for (std::size_t i = 0; i < 2; ++i) {
            const bool given = i < items.size() && !items[i].empty();
            PutSpec(o + kOperandSize * i, given ? CompileExpr(items[i]) : Operand{});
        }
        break;
    }
    case 25:
        spec[o] = 'Y';
        --tokenIndex;
        break;
    case 26:
        spec[o] = 'N';
        --tokenIndex;
        break;
    case 28: {
        const char scope =
            !value.empty() && std::string_view("ARNF").find(value[0]) != std::string_view::npos
                ? value[0]
                : 'A';
        spec[o] = static_cast<uint8_t>(scope);
        if (scope != 'A' && scope != 'R') {
            ++tokenIndex;
            PutSpec(o + 1, CompileExpr(Token(tokenIndex)));
        }
        break;
    }
    case 29:
        if (!word.empty()) spec[o] = static_cast<uint8_t>(word[0]);
        --tokenIndex;
        break;
    case 30: {
        const char action = ActionLetter(word);
        spec[o] = static_cast<uint8_t>(action);
        // The other actions take the token after the word as theirs and leave it unused.
        if (action == 'G' || action == 'S') PutSpecDword(o + 1, labelNumber(value));
        break;
    }
    case 32:
        if (!value.empty()) spec[o] = static_cast<uint8_t>(value[0]);
        ++tokenIndex;
        PutSpec(o + 1, CompileFieldRef(Token(tokenIndex)));
        break;
    case 33:
        if (value.starts_with("@"))
            PutSpec(o, CompileExpr(value.substr(1)));
        else if (!value.empty())
            PutSpec(o, Operand{0, static_cast<uint32_t>(DefineOrFindLabel(value, false))});
        break;
    case 35: {
        const char letter =
            !word.empty() && std::string_view("CAT").find(word[0]) != std::string_view::npos
                ? word[0]
                : 'C';
        spec[o] = static_cast<uint8_t>(letter);
        if (letter == 'C')
            --tokenIndex;
        else
            PutSpec(o + 1, CompileExpr(value));
        break;
    }
    case 36:
        if (!s.text.empty()) spec[o] = static_cast<uint8_t>(s.text[0]);
        PutSpec(o + 1, CompileExpr(value));
        break;
    case 37:
        if (value.empty())
            ReportError("A Find Type has not been specified in this FINDV command.  It will "
                        "default to M",
                        {}, -1, true);
        spec[o] = static_cast<uint8_t>(LetterOf(value, s.text));
        break;
    default:
        ReportError("This is not an allowed Option: ", word);
        break;
    }
}

void TRTCompilerFull::EmitInstruction()
{
    if (opcode == kOpcodeCOMMENT && (record == nullptr || record->keyword != "NOP")) return;
    const auto specOffset = static_cast<uint32_t>(program->SpecCode().size());
    const Instruction instruction{opcode, 0, static_cast<uint8_t>(specSize & 0xFF), specOffset};
    const auto fail = [this] {
        ReportError("The Compiled Code Buffer is too small.");
        abort = true;
        throw CompileAbort("Spec code buffer error.");
    };
    if (!program->AddInstruction(instruction)) fail();
    const std::size_t size = std::min<std::size_t>(specSize & 0xFF, spec.size());
    if (!program->AppendSpec(std::span(spec.data(), size))) fail();
    if (debugMode) {
        std::array<uint8_t, 2> bytes{};
        storeLE(bytes.data(), static_cast<uint16_t>(currentLine));
        if (!program->AppendSpec(bytes)) fail();
        // The slot as its entry in the program-name list, where the loader and the error
        // routines look the source name up.
        const auto slot = static_cast<std::size_t>(currentSlot);
        storeLE(bytes.data(), slot < slotNameIndex.size() ? slotNameIndex[slot]
                                                          : static_cast<uint16_t>(currentSlot));
        if (!program->AppendSpec(bytes)) fail();
    }
}

void TRTCompilerFull::PutSpec(std::size_t offset, Operand op)
{
    if (offset + kOperandSize > spec.size()) return;
    const auto bytes = op.Bytes();
    std::copy(bytes.begin(), bytes.end(), spec.begin() + static_cast<std::ptrdiff_t>(offset));
}

void TRTCompilerFull::PutSpecDword(std::size_t offset, int32_t value)
{
    if (offset + 4 > spec.size()) return;
    storeLE(spec.data() + offset, value);
}

}  // namespace qel
