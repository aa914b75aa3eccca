// The form-file stream: every value kind in the text form and in the binary form, each as a
// hand-assembled byte sequence; both forms reading into equal trees and writing back the
// same; the 80-bit reals; and streams that are cut, lie about lengths or nest too deep.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "forms/stream/binary_form.h"
#include "forms/stream/form_stream.h"
#include "forms/stream/text_form.h"

namespace qel::forms {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes B(std::initializer_list<int> values)
{
    Bytes out;
    for (int v : values) out.push_back(static_cast<uint8_t>(v));
    return out;
}

Bytes Ascii(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// "TPF0", an object X of class TX with one property P holding `value`, and no children.
Bytes OneProperty(const Bytes& value)
{
    return Ascii("TPF0") + B({2}) + Ascii("TX") + B({1}) + Ascii("X") + B({1}) + Ascii("P") +
           value + B({0, 0});
}

QString TextForm(const QString& value)
{
    return QStringLiteral("object X: TX\n  P = ") + value + QStringLiteral("\nend\n");
}

FormNode ReadText(const QString& text)
{
    FormNode node;
    QString error;
    EXPECT_TRUE(ReadTextForm(text, node, error)) << error.toStdString();
    return node;
}

Bytes Extended(double v)
{
    const auto e = ExtendedFromDouble(v);
    return Bytes(e.begin(), e.end());
}

Bytes Double(double v)
{
    Bytes out(8);
    std::memcpy(out.data(), &v, 8);
    return out;
}

TEST(FormStream, EveryValueKindReadsTheSameFromTextAndFromItsBytes)
{
    const std::string longText(300, 'a');
    const struct {
        QString text;  // the value as a person writes it
        Bytes binary;  // its type byte and data in the binary form
        FormValue tree;
        QString written;  // what the writer writes for it, when not the text itself
    } cases[] = {
        {"5", B({2, 5}), FormValue::Int(5), {}},
        {"-300", B({3, 0xD4, 0xFE}), FormValue::Int(-300), {}},
        {"$12345678", B({4, 0x78, 0x56, 0x34, 0x12}), FormValue::Int(0x12345678), "305419896"},
        {"5000000000",
         B({19, 0x00, 0xF2, 0x05, 0x2A, 0x01, 0, 0, 0}),
         FormValue::Int(5000000000),
         {}},
        {"2.5", B({5, 0, 0, 0, 0, 0, 0, 0, 0xA0, 0x00, 0x40}), FormValue::Real(2.5), {}},
        {"-1E3", B({5}) + Extended(-1000), FormValue::Real(-1000), "-1000.0"},
        {"1.5s", B({15, 0x00, 0x00, 0xC0, 0x3F}), FormValue::Real(1.5, FloatKind::Single), {}},
        {"15000c", B({16, 0x98, 0x3A, 0, 0, 0, 0, 0, 0}), FormValue::Currency(15000), {}},
        {"45000.5d", B({17}) + Double(45000.5), FormValue::Real(45000.5, FloatKind::Date), {}},
        {"'it''s'#13#10'x'", B({6, 7}) + Ascii("it's\r\nx"), FormValue::Str("it's\r\nx"), {}},
        {"'ab' +\n    'cd'#$41", B({6, 5}) + Ascii("abcdA"), FormValue::Str("abcdA"), "'abcdA'"},
        {"#128'uro'", B({6, 4, 0x80}) + Ascii("uro"), FormValue::Str(u"\u20ACuro"_qs),
         "#8364'uro'"},
        {QString::fromStdString("'" + longText + "'"),
         B({12, 0x2C, 0x01, 0, 0}) + Ascii(longText),
         FormValue::Str(QString::fromStdString(longText)),
         {}},
        {"#1046'x'", B({18, 2, 0, 0, 0, 0x16, 0x04, 'x', 0}), FormValue::Str(u"\u0416x"_qs), {}},
        {"clBtnFace", B({7, 9}) + Ascii("clBtnFace"), FormValue::Ident("clBtnFace"), {}},
        {"True", B({9}), FormValue::Bool(true), {}},
        {"false", B({8}), FormValue::Bool(false), "False"},
        {"nil", B({13}), FormValue::Ident("nil"), {}},
        {"[fsBold, fsItalic]",
         B({11, 6}) + Ascii("fsBold") + B({8}) + Ascii("fsItalic") + B({0}),
         FormValue::SetOf({"fsBold", "fsItalic"}),
         {}},
        {"[]", B({11, 0}), FormValue::SetOf({}), {}},
        {"(\n    'a'\n    'b')",
         B({1, 6, 1, 'a', 6, 1, 'b', 0}),
         FormValue::List({FormValue::Str("a"), FormValue::Str("b")}),
         {}},
        {"{0001ABFF}", B({10, 4, 0, 0, 0, 0x00, 0x01, 0xAB, 0xFF}),
         FormValue::Bytes(QByteArray("\x00\x01\xAB\xFF", 4)), "{\n    0001ABFF}"},
        {"<\n    item\n      Width = 80\n    end\n    item [2]\n    end>",
         B({14, 1, 5}) + Ascii("Width") + B({2, 80, 0, 2, 2, 1, 0, 0}),
         FormValue::Items(
             {FormItem{std::nullopt, {{"Width", FormValue::Int(80), 0}}}, FormItem{2, {}}}),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const FormNode fromText = ReadText(TextForm(c.text));
        ASSERT_EQ(fromText.properties.size(), 1u);
        EXPECT_EQ(fromText.properties[0].value, c.tree);

        QString error;
        const auto written = WriteBinaryForm(fromText, error);
        ASSERT_TRUE(written) << error.toStdString();
        EXPECT_EQ(*written, OneProperty(c.binary));

        FormNode fromBytes;
        ASSERT_TRUE(ReadBinaryForm(OneProperty(c.binary), fromBytes, error)) << error.toStdString();
        EXPECT_EQ(fromBytes, fromText);

        // Text to binary to text is stable, and the text reads back equal.
        const QString text = WriteTextForm(fromBytes);
        EXPECT_EQ(text, TextForm(c.written.isEmpty() ? c.text : c.written));
        EXPECT_EQ(ReadText(text), fromText);
    }
}

TEST(FormStream, BinaryOnlyKindsReadAsTheirValues)
{
    const struct {
        Bytes binary;
        FormValue tree;
    } cases[] = {
        {B({21}) + Double(0.1), FormValue::Real(0.1, FloatKind::Double)},
        {B({20, 3, 0, 0, 0, 0xC3, 0xA9, 'x'}), FormValue::Str(u"\u00E9x"_qs)},
        {B({5, 0x35, 0xC2, 0x68, 0x21, 0xA2, 0xDA, 0x0F, 0xC9, 0x00, 0x40}), FormValue::Real(M_PI)},
    };
    for (const auto& c : cases) {
        FormNode node;
        QString error;
        ASSERT_TRUE(ReadBinaryForm(OneProperty(c.binary), node, error)) << error.toStdString();
        EXPECT_EQ(node.properties[0].value, c.tree);
    }
}

TEST(FormStream, ObjectsNestWithTheirFlagsInBothForms)
{
    const QString text = "inherited Form1: TQELForm\n"
                         "  Caption = 'Main'\n"
                         "  object Panel1: TPanel\n"
                         "    object TLabel\n"
                         "    end\n"
                         "  end\n"
                         "  inline Frame1: TFrame [3]\n"
                         "  end\n"
                         "end\n";
    const FormNode tree = ReadText(text);
    ASSERT_EQ(tree.children.size(), 2u);
    EXPECT_EQ(tree.flags, ffInherited);
    EXPECT_EQ(tree.children[0].children[0].className, "TLabel");
    EXPECT_EQ(tree.children[0].children[0].name, "");
    EXPECT_EQ(tree.children[1].flags, ffInline | ffChildPos);
    EXPECT_EQ(tree.children[1].childPos, 3);
    EXPECT_EQ(WriteTextForm(tree), text);

    QString error;
    const auto bytes = WriteFormResource(tree, error);
    ASSERT_TRUE(bytes) << error.toStdString();
    // The resource header names the root's class in upper case and counts what follows.
    const Bytes header = B({0xFF, 0x0A, 0x00}) + Ascii("TQELFORM") + B({0, 0x30, 0x10});
    ASSERT_GT(bytes->size(), header.size() + 4);
    EXPECT_TRUE(std::equal(header.begin(), header.end(), bytes->begin()));
    EXPECT_EQ(bytes->size() - header.size() - 4, static_cast<std::size_t>((*bytes)[header.size()]));
    EXPECT_EQ((*bytes)[header.size() + 4 + 4], 0xF1) << "the inherited flag";

    FormNode back;
    ASSERT_TRUE(ReadFormStream(*bytes, back, error)) << error.toStdString();
    EXPECT_EQ(back, tree);
    // Text in 1252 and text behind the UTF-8 mark read alike.
    const QByteArray utf8 = QByteArray("\xEF\xBB\xBF") + WriteTextForm(tree).toUtf8();
    ASSERT_TRUE(ReadFormStream(std::span(reinterpret_cast<const uint8_t*>(utf8.data()),
                                         static_cast<std::size_t>(utf8.size())),
                               back, error));
    EXPECT_EQ(back, tree);
}

TEST(FormStream, AClassNameThatLooksLikeAFlagsByteKeepsItsPlace)
{
    // A length byte of 240 or more would read as flags: such a name gets a flags byte.
    const FormNode tree = ReadText("object " + QString(244, 'T') + "\nend\n");
    QString error;
    const auto bytes = WriteBinaryForm(tree, error);
    ASSERT_TRUE(bytes) << error.toStdString();
    EXPECT_EQ((*bytes)[4], 0xF0);
    FormNode back;
    ASSERT_TRUE(ReadBinaryForm(*bytes, back, error)) << error.toStdString();
    EXPECT_EQ(back, tree);
}

TEST(FormStream, PropertiesNamedAsTheTextFormsWordsStayProperties)
{
    // The binary form names properties freely; its text must read back as the same tree.
    const Bytes item =
        B({14, 1, 3}) + Ascii("End") + B({2, 1}) + B({4}) + Ascii("item") + B({2, 2, 0, 0});
    const Bytes bytes = Ascii("TPF0") + B({2}) + Ascii("TX") + B({1}) + Ascii("X") + B({1}) +
                        Ascii("P") + item + B({3}) + Ascii("end") + B({2, 3}) + B({6}) +
                        Ascii("object") + B({2, 4}) + B({0, 0});
    FormNode tree;
    QString error;
    ASSERT_TRUE(ReadBinaryForm(bytes, tree, error)) << error.toStdString();
    ASSERT_EQ(tree.properties.size(), 3u);
    FormNode back;
    ASSERT_TRUE(ReadTextForm(WriteTextForm(tree), back, error))
        << error.toStdString() << "\n"
        << WriteTextForm(tree).toStdString();
    EXPECT_EQ(back, tree);
}

TEST(FormStream, ExtendedRealsKeepEveryDouble)
{
    const double values[] = {0.0,
                             -0.0,
                             1.0,
                             -2.5,
                             0.1,
                             1e300,
                             -1e-300,
                             5e-324,
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::infinity()};
    for (double v : values) {
        const auto e = ExtendedFromDouble(v);
        const double back = DoubleFromExtended(e);
        EXPECT_EQ(back, v) << v;
        EXPECT_EQ(std::signbit(back), std::signbit(v)) << v;
    }
    EXPECT_TRUE(std::isnan(DoubleFromExtended(ExtendedFromDouble(std::nan("")))));
    // An extended beyond the doubles' range is infinite, one below it zero.
    const uint8_t huge[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F - 1};
    EXPECT_TRUE(std::isinf(DoubleFromExtended(std::span<const uint8_t, 10>(huge))));
    const uint8_t tiny[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0x01, 0x00};
    EXPECT_EQ(DoubleFromExtended(std::span<const uint8_t, 10>(tiny)), 0.0);
}

TEST(FormStream, BadBytesAreRefusedWithWhatIsWrong)
{
    // Deeply nested lists: each level is one byte, so depth comes cheap.
    Bytes deep = Ascii("TPF0") + B({2}) + Ascii("TX") + B({1}) + Ascii("X") + B({1}) + Ascii("P");
    for (int i = 0; i < kMaxFormDepth + 1; ++i) deep.push_back(1);
    const struct {
        Bytes bytes;
        const char* error;
    } cases[] = {
        {Ascii("TPF1"), "does not start as a form"},
        {OneProperty(B({12, 0xFF, 0xFF, 0xFF, 0x7F, 'a'})),
         "a length of 2147483647 runs past the end"},
        {OneProperty(B({10, 0xFF, 0xFF, 0xFF, 0xFF})), "a negative length"},
        {OneProperty(B({22})), "unknown value type 22"},
        {OneProperty(B({0})), "unknown value type 0"},
        {OneProperty(B({7, 3}) + Ascii("a b")), "is no name"},
        {OneProperty(B({14, 7, 1, 'x'})), "a collection item that is no list"},
        {B({0xFF, 0x0A, 0x00, 'X', 0, 0x30, 0x10, 0xFF, 0, 0, 0}) + Ascii("TPF0"),
         "a resource size of 255 runs past the end"},
        {deep, "nests deeper than 64 levels"},
    };
    for (const auto& c : cases) {
        FormNode node;
        QString error;
        EXPECT_FALSE(ReadBinaryForm(c.bytes, node, error)) << c.error;
        EXPECT_TRUE(error.contains(QLatin1String(c.error))) << error.toStdString();
    }

    // Every cut of a whole form is refused as ending early.
    const FormNode tree =
        ReadText("object F: TF\n  A = 'x'\n  B = <\n    item\n      C = 1.5\n"
                 "    end>\n  D = (\n    1\n    [a])\n  object G: TG\n  end\nend\n");
    QString error;
    const auto whole = WriteBinaryForm(tree, error);
    ASSERT_TRUE(whole);
    for (std::size_t cut = 4; cut < whole->size(); ++cut) {
        FormNode node;
        EXPECT_FALSE(ReadBinaryForm(std::span(whole->data(), cut), node, error)) << cut;
        EXPECT_TRUE(error.contains("ends too early") || error.contains("runs past the end"))
            << cut << ": " << error.toStdString();
    }
}

TEST(FormStream, BadTextIsRefusedAtItsLine)
{
    QString deep;
    for (int i = 0; i <= kMaxFormDepth; ++i) deep += "object A: TA\n";
    const struct {
        QString text;
        const char* error;
    } cases[] = {
        {"", "Line 1: object expected"},
        {"thing X: TX\nend\n", "Line 1: object expected"},
        {"object X: TX\n  A = 1\n", "Line 3: end expected"},
        {"object X: TX\n  A = ?\nend\n", "Line 2: value expected"},
        {"object X: TX\n  A = 99999999999999999999\nend\n", "Line 2: invalid number"},
        {"object X: TX\n  A = 1e999\nend\n", "Line 2: invalid number"},
        {"object X: TX\n  A = 1e300s\nend\n", "Line 2: invalid number"},
        {"object X: TX\n  A = [a, b\nend\n", "Line 3: ']' expected"},
        {"object X: TX\n  A = <item end\nend\n", "Line 3: item expected"},
        {"object X: TX\nend\nobject Y: TY\nend\n", "Line 3: end of the form expected"},
        {deep, "Line 65: the form nests deeper than 64 levels"},
    };
    for (const auto& c : cases) {
        FormNode node;
        QString error;
        EXPECT_FALSE(ReadTextForm(c.text, node, error)) << c.error;
        EXPECT_EQ(error.toStdString(), c.error);
    }
    // A name the binary form cannot hold is refused by its writer, not cut.
    FormNode node = ReadText("object X: TX\n  P = " + QString(256, 'a') + "\nend\n");
    QString error;
    EXPECT_FALSE(WriteBinaryForm(node, error));
    EXPECT_TRUE(error.contains("does not fit the binary form")) << error.toStdString();
}

}  // namespace
}  // namespace qel::forms
