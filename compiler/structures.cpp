// Control structures: IF, WHILE, SELECT, FOR, SCAN and braces, whose jump targets are known
// only when the structure closes, and the other statements that lay out their own operand
// records (ON, FUNC, CMD, calls of user commands, DEFINE).
//
// An opening statement pushes an entry that remembers where its targets must be written (the
// spec-code offsets of those cells) and where its loop head is; middle and closing statements
// write the cells through the program's spec write and emit the jumps. Code positions are
// instruction numbers: the program's instruction count before an append is the position of
// the instruction appended. At most 50 structures are open; a statement that cannot find the
// structure it belongs to is reported and emits nothing.
//
// FOR loops come in the two shapes the interpreter runs: in a form program FOR only tests and
// NEXT steps; elsewhere FOR steps before it tests, so the loop enters its body once before
// the first test (FOR(I;1;0;1) runs its body once there, which loaded programs rely on).
#include <array>
#include <charconv>
#include <string>

#include "compiler/rt_compiler.h"
#include "core/program/opcodes.h"
#include "core/program/program.h"
#include "core/program/statement_layouts.h"
#include "platform/bytes.h"

namespace qel {

namespace {

constexpr std::size_t kMaxStructures = 50;

using Compiler = TRTCompilerFull;

int32_t SpecLength(const Compiler& c)
{
    return static_cast<int32_t>(c.program->SpecCode().size());
}

int32_t Count(const Compiler& c)
{
    return c.program->InstructionCount();
}

// Makes the record current with an empty operand record.
void Prepare(Compiler& c, const CommandKeywordRecord& record)
{
    c.record = &record;
    c.opcode = record.opcode;
    c.specSize = record.specSize;
    c.spec.fill(0);
}

void Prepare(Compiler& c, std::string_view keyword)
{
    Prepare(c, CommandRecord(CommandRecordByKeyword(keyword)));
}

void WriteCell(Compiler& c, int32_t cell, int32_t value)
{
    if (cell < 0) return;
    std::array<uint8_t, 4> bytes{};
    storeLE(bytes.data(), value);
    c.program->WriteSpec(static_cast<uint32_t>(cell), bytes);
}

// A jump through the cell at that spec offset, which the structure's end fills in.
void EmitJumpThrough(Compiler& c, int32_t cell)
{
    Prepare(c, CommandRecord(kRecordABSJMP));
    c.PutSpecDword(JumpThroughRecord::kCell, cell);
    c.EmitInstruction();
}

void EmitJumpTo(Compiler& c, int32_t position)
{
    Prepare(c, CommandRecord(kRecordABSDJMP));
    c.PutSpecDword(JumpRecord::kTarget, position);
    c.EmitInstruction();
}

// A jump (internal record) with a target and a condition from the statement's 2nd token.
void EmitConditional(Compiler& c, const CommandKeywordRecord& record, int32_t target)
{
    const Operand condition = c.CompileExpr(c.Token(2));
    Prepare(c, record);
    c.PutSpecDword(WhileRecord::kJump, target);
    c.PutSpec(WhileRecord::kCondition, condition);
    c.EmitInstruction();
}

int32_t LabelReference(Compiler& c, const std::string& name)
{
    if (name.empty()) {
        c.ReportError("***645***");
        return 0;
    }
    return c.DefineOrFindLabel(name, false);
}

bool CanOpen(Compiler& c)
{
    if (c.structures.size() < kMaxStructures) return true;
    c.ReportError("You have stacked more than 50 control structures.  Reduce the complexity of "
                  "this program.",
                  c.Token(1));
    return false;
}

// Opens a structure whose opening instruction is the next one appended. Both of its cells
// start as the cell at the start of that instruction's record, where every opening statement
// keeps its jump.
StructureEntry& Open(Compiler& c, std::string closing)
{
    StructureEntry e;
    e.closing = std::move(closing);
    e.ownSpec = e.endCell = SpecLength(c);
    e.head = Count(c);
    c.structures.push_back(std::move(e));
    return c.structures.back();
}

StructureEntry* Top(Compiler& c, std::string_view closing)
{
    if (c.structures.empty() || c.structures.back().closing != closing) return nullptr;
    return &c.structures.back();
}

// The innermost open loop of that kind, however deep.
StructureEntry* FindLoop(Compiler& c, std::string_view closing)
{
    for (auto e = c.structures.rbegin(); e != c.structures.rend(); ++e)
        if (e->closing == closing) return &*e;
    return nullptr;
}

// Writes the end position (instruction count + `after`) into the end cell and drops the entry.
std::optional<StructureEntry> Close(Compiler& c, std::string_view closing, int32_t after)
{
    if (c.structures.empty()) {
        c.ReportError("You have an End Structure type command without a corresponding Begin "
                      "type command.",
                      c.Token(1));
        return std::nullopt;
    }
    StructureEntry e = std::move(c.structures.back());
    c.structures.pop_back();
    if (e.closing != closing) {
        c.ReportError("You have used a " + std::string(closing) +
                      " structure ending command when the program expected a " + e.closing);
        return std::nullopt;
    }
    WriteCell(c, e.endCell, Count(c) + after);
    return e;
}

// ---- IF family --------------------------------------------------------------------------

char IfTarget(std::string_view word)
{
    if (word.empty() || word == "DO") return 'D';
    if (word == "GOTO") return 'G';
    if (word == "GOSUB") return 'S';
    if (word == "RET") return 'E';
    if (word == "REENT") return 'R';
    if (word == "THEN") return 'T';
    return 0;
}

enum class IfKind { If, ElseIf, IfDup, IfNa };

void CompileIf(Compiler& c, IfKind kind)
{
    StructureEntry* chain = nullptr;
    if (kind == IfKind::ElseIf) {
        chain = Top(c, "ENDIF");
        if (chain == nullptr) {
            c.ReportError("You have used an ELSE command without first using an IF");
            return;
        }
        if (chain->ownSpec < 0) {
            c.ReportError("You have used an ELSE_IF command after the ELSE of its IF");
            return;
        }
    }
    const std::string modifier = c.Token(3);
    const char target = IfTarget(modifier);
    if (target == 0) {
        c.ReportError("An unknown command modifier was found: ", modifier);
        return;
    }
    // A one-line ELSE_IF would end its IF there, with the rest of the IF still to come.
    if (kind == IfKind::ElseIf && target != 'D') {
        c.ReportError("An ELSE_IF command must open a block (DO), not end in: ", modifier);
        return;
    }
    if (target == 'D' && kind != IfKind::ElseIf && !CanOpen(c)) return;

    if (kind == IfKind::ElseIf) {
        // The branch before ends here; a false test of the IF before lands here.
        EmitJumpThrough(c, chain->endCell);
        WriteCell(c, chain->ownSpec, Count(c));
    }

    std::array<uint8_t, kOperandSize> head{};
    // IFDUP and IFNA keep their own opcodes on the IF record.
    uint16_t opcode = CommandRecord(kRecordInternalIF).opcode;
    switch (kind) {
    case IfKind::If:
    case IfKind::ElseIf: {
        const auto bytes = c.CompileExpr(c.Token(2)).Bytes();
        std::copy(bytes.begin(), bytes.end(), head.begin());
        break;
    }
    case IfKind::IfDup: {
        const std::optional<CompilerDictionary::Key> key = c.IsDictKey(c.Token(2), false);
        if (!key) return;
        head[0] = static_cast<uint8_t>(key->keyNumber);
        storeLE(head.data() + 1, static_cast<int32_t>(c.FileNumber(key->fdName)));
        opcode = c.record->opcode;
        break;
    }
    case IfKind::IfNa: {
        const std::string& file = c.Token(2);
        const Operand op = file.starts_with("@") ? c.CompileFieldRef(file.substr(1))
                           : file.empty()
                               ? Operand{}
                               : Operand{'C', static_cast<uint32_t>(c.AddTextConstant(file))};
        const auto bytes = op.Bytes();
        std::copy(bytes.begin(), bytes.end(), head.begin());
        opcode = c.record->opcode;
        break;
    }
    }
    const int32_t label = target == 'G' || target == 'S' ? LabelReference(c, c.Token(4)) : 0;

    Prepare(c, CommandRecord(kRecordInternalIF));
    c.opcode = opcode;
    std::copy(head.begin(), head.end(), c.spec.begin() + IfRecord::kCondition);
    c.spec[IfRecord::kKind] = static_cast<uint8_t>(target);
    c.PutSpecDword(IfRecord::kLabel, label);
    if (target == 'D') {
        if (kind == IfKind::ElseIf) {
            chain->ownSpec = SpecLength(c) + IfRecord::kJump;
        } else {
            StructureEntry& e = Open(c, "ENDIF");
            e.endCell = SpecLength(c) + IfRecord::kEndCell;
        }
    }
    c.EmitInstruction();
    if (target == 'T' && !c.Token(4).empty()) c.again = true;
}

void CompileElse(Compiler& c)
{
    StructureEntry* e = Top(c, "ENDIF");
    if (e == nullptr) {
        c.ReportError("You have used an ELSE command without first using an IF");
        return;
    }
    EmitJumpThrough(c, e->endCell);
    WriteCell(c, e->ownSpec, Count(c));
    e->ownSpec = -1;
}

void CompileEndIf(Compiler& c)
{
    StructureEntry* e = Top(c, "ENDIF");
    if (e == nullptr) {
        c.ReportError("ENDIF command without an active IF command");
        return;
    }
    EmitJumpThrough(c, e->endCell);
    WriteCell(c, e->ownSpec, Count(c));
    Close(c, "ENDIF", 0);
}

// ---- Loops ------------------------------------------------------------------------------

struct LoopWords {
    std::string_view closing;
    std::string_view loopMessage, exitMessage, loopIfMessage, exitIfMessage;
};

constexpr LoopWords kWhile{
    "ENDW", "LOOP command without active WHILE", "EXIT command without active WHILE",
    "LOOP_IF command without active WHILE", "EXIT_IF command without active WHILE"};
constexpr LoopWords kFor{
    "NEXT", "FLOOP command without active FOR command", "FEXIT command without active FOR command",
    "FLOOP_IF command without active FOR", "FEXIT_IF command without active FOR"};
constexpr LoopWords kScan{
    "ENDS", "SLOOP command without active SCAN", "SEXIT command without active SCAN",
    "SLOOP_IF command without active SCAN", "SEXIT_IF command without active SCAN"};

enum class LoopStep { Loop, Exit, LoopIf, ExitIf };

StructureEntry* OpenLoop(Compiler& c, const LoopWords& w, LoopStep step)
{
    StructureEntry* e = FindLoop(c, w.closing);
    if (e == nullptr) {
        const std::string_view message = step == LoopStep::Loop     ? w.loopMessage
                                         : step == LoopStep::Exit   ? w.exitMessage
                                         : step == LoopStep::LoopIf ? w.loopIfMessage
                                                                    : w.exitIfMessage;
        c.ReportError(message);
    }
    return e;
}

void CompileLoopStep(Compiler& c, const LoopWords& w, LoopStep step)
{
    StructureEntry* e = OpenLoop(c, w, step);
    if (e == nullptr) return;
    const int32_t head = e->head;
    const int32_t endCell = e->endCell;
    const bool scan = w.closing == "ENDS";
    switch (step) {
    case LoopStep::Loop:
        if (scan) {
            Prepare(c, CommandRecord(kRecordScanContinue));
            c.PutSpecDword(WhileRecord::kJump, head);
            c.EmitInstruction();
        } else if (w.closing == "NEXT" && c.program->formProgram) {
            // LOOP_IF with a condition that holds: in a form program the jump makes FOR step.
            const Operand yes{'C', static_cast<uint32_t>(c.AddTextConstant("Y"))};
            Prepare(c, "LOOP_IF");
            c.PutSpecDword(WhileRecord::kJump, head);
            c.PutSpec(WhileRecord::kCondition, yes);
            c.EmitInstruction();
        } else {
            EmitJumpTo(c, head);
        }
        break;
    case LoopStep::Exit:
        EmitJumpThrough(c, endCell);
        break;
    case LoopStep::LoopIf:
        EmitConditional(c,
                        scan ? CommandRecord(kRecordScanContinue)
                             : CommandRecord(CommandRecordByKeyword("LOOP_IF")),
                        head);
        break;
    case LoopStep::ExitIf:
        EmitConditional(c, CommandRecord(CommandRecordByKeyword("EXIT_IF")), endCell);
        break;
    }
}

void CompileWhile(Compiler& c)
{
    if (!CanOpen(c)) return;
    const Operand condition = c.CompileExpr(c.Token(2));
    Prepare(c, "WHILE");
    c.PutSpec(WhileRecord::kCondition, condition);
    Open(c, "ENDW");
    c.EmitInstruction();
}

void CompileEndWhile(Compiler& c)
{
    if (const auto e = Close(c, "ENDW", 1)) EmitJumpTo(c, e->head);
}

void CompileFor(Compiler& c)
{
    if (!CanOpen(c)) return;
    const std::vector<std::string> items = c.SplitList(c.Token(2), ';', 5);
    const auto item = [&](std::size_t i) { return i < items.size() ? items[i] : std::string(); };
    static constexpr std::string_view kMissing[] = {
        "No counter field in FOR/NEXT loop", "No init value in FOR/NEXT loop",
        "No stop value in FOR/NEXT loop", "No step value in FOR/NEXT loop"};
    for (std::size_t i = 0; i < 4; ++i) {
        if (item(i).empty()) {
            c.ReportError(kMissing[i]);
            return;
        }
    }
    const Operand counter = c.CompileFieldRef(item(0));
    const Operand init = c.CompileExpr(item(1));
    const Operand stop = c.CompileExpr(item(2));
    const Operand step = c.CompileExpr(item(3));

    Prepare(c, CommandRecord(kRecordInternalAssign));
    c.PutSpec(AssignRecord::kTarget, counter);
    c.PutSpec(AssignRecord::kValue, init);
    c.EmitInstruction();
    // Outside form programs FOR steps before it tests, so the first pass enters past it.
    if (!c.program->formProgram) EmitJumpTo(c, Count(c) + 2);

    Prepare(c, "FOR");
    c.PutSpec(ForRecord::kLimit, stop);
    c.PutSpec(ForRecord::kStep, step);
    c.PutSpec(ForRecord::kCounter, counter);
    c.PutSpec(ForRecord::kInit, init);
    StructureEntry& e = Open(c, "NEXT");
    e.forSpec.assign(c.spec.begin(), c.spec.begin() + ForRecord::kSize);
    c.EmitInstruction();
}

void CompileNext(Compiler& c)
{
    const bool form = c.program->formProgram;
    const auto e = Close(c, "NEXT", form ? 2 : 1);
    if (!e) return;
    if (form) {
        Prepare(c, "NEXT");
        std::copy(e->forSpec.begin(), e->forSpec.end(), c.spec.begin());
        c.EmitInstruction();
    }
    EmitJumpTo(c, e->head);
}

void CompileScan(Compiler& c)
{
    if (!CanOpen(c)) return;
    Prepare(c, CommandRecord(kRecordScanEnd));
    c.EmitInstruction();
    Prepare(c, "SCAN");
    c.tokenIndex = 2;
    c.CompileOptions();
    Open(c, "ENDS");
    c.EmitInstruction();
}

void CompileEndScan(Compiler& c)
{
    if (c.structures.empty()) {
        c.ReportError("ENDS command without active SCAN");
        return;
    }
    const auto e = Close(c, "ENDS", 1);
    if (!e) return;
    Prepare(c, CommandRecord(kRecordScanContinue));
    c.PutSpecDword(WhileRecord::kJump, e->head);
    c.EmitInstruction();
}

// ---- SELECT -----------------------------------------------------------------------------

std::optional<int32_t> WholeNumber(std::string_view text)
{
    if (text.starts_with("+")) text.remove_prefix(1);
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

void CompileSelect(Compiler& c)
{
    if (!CanOpen(c)) return;
    const Operand value = c.CompileExpr(c.Token(2));
    Prepare(c, "SELECT");
    c.PutSpec(SelectRecord::kValue, value);
    Open(c, "ENDC").firstCase = true;
    c.EmitInstruction();
}

// A SELECT with no CASE has no cell of its own to patch: its end cell would be its value.
bool RefuseCaseless(Compiler& c, StructureEntry& e)
{
    if (!e.firstCase) return false;
    c.ReportError("A SELECT command must have a CASE before its OTHERWISE or ENDC");
    e.firstCase = false;
    e.ownSpec = e.endCell = -1;
    return true;
}

void CompileCase(Compiler& c)
{
    StructureEntry* e = Top(c, "ENDC");
    if (e == nullptr) {
        c.ReportError("CASE command without active SELECT command");
        return;
    }
    const std::string& modifier = c.Token(3);
    if (!modifier.empty() && modifier != "DO") {
        c.ReportError("All CASE commands must be DO types: ", modifier);
        return;
    }
    const std::optional<int32_t> value = WholeNumber(c.Token(2));
    if (!value) {
        c.ReportError("A CASE value must be a whole number: ", c.Token(2));
        return;
    }
    if (e->firstCase) {
        e->ownSpec = SpecLength(c) + CaseRecord::kJump;
        e->endCell = SpecLength(c) + CaseRecord::kEndCell;
    } else {
        if (e->ownSpec < 0) {
            c.ReportError("A CASE command cannot follow the OTHERWISE of its SELECT: ", c.Token(2));
            return;
        }
        EmitJumpThrough(c, e->endCell);
        WriteCell(c, e->ownSpec, Count(c));
        e->ownSpec = SpecLength(c) + CaseRecord::kJump;
    }
    e->firstCase = false;
    Prepare(c, "CASE");
    // The handler reads the number as the reference of an N operand.
    c.PutSpec(CaseRecord::kValue, Operand{'N', static_cast<uint32_t>(*value)});
    c.EmitInstruction();
}

void CompileOtherwise(Compiler& c)
{
    StructureEntry* e = Top(c, "ENDC");
    if (e == nullptr) {
        c.ReportError("OTHERWISE command without active SELECT command");
        return;
    }
    if (RefuseCaseless(c, *e) || e->ownSpec < 0) return;
    EmitJumpThrough(c, e->endCell);
    WriteCell(c, e->ownSpec, Count(c));
    e->ownSpec = -1;
}

void CompileEndSelect(Compiler& c)
{
    StructureEntry* e = Top(c, "ENDC");
    if (e == nullptr) {
        c.ReportError("ENDC command without active SELECT command");
        return;
    }
    RefuseCaseless(c, *e);
    WriteCell(c, e->ownSpec, Count(c));
    Close(c, "ENDC", 0);
}

// ---- Braces, ON, FUNC, CMD, user commands -----------------------------------------------

void CompileOpenBrace(Compiler& c)
{
    if (!CanOpen(c)) return;
    Prepare(c, "{");
    Open(c, "END BRACE");
    c.EmitInstruction();
}

// The closing brace is an instruction of its own (it does nothing), so a search back through
// the code finds where a block ends.
void CompileCloseBrace(Compiler& c)
{
    Close(c, "END BRACE", 0);
    Prepare(c, "}");
    c.EmitInstruction();
}

void CompileOn(Compiler& c)
{
    const Operand value = c.CompileExpr(c.Token(2));
    const std::string& modifier = c.Token(3);
    char kind = 0;
    if (modifier == "GOTO") kind = '1';
    if (modifier == "GOSUB") kind = '2';
    if (kind == 0) {
        c.ReportError("An unknown command modifier was found: ", modifier);
        return;
    }
    const std::vector<std::string> names = c.SplitList(c.Token(4), ',', 50);
    std::vector<int32_t> labels;
    for (const std::string& name : names) labels.push_back(LabelReference(c, name));
    Prepare(c, CommandRecord(kRecordInternalON));
    c.PutSpec(OnRecord::kValue, value);
    c.spec[OnRecord::kKind] = static_cast<uint8_t>(kind);
    c.spec[OnRecord::kCount] = static_cast<uint8_t>(labels.size());
    for (std::size_t i = 0; i < labels.size(); ++i)
        c.PutSpecDword(OnRecord::kLabels + OnRecord::kLabelSize * i, labels[i]);
    c.specSize = static_cast<uint16_t>(OnRecord::kLabels + OnRecord::kLabelSize * labels.size());
    c.EmitInstruction();
}

// The parameter or argument list, read as an expression list from token `at`.
void PutList(Compiler& c, int at)
{
    c.tokenIndex = at;
    c.CompileOption(OptionSpec(0, 10, RoutineRecord::kList));
}

// FUNC NAME p1,p2 and CMD NAME p1,p2, the name with or without a colon after it: the label
// of that name is this instruction, where the call binds its arguments.
void CompileRoutineHead(Compiler& c)
{
    const CommandKeywordRecord& head = *c.record;
    std::string name = c.Token(2);
    int params = 3;
    if (c.Token(3) == ":") {
        name += ":";
        params = 4;
    } else if (!name.ends_with(":")) {
        name += ":";
    }
    if (name.size() < 2) {
        c.ReportError("A FUNC or CMD command needs the name of the routine: ", c.Token(1));
        return;
    }
    const int statementOffset = c.labelOffset;
    const int32_t label = c.DefineOrFindLabel(name, true);
    c.labelOffset = statementOffset;
    Prepare(c, head);
    c.PutSpecDword(RoutineRecord::kLabel, label);
    PutList(c, params);
    c.EmitInstruction();
}

void CompileUserCommandCall(Compiler& c)
{
    const CommandKeywordRecord& call = *c.record;
    const int32_t label = c.DefineOrFindLabel(c.Token(1), false);
    Prepare(c, call);
    c.PutSpecDword(RoutineRecord::kLabel, label);
    PutList(c, 2);
    c.EmitInstruction();
}

}  // namespace

void TRTCompilerFull::CompileSpecial()
{
    if (record->opcode == kOpcodeCALLCMD && record->keyword.empty()) {
        CompileUserCommandCall(*this);
        return;
    }
    using Handler = void (*)(Compiler&);
    struct Entry {
        std::string_view keyword;
        Handler handler;
    };
    static constexpr Entry kHandlers[] = {
        {"IF", [](Compiler& c) { CompileIf(c, IfKind::If); }},
        {"ELSE_IF", [](Compiler& c) { CompileIf(c, IfKind::ElseIf); }},
        {"IFDUP", [](Compiler& c) { CompileIf(c, IfKind::IfDup); }},
        {"IFNA", [](Compiler& c) { CompileIf(c, IfKind::IfNa); }},
        {"ELSE", CompileElse},
        {"ENDIF", CompileEndIf},
        {"WHILE", CompileWhile},
        {"ENDW", CompileEndWhile},
        {"LOOP", [](Compiler& c) { CompileLoopStep(c, kWhile, LoopStep::Loop); }},
        {"EXIT", [](Compiler& c) { CompileLoopStep(c, kWhile, LoopStep::Exit); }},
        {"LOOP_IF", [](Compiler& c) { CompileLoopStep(c, kWhile, LoopStep::LoopIf); }},
        {"EXIT_IF", [](Compiler& c) { CompileLoopStep(c, kWhile, LoopStep::ExitIf); }},
        {"FOR", CompileFor},
        {"NEXT", CompileNext},
        {"FLOOP", [](Compiler& c) { CompileLoopStep(c, kFor, LoopStep::Loop); }},
        {"FEXIT", [](Compiler& c) { CompileLoopStep(c, kFor, LoopStep::Exit); }},
        {"FLOOP_IF", [](Compiler& c) { CompileLoopStep(c, kFor, LoopStep::LoopIf); }},
        {"FEXIT_IF", [](Compiler& c) { CompileLoopStep(c, kFor, LoopStep::ExitIf); }},
        {"SCAN", CompileScan},
        {"ENDS", CompileEndScan},
        {"SLOOP", [](Compiler& c) { CompileLoopStep(c, kScan, LoopStep::Loop); }},
        {"SEXIT", [](Compiler& c) { CompileLoopStep(c, kScan, LoopStep::Exit); }},
        {"SLOOP_IF", [](Compiler& c) { CompileLoopStep(c, kScan, LoopStep::LoopIf); }},
        {"SEXIT_IF", [](Compiler& c) { CompileLoopStep(c, kScan, LoopStep::ExitIf); }},
        {"SELECT", CompileSelect},
        {"CASE", CompileCase},
        {"OTHERWISE", CompileOtherwise},
        {"ENDC", CompileEndSelect},
        {"{", CompileOpenBrace},
        {"}", CompileCloseBrace},
        {"ON", CompileOn},
        {"FUNC", CompileRoutineHead},
        {"CMD", CompileRoutineHead},
        {"DEFINE", [](Compiler& c) { c.CompileDefine(); }},
        {"MOUNT", [](Compiler& c) { c.CompileMount(); }},
        {"REMOUNT", [](Compiler& c) { c.CompileRemount(); }},
    };
    for (const Entry& e : kHandlers) {
        if (e.keyword == record->keyword) {
            e.handler(*this);
            return;
        }
    }
    ReportError("This command cannot be compiled here: ", Token(1));
}

}  // namespace qel
