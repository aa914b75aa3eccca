// Property lines of a form file's text. See form_text.h.
#include "controls/base/form_text.h"

#include <QLocale>
#include <cctype>
#include <optional>
#include <string>

#include "controls/base/collection.h"
#include "controls/base/component.h"
#include "core/values/color_names.h"

namespace qel::ui {
namespace {

// ---- Writing -------------------------------------------------------------------------

QString Quoted(const QString& text)
{
    if (text.isEmpty()) return QStringLiteral("''");
    QString out;
    bool open = false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 32 && u < 127) {
            if (!open) out += QLatin1Char('\'');
            open = true;
            out += c;
            if (c == QLatin1Char('\'')) out += c;
        } else {
            if (open) out += QLatin1Char('\'');
            open = false;
            out += QLatin1Char('#') + QString::number(u);
        }
    }
    if (open) out += QLatin1Char('\'');
    return out;
}

QString Identifier(std::string_view name)
{
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

QString SetText(const EnumInfo& info, int32_t mask)
{
    QStringList names;
    for (int i = 0; i < info.count() && i < 32; ++i)
        if (static_cast<uint32_t>(mask) >> i & 1u)
            names += Identifier(info.identifiers[static_cast<std::size_t>(i)]);
    return QLatin1Char('[') + names.join(QStringLiteral(", ")) + QLatin1Char(']');
}

class Writer {
public:
    QString out;

    void writeObject(const Persistent& object, const QString& prefix, int indent)
    {
        // Base class first; a property a subclass lists again is written where it lists it.
        std::vector<const ClassInfo*> chain;
        for (const ClassInfo* c = &object.classInfo(); c != nullptr; c = c->parent)
            chain.insert(chain.begin(), c);
        for (const ClassInfo* c : chain)
            for (const PropertyInfo& p : c->properties)
                if (FindProperty(object.classInfo(), p.name) == &p)
                    property(object, p, prefix, indent);
    }

private:
    void line(int indent, const QString& text)
    {
        out += QString(indent, QLatin1Char(' ')) + text + QLatin1Char('\n');
    }

    void property(const Persistent& object, const PropertyInfo& p, const QString& prefix,
                  int indent)
    {
        const bool owned =
            (p.type == PropType::Class && !p.reference) || p.type == PropType::Collection;
        if (p.get == nullptr || (p.set == nullptr && !owned) || !IsStoredValue(object, p)) return;
        const QString name = prefix + Identifier(p.name);
        const PropValue v = p.get(object);
        switch (p.type) {
        case PropType::Integer:
            line(indent, name + QStringLiteral(" = ") + QString::number(std::get<int32_t>(v)));
            break;
        case PropType::Boolean:
            line(indent, name + (std::get<bool>(v) ? QStringLiteral(" = True")
                                                   : QStringLiteral(" = False")));
            break;
        case PropType::Char:
            line(indent, name + QStringLiteral(" = ") + Quoted(QString(std::get<QChar>(v))));
            break;
        case PropType::String:
            line(indent, name + QStringLiteral(" = ") + Quoted(std::get<QString>(v)));
            break;
        case PropType::Float:
            line(indent,
                 name + QStringLiteral(" = ") +
                     QString::number(std::get<double>(v), 'g', QLocale::FloatingPointShortest));
            break;
        case PropType::Enum: {
            const int32_t ordinal = std::get<int32_t>(v);
            if (p.enumInfo == nullptr || ordinal < 0 || ordinal >= p.enumInfo->count()) return;
            line(indent,
                 name + QStringLiteral(" = ") +
                     Identifier(p.enumInfo->identifiers[static_cast<std::size_t>(ordinal)]));
            break;
        }
        case PropType::Set:
            if (p.enumInfo != nullptr)
                line(indent,
                     name + QStringLiteral(" = ") + SetText(*p.enumInfo, std::get<int32_t>(v)));
            break;
        case PropType::Class: {
            Persistent* held = std::get<Persistent*>(v);
            if (held == nullptr) return;
            if (!p.reference) {
                writeObject(*held, name + QLatin1Char('.'), indent);
            } else if (const auto* c = dynamic_cast<const Component*>(held);
                       c && !c->Name().isEmpty()) {
                line(indent, name + QStringLiteral(" = ") + c->Name());
            }
            break;
        }
        case PropType::List: {
            const QStringList& lines = std::get<QStringList>(v);
            line(indent, name + QStringLiteral(".Strings = ("));
            for (qsizetype i = 0; i < lines.size(); ++i)
                line(indent + 2,
                     Quoted(lines[i]) + (i + 1 == lines.size() ? QStringLiteral(")") : QString()));
            break;
        }
        case PropType::Icon: {
            const QByteArray hex = std::get<QByteArray>(v).toHex().toUpper();
            line(indent, name + QStringLiteral(".Data = {"));
            for (qsizetype at = 0; at < hex.size(); at += 64)
                line(indent + 2, QString::fromLatin1(hex.mid(at, 64)) +
                                     (at + 64 >= hex.size() ? QStringLiteral("}") : QString()));
            break;
        }
        case PropType::Collection: {
            const auto* items = dynamic_cast<const Collection*>(std::get<Persistent*>(v));
            if (items == nullptr) return;
            line(indent, name + QStringLiteral(" = <"));
            for (int32_t i = 0; i < items->ItemCount(); ++i) {
                line(indent + 2, QStringLiteral("item"));
                writeObject(items->ItemAt(i), QString(), indent + 4);
                line(indent + 2,
                     i + 1 == items->ItemCount() ? QStringLiteral("end>") : QStringLiteral("end"));
            }
            break;
        }
        }
    }
};

// ---- Reading -------------------------------------------------------------------------

struct ReadError {
    QString text;
};

class Reader {
public:
    explicit Reader(QStringView text) : text_(text) { }

    FormReadResult result;

    void properties(Persistent& object, bool inItem)
    {
        for (;;) {
            skipSpace();
            if (atEnd()) {
                if (inItem) fail(QStringLiteral("end expected"));
                return;
            }
            const QString name = identifier();
            if (inItem && name.compare(QLatin1String("end"), Qt::CaseInsensitive) == 0) return;
            expect('=');
            assign(object, name);
        }
    }

    [[noreturn]] void fail(const QString& what) const
    {
        throw ReadError{QStringLiteral("Line %1: %2").arg(line_).arg(what)};
    }

private:
    bool atEnd() const { return pos_ >= text_.size(); }
    QChar peek() const { return atEnd() ? QChar() : text_[pos_]; }
    QChar take()
    {
        const QChar c = text_[pos_++];
        if (c == QLatin1Char('\n')) ++line_;
        return c;
    }

    void skipSpace()
    {
        while (!atEnd() && peek().isSpace()) take();
    }

    void expect(char c)
    {
        skipSpace();
        if (peek() != QLatin1Char(c)) fail(QStringLiteral("'%1' expected").arg(QLatin1Char(c)));
        take();
    }

    bool accept(char c)
    {
        skipSpace();
        if (peek() != QLatin1Char(c)) return false;
        take();
        return true;
    }

    static bool identChar(QChar c)
    {
        return (c.unicode() < 128 && c.isLetterOrNumber()) || c == QLatin1Char('_') ||
               c == QLatin1Char('.');
    }

    QString identifier()
    {
        skipSpace();
        const qsizetype start = pos_;
        while (!atEnd() && identChar(peek())) take();
        if (pos_ == start || peek(start).isDigit()) fail(QStringLiteral("identifier expected"));
        return text_.mid(start, pos_ - start).toString();
    }
    QChar peek(qsizetype at) const { return text_[at]; }

    QString number()
    {
        skipSpace();
        const qsizetype start = pos_;
        while (!atEnd() && (peek().isLetterOrNumber() || peek() == QLatin1Char('-') ||
                            peek() == QLatin1Char('+') || peek() == QLatin1Char('.') ||
                            peek() == QLatin1Char('$')))
            take();
        return text_.mid(start, pos_ - start).toString();
    }

    // Quoted pieces and #n characters, joined by +.
    QString text()
    {
        skipSpace();
        QString out;
        bool any = false;
        for (;;) {
            if (peek() == QLatin1Char('\'')) {
                take();
                for (;;) {
                    if (atEnd() || peek() == QLatin1Char('\n'))
                        fail(QStringLiteral("unterminated text"));
                    const QChar c = take();
                    if (c == QLatin1Char('\'')) {
                        if (peek() != QLatin1Char('\'')) break;
                        take();
                    }
                    out += c;
                }
            } else if (peek() == QLatin1Char('#')) {
                take();
                bool ok = false;
                const QString digits = number();
                const uint code = digits.startsWith(QLatin1Char('$'))
                                      ? digits.mid(1).toUInt(&ok, 16)
                                      : digits.toUInt(&ok, 10);
                if (!ok || code > 0xFFFF) fail(QStringLiteral("invalid character code"));
                out += QChar(static_cast<char16_t>(code));
            } else {
                if (!any) fail(QStringLiteral("text expected"));
                return out;
            }
            any = true;
            // Pieces join when they touch or when a + stands between them; a piece on
            // the next line is the next value of a list.
            if (peek() == QLatin1Char('\'') || peek() == QLatin1Char('#')) continue;
            const qsizetype save = pos_;
            const int saveLine = line_;
            skipSpace();
            if (peek() != QLatin1Char('+')) {
                pos_ = save;
                line_ = saveLine;
                return out;
            }
            take();
            skipSpace();
        }
    }

    void set(const PropertyRef& target, const PropValue& value, const QString& name)
    {
        if (!SetProperty(target, value)) fail(QStringLiteral("invalid value for %1").arg(name));
    }

    int32_t integer(const QString& name)
    {
        skipSpace();
        const QChar c = peek();
        if (c.isLetter()) {
            const QString ident = identifier();
            const std::optional<TColor> color = ColorFromName(ident.toStdString());
            if (!color) fail(QStringLiteral("invalid value for %1").arg(name));
            return static_cast<int32_t>(*color);
        }
        const QString digits = number();
        bool ok = false;
        const qlonglong v = digits.startsWith(QLatin1Char('$')) ? digits.mid(1).toLongLong(&ok, 16)
                                                                : digits.toLongLong(&ok, 10);
        if (!ok || v < INT32_MIN || v > UINT32_MAX)
            fail(QStringLiteral("invalid value for %1").arg(name));
        return static_cast<int32_t>(static_cast<uint32_t>(v));
    }

    // The property a dotted name names, and the part after it that only lists and icons
    // take ("Strings", "Data").
    struct Target {
        PropertyRef ref;
        QString suffix;
    };
    Target resolve(Persistent& object, const QString& name)
    {
        Persistent* current = &object;
        const QStringList parts = name.split(QLatin1Char('.'));
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const std::string part = parts[i].toStdString();
            const PropertyInfo* p = FindProperty(current->classInfo(), part);
            if (p == nullptr) fail(QStringLiteral("property %1 does not exist").arg(name));
            if (i + 1 == parts.size()) return {{current, p}, {}};
            if ((p->type == PropType::List || p->type == PropType::Icon) && i + 2 == parts.size())
                return {{current, p}, parts[i + 1]};
            if (p->type != PropType::Class || p->reference)
                fail(QStringLiteral("property %1 does not exist").arg(name));
            const PropValue held = p->get(*current);
            current = std::get<Persistent*>(held);
            if (current == nullptr) fail(QStringLiteral("property %1 does not exist").arg(name));
        }
        fail(QStringLiteral("property %1 does not exist").arg(name));
    }

    void assign(Persistent& object, const QString& name)
    {
        const Target target = resolve(object, name);
        const PropertyInfo& p = *target.ref.info;
        const bool wantSuffix = p.type == PropType::List || p.type == PropType::Icon;
        const auto suffixOk = [&](const char* wanted) {
            return target.suffix.compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0;
        };
        if (wantSuffix != !target.suffix.isEmpty() ||
            (p.type == PropType::List && !suffixOk("Strings")) ||
            (p.type == PropType::Icon && !suffixOk("Data")))
            fail(QStringLiteral("property %1 does not exist").arg(name));
        switch (p.type) {
        case PropType::Integer:
            set(target.ref, integer(name), name);
            break;
        case PropType::Boolean: {
            const QString v = identifier();
            if (v.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
                set(target.ref, true, name);
            else if (v.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
                set(target.ref, false, name);
            else
                fail(QStringLiteral("invalid value for %1").arg(name));
            break;
        }
        case PropType::Char: {
            const QString v = text();
            if (v.size() != 1) fail(QStringLiteral("invalid value for %1").arg(name));
            set(target.ref, v[0], name);
            break;
        }
        case PropType::String:
            set(target.ref, text(), name);
            break;
        case PropType::Float: {
            bool ok = false;
            const double v = number().toDouble(&ok);
            if (!ok) fail(QStringLiteral("invalid value for %1").arg(name));
            set(target.ref, v, name);
            break;
        }
        case PropType::Enum:
            set(target.ref, ordinal(p, identifier(), name), name);
            break;
        case PropType::Set: {
            expect('[');
            uint32_t mask = 0;
            if (!accept(']')) {
                do {
                    const int32_t bit = ordinal(p, identifier(), name);
                    if (bit >= 32) fail(QStringLiteral("invalid value for %1").arg(name));
                    mask |= 1u << bit;
                } while (accept(','));
                expect(']');
            }
            set(target.ref, static_cast<int32_t>(mask), name);
            break;
        }
        case PropType::Class:
            if (!p.reference) fail(QStringLiteral("invalid value for %1").arg(name));
            result.references.push_back({target.ref, identifier()});
            break;
        case PropType::List: {
            expect('(');
            QStringList lines;
            while (!accept(')')) {
                if (atEnd()) fail(QStringLiteral("')' expected"));
                lines += text();
            }
            set(target.ref, lines, name);
            break;
        }
        case PropType::Icon: {
            expect('{');
            QByteArray hex;
            for (;;) {
                skipSpace();
                if (atEnd()) fail(QStringLiteral("'}' expected"));
                const QChar c = take();
                if (c == QLatin1Char('}')) break;
                if (!isxdigit(c.toLatin1()) || c.unicode() > 127)
                    fail(QStringLiteral("invalid binary value"));
                hex += static_cast<char>(c.toLatin1());
            }
            if (hex.size() % 2 != 0) fail(QStringLiteral("invalid binary value"));
            set(target.ref, QByteArray::fromHex(hex), name);
            break;
        }
        case PropType::Collection: {
            const PropValue held = p.get(*target.ref.object);
            auto* items = dynamic_cast<Collection*>(std::get<Persistent*>(held));
            if (items == nullptr) fail(QStringLiteral("invalid value for %1").arg(name));
            expect('<');
            items->ClearItems();
            while (!accept('>')) {
                if (identifier().compare(QLatin1String("item"), Qt::CaseInsensitive) != 0)
                    fail(QStringLiteral("item expected"));
                properties(items->AddItem(), true);
            }
            break;
        }
        }
    }

    int32_t ordinal(const PropertyInfo& p, const QString& ident, const QString& name)
    {
        const int v = p.enumInfo ? p.enumInfo->ordinalOf(ident.toStdString()) : -1;
        if (v < 0) fail(QStringLiteral("invalid value for %1").arg(name));
        return v;
    }

    QStringView text_;
    qsizetype pos_ = 0;
    int line_ = 1;
};

}  // namespace

QString WriteFormProperties(const Persistent& object, int indent)
{
    Writer writer;
    writer.writeObject(object, QString(), indent);
    return writer.out;
}

FormReadResult ReadFormProperties(Persistent& object, QStringView text)
{
    Reader reader(text);
    try {
        reader.properties(object, false);
    } catch (const ReadError& e) {
        reader.result.error = e.text;
    } catch (const ComponentError& e) {
        // A setter that refuses the value, such as a name another component has.
        reader.result.error = QString::fromStdString(e.what());
    }
    return std::move(reader.result);
}

}  // namespace qel::ui
