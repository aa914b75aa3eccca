// EXPORT and IMPORT: the values of a field list, for each record of a scan or each element of
// a run of arrays, to and from a plain file in four text layouts or a dBASE III table.
//
// Layouts by TYPE letter: F and S fixed, L delimited, X one field a line, D a dBASE III table;
// I and Y are refused with warning 408, any other letter with 143.
//
// Invariants:
//  - Lines are built in growing strings, never in a buffer sized from display lengths. In the
//    fixed and dBASE layouts every field takes exactly its width (a date 8, a logical 1 as
//    "T" or "F"), cut or padded, so that the columns IMPORT reads are the ones EXPORT wrote.
//  - In the delimited layout a qualifier inside a quoted text is doubled, and IMPORT undoes
//    that; a file with no qualifier inside its texts reads as it always did.
//  - EXPORT with APND never empties an existing file: one that cannot be had exclusively is
//    warning 407, and only an absent file is created. Appended dBASE records follow the
//    counted ones, over a table's end-of-file byte.
//  - IMPORT reads from bytes it holds whole; every field takes at most what its line or
//    record still has, so a short or malformed file cannot make a read run past its end.
//
// Limits: an IMPORT file is a regular file of at most 1 GiB (kMaxImportFile), read through
// platform/input_file.h; a line is at most 2048 characters (the rest of it is passed over); a
// dBASE source's header length is taken only up to the file's end, and its record length is
// the 16 bits the header holds, each record read only when it lies whole within the file.
//  - IMPORT clears the file's record before every line, whatever the engine, so each line
//    becomes a new record and never updates the one that was current. Into a file it takes
//    at most MAXA lines and at most what its scope counts (F and N), as a scan would.
//  - The dBASE source of IMPORT is opened read-only; its own header and record lengths are
//    used, and records marked deleted are skipped.
#include <sys/file.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <memory>

#include "core/program/program.h"
#include "core/program/run_error_numbers.h"
#include "core/program/run_errors.h"
#include "core/program/statement_layouts.h"
#include "core/shared/runtime_services.h"
#include "core/values/values.h"
#include "core/vm/operands.h"
#include "data/commands/file_commands.h"
#include "data/commands/record_loops.h"
#include "data/manager/data_manager.h"
#include "platform/input_file.h"
#include "platform/paths.h"

namespace qel::files {

namespace {

inline constexpr int32_t kMaxLine = 65535;
inline constexpr std::size_t kImportLine = 2048;
inline constexpr uint64_t kMaxImportFile = uint64_t{1} << 30;
inline constexpr std::size_t kDbfHeader = 32, kDbfFieldMax = 255;
inline constexpr int kDbfEnd = 0x1A;
inline constexpr const char* kSaveFailed = "Error during record save in Import command.";

struct Format {
    char letter = 0;
    char delimiter = ',';
    char qualifier = '"';  // 0: none
    bool fixed() const { return letter == 'F' || letter == 'S' || letter == 'D'; }
};

// The TYPE letter, with its warning when it is one the statements do not take.
bool ReadFormat(TPrgData& p, Format& f)
{
    const std::string type = OperandText(p, ExportRecord::kType);
    f.letter = type.empty() ? 'F' : static_cast<char>(std::toupper(static_cast<unsigned char>(type[0])));
    if (std::string_view("DFILSXY").find(f.letter) == std::string_view::npos) {
        RunWarningNo(kErrUnknownFormat);
        return false;
    }
    if (f.letter == 'I' || f.letter == 'Y') {
        RunWarningNo(kErrRefusedFormat);
        return false;
    }
    if (GetOperand(p, ExportRecord::kDelimiter).type != 0) {
        const std::string d = OperandText(p, ExportRecord::kDelimiter);
        if (!d.empty()) f.delimiter = d[0];
    }
    return true;
}

char ValueType(const TFldDesc& d)
{
    return d.type == kTypeTableField ? d.realType : d.type;
}

bool IsNumberType(char t)
{
    return t == kTypeByte || t == kTypeShort || t == kTypeReal || t == kTypeLong ||
           t == kTypeUnsigned || t == kTypePacked;
}

// The width a field takes in a fixed or dBASE record, and counts for in a line's size.
int32_t FixedWidth(const TFldDesc& d)
{
    switch (ValueType(d)) {
    case kTypeDate:
        return 8;
    case kTypeLogical:
        return 1;
    default:
        return std::max(int32_t{d.dispLen}, 0);
    }
}

std::vector<TFldDesc> ResolveFields(TPrgData& p, const std::vector<Operand>& list)
{
    std::vector<TFldDesc> fields;
    fields.reserve(list.size());
    for (const Operand& op : list) fields.push_back(Resolve(p, op));
    return fields;
}

// The sum of the fields' widths, with warning 146 past what one line may hold.
bool LineSizeFits(const std::vector<TFldDesc>& fields, int64_t& sum)
{
    sum = 0;
    for (const TFldDesc& d : fields) sum += FixedWidth(d);
    if (sum > kMaxLine) {
        RunWarningNo(kErrTooWide);
        return false;
    }
    return true;
}

std::string Fit(std::string text, int32_t width)
{
    text.resize(static_cast<std::size_t>(std::max(width, 0)), ' ');
    return text;
}

// ---- EXPORT ---------------------------------------------------------------------------------

// The text of one field as the layout writes it.
std::string ExportText(const TFldDesc& d, const Format& f)
{
    const char t = ValueType(d);
    if (t == kTypeDate) return FormatDate(99, ValueToDate(d));
    if (t == kTypeLogical) {
        const bool on = ValueToBool(d);
        if (f.fixed()) return on ? "T" : "F";
        return on ? "True" : "False";
    }
    std::string text = (t == kTypeAlpha && f.letter == 'L') ? ValueToText(d) : ValueToTextUntrimmed(d);
    if (f.fixed()) text = Fit(std::move(text), d.dispLen);
    return text;
}

bool IsAlpha(char t)
{
    return t == kTypeAlpha || t == kTypeVarAlpha || t == kTypeMemo;
}

class ExportFile {
public:
    ~ExportFile()
    {
        if (file_ != nullptr) std::fclose(file_);
    }
    // With `append` an existing file is opened for reading and writing under an exclusive
    // lock; only an absent one (or any without `append`) is created.
    bool Open(const std::string& name, bool append)
    {
        const auto existing = append ? ResolvePath(name) : std::nullopt;
        if (existing) {
            file_ = std::fopen(existing->c_str(), "r+b");
            if (file_ != nullptr && flock(fileno(file_), LOCK_EX | LOCK_NB) != 0) {
                std::fclose(file_);
                file_ = nullptr;
            }
            appended_ = file_ != nullptr;
        } else if (const auto fresh = ResolveNewPath(name)) {
            file_ = std::fopen(fresh->c_str(), "w+b");
        }
        if (file_ == nullptr) RunWarningNo(kErrNotCreated);
        return file_ != nullptr;
    }
    bool appended() const { return appended_; }
    std::FILE* get() const { return file_; }
    bool Write(std::string_view bytes)
    {
        if (std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size()) return true;
        RunWarningNo(kErrShortWrite);
        return false;
    }

private:
    std::FILE* file_ = nullptr;
    bool appended_ = false;
};

void PutLE(std::string& out, std::size_t at, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
}

char DbfType(char t)
{
    if (t == kTypeDate) return 'D';
    if (t == kTypeLogical) return 'L';
    return IsNumberType(t) ? 'N' : 'C';
}

// The dBASE name of a field: the next name of the NAME list, else the program field's own.
std::string DbfName(TPrgData& p, const TFldDesc& d, std::string& names, bool listed)
{
    std::string name;
    if (listed && !names.empty()) {
        const std::size_t comma = names.find(',');
        name = names.substr(0, comma);
        names = comma == std::string::npos ? std::string() : names.substr(comma + 1);
    } else if (const TFieldEntry* e = p.FieldEntryRef(d.fieldRef)) {
        name.assign(e->name.begin(), e->name.end());
    }
    name = std::string(TrimRight(name));
    if (name.size() > 10) name.resize(10);
    // A blank-padded name is not the name readers look the column up by.
    name.resize(11, '\0');
    return name;
}

std::string DbfHeader(TPrgData& p, const std::vector<TFldDesc>& fields, int64_t sum)
{
    std::string h(kDbfHeader, '\0');
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    h[0] = 3;
    h[1] = static_cast<char>(local.tm_year);
    h[2] = static_cast<char>(local.tm_mon + 1);
    h[3] = static_cast<char>(local.tm_mday);
    PutLE(h, 8, static_cast<uint32_t>(kDbfHeader * fields.size() + kDbfHeader + 1), 2);
    PutLE(h, 10, static_cast<uint32_t>(sum + 1), 2);
    std::string names = GetOperand(p, ExportRecord::kNames).type != 0
                            ? OperandText(p, ExportRecord::kNames)
                            : std::string();
    const bool listed = GetOperand(p, ExportRecord::kNames).type != 0;
    uint32_t offset = 1;
    for (const TFldDesc& d : fields) {
        std::string field(kDbfHeader, '\0');
        const std::string name = DbfName(p, d, names, listed);
        std::copy(name.begin(), name.end(), field.begin());
        field[11] = DbfType(ValueType(d));
        PutLE(field, 12, offset, 2);
        const int32_t width = FixedWidth(d);
        field[16] = static_cast<char>(width);
        field[17] = static_cast<char>(IsNumberType(ValueType(d)) ? d.decimals : 0);
        offset += static_cast<uint32_t>(width);
        h += field;
    }
    h += '\r';
    return h;
}

// Positions an appending dBASE export after its records; the count it holds. A file too
// short for a header is written anew.
bool PrepareDbf(TPrgData& p, ExportFile& out, const std::vector<TFldDesc>& fields, int64_t sum,
                uint32_t& count)
{
    count = 0;
    if (out.appended()) {
        unsigned char head[kDbfHeader];
        std::rewind(out.get());
        if (std::fread(head, 1, kDbfHeader, out.get()) == kDbfHeader) {
            count = head[4] | head[5] << 8 | head[6] << 16 | static_cast<uint32_t>(head[7]) << 24;
            // A table written by a dBASE engine ends with an end-of-file byte after its last
            // record; records written after that byte would sit one byte off from where
            // every reader looks for them, so they go over it.
            const long after = static_cast<long>((head[8] | head[9] << 8) +
                                                 int64_t{count} * (head[10] | head[11] << 8));
            if (std::fseek(out.get(), after, SEEK_SET) == 0 && std::fgetc(out.get()) == kDbfEnd &&
                std::fgetc(out.get()) == EOF)
                return std::fseek(out.get(), after, SEEK_SET) == 0;
            return std::fseek(out.get(), 0, SEEK_END) == 0;
        }
        std::rewind(out.get());
    }
    return out.Write(DbfHeader(p, fields, sum));
}

void UpdateDbfCount(ExportFile& out, uint32_t count)
{
    std::string bytes(4, '\0');
    PutLE(bytes, 0, count, 4);
    std::fflush(out.get());
    if (std::fseek(out.get(), 4, SEEK_SET) == 0) out.Write(bytes);
}

// One record (or in layout X, one line a field) of the fields as they now stand.
bool WriteRecord(TPrgData& p, ExportFile& out, const std::vector<Operand>& list, const Format& f,
                 uint32_t& count)
{
    std::string line;
    // A blank mark: a record with any other byte reads to dBASE readers as neither live nor
    // deleted.
    if (f.letter == 'D') line += ' ';
    for (std::size_t i = 0; i < list.size(); ++i) {
        const int32_t mark = p.tempUsed;
        const TFldDesc d = Resolve(p, list[i]);
        std::string text = ExportText(d, f);
        p.tempUsed = mark;
        if (f.letter == 'X') {
            if (!out.Write(text + "\r\n")) return false;
            continue;
        }
        if (f.letter == 'L') {
            if (i > 0) line += f.delimiter;
            if (IsAlpha(ValueType(d)) && f.qualifier != 0) {
                line += f.qualifier;
                for (char c : text) {
                    if (c == f.qualifier) line += c;
                    line += c;
                }
                line += f.qualifier;
                continue;
            }
        }
        line += text;
    }
    if (f.letter == 'X') return true;
    if (f.letter != 'D') line += "\r\n";
    if (!out.Write(line)) return false;
    ++count;
    return true;
}

}  // namespace

void CmdEXPORT(TPrgData& p)
{
    Format f;
    if (!ReadFormat(p, f)) return;
    if (f.letter == 'L' && GetOperand(p, ExportRecord::kQualifier).type != 0) {
        const std::string q = OperandText(p, ExportRecord::kQualifier);
        if (!q.empty()) f.qualifier = static_cast<unsigned char>(q[0]) == 255 ? 0 : q[0];
    }
    TBtrv& m = *Services().dataManager;
    const bool memory = OperandIsY(p, ExportRecord::kMemory);
    int32_t h = 0, key = 0;
    if (GetOperand(p, ExportRecord::kFile).type != 0) {
        h = m.FileFromOperand(ExportRecord::kFile, true);
        if (h == 0 || CurrentProgram() != &p) return;
        if (GetOperand(p, ExportRecord::kKey).type != 0) key = OperandInt(p, ExportRecord::kKey);
    } else if (!memory && p.files.searchFile != 0) {
        h = p.files.searchFile;
        key = p.files.searchKey;
    }
    if (h == 0 && !memory) {
        RunWarningNo(kErrNoFile);
        return;
    }
    const std::vector<Operand> list = OperandList(p, ExportRecord::kFields);
    ScopeRecord scope = ScopeFromOperand(p, ExportRecord::kScope);
    const Operand forCondition = GetOperand(p, ExportRecord::kFor),
                  whileCondition = GetOperand(p, ExportRecord::kWhile);
    const bool display = OperandIsY(p, ExportRecord::kDisplay);
    if (!memory) {
        ScanRequest scan;
        scan.handle = h;
        scan.keyNumber = key;
        scan.keyValues = GetOperand(p, ExportRecord::kStart);
        scan.order = scope.letter;
        scan.count = scope.count;
        scan.forCondition = forCondition;
        scan.whileCondition = whileCondition;
        scan.noLock = true;
        scan.redisplay = display;
        const bool started = m.StartScan(scan);
        if (!started || CurrentProgram() != &p) return;
    }
    LoopCounter counter(p, ExportRecord::kCounter, true);
    if (!counter.valid()) return;
    const std::vector<TFldDesc> fields = ResolveFields(p, list);
    int64_t sum = 0;
    if (!LineSizeFits(fields, sum)) return;
    // A descriptor holds a field's width in one byte: a wider field would be written with a
    // width readers do not find its bytes by.
    const auto tooWideForDbf = [](const TFldDesc& d) {
        return FixedWidth(d) > static_cast<int32_t>(kDbfFieldMax);
    };
    if (f.letter == 'D' && (list.size() > kDbfFieldMax ||
                            std::any_of(fields.begin(), fields.end(), tooWideForDbf))) {
        RunWarningNo(kErrTooWide);
        return;
    }
    const std::string name(TrimRight(OperandText(p, ExportRecord::kPath)));
    const std::string append = OperandText(p, ExportRecord::kAppend);
    const bool appending = !append.empty() && std::toupper(static_cast<unsigned char>(append[0])) == 'Y';
    ExportFile out;
    if (!out.Open(name, appending)) return;
    uint32_t count = 0;
    if (f.letter == 'D') {
        if (!PrepareDbf(p, out, fields, sum, count)) return;
    } else if (out.appended()) {
        std::fseek(out.get(), 0, SEEK_END);
    }

    if (memory) {
        const int32_t n =
            GetOperand(p, ExportRecord::kCount).type != 0 ? OperandInt(p, ExportRecord::kCount) : 0;
        if (n <= 0) RunWarningNo(kErrNoCount);
        for (int32_t i = 0; i < n && CurrentProgram() == &p; ++i) {
            const int32_t mark = p.tempUsed;
            const bool skip = forCondition.type != 0 && !ValueBool(p, forCondition);
            if (!skip && whileCondition.type != 0 && !ValueBool(p, whileCondition)) break;
            if (!skip && !WriteRecord(p, out, list, f, count)) break;
            counter.set(counter.value() + 1);
            p.tempUsed = mark;
        }
    } else {
        FindRequest next;
        next.handle = h;
        next.mode = 'N';
        next.keyNumber = key;
        next.forCondition = forCondition;
        next.whileCondition = whileCondition;
        next.noLock = true;
        // A scan from the file's start has not put its first record through WHILE and FOR.
        bool unchecked = GetOperand(p, ExportRecord::kStart).type == 0;
        while (CurrentProgram() == &p && ScanCountLeft(scope)) {
            const int32_t mark = p.tempUsed;
            bool take = true;
            if (unchecked) {
                if (whileCondition.type != 0 && !ValueBool(p, whileCondition)) break;
                take = forCondition.type == 0 || ValueBool(p, forCondition);
                unchecked = false;
            }
            if (take && !WriteRecord(p, out, list, f, count)) break;
            m.FindRecord(next);
            if (CurrentProgram() != &p || m.GetFileStatus(h) != kStatusOk) break;
            counter.set(counter.value() + 1);
            if (display) RefreshFields(p);
            p.tempUsed = mark;
        }
    }
    if (f.letter == 'D') UpdateDbfCount(out, count);
}

// ---- IMPORT ---------------------------------------------------------------------------------

namespace {

// The import file, held whole: its lines, or its dBASE records.
class ImportSource {
public:
    bool Open(const std::string& name, bool dbf)
    {
        // Through the reader of outside files: a folder or a FIFO put where the file was
        // expected is refused, not read as nothing or waited on.
        const auto path = ResolvePath(name);
        std::string why;
        const auto bytes = path ? ReadInputFile(*path, kMaxImportFile, why) : std::nullopt;
        if (!bytes) {
            RunWarningNo(kErrNotOpened);
            return false;
        }
        bytes_.assign(bytes->begin(), bytes->end());
        if (!dbf) return true;
        if (bytes_.size() < kDbfHeader) {
            at_ = bytes_.size();
            return true;
        }
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes_[i]); };
        at_ = std::min<std::size_t>(byte(8) | byte(9) << 8, bytes_.size());
        recordLength_ = byte(10) | byte(11) << 8;
        return true;
    }
    // The next line without its CR LF, at most kImportLine characters of it.
    bool NextLine(std::string& line)
    {
        if (at_ >= bytes_.size()) return false;
        std::size_t end = bytes_.find('\n', at_);
        const std::size_t next = end == std::string::npos ? bytes_.size() : end + 1;
        if (end == std::string::npos) end = bytes_.size();
        if (end > at_ && bytes_[end - 1] == '\r') --end;
        line = bytes_.substr(at_, std::min(end - at_, kImportLine));
        at_ = next;
        return true;
    }
    // The next record not marked deleted, without its mark.
    bool NextRecord(std::string& record)
    {
        while (recordLength_ > 0 && bytes_.size() - at_ >= recordLength_) {
            const char mark = bytes_[at_];
            record = bytes_.substr(at_ + 1, recordLength_ - 1);
            at_ += recordLength_;
            if (mark != '*') return true;
        }
        return false;
    }

private:
    std::string bytes_;
    std::size_t at_ = 0;
    std::size_t recordLength_ = 0;
};

// Splits a delimited line into field texts: a text that opens with a double quote runs to
// the closing one (a doubled one inside stands for itself), then to the delimiter.
std::vector<std::string> SplitDelimited(std::string_view line, char delimiter)
{
    std::vector<std::string> texts(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        std::string& text = texts.back();
        if (quoted) {
            if (c != '"') {
                text += c;
            } else if (i + 1 < line.size() && line[i + 1] == '"') {
                text += '"';
                ++i;
            } else {
                quoted = false;
            }
        } else if (c == '"' && text.empty()) {
            quoted = true;
        } else if (c == delimiter) {
            texts.emplace_back();
        } else {
            text += c;
        }
    }
    return texts;
}

VAddr TempBytes(TPrgData& p, std::string_view bytes)
{
    const VAddr at = TempAlloc(p, static_cast<int32_t>(std::max<std::size_t>(bytes.size(), 1)));
    if (at != kNil)
        ProgramMemory().writeBytes(
            at, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    return at;
}

// The value a field's text stands for, in the shape IMPORT stores it; empty for a type that
// takes nothing.
TFldDesc ImportValue(TPrgData& p, const TFldDesc& field, std::string_view text)
{
    const char t = ValueType(field);
    auto& mem = ProgramMemory();
    if (IsAlpha(t)) {
        const std::string fitted = Fit(std::string(text), field.dispLen);
        const VAddr at = TempBytes(p, fitted);
        return at == kNil ? TFldDesc{} : MakeFldDesc(kTypeAlpha, at, field.dispLen, field.dispLen, 0);
    }
    if (IsNumberType(t)) {
        const VAddr src = TempBytes(p, text);
        if (src == kNil) return {};
        const TFldDesc asText = MakeFldDesc(kTypeAlpha, src, static_cast<int32_t>(text.size()),
                                            static_cast<int32_t>(text.size()), 0);
        if (t == kTypeReal || t == kTypePacked) {
            const VAddr at = TempAlloc(p, 8);
            if (at == kNil) return {};
            mem.writeReal(at, ValueToFloat(asText));
            return MakeFldDesc(kTypeReal, at, static_cast<int32_t>(text.size()), 8, field.decimals);
        }
        const VAddr at = TempAlloc(p, 4);
        if (at == kNil) return {};
        mem.writeI32(at, ValueToInt(asText));
        return MakeFldDesc(kTypeLong, at, 12, 4, 0);
    }
    if (t == kTypeDate || t == kTypeTime || t == kTypeLogical) {
        const VAddr at = TempAlloc(p, 4);
        if (at == kNil) return {};
        if (t == kTypeDate) {
            mem.writeU32(at, ParseDate(99, text).value);
            return MakeFldDesc(kTypeDate, at, 10, 4, 0);
        }
        if (t == kTypeTime) {
            mem.writeU32(at, ParseTime(field.dispLen, text).value);
            return MakeFldDesc(kTypeTime, at, field.dispLen, 4, 0);
        }
        const char c = text.empty() ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        mem.writeU8(at, c == 'F' || c == 'N' ? 0 : 1);
        return MakeFldDesc(kTypeLogical, at, 3, 1, 0);
    }
    return {};
}

// How many characters a field takes in a fixed or dBASE record.
std::size_t ImportWidth(const TFldDesc& d)
{
    const char t = ValueType(d);
    if (IsAlpha(t) || IsNumberType(t) || t == kTypeTime)
        return static_cast<std::size_t>(std::max(int32_t{d.dispLen}, 0));
    if (t == kTypeDate) return 8;
    if (t == kTypeLogical) return 1;
    return 0;
}

// Reads the next line or record into the listed fields (in memory mode into element
// `element`); false when none is left.
bool ReadRecord(TPrgData& p, ImportSource& in, const std::vector<Operand>& list, const Format& f,
                bool memory, int32_t element)
{
    std::vector<std::string> texts;
    std::string line;
    if (f.letter == 'D' || f.fixed()) {
        if (!(f.letter == 'D' ? in.NextRecord(line) : in.NextLine(line))) return false;
        std::size_t at = 0;
        for (const Operand& op : list) {
            const std::size_t width = ImportWidth(Resolve(p, op));
            const std::size_t from = std::min(at, line.size());
            texts.push_back(line.substr(from, std::min(width, line.size() - from)));
            at += width;
        }
    } else if (f.letter == 'L') {
        if (!in.NextLine(line)) return false;
        texts = SplitDelimited(line, f.delimiter);
    } else {
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (!in.NextLine(line)) return false;
            texts.push_back(line);
        }
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        const int32_t mark = p.tempUsed;
        TFldDesc field = Resolve(p, list[i]);
        const std::string_view text = i < texts.size() ? std::string_view(texts[i]) : std::string_view();
        const TFldDesc value = ImportValue(p, field, text);
        if (value.type != kTypeNone) {
            if (!memory) {
                StoreToOperand(p, list[i].type, list[i].ref, value);
            } else if (field.elemCount <= 0 || element <= field.elemCount) {
                if (field.elemCount <= 0 || AddressElement(field, element)) StoreValue(field, 0, value);
            }
        }
        p.tempUsed = mark;
    }
    return true;
}

}  // namespace

void CmdIMPORT(TPrgData& p)
{
    Format f;
    if (!ReadFormat(p, f)) return;
    // Into arrays alone the statement asks nothing of the data-file manager.
    TBtrv* m = Services().dataManager;
    const bool memory = OperandIsY(p, ExportRecord::kMemory);
    int32_t h = 0;
    if (GetOperand(p, ExportRecord::kFile).type != 0) {
        h = m != nullptr ? m->FileFromOperand(ExportRecord::kFile, true) : 0;
        if (h == 0 || CurrentProgram() != &p) return;
    } else if (!memory) {
        RunWarningNo(kErrNoFile);
        return;
    }
    LoopCounter counter(p, ExportRecord::kCounter, true);
    if (!counter.valid()) return;
    const std::vector<Operand> list = OperandList(p, ExportRecord::kFields);
    const std::vector<TFldDesc> fields = ResolveFields(p, list);
    int64_t sum = 0;
    if (!LineSizeFits(fields, sum)) return;
    if (f.letter != 'D') {
        int64_t widest = 0;
        for (const TFldDesc& d : fields) widest = std::max<int64_t>(widest, FixedWidth(d));
        const int64_t size = f.letter == 'L'   ? sum + 3 * static_cast<int64_t>(list.size()) + 2
                             : f.letter == 'X' ? widest + 2
                                               : sum + 2;
        if (size >= static_cast<int64_t>(kImportLine)) {
            RunWarningNo(kErrImportTooWide);
            return;
        }
    }
    ImportSource in;
    if (!in.Open(std::string(TrimRight(OperandText(p, ExportRecord::kPath))), f.letter == 'D'))
        return;
    const Operand forCondition = GetOperand(p, ExportRecord::kFor);
    const bool display = OperandIsY(p, ExportRecord::kDisplay);
    const int32_t limit =
        GetOperand(p, ExportRecord::kCount).type != 0 ? OperandInt(p, ExportRecord::kCount) : 0;
    if (memory && limit <= 0) {
        RunWarningNo(kErrNoCount);
        return;
    }
    // A file import takes no more lines than its scope allows, nor than MAXA.
    ScopeRecord scope = ScopeFromOperand(p, ExportRecord::kScope);
    for (int32_t taken = 0; CurrentProgram() == &p && (limit <= 0 || taken < limit) &&
                            (memory || ScanCountLeft(scope));
         ++taken) {
        const int32_t mark = p.tempUsed;
        if (!memory) m->ClearRecord(h, false, true);
        if (!ReadRecord(p, in, list, f, memory, counter.value())) {
            // The counter ends holding the records taken, in every layout.
            counter.set(counter.value() - 1);
            break;
        }
        const bool skip = forCondition.type != 0 && !ValueBool(p, forCondition);
        if (!skip) {
            if (display) RefreshFields(p);
            if (!memory && !m->SaveRecord(h, false, false)) {
                if (CurrentProgram() == &p) RunWarning(kSaveFailed);
                break;
            }
        }
        if (CurrentProgram() != &p) return;
        counter.set(counter.value() + 1);
        p.tempUsed = mark;
    }
}

}  // namespace qel::files
