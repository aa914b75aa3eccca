// Constants, labels, fields, data files and DEFINE: what compiled code refers to by constant
// offset, label number and field reference, added to the program being compiled into.
//
// Invariants:
//  - A constant that the pool cannot take ends the compile (CompileAbort, after the report);
//    no operand ever refers to a constant that was not stored.
//  - A label number, once handed out, keeps meaning the same entry: a forward reference is
//    filled in place, a second definition gets a new entry linked from the earlier one.
//  - A field entry, once created, keeps its index; a DEFINE that fails defines nothing.
//  - After AllocateFields every typed field created in this compile either has storage of its
//    own (defined, with its INIT value) or is a dictionary field bound later by OPEN.
#include <algorithm>
#include <charconv>
#include <cstring>

#include "compiler/rt_compiler.h"
#include "core/program/fld_desc.h"
#include "core/program/program.h"
#include "core/program/run_error_numbers.h"
#include "core/program/run_errors.h"
#include "core/values/values.h"
#include "platform/address_space.h"
#include "platform/bytes.h"
#include "platform/codepage.h"

namespace qel {

// Only blanks are cut, at both ends; tabs and inner blanks stay. Text that is empty or all blanks
// gives an empty string, and that case must return early because the length worked out below needs
// a first position.
std::string TrimBlanks(std::string_view s)
{
    const auto first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    // For two blanks, AB and one blank, first is 2 and the last non-blank is at 3, so 3 - 2 + 1
    // keeps two characters.
    return std::string(s.substr(first, s.find_last_not_of(' ') - first + 1));
}

namespace {

constexpr std::string_view kConstantsFull =
    "The size of the constant buffer has exceeded the size defined in the defaults.  Please "
    "reset the default value and recompile this program.";
// The letters DEFINE accepts after TYPE. Each one except A also has a row in kTypeSizes, so a
// letter added here without a row there would get no storage size from its type.
constexpr std::string_view kFieldTypes = "IBRPTDNLAFOU";
constexpr int kMaxDefineNames = 14;
constexpr int kMaxDecimals = 8;
constexpr std::size_t kFileNameSize = 8;
// Beyond this a field's storage is refused before asking for it, as at run time.
constexpr int64_t kMaxFieldBytes = int64_t{kMaxDataBuffer};

// Gives exactly `width` characters, cut or filled with blanks, the form in which names are
// compared byte by byte in the field and file tables. Names that differ only beyond `width` become
// equal.
std::string Padded(std::string_view name, std::size_t width)
{
    std::string s(name.substr(0, std::min(name.size(), width)));
    s.resize(width, ' ');
    return s;
}

// The whole text must be the number: 12A fails because parsing stops before the end, +5 fails
// because from_chars takes no plus sign, and a value outside 32 bits fails too. A minus sign is
// accepted, so callers that need a size test for negatives themselves.
std::optional<int32_t> WholeNumber(std::string_view text)
{
    int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || at != end) return std::nullopt;
    return value;
}

// Display and storage size of each DEFINE type; A takes neither.
struct TypeSizes {
    char type;
    int32_t display;
    int32_t storage;
};
// The -1 sizes of O never reach the field table: CompileDefine turns O into N or R once all
// options are read and puts real sizes in their place.
constexpr TypeSizes kTypeSizes[] = {{'B', 3, 1},  {'L', 3, 1},  {'D', 8, 4},   {'F', 10, 5},
                                    {'I', 5, 2},  {'N', 10, 8}, {'O', -1, -1}, {'P', 35, 14},
                                    {'R', 10, 4}, {'U', 10, 4}, {'T', 13, 4}};

// A has no row, so for it nothing is returned and CompileDefine leaves the storage to SIZE.
std::optional<TypeSizes> SizesOf(char type)
{
    for (const TypeSizes& t : kTypeSizes)
        if (t.type == type) return t;
    return std::nullopt;
}

}  // namespace

// ---- Constants ---------------------------------------------------------------------------

int32_t TRTCompilerFull::AddConstant(char type, std::span<const uint8_t> data, uint8_t decimals,
                                     int32_t length)
{
    // The value bytes of the fixed-size types, zero-filled when fewer are given.
    auto fixed = [&](std::size_t n) {
        // Bytes beyond n are dropped, so the record has its type's exact size whatever the caller
        // passes.
        std::vector<uint8_t> v(n, 0);
        std::copy_n(data.begin(), std::min(n, data.size()), v.begin());
        return v;
    };
    std::vector<uint8_t> record;
    switch (type) {
    case 'A': {
        // A text record is the type byte, a zero, the length as two little-endian bytes, then the
        // text. ABC becomes A, 0, 3, 0, A, B, C: seven bytes. AllocateFields reads the length back
        // from bytes 2 and 3, so the two must change together.
        record = {'A', 0, 0, 0};
        storeLE<uint16_t>(record.data() + 2, static_cast<uint16_t>(data.size()));
        record.insert(record.end(), data.begin(), data.end());
        break;
    }
    case 'B':
    case 'L':
    case 'I':
    case 'R':
    case 'U': {
        record.push_back(static_cast<uint8_t>(type));
        const std::size_t n = type == 'I' ? 2 : (type == 'R' || type == 'U') ? 4 : 1;
        const std::vector<uint8_t> v = fixed(n);
        record.insert(record.end(), v.begin(), v.end());
        break;
    }
    case 'N': {
        // An N record is twelve bytes: type, decimals, a two-byte length and eight bytes of value.
        record = {'N', decimals, 0, 0};
        storeLE<uint16_t>(record.data() + 2, static_cast<uint16_t>(length));
        const std::vector<uint8_t> v = fixed(8);
        record.insert(record.end(), v.begin(), v.end());
        break;
    }
    default:
        // For any other type the data is already the full record, head included; `type`,
        // `decimals` and `length` are not written into it.
        record.assign(data.begin(), data.end());
        break;
    }
    // A missing program is handled like a full pool. Both end in the throw below, so callers can
    // use the returned offset without testing it.
    const int32_t at = program != nullptr ? program->AddConst(record) : -1;
    if (at < 0) {
        ReportError(kConstantsFull);
        throw CompileAbort("Constant Buffer Exceeded");
    }
    return at;
}

// The offset returned is what an operand of type C carries as its reference.
int32_t TRTCompilerFull::AddTextConstant(std::string_view text)
{
    return AddConstant('A', std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// ---- Labels ------------------------------------------------------------------------------

int32_t TRTCompilerFull::DefineOrFindLabel(std::string_view text, bool define)
{
    // A definition's name is the text before its ":"; callers that have already cut the
    // colon off give the bare name.
    if (define) text = text.substr(0, text.find(':'));
    // Lookup ignores case and whatever lies beyond kLabelNameMax, so two labels that agree up to
    // there share one entry. A definition such as Total: is stored as TOTAL.
    const std::string name = UpperCase1252(text.substr(0, std::min(text.size(), kLabelNameMax)));
    // 0 stands for no label. Real numbers are the table index plus one, so the first label is 1.
    if (name.empty() || program == nullptr) return 0;
    // This is a side effect on the statement being compiled; CompileRoutineHead saves labelOffset
    // before its call and restores it afterwards because its label comes from an operand.
    if (define) labelOffset = 1;

    // The newest entry of that name. Entries are linked backwards only: a forward link would
    // make code compiled before a second definition jump to it too, where it must keep the
    // first.
    const auto& labels = program->Labels();
    const int32_t n = IndexedLabel(name);
    LabelEntry found;
    const bool known = n > 0 && program->GetLabel(n, found);
    // A reference takes the newest entry even if its position is still -1; the definition that
    // comes later fills that same entry.
    if (known && !define) return n;
    // A position of -1 marks a label that was referenced but not yet defined.
    if (known && found.position == -1) {
        // A forward reference: its number is already in the code, so the entry is filled.
        found.sourceLine = currentLine;
        found.sourceSlot = currentSlot;
        found.position = program->InstructionCount();
        program->PutLabel(n, found);
        return n;
    }
    // This point is reached by a first reference, a first definition or a repeated definition. Say
    // A is defined at instruction 5 as number 1 and again at 20 as number 2: entry 2 links back to
    // 1, jumps compiled earlier still hold 1 and go to 5, and later references find 2.
    LabelEntry entry;
    entry.name = name;
    entry.sourceSlot = currentSlot;
    entry.sourceLine = define ? currentLine : 0;
    entry.position = define ? program->InstructionCount() : -1;
    entry.backLink = known ? n : 0;
    // A refused entry is recognised by the table not having grown, so the size must be taken
    // before the append.
    const std::size_t before = labels.size();
    const int32_t index = program->AddLabel(entry);
    if (program->Labels().size() == before) {
        ReportError("The label table cannot take the label: ", name);
        return 0;
    }
    return index + 1;
}

// Gives the number of the newest label of that name, or 0. The map is brought up to date on each
// call by reading only the entries appended since the last one, which saves a scan of the whole
// table per reference.
int32_t TRTCompilerFull::IndexedLabel(const std::string& name)
{
    const auto& labels = program->Labels();
    // Another program, or a table shorter than what was indexed, means that the map may name
    // entries that no longer exist, so it is rebuilt from the start. An entry renamed in place
    // would not be noticed; DefineOrFindLabel rewrites entries but keeps their names.
    if (labelIndexProgram_ != program || labels.size() < labelsIndexed_) {
        labelIndex_.clear();
        labelIndexProgram_ = program;
        labelsIndexed_ = 0;
    }
    // Going upwards lets a later entry of the same name replace the earlier one, which is what
    // makes the newest definition win.
    for (; labelsIndexed_ < labels.size(); ++labelsIndexed_)
        labelIndex_[labels[labelsIndexed_].name] = static_cast<int32_t>(labelsIndexed_) + 1;
    const auto found = labelIndex_.find(name);
    return found == labelIndex_.end() ? 0 : found->second;
}

// ---- Fields ------------------------------------------------------------------------------

int32_t TRTCompilerFull::FindNewField(std::string_view name, int scope) const
{
    if (program == nullptr) return -1;
    const std::string wanted = Padded(name, kFieldNameSize);
    const auto& fields = program->Fields();
    // Entries before firstOwnField are not searched, so a field of the same name there does not
    // stop this program from having its own.
    for (std::size_t i = program->header.firstOwnField; i < fields.size(); ++i) {
        const TFieldEntry& f = fields[i];
        // This test comes before the name test so that a spare or temporary entry neither matches
        // nor ends the search.
        if (f.IsSpare() || f.IsTemporary()) continue;
        // A name of all zero bytes marks the end of the used entries; nothing behind it is looked
        // at.
        if (std::all_of(f.name.begin(), f.name.end(), [](uint8_t c) { return c == 0; })) break;
        if (std::memcmp(f.name.data(), wanted.data(), kFieldNameSize) != 0) continue;
        // The scope is held only in fieldExtras, not in the field entry. A field without a record
        // there counts as scope 0, so after AllocateFields has cleared the map its fields are
        // found as global ones.
        const auto extras = fieldExtras.find(static_cast<int32_t>(i));
        const int32_t fieldScope = extras == fieldExtras.end() ? 0 : extras->second.scope;
        if (fieldScope == scope) return static_cast<int32_t>(i);
    }
    return -1;
}

// Appends an entry and records its scope, without looking for a duplicate: callers search with
// FindNewField first. A full table ends the compile by a throw, so -1 comes back only when there
// is no program.
int32_t TRTCompilerFull::AddFieldEntry(const TFieldEntry& entry, int scope)
{
    if (program == nullptr) return -1;
    // A negative firstNewField means that this compile has added no field yet, so records left in
    // the map belong to earlier work. They must go before the new one is written below.
    if (firstNewField < 0) fieldExtras.clear();
    // The program's definition finds entries by name alone, so the slot is taken under a
    // name no field has and the entry written over it: a PROC-local field may share its
    // name with a global one.
    TFieldEntry slot = entry;
    slot.name.fill(0);
    slot.name[0] = 1;
    const int32_t index = program->DefineField(slot);
    if (index < 0) {
        ReportError("The field table cannot take the field: ", entry.Name());
        throw CompileAbort("Field table full");
    }
    program->PutFieldEntryAt(index, entry);
    if (firstNewField < 0) firstNewField = index;
    fieldExtras[index].scope = scope;
    return index;
}

// Builds an unbound entry from the data dictionary and leaves `out` untouched when the name is
// unknown. Looking up the file number can also claim a slot in the program's file table.
bool TRTCompilerFull::DictFieldEntry(std::string_view name, TFieldEntry& out)
{
    const std::optional<CompilerDictionary::Field> f = dictionary().DictField(TrimBlanks(name));
    if (!f) return false;
    out = TFieldEntry{};
    out.SetName(TrimBlanks(name));
    // For a file field this is the offset within the record, not an address.
    out.data = static_cast<uint32_t>(f->offset);
    out.type = f->type;
    out.decimals = f->decimals;
    out.dispLen = f->dispLen;
    out.storageSize = f->storageSize;
    out.elemCount = f->elemCount;
    out.memoIndex = -1;
    // The table form's field number waits here until OPEN binds the field to its table.
    out.tableFieldPos = f->tableField ? static_cast<uint16_t>(f->tableFieldNumber) : 0;
    // File numbers are stored 10 higher in a field entry: the file in slot 1 is written as 11.
    out.fileNumber = static_cast<uint8_t>(FileNumber(f->fdName) + 10);
    out.SetFdName(f->fdName);
    // Bound to its file's record and undefined until OPEN binds it: it takes no storage.
    out.fileBound = 1;
    out.defined = 0;
    return true;
}

// Returns the index of a field for use in code, creating the entry if needed. The search goes from
// the current procedure's own field to the given scope, then to the two dictionary sources. A name
// found nowhere still gets an entry, with type 0, so that code can refer to its index before a
// DEFINE supplies the type.
int32_t TRTCompilerFull::FieldNumber(std::string_view name, int scope)
{
    if (procLocal) {
        const int32_t local = FindNewField(name, procedureNumber);
        if (local >= 0) return local;
    }
    const int32_t found = FindNewField(name, scope);
    if (found >= 0) return found;

    TFieldEntry entry;
    int32_t keyNumber = 0;
    if (DictFieldEntry(name, entry)) {
        // The lookup is quiet because a field that is no key is normal here; it keeps key number
        // 0.
        if (const auto key = IsDictKey(name, true)) keyNumber = key->keyNumber;
    } else if (const auto d = dictionary().DfldField(TrimBlanks(name))) {
        entry = TFieldEntry{};
        entry.SetName(TrimBlanks(name));
        entry.type = d->type;
        entry.decimals = d->decimals;
        entry.dispLen = d->dispLen;
        entry.storageSize = d->storageSize > 0 ? d->storageSize : StorageWidth(d->type, d->dispLen);
        entry.elemCount = d->elemCount;
        entry.memoIndex = -1;
    } else {
        entry = TFieldEntry{};
        entry.SetName(TrimBlanks(name));
    }
    // The extras are set only after this call, because adding the first field of a compile clears
    // the map.
    const int32_t index = AddFieldEntry(entry, scope);
    if (index >= 0) {
        fieldExtras[index].keyNumber = keyNumber;
        // A DEFINE further on may still give it a type; if none does, this line is reported.
        if (entry.type == 0) fieldExtras[index].firstUse = Position();
    }
    return index;
}

// With `quiet` a missing key is only an empty result; otherwise it is also reported.
std::optional<CompilerDictionary::Key> TRTCompilerFull::IsDictKey(std::string_view name, bool quiet)
{
    const std::string wanted = TrimBlanks(name);
    std::optional<CompilerDictionary::Key> key = dictionary().DictKey(wanted);
    if (!key && !quiet) ReportError("This key was not found in the data dictionary: ", wanted);
    return key;
}

// Returns the one-based slot of the file, adding the file if it is new; 0 means that no slot was
// left or there is no program. Names are compared on their first 8 characters.
int TRTCompilerFull::FileNumber(std::string_view name)
{
    if (program == nullptr) return 0;
    const std::string padded = Padded(TrimBlanks(name), kFileNameSize);
    // The whole table is searched for the name before a free slot is taken. Doing both in one pass
    // could enter a file a second time when a free slot lies before its entry.
    for (std::size_t i = 0; i < program->files.fileTable.size(); ++i) {
        const auto& n = program->files.fileTable[i].name;
        if (std::memcmp(n.data(), padded.data(), kFileNameSize) == 0)
            return static_cast<int>(i) + 1;
    }
    for (std::size_t i = 0; i < program->files.fileTable.size(); ++i) {
        FileTableEntry& e = program->files.fileTable[i];
        // A first byte of 0 or 255 marks a slot as free to take.
        if (e.name[0] != 0 && e.name[0] != 255) continue;
        std::copy_n(padded.begin(), kFileNameSize, e.name.begin());
        e.recordBuffer = 0;
        e.activeHandle = 0;
        return static_cast<int>(i) + 1;
    }
    ReportError("You have used too many different files.");
    return 0;
}

// ---- DEFINE ------------------------------------------------------------------------------

void TRTCompilerFull::CompileDefine()
{
    if (program == nullptr) return;
    std::vector<std::string> names = SplitList(Token(2), ',', kMaxDefineNames);
    names.erase(
        std::remove_if(names.begin(), names.end(), [](const std::string& n) { return n.empty(); }),
        names.end());
    if (names.empty()) {
        ReportError("You have a DEFINE command without any field names.");
        return;
    }
    // All names are checked before any field is made, so one bad name in the list means that none
    // of them is defined.
    for (std::string& name : names) {
        name = UpperCase1252(name);
        const char first = name[0];
        if (!((first >= 'A' && first <= 'Z') || first == '_')) {
            ReportError("The first character of a field name must be alpha (A to Z): ", name);
            return;
        }
        if (name.size() > kFieldNameSize) {
            ReportError("Maximum field name length is 15 characters: ", name);
            return;
        }
    }

    // Scope 0 is global. With allLocal the fields belong to the current procedure by default; the
    // LOCAL option below does the same for a single DEFINE.
    int scope = allLocal && procLocal ? procedureNumber : 0;
    // The options fill this one entry, which is then copied for each name, so all names in the
    // list get the same attributes.
    TFieldEntry e;
    e.memoIndex = -1;
    bool reset = false, typeGiven = false, sizeGiven = false, decGiven = false, valueGiven = false;

    const int count = TokenCount();
    // Options start at the third token, after the command and the names. An option with a value
    // steps k over it before checking it, so a bad value is not read again as an option word.
    for (int k = 3; k <= count; ++k) {
        const std::string word = UpperCase1252(Token(k));
        const std::string value = k + 1 <= count ? Token(k + 1) : std::string();
        auto initRefused = [&](std::string_view message) { ReportError(message, "INIT " + value); };
        if (word == "TYPE") {
            ++k;
            const std::string letter = UpperCase1252(value);
            if (letter.size() != 1 || kFieldTypes.find(letter[0]) == std::string_view::npos) {
                ReportError("Field type must be one of: I,B,R,P,T,D,N,L,A or F: ", value);
                return;
            }
            e.type = letter[0];
            typeGiven = true;
            // SIZE and TYPE may come in either order. TYPE N sets display 10 and storage 8, and
            // SIZE 6 then changes only the display; with SIZE 6 first, TYPE replaces the storage
            // of 6 by 8 and keeps the display. Both give 6 and 8.
            if (const auto sizes = SizesOf(e.type)) {
                e.storageSize = sizes->storage;
                if (e.dispLen == 0) e.dispLen = sizes->display;
            }
        } else if (word == "SIZE") {
            ++k;
            const auto n = WholeNumber(value);
            if (!n || *n < 0) {
                ReportError("Size error: ", value);
                continue;
            }
            e.dispLen = *n;
            sizeGiven = true;
            // This matters for type A, whose storage is its SIZE: A with SIZE 30 takes 30 bytes.
            // Types with a fixed storage size keep theirs.
            if (e.storageSize == 0) e.storageSize = *n;
        } else if (word == "DEC") {
            ++k;
            const auto n = WholeNumber(value);
            if (!n || *n < 0) {
                ReportError("Dec size error: ", value);
                continue;
            }
            if (*n > kMaxDecimals) {
                ReportError("Maximum number of dec characters is 8: ", value);
                return;
            }
            e.decimals = static_cast<uint8_t>(*n);
            decGiven = true;
        } else if (word == "ARRAY") {
            ++k;
            const auto n = WholeNumber(value);
            if (!n || *n < 0) {
                ReportError("Array error: ", value);
                continue;
            }
            e.elemCount = *n;
        } else if (word == "UP") {
            e.upperCase = 1;
        } else if (word == "RESET") {
            reset = true;
        } else if (word == "LOCAL") {
            // Outside a procedure LOCAL is accepted and changes nothing.
            if (procLocal) scope = procedureNumber;
        } else if (word == "PICT") {
            ++k;
            // The picture is kept as an operand, type and reference, so it can be anything
            // CompileExpr accepts.
            const Operand pict = CompileExpr(value);
            e.fmtKind = static_cast<uint8_t>(pict.type);
            e.fmtRef = pict.ref;
        } else if (word == "DUP") {
            ++k;
            TFieldEntry d;
            if (!DictFieldEntry(UpperCase1252(value), d)) {
                ReportError("This field was not found in the data dictionary: ", value);
                return;
            }
            // Options before DUP are overwritten by the dictionary field's attributes, and those
            // after it can change them again. The data member is not copied: in a dictionary entry
            // it is a record offset, while here it would be taken for the offset of an INIT
            // constant.
            e.type = d.type;
            e.dispLen = d.dispLen;
            e.storageSize = d.storageSize != 0 ? d.storageSize : d.dispLen;
            e.decimals = d.decimals;
            e.upperCase = d.upperCase;
            e.elemCount = d.elemCount;
            e.fmtKind = d.fmtKind;
            e.fmtRef = d.fmtRef;
            reset = false;
            // Marking type and size as given lets an INIT follow a DUP without a TYPE or SIZE of
            // its own.
            typeGiven = sizeGiven = true;
        } else if (word == "INIT") {
            ++k;
            // The type decides how the value is compiled, so it has to be known before INIT is
            // read.
            if (!typeGiven) {
                initRefused("You cannot put the Init value before the field type.");
                return;
            }
            if (e.type == 'A' && !sizeGiven) {
                initRefused("In an A type field you must specify size before the Init value.");
                return;
            }
            if (e.type == 'D' || e.type == 'O' || e.type == 'T') {
                initRefused("You cannot specify an Init value for a type " +
                            std::string(1, e.type) + " field.");
                return;
            }
            Operand init;
            if (e.type == 'B') {
                init = CompileLiteral(value + "B");
            } else if (e.type == 'I') {
                init = CompileLiteral(value + "!");
            } else if (e.type == 'R' || e.type == 'U') {
                init = CompileLiteral(value + "R");
            } else {
                std::string text = value;
                if (text.size() >= 2 && (text[0] == '"' || text[0] == '\'') &&
                    text.back() == text[0])
                    text = text.substr(1, text.size() - 2);
                init = Operand{'C', static_cast<uint32_t>(AddTextConstant(text))};
            }
            if (init.type == 'C') {
                // Until AllocateFields runs, data holds the offset of the INIT constant in the
                // pool; after that it holds the address of the field's storage. hasInit tells that
                // the offset is there.
                e.data = init.ref;
                e.hasInit = 1;
            }
        } else if (word == "VALUE") {
            ++k;
            const Operand v = CompileExpr(value);
            e.resolveType = static_cast<uint8_t>(v.type);
            e.resolveRef = v.ref;
            // An expression that compiles to an operand of type 0 does not count as a value, so
            // the single-field rule below is not applied to it.
            valueGiven = v.type != 0;
        } else if (OptionNumber(word) > 0) {
            // Both branches refuse the word; the test only separates an option known from other
            // commands from a word that is no option at all.
            ReportError("This Option is not part of the command: ", word);
        } else {
            ReportError("This is not an allowed Option: ", word);
        }
    }

    if (!typeGiven) {
        if (sizeGiven || decGiven)
            ReportError("A DEFINE without TYPE makes an N field of size 20 with 2 decimals; its "
                        "SIZE and DEC are not used: ",
                        names.front(), -1, true);
        // Without TYPE all four attributes are replaced, so a SIZE or DEC that was given has no
        // effect.
        e.type = 'N';
        e.dispLen = 20;
        e.storageSize = 8;
        e.decimals = 2;
    } else if (e.type == 'O') {
        // This waits until all options are read because DEC may come after TYPE. O with DEC 2
        // becomes N with 8 bytes, O alone becomes R with 4. A display size still at the table's -1
        // becomes 10, while a given SIZE of 12 stays.
        e.type = decGiven ? 'N' : 'R';
        e.storageSize = decGiven ? 8 : 4;
        // The packed type has no display size of its own to pass on.
        if (e.dispLen <= 0) e.dispLen = 10;
        ReportError("Field type changed from O to " + std::string(1, e.type), {}, -1, true);
    } else if (e.type == 'A' && e.dispLen <= 0) {
        ReportError("An A type field needs a SIZE; this one holds no text: ", names.front(), -1,
                    true);
    }
    // The loader refuses a program with such a field; it is refused here, where its line is.
    if (!DisplayLengthFits(e.type, e.dispLen)) {
        ReportError("Size error: ", std::to_string(e.dispLen));
        return;
    }

    // VALUE is allowed only for one name with fewer than two elements; an element count of 0 or 1
    // passes.
    if (valueGiven && (names.size() > 1 || e.elemCount >= 2)) {
        ReportError("You cannot have a Value option and multiple field names or array elements");
        return;
    }

    for (const std::string& name : names) {
        TFieldEntry entry = e;
        entry.SetName(name);
        // An entry found with type 0 was made by FieldNumber when code used the field before this
        // DEFINE. It is filled in place because that code already holds its index.
        const int32_t found = FindNewField(name, scope);
        int32_t index = -1;
        if (found >= 0) {
            TFieldEntry old;
            program->GetFieldEntryAt(found, old);
            if (old.type != 0) {
                ReportError("This field has been previously defined, or is in the Data "
                            "Dictionary.  It cannot be defined again: ",
                            name, -1, true);
                // Only this name is skipped; the others in the list are still defined.
                continue;
            }
            program->PutFieldEntryAt(found, entry);
            index = found;
            // A filled entry can be the first field this compile touches. Without setting
            // firstNewField here, AllocateFields would return at once and the field would get no
            // storage.
            if (firstNewField < 0) {
                fieldExtras.clear();
                firstNewField = found;
            }
        } else {
            index = AddFieldEntry(entry, scope);
        }
        if (index < 0) continue;
        // The record is fetched after the clearing above, which would otherwise wipe it.
        FieldExtras& extras = fieldExtras[index];
        extras.scope = scope;
        extras.reset = reset;
    }
}

// ---- Field allocation --------------------------------------------------------------------

void TRTCompilerFull::AllocateFields()
{
    // Runs once the statements are compiled, since a later DEFINE may still give a type to a field
    // used earlier. After an abort, or when no field was added, nothing is allocated.
    if (abort || program == nullptr || firstNewField < 0) return;
    AddressSpace& mem = ProgramMemory();
    for (auto& [index, extras] : fieldExtras) {
        TFieldEntry f;
        if (!program->GetFieldEntryAt(index, f) || f.IsSpare()) continue;
        if (f.type == 0) {
            // Reported, and the other fields still get their storage.
            ReportUnresolved(extras.firstUse,
                             "This field was used in the program.  It must be either DEFINEd "
                             "or in the Data Dictionary: ",
                             std::string(f.name.begin(), f.name.end()));
            continue;
        }
        extras.scope = 0;
        // A file field lives in its file's record, so it gets no storage here.
        if (f.fileBound) continue;
        const int32_t width = f.storageSize > 0 ? f.storageSize : StorageWidth(f.type, f.dispLen);
        // The product is formed in 64 bits so that a large array cannot wrap round to a small size
        // before the limit is tested. An element count of 0 counts as one: width 8 gives 8 bytes,
        // and with 10 elements 80.
        const int64_t bytes = int64_t{width} * std::max<int64_t>(1, f.elemCount);
        VAddr at = kNil;
        if (bytes >= 0 && bytes <= kMaxFieldBytes)
            at = mem.allocate(static_cast<std::size_t>(bytes));
        // A size beyond the limit never reaches the allocator and leaves `at` nil, so it ends in
        // the same error as a failed allocation. Either one stops the allocation of the remaining
        // fields as well.
        if (at == kNil) {
            RunFatalNamed(kErrNoMemory, std::string(f.name.begin(), f.name.end()),
                          static_cast<int>(kFieldNameSize), 0);
            return;
        }
        // The constant's offset has to be saved first, because the next line puts the storage
        // address in the same member.
        const uint32_t initOffset = f.data;
        f.data = at;
        f.storageSize = width;
        f.runTimeAlloc = 1;
        f.defined = 1;
        // The entry is written back before the INIT value is handled, so the field stays defined
        // even if its constant cannot be reached below.
        program->PutFieldEntryAt(index, f);
        if (f.hasInit) {
            // The first element takes the INIT value, as a loaded program's field does; a
            // text value is converted to the field's type.
            std::vector<uint8_t> head(4);
            // Four bytes cover the type and, for a text constant, the length in bytes 2 and 3.
            program->ReadConst(initOffset, head);
            const char kind = static_cast<char>(head[0]);
            const std::size_t skip = ConstHeadSize(kind);
            // The value starts behind the record's head: for a text constant at offset 100 the
            // text begins at 104.
            const VAddr value = program->ConstAddress(initOffset + static_cast<uint32_t>(skip));
            if (value == kNil) continue;
            // Only a text constant carries a length that is needed here; for other kinds the width
            // follows from the type.
            const int32_t length =
                kind == 'A' ? loadLE<uint16_t>(head.data() + 2) : StorageWidth(kind, 0);
            const TFldDesc source = MakeFldDesc(kind, value, length, length, 0);
            const TFldDesc dest = MakeFldDesc(f.type, f.data, f.dispLen, width, f.decimals);
            // The field is identified by the byte offset of its entry in the field table, hence
            // the index times the entry size.
            StoreValue(dest, index * program->FieldEntrySize(), source);
        }
    }
    // Scopes end with the compile: once the records are gone, local fields are no longer told
    // apart from global ones.
    fieldExtras.clear();
}

}  // namespace qel
