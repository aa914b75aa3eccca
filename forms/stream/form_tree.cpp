// The form-file tree. See form_tree.h.
#include "forms/stream/form_tree.h"

namespace qel::forms {
namespace {

// Both kinds are written to text without a suffix, and a real without one is read back as
// Extended, so equality must let the two match or a Double would not survive the trip through
// text.
bool Plain(FloatKind kind)
{
    return kind == FloatKind::Extended || kind == FloatKind::Double;
}

// A value of `kind` whose one member that kind uses holds `v`.
template <class T>
FormValue Made(ValueKind kind, T FormValue::*member, T v)
{
    // T is deduced from the member and from the value, so a factory that pairs a field with a
    // value of another type does not compile.
    FormValue out;
    out.kind = kind;
    out.*member = std::move(v);
    return out;
}

}  // namespace

FormValue FormValue::Int(int64_t v)
{
    return Made(ValueKind::Integer, &FormValue::integer, v);
}

// Leaves integer at 0, so currencies are made by Currency(): equality and the text form go by the
// stored integer, not by real.
FormValue FormValue::Real(double v, FloatKind kind)
{
    FormValue out;
    out.kind = ValueKind::Float;
    out.floatKind = kind;
    // A single holds no more than a float does, whichever way it was read.
    out.real = kind == FloatKind::Single ? static_cast<double>(static_cast<float>(v)) : v;
    return out;
}

FormValue FormValue::Currency(int64_t stored)
{
    // 15000 gives a real of 1.5; the integer is kept beside it because the division may round.
    FormValue out = Real(static_cast<double>(stored) / 10000.0, FloatKind::Currency);
    out.integer = stored;
    return out;
}

FormValue FormValue::Str(const QString& v)
{
    return Made(ValueKind::String, &FormValue::text, v);
}

FormValue FormValue::Ident(const QString& v)
{
    return Made(ValueKind::Ident, &FormValue::text, v);
}

FormValue FormValue::Bool(bool v)
{
    return Ident(v ? QStringLiteral("True") : QStringLiteral("False"));
}

FormValue FormValue::SetOf(const QStringList& v)
{
    return Made(ValueKind::Set, &FormValue::names, v);
}

FormValue FormValue::List(std::vector<FormValue> v)
{
    return Made(ValueKind::List, &FormValue::list, std::move(v));
}

FormValue FormValue::Bytes(const QByteArray& v)
{
    return Made(ValueKind::Binary, &FormValue::bytes, v);
}

FormValue FormValue::Items(std::vector<FormItem> v)
{
    return Made(ValueKind::Collection, &FormValue::items, std::move(v));
}

bool FormValue::isIdent(const char* word) const
{
    return kind == ValueKind::Ident && text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool FormValue::operator==(const FormValue& o) const
{
    if (kind != o.kind) return false;
    switch (kind) {
    case ValueKind::Integer:
        return integer == o.integer;
    case ValueKind::Float:
        // Extended and double are both the text form's plain real.
        if (floatKind != o.floatKind && !(Plain(floatKind) && Plain(o.floatKind))) return false;
        // Past the check above the kinds are equal or both plain, so this side's kind decides for
        // both.
        return floatKind == FloatKind::Currency ? integer == o.integer : real == o.real;
    case ValueKind::String:
        return text == o.text;
    case ValueKind::Ident:  // identifiers are found without regard to case
        return text.compare(o.text, Qt::CaseInsensitive) == 0;
    case ValueKind::Set: {
        if (names.size() != o.names.size()) return false;
        // Names are compared place by place, so [a, b] and [b, a] differ.
        for (qsizetype i = 0; i < names.size(); ++i)
            if (names[i].compare(o.names[i], Qt::CaseInsensitive) != 0) return false;
        return true;
    }
    case ValueKind::List:
        return list == o.list;
    case ValueKind::Binary:
        return bytes == o.bytes;
    case ValueKind::Collection:
        return items == o.items;
    }
    return false;
}

bool FormItem::operator==(const FormItem& o) const
{
    return order == o.order && properties == o.properties;
}

QString ListedPassedOver(const QStringList& items, qsizetype listed)
{
    QStringList shown = items.mid(0, listed);
    // With 23 items and a limit of 20 this adds "and 3 more"; a shorter list is joined whole.
    if (items.size() > listed) shown += QStringLiteral("and %1 more").arg(items.size() - listed);
    return shown.join(QStringLiteral("; "));
}

void StreamBudget::take()
{
    // Counts first, then compares: value 524288 is still taken and the next one throws.
    if (++values_ > kMaxFormValues)
        throw StreamError{QStringLiteral("the form holds more than %1 values").arg(kMaxFormValues)};
}

void StreamBudget::enter()
{
    // Level 64 passes and level 65 throws. When it throws from the constructor of Nested, the
    // destructor does not run and the depth stays raised, so a budget is finished after an error.
    if (++depth_ > kMaxFormDepth)
        throw StreamError{
            QStringLiteral("the form nests deeper than %1 levels").arg(kMaxFormDepth)};
}

}  // namespace qel::forms
