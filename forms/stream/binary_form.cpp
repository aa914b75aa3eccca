// The binary form of form files. See binary_form.h.
#include "forms/stream/binary_form.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/bytes.h"
#include "platform/codepage.h"

namespace qel::forms {
namespace {

// Turns a form's byte stream into a tree of FormNode and back. Reader descends recursively from
// the root with one position in the input, and Writer mirrors it by appending to a vector. Values
// carry a type byte in front, and a zero byte closes lists of properties, children and items. Both
// report trouble by throwing StreamError, which ReadBinaryForm and WriteBinaryForm catch and hand
// back as error text. WriteFormResource puts a resource header before the stream, which Reader
// skips when it finds one.
constexpr uint8_t kSignature[] = {'T', 'P', 'F', '0'};

// The numbers are what stands in the files, so they must not change. vaNull introduces no value:
// it is the end mark of the lists.
enum ValueType : uint8_t {
    vaNull = 0,
    vaList = 1,
    vaInt8 = 2,
    vaInt16 = 3,
    vaInt32 = 4,
    vaExtended = 5,
    vaString = 6,
    vaIdent = 7,
    vaFalse = 8,
    vaTrue = 9,
    vaBinary = 10,
    vaSet = 11,
    vaLString = 12,
    vaNil = 13,
    vaCollection = 14,
    vaSingle = 15,
    vaCurrency = 16,
    vaDate = 17,
    vaWString = 18,
    vaInt64 = 19,
    vaUTF8String = 20,
    vaDouble = 21,
};

// The resource header's parts: 0xFF and type 10, the name, flags, the size.
constexpr uint8_t kResourceType[] = {0xFF, 0x0A, 0x00};
// Used for writing; the reader steps over the flags without comparing them.
constexpr uint16_t kResourceFlags = 0x1030;

QString From1252(std::span<const uint8_t> bytes)
{
    return QStringFrom1252(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// ---- Reading -------------------------------------------------------------------------

bool IsName(const QString& text, bool numberAllowed)
{
    // Letters are compared by hand because QChar::isLetter would also accept accented ones.
    const auto letter = [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
               (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('_');
    };
    const auto digit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    if (numberAllowed && std::all_of(text.begin(), text.end(), digit)) return true;
    // Needs a text that is not empty; Reader::name deals with the empty one before it asks.
    if (!letter(text[0])) return false;
    return std::all_of(text.begin(), text.end(),
                       [&](QChar c) { return letter(c) || digit(c) || c == QLatin1Char('.'); });
}

// pos_ never passes the end of data_: it moves forward after a length check or over a byte already
// peeked. The texts and bytes are copied into the nodes, so the input may go once the read is
// over.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : data_(bytes) { }

    // Bytes that follow the root object are not looked at.
    void root(FormNode& node)
    {
        skipResourceHeader();
        // The length is compared first, so that memcmp does not read beyond the input.
        if (remaining() < sizeof kSignature ||
            std::memcmp(data_.data() + pos_, kSignature, sizeof kSignature) != 0)
            fail(QStringLiteral("the stream does not start as a form"));
        pos_ += sizeof kSignature;
        object(node);
    }

private:
    // The message names the current position, so callers that have read past the faulty item move
    // pos_ back first.
    [[noreturn]] void fail(const QString& what) const
    {
        throw StreamError{QStringLiteral("Byte %1: %2").arg(pos_).arg(what)};
    }
    [[noreturn]] void truncated() const { fail(QStringLiteral("the stream ends too early")); }

    std::size_t remaining() const { return data_.size() - pos_; }

    template <class T>
    T scalar()
    {
        // getLE gives no value when too few bytes are left, and pos_ then stays where it was.
        const std::optional<T> v = getLE<T>(data_, pos_);
        if (!v) truncated();
        pos_ += sizeof(T);
        return *v;
    }
    uint8_t byte() { return scalar<uint8_t>(); }
    uint8_t peek() const
    {
        if (remaining() == 0) truncated();
        return data_[pos_];
    }
    // The count is compared as 64 bits before it is narrowed, so a huge length is refused and not
    // cut down to a small one. The span returned is a view of the input, not a copy.
    std::span<const uint8_t> take(uint64_t count)
    {
        if (count > remaining())
            fail(QStringLiteral("a length of %1 runs past the end").arg(count));
        const std::span<const uint8_t> out = data_.subspan(pos_, static_cast<std::size_t>(count));
        pos_ += static_cast<std::size_t>(count);
        return out;
    }
    // A 32-bit length of `unit`-byte elements.
    std::span<const uint8_t> counted(uint64_t unit)
    {
        // The sign is tested before the cast, which would turn -1 into a huge number. The largest
        // count times 2 still fits 64 bits.
        const int32_t count = scalar<int32_t>();
        if (count < 0) fail(QStringLiteral("a negative length"));
        return take(static_cast<uint64_t>(count) * unit);
    }
    // One length byte, then that many characters of code page 1252, so at most 255.
    QString shortString() { return From1252(take(byte())); }
    // A name the text form can write: a letter or "_", then letters, digits, "_" and ".";
    // set elements may also be numbers.
    QString name(const char* what, bool emptyAllowed = false, bool numberAllowed = false)
    {
        const std::size_t at = pos_;
        QString text = shortString();
        if (text.isEmpty() ? !emptyAllowed : !IsName(text, numberAllowed)) {
            // Puts the position back on the length byte, so the error points at the start of the
            // name.
            pos_ = at;
            fail(QStringLiteral("%1 \"%2\" is no name").arg(QLatin1String(what), text));
        }
        return text;
    }

    // A stream without the header is normal and is left at position 0 for the signature test.
    void skipResourceHeader()
    {
        if (data_.size() < sizeof kResourceType ||
            std::memcmp(data_.data(), kResourceType, sizeof kResourceType) != 0)
            return;
        pos_ = sizeof kResourceType;
        // Ends at the zero byte, or by the exception byte() throws when the input runs out.
        while (byte() != 0) { }  // the name
        scalar<uint16_t>();      // flags
        const uint32_t size = scalar<uint32_t>();
        if (size > remaining())
            fail(QStringLiteral("a resource size of %1 runs past the end").arg(size));
        // Shortens the view to the resource, so nothing behind it is read. With 15 bytes of header
        // and a size of 100, the view ends at 115; pos_ stays valid because the front is kept.
        data_ = data_.first(pos_ + size);
    }

    // Reads, in this order, an optional flags byte with an optional child position, class name,
    // object name, properties and children.
    void object(FormNode& node)
    {
        // Charged before any of the object is read. The Nested below lasts until the children are
        // done, so it covers the recursion.
        budget_.take();
        const Nested nested(budget_);
        // A length byte below 0xF0 begins the class name directly; one with the high half set is
        // taken as flags.
        if ((peek() & 0xF0) == 0xF0) {
            // Only the flags the text form can say are kept: an inherited object that is
            // also inline is written "inherited".
            node.flags = byte() & (ffInherited | ffChildPos | ffInline);
            if (node.flags & ffInherited) node.flags &= ~ffInline;
            if (node.flags & ffChildPos) {
                // The position is stored as an ordinary typed value and may be a 64-bit one, so
                // its range is tested before it is narrowed.
                const FormValue at = value();
                if (at.kind != ValueKind::Integer || at.integer < INT32_MIN ||
                    at.integer > INT32_MAX)
                    fail(QStringLiteral("a child position that is no integer"));
                node.childPos = static_cast<int32_t>(at.integer);
            }
        }
        node.className = name("the class name");
        // An object may be nameless, a class may not.
        node.name = name("the object name", true);
        properties(node.properties);
        // Zero cannot begin a child, because a flags byte is at least 0xF0 and an empty class name
        // is refused. It can therefore serve as the end mark.
        while (peek() != vaNull) {
            node.children.emplace_back();
            object(node.children.back());
        }
        // Steps over the end mark, which peek() left in place.
        ++pos_;
    }

    // The end mark sits where the next name's length byte would be, which is why a property name
    // cannot be empty.
    void properties(std::vector<FormProperty>& out)
    {
        while (peek() != vaNull) {
            budget_.take();
            FormProperty p;
            p.name = name("the property name");
            p.value = value();
            out.push_back(std::move(p));
        }
        ++pos_;
    }

    FormValue value()
    {
        budget_.take();
        // Kept so that an unknown type is reported at its own byte and not at the one after it.
        const std::size_t at = pos_;
        const uint8_t type = byte();
        switch (type) {
        case vaInt8:
            return FormValue::Int(scalar<int8_t>());
        case vaInt16:
            return FormValue::Int(scalar<int16_t>());
        case vaInt32:
            return FormValue::Int(scalar<int32_t>());
        case vaInt64:
            return FormValue::Int(scalar<int64_t>());
        case vaExtended: {
            // take has made sure of ten bytes, so first<10>() stays inside the span.
            const std::span<const uint8_t> bytes = take(10);
            return real(DoubleFromExtended(bytes.first<10>()), FloatKind::Extended);
        }
        case vaDouble:
            return real(scalar<double>(), FloatKind::Double);
        case vaSingle:
            return real(scalar<float>(), FloatKind::Single);
        case vaCurrency:
            // The raw 64-bit integer is kept without turning it into a double, so no digits are
            // lost on the way back out.
            return FormValue::Currency(scalar<int64_t>());
        case vaDate:
            return real(scalar<double>(), FloatKind::Date);
        case vaString:
            return FormValue::Str(shortString());
        case vaLString:
            return FormValue::Str(From1252(counted(1)));
        case vaWString: {
            // The length counts 16-bit units: 3 units take 6 bytes. They are loaded one at a time,
            // so neither the machine's byte order nor the alignment matters.
            const std::span<const uint8_t> units = counted(2);
            QString text(static_cast<qsizetype>(units.size() / 2), Qt::Uninitialized);
            for (std::size_t i = 0; i < units.size() / 2; ++i)
                text[static_cast<qsizetype>(i)] = QChar(loadLE<uint16_t>(units.data() + 2 * i));
            return FormValue::Str(text);
        }
        case vaUTF8String: {
            const std::span<const uint8_t> bytes = counted(1);
            // Bytes that are not valid UTF-8 become replacement characters; they do not stop the
            // read.
            return FormValue::Str(QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<qsizetype>(bytes.size())));
        }
        case vaIdent:
            return FormValue::Ident(name("the identifier"));
        case vaFalse:
            return FormValue::Bool(false);
        case vaTrue:
            return FormValue::Bool(true);
        case vaNil:
            // nil has its own type byte but is kept as an identifier, which Writer turns back into
            // that byte.
            return FormValue::Ident(QStringLiteral("nil"));
        case vaBinary: {
            const std::span<const uint8_t> bytes = counted(1);
            return FormValue::Bytes(QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<qsizetype>(bytes.size())));
        }
        case vaSet: {
            QStringList names;
            // The elements are bare names without type bytes, and an empty name closes the set.
            while (peek() != 0) {
                budget_.take();
                names += name("the set element", false, true);
            }
            ++pos_;
            return FormValue::SetOf(names);
        }
        case vaList: {
            // Held while the items are read, since an item may be a list again.
            const Nested nested(budget_);
            std::vector<FormValue> items;
            while (peek() != vaNull) items.push_back(value());
            ++pos_;
            return FormValue::List(std::move(items));
        }
        case vaCollection:
            return collection();
        default:
            pos_ = at;
            fail(QStringLiteral("unknown value type %1").arg(type));
        }
    }

    // A real that is not finite is read as 0: no property wants one, and the text form
    // cannot hold it.
    static FormValue real(double v, FloatKind kind)
    {
        // This also covers an extended number too large for a double, which DoubleFromExtended
        // returns as infinity.
        return FormValue::Real(std::isfinite(v) ? v : 0.0, kind);
    }

    // An item is an optional integer, a vaList byte, and properties up to a zero byte; another
    // zero closes the collection.
    FormValue collection()
    {
        const Nested nested(budget_);
        std::vector<FormItem> items;
        while (peek() != vaNull) {
            budget_.take();
            // An item counts as a level of its own inside the collection's.
            const Nested inItem(budget_);
            FormItem item;
            // The type byte tells an order number from the vaList byte that begins the properties.
            // A 64-bit integer is not taken as an order, so the cast below loses nothing.
            if (const uint8_t t = peek(); t == vaInt8 || t == vaInt16 || t == vaInt32) {
                const FormValue order = value();
                item.order = static_cast<int32_t>(order.integer);
            }
            if (byte() != vaList) {
                // byte() has moved past the wrong byte; stepping back makes the error name it.
                --pos_;
                fail(QStringLiteral("a collection item that is no list"));
            }
            properties(item.properties);
            items.push_back(std::move(item));
        }
        ++pos_;
        return FormValue::Items(std::move(items));
    }

    std::span<const uint8_t> data_;
    std::size_t pos_ = 0;
    // One budget serves the whole read, so what is spent in one branch of the tree is missing in
    // the others.
    StreamBudget budget_;
};

// ---- Writing -------------------------------------------------------------------------

// The 1252 bytes of a text, or nullopt when a character has no place in code page 1252.
std::optional<std::string> Exact1252(const QString& text)
{
    // Converting back and comparing finds the characters that the first conversion could not keep.
    std::string out = To1252(text);
    if (QStringFrom1252(out) != text) return std::nullopt;
    return out;
}

// Appends to `out`, which the callers may fill beforehand with a signature or header. After a
// StreamError it holds a partial stream that must be dropped.
class Writer {
public:
    std::vector<uint8_t> out;

    void object(const FormNode& node)
    {
        // A class name of 240 bytes or more would read as a flags byte: it gets one too.
        if (node.flags != 0 || node.className.size() >= 0xF0) {
            out.push_back(static_cast<uint8_t>(0xF0 | (node.flags & 0x0F)));
            // The position follows the flags byte only when the flag says so, just as
            // Reader::object expects it.
            if (node.flags & ffChildPos) integer(node.childPos);
        }
        shortString(node.className, "class name");
        shortString(node.name, "name");
        properties(node.properties);
        for (const FormNode& child : node.children) object(child);
        out.push_back(vaNull);
    }

    template <class T>
    void scalar(T v)
    {
        // Grows the vector first, then stores the value in little-endian order into the new bytes.
        const std::size_t at = out.size();
        out.resize(at + sizeof(T));
        storeLE(out.data() + at, v);
    }

private:
    [[noreturn]] static void fail(const QString& what) { throw StreamError{what}; }

    void bytes(std::string_view b) { out.insert(out.end(), b.begin(), b.end()); }

    void shortString(const QString& text, const char* what)
    {
        // The length has one byte, so 255 is the limit. A character outside code page 1252 is
        // refused as well, since names have no wide form.
        const std::optional<std::string> b = Exact1252(text);
        if (!b || b->size() > 255)
            fail(QStringLiteral("the %1 %2 does not fit the binary form")
                     .arg(QLatin1String(what), text));
        out.push_back(static_cast<uint8_t>(b->size()));
        bytes(*b);
    }

    void properties(std::span<const FormProperty> list)
    {
        for (const FormProperty& p : list) {
            shortString(p.name, "property name");
            value(p.value);
        }
        out.push_back(vaNull);
    }

    // Takes the narrowest type that holds the value: 127 goes as vaInt8, 128 as vaInt16, 40000 as
    // vaInt32 and 3000000000 as vaInt64. A small number that was read from a wider type therefore
    // comes out shorter.
    void integer(int64_t v)
    {
        if (v >= INT8_MIN && v <= INT8_MAX) {
            out.push_back(vaInt8);
            scalar(static_cast<int8_t>(v));
        } else if (v >= INT16_MIN && v <= INT16_MAX) {
            out.push_back(vaInt16);
            scalar(static_cast<int16_t>(v));
        } else if (v >= INT32_MIN && v <= INT32_MAX) {
            out.push_back(vaInt32);
            scalar(static_cast<int32_t>(v));
        } else {
            out.push_back(vaInt64);
            scalar(v);
        }
    }

    void real(const FormValue& v)
    {
        // The kind recorded with the value decides the width, so a number goes back as the type it
        // was read from. Currency writes the integer and not the real.
        switch (v.floatKind) {
        case FloatKind::Extended: {
            out.push_back(vaExtended);
            const std::array<uint8_t, 10> e = ExtendedFromDouble(v.real);
            out.insert(out.end(), e.begin(), e.end());
            break;
        }
        case FloatKind::Double:
            out.push_back(vaDouble);
            scalar(v.real);
            break;
        case FloatKind::Single:
            out.push_back(vaSingle);
            scalar(static_cast<float>(v.real));
            break;
        case FloatKind::Currency:
            out.push_back(vaCurrency);
            scalar(v.integer);
            break;
        case FloatKind::Date:
            out.push_back(vaDate);
            scalar(v.real);
            break;
        }
    }

    // Chooses the shortest form that loses nothing: 255 characters fit vaString, 256 need
    // vaLString, and one character outside code page 1252 sends the whole text to vaWString. "ab"
    // becomes the bytes 6, 2, 97, 98.
    void text(const QString& t)
    {
        if (const std::optional<std::string> b = Exact1252(t)) {
            if (b->size() <= 255) {
                out.push_back(vaString);
                out.push_back(static_cast<uint8_t>(b->size()));
            } else {
                out.push_back(vaLString);
                scalar(static_cast<int32_t>(b->size()));
            }
            bytes(*b);
            return;
        }
        out.push_back(vaWString);
        // Counts UTF-16 units, so a character outside the basic plane counts as two, as the reader
        // expects.
        scalar(static_cast<int32_t>(t.size()));
        for (QChar c : t) scalar(static_cast<uint16_t>(c.unicode()));
    }

    void value(const FormValue& v)
    {
        switch (v.kind) {
        case ValueKind::Integer:
            integer(v.integer);
            break;
        case ValueKind::Float:
            real(v);
            break;
        case ValueKind::String:
            text(v.text);
            break;
        case ValueKind::Ident:
            // These three have type bytes of their own and carry no text; other identifiers are
            // written out by name.
            if (v.isIdent("True")) {
                out.push_back(vaTrue);
            } else if (v.isIdent("False")) {
                out.push_back(vaFalse);
            } else if (v.isIdent("nil")) {
                out.push_back(vaNil);
            } else {
                out.push_back(vaIdent);
                shortString(v.text, "identifier");
            }
            break;
        case ValueKind::Set:
            out.push_back(vaSet);
            for (const QString& name : v.names) {
                // An empty name would be read as the end of the set, and the elements after it as
                // something else.
                if (name.isEmpty()) fail(QStringLiteral("an empty name in a set"));
                shortString(name, "set element");
            }
            out.push_back(0);
            break;
        case ValueKind::List:
            out.push_back(vaList);
            for (const FormValue& item : v.list) value(item);
            out.push_back(vaNull);
            break;
        case ValueKind::Binary:
            out.push_back(vaBinary);
            scalar(static_cast<int32_t>(v.bytes.size()));
            out.insert(out.end(), v.bytes.begin(), v.bytes.end());
            break;
        case ValueKind::Collection:
            out.push_back(vaCollection);
            for (const FormItem& item : v.items) {
                // The order number is left out when the item has none; the vaList byte that
                // follows lets the reader tell.
                if (item.order) integer(*item.order);
                out.push_back(vaList);
                properties(item.properties);
            }
            out.push_back(vaNull);
            break;
        }
    }
};

}  // namespace

// Looks at the first bytes alone, so a true result does not promise that ReadBinaryForm succeeds.
// Input shorter than a prefix does not match it.
bool IsBinaryForm(std::span<const uint8_t> bytes)
{
    const auto startsWith = [&](std::span<const uint8_t> prefix) {
        return bytes.size() >= prefix.size() &&
               std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
    };
    return startsWith(kSignature) || startsWith(kResourceType);
}

bool ReadBinaryForm(std::span<const uint8_t> bytes, FormNode& root, QString& error)
{
    Reader reader(bytes);
    // Read into a local node, so the caller's `root` stays unchanged when the stream fails
    // halfway.
    FormNode node;
    try {
        reader.root(node);
    } catch (const StreamError& e) {
        error = e.text;
        return false;
    }
    root = std::move(node);
    return true;
}

std::optional<std::vector<uint8_t>> WriteBinaryForm(const FormNode& root, QString& error)
{
    Writer writer;
    writer.out.assign(std::begin(kSignature), std::end(kSignature));
    try {
        writer.object(root);
    } catch (const StreamError& e) {
        error = e.text;
        return std::nullopt;
    }
    // `out` is a member, so without std::move the return would copy the whole stream.
    return std::move(writer.out);
}

std::optional<std::vector<uint8_t>> WriteFormResource(const FormNode& root, QString& error)
{
    // The body is written first because the header holds its size. A failure has filled `error`
    // already.
    const std::optional<std::vector<uint8_t>> body = WriteBinaryForm(root, error);
    if (!body) return std::nullopt;
    Writer header;
    header.out.assign(std::begin(kResourceType), std::end(kResourceType));
    // The resource is named after the root's class in capitals and closed by a zero byte, which is
    // where skipResourceHeader stops.
    const std::string name = UpperCase1252(To1252(root.className));
    header.out.insert(header.out.end(), name.begin(), name.end());
    header.out.push_back(0);
    header.scalar(kResourceFlags);
    header.scalar(static_cast<uint32_t>(body->size()));
    header.out.insert(header.out.end(), body->begin(), body->end());
    return std::move(header.out);
}

// Bytes 0 to 7 hold the mantissa with its leading 1 written out, bytes 8 and 9 the sign and a
// 15-bit exponent. For 1.0 the exponent is 16383 and the mantissa 2^63, which ldexp scales by -63
// to 1.
double DoubleFromExtended(std::span<const uint8_t, 10> bytes)
{
    const uint64_t mantissa = loadLE<uint64_t>(bytes.data());
    const uint16_t top = loadLE<uint16_t>(bytes.data() + 8);
    const bool negative = (top & 0x8000) != 0;
    const int exponent = top & 0x7FFF;
    double magnitude = 0;
    if (exponent == 0x7FFF) {
        // The shift drops the leading bit: nothing left means infinity, anything else is not a
        // number.
        magnitude = (mantissa << 1) == 0 ? HUGE_VAL : std::nan("");
    } else if (mantissa != 0) {
        // The mantissa is an integer with its point after bit 63; ldexp rounds once.
        magnitude = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
    }
    // The sign is applied last, so that a negative zero keeps it.
    return negative ? -magnitude : magnitude;
}

std::array<uint8_t, 10> ExtendedFromDouble(double value)
{
    std::array<uint8_t, 10> out{};
    // signbit also sees the sign of -0.0, which a comparison with 0 would miss.
    uint16_t top = std::signbit(value) ? 0x8000 : 0;
    uint64_t mantissa = 0;
    if (std::isnan(value)) {
        top |= 0x7FFF;
        // The leading bit and the top fraction bit are set, so DoubleFromExtended finds a fraction
        // and gives a NaN again.
        mantissa = 0xC000000000000000ull;
    } else if (std::isinf(value)) {
        top |= 0x7FFF;
        mantissa = 0x8000000000000000ull;
    } else if (value != 0) {
        int exponent = 0;
        // For 6.0 this gives 0.75 with exponent 3. The mantissa becomes 0.75 times 2^64, or
        // 0xC000000000000000, and the stored exponent is 3 - 1 + 16383 = 16385.
        const double fraction = std::frexp(std::fabs(value), &exponent);  // in [0.5, 1)
        // Every double's mantissa fits 53 bits, so this product is exact.
        mantissa = static_cast<uint64_t>(std::ldexp(fraction, 64));
        // One is taken off because the format counts its mantissa from 1 up to 2, while frexp's
        // fraction is half of that.
        top |= static_cast<uint16_t>(exponent - 1 + 16383);
    }
    storeLE(out.data(), mantissa);
    storeLE(out.data() + 8, top);
    return out;
}

}  // namespace qel::forms
