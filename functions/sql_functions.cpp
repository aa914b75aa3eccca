// SQL: programs' access to databases through Qt SQL, by operation number, over the
// runtime's one set of connection, result-set and table-name tables (data/sql/sql_tables.h).
//
// Invariants:
//  - The SQL text a program gives is run as it is: building it is the program's business.
//    The connection text is never traced or shown; its refusals name none of its values.
//  - An operation on a connection entry that holds nothing sets no result where the
//    operation runs something on it (2, 4, 8, 12, 15, 29), and its default result else.
//  - A row copied into the fields reaches only the program's own fields, each value stored
//    by the field's type; result-set fields without a program field of their name are
//    skipped.
//  - The value operations (9, 15) type their result by the field the statement's first
//    operand names (the target of the assignment they stand in); only a field or an array
//    element is looked at, never an expression, which would run again.
//
// Limits: what the driver hands over is taken by its own size: a text or blob value goes into
// the statement's temporary memory whole or not at all, and is stored by the receiving
// field's width; a number goes as Qt converts it to the receiving field's type; a date or
// time counts only when the driver's value reads as a valid one. Field and row
// numbers are checked against the set's (data/sql/sql_tables.h, which reads at most
// kMaxClientRows rows of a client-side set).
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QVariant>
#include <limits>
#include <string>
#include <vector>

#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "core/program/statement_layouts.h"
#include "core/program/trace.h"
#include "core/values/values.h"
#include "data/sql/sql_tables.h"
#include "functions/arguments.h"
#include "functions/families.h"
#include "platform/codepage.h"

namespace qel {

namespace {

using sql::Cursor;
using sql::RuntimeSqlTables;
using sql::SqlTables;

constexpr int32_t kCopyRowFlag = 16;
constexpr std::string_view kUnknownOperationText = "SQL command not recognized";

std::string ArgText(TPrgData& p, int i)
{
    return TrimTrailingBlanks(ValueText(p, Arg(p, i)));
}

void SetLogical(TPrgData& p, bool value)
{
    SetLogicalResult(p, value ? 1 : 0, ResultRef(p));
}

std::string VariantText(const QVariant& v)
{
    return v.isNull() ? std::string() : To1252(v.toString());
}

PackedDate VariantDate(const QVariant& v)
{
    QDate date = v.toDate();
    if (!date.isValid()) date = v.toDateTime().date();
    if (!date.isValid()) return PackedDate{};
    return PackedDate::Of(static_cast<uint16_t>(date.year()), static_cast<uint8_t>(date.month()),
                          static_cast<uint8_t>(date.day()));
}

PackedTime VariantTime(const QVariant& v)
{
    QTime time = v.toTime();
    if (!time.isValid()) time = v.toDateTime().time();
    if (!time.isValid()) return PackedTime{};
    return PackedTime::Of(static_cast<uint8_t>(time.hour()), static_cast<uint8_t>(time.minute()),
                          static_cast<uint8_t>(time.second()),
                          static_cast<uint8_t>(time.msec() / 10));
}

// The type of the field the statement's first operand names; 0 when it names none.
char TargetType(TPrgData& p)
{
    const Operand target = GetOperand(p, LeadingRecord::kValue);
    if (target.type != 'F' && target.type != 'Y' && target.type != 'y' && target.type != 'q')
        return 0;
    return Resolve(p, target).type;
}

// A value given back by the type of the statement's target; `failed` when there is none.
void SetTypedResult(TPrgData& p, const std::optional<QVariant>& value, std::string_view failed)
{
    if (!value || !value->isValid()) {
        SetAlphaResult(p, failed, ResultRef(p));
        return;
    }
    const QVariant& v = *value;
    switch (TargetType(p)) {
    case kTypeDate:
        SetDateResult(p, VariantDate(v), ResultRef(p));
        break;
    case kTypeShort:
        SetIntResult(p, v.toInt(), ResultRef(p));
        break;
    case kTypeLong:
    case kTypeUnsigned:
        SetLongResult(p, static_cast<int32_t>(v.toLongLong()), ResultRef(p));
        break;
    case kTypeReal:
        SetNumResult(p, ResultRef(p), v.toDouble());
        break;
    case kTypeTime:
        SetTimeResult(p, VariantTime(v), ResultRef(p));
        break;
    default:
        SetAlphaResult(p, VariantText(v), ResultRef(p));
        break;
    }
}

// A value of the row as a source descriptor in the statement's temporary memory: into a date
// or time field a value that reads as one (a date column, or an ISO text as SQLite keeps
// dates) goes as itself, so no text form has to match the locale's; everything else as its
// text.
std::optional<TFldDesc> RowValueDesc(TPrgData& p, const QVariant& v, char destType)
{
    if (!v.isNull() && (destType == kTypeDate || destType == kTypeTime)) {
        const bool time = destType == kTypeTime;
        const bool valid = time ? VariantTime(v).value != 0 || v.toTime().isValid()
                                : VariantDate(v).value != 0;
        if (valid) {
            const uint32_t value = time ? VariantTime(v).value : VariantDate(v).value;
            const VAddr at = TempAlloc(p, 4);
            if (at == kNil) return std::nullopt;
            ProgramMemory().writeU32(at, value);
            return time ? MakeFldDesc(kTypeTime, at, 10, 4, 0)
                        : MakeFldDesc(kTypeDate, at, 8, 4, 0);
        }
    }
    const std::string text = VariantText(v);
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) return std::nullopt;
    const int32_t width = static_cast<int32_t>(text.size());
    const VAddr at = TempAlloc(p, std::max(width, 1));
    if (at == kNil) return std::nullopt;
    ProgramMemory().writeBytes(
        at, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    return MakeFldDesc(kTypeAlpha, at, width, width, 0);
}

void CopyRowToFields(TPrgData& p, const SqlTables& tables, int set)
{
    for (const auto& [name, value] : tables.Row(set)) {
        TFieldEntry entry;
        if (!FindFieldEntry(p, name, entry)) continue;
        GridFieldRecord record;
        const int32_t ref = FindField(p, UpperCase1252(name), record);
        if (ref < 0) continue;
        const TFldDesc dest = Resolve(p, Operand{'F', static_cast<uint32_t>(ref)});
        if (dest.type == kTypeNone) continue;
        if (const std::optional<TFldDesc> source = RowValueDesc(p, value, dest.type))
            StoreValue(dest, ref, *source);
    }
}

// Operations 6, 7, 10 and 11: a move, with the row copied when the flag asks for it.
template <class Move>
void MoveInSet(TPrgData& p, Move move)
{
    SqlTables& tables = RuntimeSqlTables();
    const int set = ArgInt(p, 3);
    const bool moved = move(tables, set);
    if (moved && (ArgInt(p, 2) & kCopyRowFlag) != 0) CopyRowToFields(p, tables, set);
    SetLogical(p, moved);
}

void OpenSet(TPrgData& p, Cursor cursor)
{
    const std::string text = ArgText(p, 2);
    if (TraceOn()) TraceLine(" SQL Query:" + text);
    const SqlTables::Opened opened =
        RuntimeSqlTables().OpenSet(ArgInt(p, 3), ArgInt(p, 4), text, cursor);
    if (opened == SqlTables::Opened::NoConnection) return;
    SetLogical(p, opened == SqlTables::Opened::Rows);
}

void FnSQL(TPrgData& p)
{
    SqlTables& tables = RuntimeSqlTables();
    const int32_t ref = ResultRef(p);
    switch (ArgInt(p, 1)) {
    case 1:
        SetIntResult(p, tables.Connect(ArgInt(p, 3), ArgText(p, 2)) ? 1 : 0, ref);
        break;
    case 2:
        OpenSet(p, Cursor::Client);
        break;
    case 3:
        SetLongResult(p, tables.RecordCount(ArgInt(p, 2)), ref);
        break;
    case 4:
        if (auto ran = tables.Execute(ArgInt(p, 3), ArgText(p, 2))) SetLogical(p, *ran);
        break;
    case 5:
        SetLogical(p, tables.CloseSet(ArgInt(p, 2)));
        break;
    case 6:
        MoveInSet(p, [](SqlTables& t, int set) { return t.Next(set); });
        break;
    case 7:
        MoveInSet(p, [](SqlTables& t, int set) { return t.Previous(set); });
        break;
    case 8:
        if (tables.HasConnection(ArgInt(p, 2))) SetLogical(p, tables.CloseConnection(ArgInt(p, 2)));
        break;
    case 9:
        SetTypedResult(p, tables.Value(ArgInt(p, 3), ArgText(p, 2)), "*ERROR*");
        break;
    case 10:
        MoveInSet(p, [](SqlTables& t, int set) { return t.First(set); });
        break;
    case 11:
        MoveInSet(p, [](SqlTables& t, int set) { return t.Last(set); });
        break;
    case 12:
        OpenSet(p, Cursor::ForwardOnly);
        break;
    case 13:
        SetAlphaResult(p, tables.FieldName(ArgInt(p, 3), ArgInt(p, 2)), ref);
        break;
    case 14:
        SetLongResult(p, tables.FieldCount(ArgInt(p, 2)), ref);
        break;
    case 15:
        if (auto value = tables.FirstValue(ArgInt(p, 3), ArgText(p, 2)))
            SetTypedResult(p, value, "*Error*");
        break;
    case 16:
        CopyRowToFields(p, tables, ArgInt(p, 2));
        SetLogical(p, true);
        break;
    case 17:
        SetAlphaResult(p, tables.TableName(ArgInt(p, 3), ArgInt(p, 2)), ref);
        break;
    case 18:
        SetLongResult(p, tables.TableCount(ArgInt(p, 2)), ref);
        break;
    case 19:
        SetLongResult(p, tables.FieldSize(ArgInt(p, 3), ArgInt(p, 2)), ref);
        break;
    case 20:
        SetLongResult(p, tables.FieldTypeCode(ArgInt(p, 3), ArgInt(p, 2)), ref);
        break;
    case 21:
        SetLongResult(p, tables.ErrorCount(ArgInt(p, 2)), ref);
        break;
    case 22:
        SetAlphaResult(p, tables.ErrorText(ArgInt(p, 3), ArgInt(p, 2)), ref);
        break;
    case 23:
        SetLongResult(p, tables.NativeError(ArgInt(p, 3), ArgInt(p, 2)), ref);
        break;
    case 24:
        SetLongResult(p, tables.BeginTransaction(ArgInt(p, 2)), ref);
        break;
    case 25:
        SetLogical(p, tables.Commit(ArgInt(p, 2)));
        break;
    case 26:
        SetLogical(p, tables.Rollback(ArgInt(p, 2)));
        break;
    case 27:
        SetLogical(p, tables.InTransaction(ArgInt(p, 2)));
        break;
    case 28:
        SetLongResult(p, tables.IsolationLevel(ArgInt(p, 2)), ref);
        break;
    case 29:
        if (tables.HasConnection(ArgInt(p, 2)))
            SetLogical(p, tables.SetIsolationLevel(ArgInt(p, 2), ArgInt(p, 3)));
        break;
    default:
        RunWarning(kUnknownOperationText);
        break;
    }
}

constexpr FunctionEntry kSqlFunctions[] = {
    {"SQL", FnSQL},
};

}  // namespace

std::span<const FunctionEntry> SqlFunctions()
{
    return kSqlFunctions;
}

}  // namespace qel
