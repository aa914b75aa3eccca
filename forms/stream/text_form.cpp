// The text form of form files. See text_form.h.
#include "forms/stream/text_form.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <string>

#include "platform/codepage.h"

namespace qel::forms {
namespace {

// ---- Writing -------------------------------------------------------------------------

QString Quoted(const QString& text)
{
    // The loop would leave nothing for an empty text, and the reader needs a value after the "=".
    if (text.isEmpty()) return QStringLiteral("''");
    // The flag open tells whether a quoted piece is under way; printable ASCII goes inside quotes
    // and the rest outside as #n. For it's followed by a line feed this gives 'it''s'#10. A
    // character beyond 16 bits goes out as its two UTF-16 units, which the reader appends one
    // after the other.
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
            // The reader takes #128..#159 as code page 1252; those characters themselves are
            // written in hexadecimal, which it takes as they stand.
            out += u >= 0x80 && u < 0xA0 ? QStringLiteral("#$%1").arg(u, 4, 16, QLatin1Char('0'))
                                         : QLatin1Char('#') + QString::number(u);
        }
    }
    if (open) out += QLatin1Char('\'');
    return out;
}

// The shortest text that reads back as the same real, with a point or an exponent so that
// it reads back as a real. A value the text form cannot hold (not finite) is written as 0.
template <class F>
QString RealText(F value)
{
    if (!std::isfinite(value)) return QStringLiteral("0.0");
    char buf[64];
    // Called with a float, to_chars gives the shortest digits for a float: 0.1f becomes 0.1, where
    // its double value would become 0.10000000149011612.
    const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    std::string text(buf, end);
    // 5 becomes 5.0, since a bare 5 would be read back as an integer.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// The suffix is what carries the kind back through the reader. A currency is written as its stored
// integer, so 1.5 becomes 15000c and no rounding takes place.
QString FloatText(const FormValue& v)
{
    switch (v.floatKind) {
    case FloatKind::Single:
        return RealText(static_cast<float>(v.real)) + QLatin1Char('s');
    case FloatKind::Currency:
        return QString::number(v.integer) + QLatin1Char('c');
    case FloatKind::Date:
        return RealText(v.real) + QLatin1Char('d');
    case FloatKind::Extended:
    case FloatKind::Double:
        break;
    }
    return RealText(v.real);
}

// Appends to out from top to bottom. value() leaves its last line unfinished and properties() ends
// it, so a value can stand after a name, in a list or before a closing bracket.
class Writer {
public:
    QString out;

    // Writes the header, the properties, the children two spaces further in, and "end", calling
    // itself for each child. A name, a class and a child position give a header such as object
    // Button1: TButton [2].
    void object(const FormNode& node, int indent)
    {
        QString head = node.flags & ffInherited ? QStringLiteral("inherited ")
                       : node.flags & ffInline  ? QStringLiteral("inline ")
                                                : QStringLiteral("object ");
        if (!node.name.isEmpty()) head += node.name + QStringLiteral(": ");
        head += node.className;
        if (node.flags & ffChildPos) head += QStringLiteral(" [%1]").arg(node.childPos);
        line(indent, head);
        properties(node.properties, indent + 2);
        for (const FormNode& child : node.children) object(child, indent + 2);
        line(indent, QStringLiteral("end"));
    }

    void properties(std::span<const FormProperty> list, int indent)
    {
        for (const FormProperty& p : list) {
            start(indent, p.name + QStringLiteral(" = "));
            value(p.value, indent);
            out += QLatin1Char('\n');
        }
    }

private:
    void line(int indent, const QString& text)
    {
        start(indent, text);
        out += QLatin1Char('\n');
    }
    void start(int indent, const QString& text)
    {
        out += QString(indent, QLatin1Char(' '));
        out += text;
    }

    // A value from where the line stands; values of several lines continue `indent + 2` in.
    void value(const FormValue& v, int indent)
    {
        switch (v.kind) {
        case ValueKind::Integer:
            out += QString::number(v.integer);
            break;
        case ValueKind::Float:
            out += FloatText(v);
            break;
        case ValueKind::String:
            out += Quoted(v.text);
            break;
        case ValueKind::Ident:
            out += v.text;
            break;
        case ValueKind::Set:
            out += QLatin1Char('[') + v.names.join(QStringLiteral(", ")) + QLatin1Char(']');
            break;
        case ValueKind::List:
            // Each item starts on a line of its own, since the reader has no comma between list
            // items and would take two quoted texts that touch for one.
            out += QLatin1Char('(');
            for (const FormValue& item : v.list) {
                out += QLatin1Char('\n');
                start(indent + 2, QString());
                value(item, indent + 2);
            }
            out += QLatin1Char(')');
            break;
        case ValueKind::Binary: {
            const QByteArray hex = v.bytes.toHex().toUpper();
            out += QLatin1Char('{');
            // 64 hex digits, or 32 bytes, a line; empty data gives {}.
            for (qsizetype at = 0; at < hex.size(); at += 64) {
                out += QLatin1Char('\n');
                start(indent + 2, QString::fromLatin1(hex.mid(at, 64)));
            }
            out += QLatin1Char('}');
            break;
        }
        case ValueKind::Collection:
            out += QLatin1Char('<');
            for (const FormItem& item : v.items) {
                out += QLatin1Char('\n');
                start(indent + 2, QStringLiteral("item"));
                if (item.order) out += QStringLiteral(" [%1]").arg(*item.order);
                out += QLatin1Char('\n');
                properties(item.properties, indent + 4);
                start(indent + 2, QStringLiteral("end"));
            }
            out += QLatin1Char('>');
            break;
        }
    }
};

// ---- Reading -------------------------------------------------------------------------

class Reader {
public:
    // Holds a view, not a copy: the text has to outlive the reader.
    explicit Reader(QStringView text) : text_(text) { }

    [[noreturn]] void fail(const QString& what) const
    {
        throw StreamError{QStringLiteral("Line %1: %2").arg(line_).arg(what)};
    }
    // An error of the budget, which knows no lines, with the line it was met at.
    QString located(const StreamError& e) const
    {
        // fail() has already put the line in its texts; the budget's begin otherwise.
        return e.text.startsWith(QLatin1String("Line "))
                   ? e.text
                   : QStringLiteral("Line %1: %2").arg(line_).arg(e.text);
    }

    // Property lines up to the end of the text (`inItem` false), or up to "end".
    void properties(std::vector<FormProperty>& out, bool inItem)
    {
        for (;;) {
            skipSpace();
            if (atEnd()) {
                if (inItem) fail(QStringLiteral("end expected"));
                return;
            }
            // Kept before the name is read, because the value may run over several lines.
            const int at = line_;
            const QString name = identifier();
            // "end = 1" is a property of that name, as in an object.
            skipSpace();
            // The "end" is already consumed here, so the caller must not look for it.
            if (inItem && peek() != QLatin1Char('=') && isWord(name, "end")) return;
            out.push_back(property(name, at));
        }
    }

    void object(FormNode& node, const QString& keyword)
    {
        // An object costs one count and one level; Nested gives the level back on return and when
        // an error passes through.
        budget_.take();
        const Nested nested(budget_);
        node.line = line_;
        if (isWord(keyword, "inherited"))
            node.flags |= ffInherited;
        else if (isWord(keyword, "inline"))
            node.flags |= ffInline;
        else if (!isWord(keyword, "object"))
            fail(QStringLiteral("object expected"));
        // The first word is the name only when a colon follows: Button1: TButton gives both,
        // TButton alone gives the class and leaves the name empty.
        const QString first = identifier();
        if (accept(':')) {
            node.name = first;
            node.className = identifier();
        } else {
            node.className = first;
        }
        if (accept('[')) {
            node.flags |= ffChildPos;
            node.childPos = smallInteger();
            expect(']');
        }
        for (;;) {
            skipSpace();
            if (atEnd()) fail(QStringLiteral("end expected"));
            const int at = line_;
            // The word is read before its role is known. A following "=" makes it a property even
            // if it is "end" or "object"; otherwise the keywords apply, and what is left goes to
            // property(), which fails for want of the "=".
            const QString word = identifier();
            skipSpace();
            if (peek() != QLatin1Char('=')) {
                if (isWord(word, "end")) return;
                if (isWord(word, "object") || isWord(word, "inherited") || isWord(word, "inline")) {
                    // The child is built in place. The reference stays valid during the recursion,
                    // since this vector does not grow until the call returns.
                    node.children.emplace_back();
                    object(node.children.back(), word);
                    continue;
                }
            }
            node.properties.push_back(property(word, at));
        }
    }

    // The first word of a form, then its object.
    void root(FormNode& node)
    {
        skipSpace();
        if (atEnd()) fail(QStringLiteral("object expected"));
        object(node, identifier());
        skipSpace();
        if (!atEnd()) fail(QStringLiteral("end of the form expected"));
    }

private:
    static bool isWord(const QString& word, const char* wanted)
    {
        return word.compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0;
    }

    bool atEnd() const { return pos_ >= text_.size(); }
    // At the end this gives a null character, which is no digit, letter or bracket, so loops and
    // accept() stop there without a test of their own.
    QChar peek() const { return atEnd() ? QChar() : text_[pos_]; }
    // Needs a character to be there. The reader moves forward through here alone, which keeps
    // line_ in step with pos_.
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

    static bool isAsciiLetter(QChar c)
    {
        return c.unicode() < 128 && (c.isLetter() || c == QLatin1Char('_'));
    }
    static bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

    // A name, dotted names included ("Font.Color", "Form1.Button1Click").
    QString identifier()
    {
        skipSpace();
        if (!isAsciiLetter(peek())) fail(QStringLiteral("identifier expected"));
        const qsizetype start = pos_;
        while (!atEnd() &&
               (isAsciiLetter(peek()) || isAsciiDigit(peek()) || peek() == QLatin1Char('.')))
            take();
        return text_.mid(start, pos_ - start).toString();
    }

    FormProperty property(const QString& name, int at)
    {
        budget_.take();
        expect('=');
        FormProperty p;
        p.name = name;
        p.line = at;
        p.value = value();
        return p;
    }

    FormValue value()
    {
        skipSpace();
        budget_.take();
        // The first character chooses the kind. Texts, numbers and identifiers return before the
        // Nested below is made, so the bracketed values alone add a level.
        const QChar c = peek();
        if (c == QLatin1Char('\'') || c == QLatin1Char('#')) return FormValue::Str(text());
        if (isAsciiDigit(c) || c == QLatin1Char('-') || c == QLatin1Char('+') ||
            c == QLatin1Char('$'))
            return number();
        if (isAsciiLetter(c)) return FormValue::Ident(identifier());
        const Nested nested(budget_);
        if (accept('[')) return set();
        if (accept('(')) {
            std::vector<FormValue> items;
            // Items are parted by spaces or line ends, without commas. accept() has skipped the
            // space, so atEnd() below means a missing bracket.
            while (!accept(')')) {
                if (atEnd()) fail(QStringLiteral("')' expected"));
                items.push_back(value());
            }
            return FormValue::List(std::move(items));
        }
        if (accept('{')) return binary();
        if (accept('<')) return collection();
        fail(QStringLiteral("value expected"));
    }

    FormValue set()
    {
        QStringList names;
        // An empty set has to be caught first, as the loop wants a name before it looks for a
        // comma; that is also why [a,] fails.
        if (accept(']')) return FormValue::SetOf(names);
        do {
            skipSpace();
            budget_.take();
            if (isAsciiDigit(peek())) {
                const qsizetype start = pos_;
                while (isAsciiDigit(peek())) take();
                names += text_.mid(start, pos_ - start).toString();
            } else {
                names += identifier();
            }
        } while (accept(','));
        expect(']');
        return FormValue::SetOf(names);
    }

    FormValue binary()
    {
        QByteArray hex;
        for (;;) {
            skipSpace();
            if (atEnd()) fail(QStringLiteral("'}' expected"));
            // Spaces and line ends may fall anywhere, even between the two digits of a byte.
            const QChar c = take();
            if (c == QLatin1Char('}')) break;
            // Checked here because fromHex() skips characters that are no hex digits instead of
            // failing. The range test keeps isxdigit() to values it accepts.
            if (c.unicode() > 127 || !std::isxdigit(c.toLatin1()))
                fail(QStringLiteral("invalid binary value"));
            hex += c.toLatin1();
        }
        if (hex.size() % 2 != 0) fail(QStringLiteral("invalid binary value"));
        return FormValue::Bytes(QByteArray::fromHex(hex));
    }

    FormValue collection()
    {
        std::vector<FormItem> items;
        while (!accept('>')) {
            if (atEnd()) fail(QStringLiteral("'>' expected"));
            if (!isWord(identifier(), "item")) fail(QStringLiteral("item expected"));
            budget_.take();
            const Nested nested(budget_);
            FormItem item;
            if (accept('[')) {
                item.order = smallInteger();
                expect(']');
            }
            properties(item.properties, true);
            items.push_back(std::move(item));
        }
        return FormValue::Items(std::move(items));
    }

    int32_t smallInteger()
    {
        const FormValue v = number();
        // number() also gives reals, so 3.0 and 3c are refused here, as is 2147483648, one past
        // the largest 32-bit value.
        if (v.kind != ValueKind::Integer || v.integer < INT32_MIN || v.integer > INT32_MAX)
            fail(QStringLiteral("integer expected"));
        return static_cast<int32_t>(v.integer);
    }

    // Integers (decimal, or hexadecimal after "$") and reals with their suffix.
    FormValue number()
    {
        skipSpace();
        std::string digits;
        bool negative = false;
        // The sign is taken off here since from_chars accepts no "+"; a minus is put back below
        // for decimals and applied to the result for hexadecimal.
        if (peek() == QLatin1Char('-') || peek() == QLatin1Char('+'))
            negative = take() == QLatin1Char('-');
        if (peek() == QLatin1Char('$')) {
            take();
            // The letters c, d and e are digits here, so a hexadecimal number has no suffix or
            // exponent: $1D is 29.
            while (!atEnd() && peek().unicode() < 128 && std::isxdigit(peek().toLatin1()))
                digits += take().toLatin1();
            uint64_t v = 0;
            const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v, 16);
            // With the value held to INT64_MAX, the negation below cannot overflow.
            if (digits.empty() || r.ec != std::errc() || v > uint64_t{INT64_MAX})
                fail(QStringLiteral("invalid number"));
            return FormValue::Int(negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v));
        }
        bool real = false;
        const auto digitRun = [&] {
            const std::size_t before = digits.size();
            while (isAsciiDigit(peek())) digits += take().toLatin1();
            return digits.size() > before;
        };
        // At least one digit must come before the point: .5 is refused, 5. is taken.
        if (!digitRun()) fail(QStringLiteral("invalid number"));
        if (peek() == QLatin1Char('.')) {
            real = true;
            digits += take().toLatin1();
            digitRun();
        }
        if (peek() == QLatin1Char('e') || peek() == QLatin1Char('E')) {
            real = true;
            digits += take().toLatin1();
            if (peek() == QLatin1Char('-') || peek() == QLatin1Char('+'))
                digits += take().toLatin1();
            if (!digitRun()) fail(QStringLiteral("invalid number"));
        }
        // With the minus inside the digits, the lowest 64-bit value -9223372036854775808 parses,
        // which negating afterwards could not reach.
        if (negative) digits.insert(digits.begin(), '-');
        std::optional<FloatKind> kind;
        switch (peek().toLower().unicode()) {
        case 's':
            kind = FloatKind::Single;
            break;
        case 'c':
            kind = FloatKind::Currency;
            break;
        case 'd':
            kind = FloatKind::Date;
            break;
        default:
            break;
        }
        if (kind) take();
        // Whole numbers are read exactly, a currency's stored value too.
        if (!real && (!kind || kind == FloatKind::Currency)) {
            // 15000c takes this way and is stored as 15000; 5s and 5d carry the suffix of a real
            // and go on below.
            int64_t v = 0;
            const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
            if (r.ec != std::errc()) fail(QStringLiteral("invalid number"));
            return kind ? FormValue::Currency(v) : FormValue::Int(v);
        }
        double v = 0;
        const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v);
        if (r.ec != std::errc() || !std::isfinite(v) ||
            (kind == FloatKind::Single && !std::isfinite(static_cast<float>(v))))
            fail(QStringLiteral("invalid number"));
        if (kind == FloatKind::Currency) {
            // llround() has no defined result beyond 64 bits; 9.2e18 lies just under the limit of
            // about 9.223e18. The number is in stored units, so 15000.4c becomes 15000.
            if (std::fabs(v) > 9.2e18) fail(QStringLiteral("invalid number"));
            return FormValue::Currency(std::llround(v));
        }
        return FormValue::Real(v, kind.value_or(FloatKind::Extended));
    }

    // Quoted pieces and #n characters, joined where they touch or by "+".
    QString text()
    {
        skipSpace();
        QString out;
        bool any = false;
        for (;;) {
            if (peek() == QLatin1Char('\'')) {
                take();
                for (;;) {
                    // A text cannot run over a line end, so a forgotten quote is reported on its
                    // own line.
                    if (atEnd() || peek() == QLatin1Char('\n'))
                        fail(QStringLiteral("unterminated text"));
                    const QChar c = take();
                    if (c == QLatin1Char('\'')) {
                        // A quote followed by a second one stands for itself: the second is
                        // dropped and one is added. In 'it''s' the pair gives it's.
                        if (peek() != QLatin1Char('\'')) break;
                        take();
                    }
                    out += c;
                }
            } else if (peek() == QLatin1Char('#')) {
                take();
                out += character();
            } else {
                if (!any) fail(QStringLiteral("text expected"));
                return out;
            }
            any = true;
            // A piece on the next line without a "+" is the next value of a list.
            if (peek() == QLatin1Char('\'') || peek() == QLatin1Char('#')) continue;
            // Looks past spaces and line ends for a "+". Without one, position and line go back
            // together; restoring one alone would put line_ out of step.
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

    QChar character()
    {
        bool hex = false;
        if (peek() == QLatin1Char('$')) {
            hex = true;
            take();
        }
        std::string digits;
        // Takes as many digits as there are; the writer follows a #n by a quote, another # or the
        // end of the text, so no digit of the text can join the number.
        while (!atEnd() && peek().unicode() < 128 &&
               (hex ? std::isxdigit(peek().toLatin1()) != 0 : isAsciiDigit(peek())))
            digits += take().toLatin1();
        uint32_t code = 0;
        const auto r =
            std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
        if (digits.empty() || r.ec != std::errc() || code > 0xFFFF)
            fail(QStringLiteral("invalid character code"));
        // #128 gives the euro sign, as in code page 1252, while #$0080 gives the control character
        // U+0080.
        if (!hex && code >= 0x80 && code < 0xA0)
            return QChar(UnicodeFrom1252(static_cast<uint8_t>(code)));
        return QChar(static_cast<char16_t>(code));
    }

    QStringView text_;
    qsizetype pos_ = 0;
    int line_ = 1;
    StreamBudget budget_;
};

}  // namespace

bool ReadTextForm(QStringView text, FormNode& root, QString& error)
{
    Reader reader(text);
    // Reads into a node of its own and moves it over at the end, so root is untouched when reading
    // fails.
    FormNode node;
    try {
        reader.root(node);
    } catch (const StreamError& e) {
        error = reader.located(e);
        return false;
    }
    root = std::move(node);
    return true;
}

QString WriteTextForm(const FormNode& root)
{
    Writer writer;
    writer.object(root, 0);
    return writer.out;
}

bool ReadTextProperties(QStringView text, std::vector<FormProperty>& out, QString& error)
{
    Reader reader(text);
    try {
        // Adds to out as it reads: what was there stays, and after an error the properties read
        // before it stay too.
        reader.properties(out, false);
    } catch (const StreamError& e) {
        error = reader.located(e);
        return false;
    }
    return true;
}

QString WriteTextProperties(std::span<const FormProperty> properties, int indent)
{
    Writer writer;
    writer.properties(properties, indent);
    return writer.out;
}

QString DecodeFormText(std::span<const uint8_t> bytes)
{
    // The byte order mark is what selects UTF-8; it is left out of the text, where the reader
    // would refuse it as no identifier. Without the mark the bytes are taken as code page 1252,
    // even if they would be valid UTF-8.
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        return QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()) + 3,
                                 static_cast<qsizetype>(bytes.size() - 3));
    return QStringFrom1252(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace qel::forms
