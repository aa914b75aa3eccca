// The form-file stream as a tree: what a form file holds, apart from any class that reads it.
//
// A form file describes one root object and the objects nested in it, each with its class
// name, its name and its properties in order. Both forms of the file (text and binary, see
// text_form.h and binary_form.h) read into this tree and write from it, so converting one
// into the other goes through here, and the layers above (instantiating a form, report
// templates, the compiler's form binding) read trees, never bytes.
//
// Values keep what the file says, not what a class makes of it: an integer is an integer
// whatever property it is for, an identifier may be an enumeration, True, False, nil, a
// colour name or a method name. Strings are Unicode here; the binary form stores them in
// code page 1252 where they fit and as UTF-16 where they do not.
//
// Invariants:
//  - Nothing in this folder includes a widget header: it reads and writes without a screen.
//  - A reader that hands back a tree has checked every length against the bytes that remain,
//    nested no deeper than kMaxFormDepth and made no more than kMaxFormValues values, so a
//    tree's size is bounded by its input.
//  - Equality of trees ignores where in a text a property stood (its line).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace qel::forms {

// Objects, lists, collections and their items together nest no deeper than this.
inline constexpr int kMaxFormDepth = 64;
// Values, properties and objects of one stream together.
inline constexpr std::size_t kMaxFormValues = std::size_t{1} << 19;
// The largest form file the readers take whole.
inline constexpr std::size_t kMaxFormFileSize = std::size_t{64} << 20;

enum class ValueKind : uint8_t { Integer, Float, String, Ident, Set, List, Binary, Collection };

// How a real is stored: its binary value type and its suffix in the text form.
enum class FloatKind : uint8_t { Extended, Double, Single, Currency, Date };

struct FormProperty;

// One item of a collection: an optional order number, then its properties.
struct FormItem {
    std::optional<int32_t> order;
    std::vector<FormProperty> properties;
    bool operator==(const FormItem&) const;
};

struct FormValue {
    ValueKind kind = ValueKind::Integer;
    FloatKind floatKind = FloatKind::Extended;
    // Integer; a currency's stored value (its tens of thousandths).
    int64_t integer = 0;
    double real = 0;
    QString text;       // String, Ident
    QStringList names;  // Set
    QByteArray bytes;   // Binary
    std::vector<FormValue> list;
    std::vector<FormItem> items;  // Collection

    static FormValue Int(int64_t v);
    static FormValue Real(double v, FloatKind kind = FloatKind::Extended);
    // A currency from its stored value, in tens of thousandths.
    static FormValue Currency(int64_t stored);
    static FormValue Str(const QString& v);
    static FormValue Ident(const QString& v);
    static FormValue Bool(bool v);
    static FormValue SetOf(const QStringList& v);
    static FormValue List(std::vector<FormValue> v);
    static FormValue Bytes(const QByteArray& v);
    static FormValue Items(std::vector<FormItem> v);

    // An identifier that is this word, without regard to case.
    bool isIdent(const char* word) const;
    bool operator==(const FormValue&) const;
};

struct FormProperty {
    QString name;  // dotted for a part of an owned object: "Font.Color", "Lines.Strings"
    FormValue value;
    int line = 0;  // where a text held it, 0 for a binary stream
    bool operator==(const FormProperty& o) const { return name == o.name && value == o.value; }
};

inline constexpr uint8_t ffInherited = 0x01;
inline constexpr uint8_t ffChildPos = 0x02;
inline constexpr uint8_t ffInline = 0x04;

struct FormNode {
    uint8_t flags = 0;
    int32_t childPos = 0;  // with ffChildPos
    QString className;
    QString name;
    std::vector<FormProperty> properties;
    std::vector<FormNode> children;
    int line = 0;

    bool operator==(const FormNode& o) const
    {
        return flags == o.flags && childPos == o.childPos && className == o.className &&
               name == o.name && properties == o.properties && children == o.children;
    }
};

// What a loader passed over, for its one warning: the first `listed` items joined by "; ",
// and how many more there were.
QString ListedPassedOver(const QStringList& items, qsizetype listed = 20);

// Raised inside the readers and writers; the public functions hand back its text.
struct StreamError {
    QString text;
};

// Counts what a reader makes and how deep it is, and refuses past the limits.
class StreamBudget {
public:
    void take();
    void enter();
    void leave() { --depth_; }

private:
    std::size_t values_ = 0;
    int depth_ = 0;
};

// One level deeper for a scope.
class Nested {
public:
    explicit Nested(StreamBudget& budget) : budget_(budget) { budget_.enter(); }
    ~Nested() { budget_.leave(); }
    Nested(const Nested&) = delete;
    Nested& operator=(const Nested&) = delete;

private:
    StreamBudget& budget_;
};

}  // namespace qel::forms
