// Property lines of form-file text: every value type written and read back, the published
// lists, icons, pens and collections of the components, and texts the reader refuses.
#include "controls/base/form_text.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <memory>
#include <vector>

#include "controls/base/collection.h"
#include "controls/base/pen.h"
#include "controls/components/frame_panel.h"
#include "controls/components/xp_bar.h"
#include "tests/controls/test_app.h"

namespace qel::ui {
namespace {

// Writes objects as form-file text, reads them back and checks both the text and the restored
// values, then feeds the reader foreign, faulty and truncated input. Gizmo has a property for each
// value type under test, published in a table that links names to getters and setters; the writer
// and reader work through that table. Part and Parts supply the nested collection. References are
// the exception to a direct round trip: the reader hands them back by name, and the caller sets
// them afterwards.
constexpr std::string_view kSideNames[] = {"sdTop", "sdLeft", "sdRight"};
// A name's place in the array is its value, so sdRight is 2; in a set it is the bit number.
const EnumInfo kSideInfo{"TSide", kSideNames};

class Part : public Persistent {
public:
    static const ClassInfo kClass;
    const ClassInfo& classInfo() const override { return kClass; }
    QString Caption() const { return caption; }
    void SetCaption(const QString& v) { caption = v; }
    QString caption;
};
// Defined outside the class because the table takes pointers to its members; kClass below then
// refers to the table.
const PropertyInfo kPartProperties[] = {prop::String<&Part::Caption, &Part::SetCaption>("Caption")};
const ClassInfo Part::kClass{"TPart", nullptr, kPartProperties, nullptr};

class Parts : public Collection {
public:
    static const ClassInfo kClass;
    const ClassInfo& classInfo() const override { return kClass; }
    int32_t ItemCount() const override { return static_cast<int32_t>(items.size()); }
    // No range check: the index must lie between 0 and ItemCount() - 1.
    Persistent& ItemAt(int32_t i) const override { return *items[static_cast<std::size_t>(i)]; }
    Persistent& AddItem() override { return *items.emplace_back(std::make_unique<Part>()); }
    void ClearItems() override { items.clear(); }
    // Items are held by pointer, so a reference returned by AddItem stays valid while the vector
    // grows, until ClearItems.
    std::vector<std::unique_ptr<Part>> items;
};
const ClassInfo Parts::kClass{"TParts", nullptr, {}, nullptr};

// One property of every type a form file holds.
class Gizmo : public QObject, public Component {
public:
    static const ClassInfo kClass;
    // QObject is the first base and is therefore already built when Component receives this
    // object.
    explicit Gizmo(Component* owner = nullptr) : Component(*this, owner) { }
    const ClassInfo& classInfo() const override { return kClass; }

    int32_t Count() const { return count; }
    void SetCount(int32_t v) { count = v; }
    bool Flag() const { return flag; }
    void SetFlag(bool v) { flag = v; }
    QChar Letter() const { return letter; }
    void SetLetter(QChar v) { letter = v; }
    QString Label() const { return label; }
    void SetLabel(const QString& v) { label = v; }
    double Ratio() const { return ratio; }
    void SetRatio(double v) { ratio = v; }
    int32_t Side() const { return side; }
    void SetSide(int32_t v) { side = v; }
    int32_t Sides() const { return sides; }
    void SetSides(int32_t v) { sides = v; }
    const Pen& GetPen() const { return pen; }
    // Copies the contents into the Gizmo's own pen, so the caller's pen need not live on.
    void SetPen(const Pen& p) { pen.Assign(p); }
    Component* Buddy() const { return buddy; }
    void SetBuddy(Component* c) { buddy = c; }
    QStringList Lines() const { return lines; }
    void SetLines(const QStringList& v) { lines = v; }
    QByteArray Icon() const { return icon; }
    void SetIcon(const QByteArray& v) { icon = v; }
    // Published without a setter: reading a collection empties and refills this object in place.
    const Parts& GetParts() const { return parts; }

    // These starting values have to agree with the defaults in the property table; otherwise an
    // untouched Gizmo would no longer be written as empty text.
    int32_t count = 0;
    bool flag = false;
    QChar letter = u'a';
    QString label;
    double ratio = 0;
    int32_t side = 0, sides = 0;
    Pen pen;
    Component* buddy = nullptr;
    QStringList lines;
    QByteArray icon;
    Parts parts;
};
// The writer follows the order of this table, so moving an entry changes the expected text below.
// A value equal to the default given here is left out of the text.
const PropertyInfo kGizmoProperties[] = {
    prop::Integer<&Gizmo::Count, &Gizmo::SetCount>("Count", 0),
    prop::Boolean<&Gizmo::Flag, &Gizmo::SetFlag>("Flag", false),
    prop::Char<&Gizmo::Letter, &Gizmo::SetLetter>("Letter", 'a'),
    prop::String<&Gizmo::Label, &Gizmo::SetLabel>("Label"),
    prop::Float<&Gizmo::Ratio, &Gizmo::SetRatio>("Ratio"),
    prop::Enum<&Gizmo::Side, &Gizmo::SetSide>("Side", kSideInfo, 0),
    prop::SetOf<&Gizmo::Sides, &Gizmo::SetSides>("Sides", kSideInfo, 0),
    prop::Object<&Gizmo::GetPen, &Gizmo::SetPen>("Pen"),
    prop::Reference<&Gizmo::Buddy, &Gizmo::SetBuddy>("Buddy"),
    prop::List<&Gizmo::Lines, &Gizmo::SetLines>("Lines"),
    prop::Icon<&Gizmo::Icon, &Gizmo::SetIcon>("Icon"),
    prop::Collection<&Gizmo::GetParts>("Parts"),
};
const ClassInfo Gizmo::kClass{"TGizmo", &Component::kClass, kGizmoProperties, nullptr};

struct FormTextTest : ::testing::Test {
    void SetUp() override { TestApp(); }
};

TEST_F(FormTextTest, EveryTypeIsWrittenAndReadBack)
{
    Gizmo buddy;
    // A reference is written as the name of its target, so the buddy needs one.
    buddy.SetName("Buddy1");
    Gizmo g;
    g.count = -12;
    g.flag = true;
    g.letter = u'#';
    g.label = "it's\tdone";
    g.ratio = 2.5;
    g.side = 2;
    // Bits 0 and 2 are set, which gives [sdTop, sdRight].
    g.sides = 0b101;
    g.pen = Pen(3, 0xFF);
    g.pen.SetStyle(PenStyle::psDot);
    g.buddy = &buddy;
    g.lines = {"one", "", "thr'ee"};
    // The length is passed because the data starts with a zero byte, where a plain C string would
    // end.
    g.icon = QByteArray("\x00\x01\xAB\xFF", 4);
    // Left without a caption, so an item with nothing to write still has to appear as an item and
    // end pair.
    g.parts.AddItem();
    static_cast<Part&>(g.parts.AddItem()).caption = "second";

    // The 2 is the starting indent. In the label the quote is doubled and the tab, which cannot
    // stand inside quotes, becomes #9 between two quoted pieces.
    const QString text = WriteFormProperties(g, 2);
    EXPECT_EQ(text, "  Count = -12\n"
                    "  Flag = True\n"
                    "  Letter = '#'\n"
                    "  Label = 'it''s'#9'done'\n"
                    "  Ratio = 2.5\n"
                    "  Side = sdRight\n"
                    "  Sides = [sdTop, sdRight]\n"
                    "  Pen.Color = 255\n"
                    "  Pen.Style = psDot\n"
                    "  Pen.Width = 3\n"
                    "  Buddy = Buddy1\n"
                    "  Lines.Strings = (\n"
                    "    'one'\n"
                    "    ''\n"
                    "    'thr''ee')\n"
                    "  Icon.Data = {\n"
                    "    0001ABFF}\n"
                    "  Parts = <\n"
                    "    item\n"
                    "    end\n"
                    "    item\n"
                    "      Caption = 'second'\n"
                    "    end>\n");

    Gizmo back;
    const FormReadResult read = ReadFormProperties(back, text);
    ASSERT_TRUE(read) << read.error.toStdString();
    EXPECT_EQ(back.count, -12);
    EXPECT_TRUE(back.flag);
    EXPECT_EQ(back.letter, u'#');
    EXPECT_EQ(back.label, g.label);
    EXPECT_EQ(back.ratio, 2.5);
    EXPECT_EQ(back.side, 2);
    EXPECT_EQ(back.sides, 0b101);
    EXPECT_EQ(back.pen, g.pen);
    EXPECT_EQ(back.lines, g.lines);
    EXPECT_EQ(back.icon, g.icon);
    ASSERT_EQ(back.parts.ItemCount(), 2);
    EXPECT_EQ(back.parts.items[1]->caption, "second");
    // References wait for the form's components.
    EXPECT_EQ(back.buddy, nullptr);
    // The reader returns the name together with the property it belongs to, so a caller can set it
    // once the component exists.
    ASSERT_EQ(read.references.size(), 1u);
    EXPECT_EQ(read.references[0].name, "Buddy1");
    // The cast selects the object form of the property value.
    EXPECT_TRUE(SetProperty(read.references[0].property, static_cast<Persistent*>(&buddy)));
    // With the reference set, writing again must give the identical text, which also covers
    // anything the single checks above miss.
    EXPECT_EQ(WriteFormProperties(back, 2), text);

    // What a new object has is not written.
    EXPECT_EQ(WriteFormProperties(Gizmo()), "");
}

TEST_F(FormTextTest, TheReaderTakesWhatOtherWritersWrite)
{
    Gizmo g;
    g.parts.AddItem();  // replaced, not added to
    // Packs several variations into one text: names in lower case, two properties on one line,
    // hexadecimal $10 for 16, a colour by name, a string joined with + across lines, character
    // codes in both notations, and empty lists and sets.
    const FormReadResult read = ReadFormProperties(g, u"count = $10 pen.color = clRed\n"
                                                      u"Label = 'a' +\n  'b'#13#$0A'c'\n"
                                                      u"Lines.Strings = ()\n"
                                                      u"Sides = []\n"
                                                      u"Parts = <item Caption = 'x' end>\n");
    ASSERT_TRUE(read) << read.error.toStdString();
    EXPECT_EQ(g.count, 16);
    EXPECT_EQ(g.pen.Color(), 0xFF);
    EXPECT_EQ(g.label, "ab\r\nc");
    // One item, not two: the part added before reading was cleared.
    ASSERT_EQ(g.parts.ItemCount(), 1);
    EXPECT_EQ(g.parts.items[0]->caption, "x");
}

TEST_F(FormTextTest, BadTextStopsAtItsLineAndKeepsWhatWasRead)
{
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"Count = 1\nMissing = 2\n", "Line 2: property Missing does not exist"},
        {"Count = 1\nSide = sdBottom\n", "Line 2: invalid value for Side"},
        {"Count = 1\nFlag = 1\n", "Line 2: invalid value for Flag"},
        {"Count = 1\nLabel = 'open\n", "Line 2: unterminated text"},
        {"Count = 1\nIcon.Data = {ABC}\n", "Line 2: invalid binary value"},
        {"Count = 1\nIcon.Data = {AB", "Line 2: '}' expected"},
        {"Count = 1\nIcon = {AB}", "Line 2: property Icon does not exist"},
        {"Count = 1\nLines.Strings = ('a'", "Line 2: ')' expected"},
        {"Count = 1\nParts = <item\nCaption = 'x'\n", "Line 4: end expected"},
        {"Count = 1\nParts = <thing end>", "Line 2: item expected"},
        {"Count = 1\nPen.Width = 99999999999\n", "Line 2: invalid value for Pen.Width"},
        {"Count = 1\nLabel = #70000\n", "Line 2: invalid character code"},
        {"Count = 1\nCount 2\n", "Line 2: '=' expected"},
    };
    for (const auto& c : cases) {
        Gizmo g;
        const FormReadResult read = ReadFormProperties(g, QString::fromLatin1(c.text));
        EXPECT_EQ(read.error.toStdString(), c.error) << c.text;
        EXPECT_EQ(g.count, 1) << c.text;
    }
}

TEST_F(FormTextTest, EveryCutOfAFormTextReadsOrFailsWithinIt)
{
    Gizmo g;
    g.label = "a'b";
    g.lines = {"x", "y"};
    g.icon = "\x01\x02";
    g.sides = 3;
    static_cast<Part&>(g.parts.AddItem()).caption = "c";
    const QString text = WriteFormProperties(g);
    // Runs from the empty text up to and including the full one, with a new object for each
    // length. Some cuts are valid, such as the empty text, so success is accepted; a failure has
    // to carry a line number. The quote in the label and the open brackets make for cuts in the
    // middle of a value.
    for (qsizetype cut = 0; cut <= text.size(); ++cut) {
        Gizmo back;
        const QString head = text.left(cut);
        const FormReadResult read = ReadFormProperties(back, head);
        if (!read) {
            EXPECT_TRUE(read.error.startsWith("Line ")) << cut;
        }
    }
}

TEST_F(FormTextTest, TaskBarItemsAndFrameIconTravelThroughFormText)
{
    TQELXPBar bar;
    bar.Items().Add().SetCaption("Open");
    TQELXPBarItem& second = bar.Items().Add();
    second.SetCaption("Close");
    second.SetGroupIndex(2);
    TQELXPBar copy;
    // The text is written from one bar and read into another, so the items must be created by the
    // reader.
    ASSERT_TRUE(ReadFormProperties(copy, WriteFormProperties(bar)));
    ASSERT_EQ(copy.Items().Count(), 2);
    EXPECT_EQ(copy.Items().Items(0).Caption(), "Open");
    EXPECT_EQ(copy.Items().Items(1).GroupIndex(), 2);

    // Real PNG bytes are needed, because the panel decodes its icon data into an image.
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    TSMFramePanel panel;
    panel.SetIconData(bytes);
    EXPECT_FALSE(panel.Icon().isNull());
    TSMFramePanel other;
    ASSERT_TRUE(ReadFormProperties(other, WriteFormProperties(panel)));
    // The bytes must come back unchanged, not re-encoded from the decoded icon.
    EXPECT_EQ(other.IconData(), bytes);
    EXPECT_EQ(other.Icon().size(), QSize(16, 16));

    other.SetIconData("not an image");  // kept for the form file, shown as no icon
    EXPECT_TRUE(other.Icon().isNull());
}

}  // namespace
}  // namespace qel::ui
