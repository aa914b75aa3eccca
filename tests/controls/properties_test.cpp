// Published properties: lookup by name, dotted names, kinds, stream defaults, the class
// registry and the component base they hang on.
#include "controls/base/properties.h"

#include <gtest/gtest.h>

#include <QObject>
#include <memory>

#include "controls/base/class_registry.h"
#include "controls/base/component.h"
#include "controls/base/font.h"
#include "controls/base/form.h"
#include "controls/base/mask_edit.h"
#include "tests/controls/test_app.h"

namespace qel::ui {
namespace {

// Checks the published property system on a made-up class with a property of each type, on its
// subclass, and on real controls and fonts. A class description names its parent class and its own
// property rows, and a lookup by name goes through that chain, so inherited properties are found
// too. On top of the lookup stand reading and writing, dotted names and the question whether a
// value belongs in a form file. The last tests cover the class registry and how a component
// relates to its owner.
constexpr std::string_view kShapeNames[] = {"stCircle", "stSquare"};
// An enum value is an index into these names, so 0 and 1 are valid for TShape and 2 is refused.
const EnumInfo kShapeInfo{"TShape", kShapeNames};

// One property of every type.
class Gadget : public QObject, public Component {
public:
    static const ClassInfo kClass;
    // QObject is the first base and so is already built when Component is handed *this.
    explicit Gadget(Component* owner = nullptr) : Component(*this, owner) { }
    const ClassInfo& classInfo() const override { return kClass; }

    int32_t Count() const { return count_; }
    void SetCount(int32_t v) { count_ = v; }
    bool Flag() const { return flag_; }
    void SetFlag(bool v) { flag_ = v; }
    QChar Letter() const { return letter_; }
    void SetLetter(QChar v) { letter_ = v; }
    QString Label() const { return label_; }
    void SetLabel(const QString& v) { label_ = v; }
    double Ratio() const { return ratio_; }
    void SetRatio(double v) { ratio_ = v; }
    int32_t Shape() const { return shape_; }
    void SetShape(int32_t v) { shape_ = v; }
    const Font& GetFont() const { return font_; }
    // Copies the values into the gadget's own font, so the caller keeps its object and may free
    // it.
    void SetFont(const Font& f) { font_.Assign(f); }
    Component* Buddy() const { return buddy_; }
    // Just a pointer: the gadget neither copies nor frees its buddy.
    void SetBuddy(Component* c) { buddy_ = c; }
    int32_t Fixed() const { return 42; }

    // Has to agree with the default of 5 in the property row, or a new gadget would count as
    // changed and be written out.
    int32_t count_ = 5;
    bool flag_ = false;
    QChar letter_;
    QString label_;
    double ratio_ = 0;
    int32_t shape_ = 0;
    Font font_;
    Component* buddy_ = nullptr;
};

// The accessors are template arguments, and a number after the name is the stream default. Letter
// has none, so it is written each time, and Fixed has no setter, which makes it read-only.
const PropertyInfo kGadgetProperties[] = {
    prop::Integer<&Gadget::Count, &Gadget::SetCount>("Count", 5),
    prop::Boolean<&Gadget::Flag, &Gadget::SetFlag>("Flag", false),
    prop::Char<&Gadget::Letter, &Gadget::SetLetter>("Letter"),
    prop::String<&Gadget::Label, &Gadget::SetLabel>("Label"),
    prop::Float<&Gadget::Ratio, &Gadget::SetRatio>("Ratio"),
    prop::Enum<&Gadget::Shape, &Gadget::SetShape>("Shape", kShapeInfo, 0),
    prop::Object<&Gadget::GetFont, &Gadget::SetFont>("Font"),
    prop::Reference<&Gadget::Buddy, &Gadget::SetBuddy>("Buddy"),
    prop::Integer<&Gadget::Fixed>("Fixed"),
};
const ClassInfo Gadget::kClass{"TGadget", &Component::kClass, kGadgetProperties, nullptr};

// Republishes Count with another stream default.
class BigGadget : public Gadget {
public:
    static const ClassInfo kClass;
    using Gadget::Gadget;
    const ClassInfo& classInfo() const override { return kClass; }
};
// One row is enough: it uses Gadget's own accessors, and a lookup meets it before the row with 5
// in the parent class. The other names are still found through Gadget::kClass.
const PropertyInfo kBigGadgetProperties[] = {
    prop::Integer<&Gadget::Count, &Gadget::SetCount>("Count", 7),
};
const ClassInfo BigGadget::kClass{"TBigGadget", &Gadget::kClass, kBigGadgetProperties, nullptr};

struct PropertiesTest : ::testing::Test {
    // Qt needs its application object before the first widget is built.
    void SetUp() override { TestApp(); }
};

TEST_F(PropertiesTest, FoundByNameWithoutRegardToCaseAndOnlyOurs)
{
    MaskEdit edit;
    EXPECT_NE(FindProperty(edit.classInfo(), "editmask"), nullptr);
    EXPECT_NE(FindProperty(edit.classInfo(), "TABORDER"), nullptr);  // inherited
    EXPECT_NE(FindProperty(edit.classInfo(), "name"), nullptr);
    EXPECT_EQ(FindProperty(edit.classInfo(), "objectName"), nullptr);  // Qt's own stay hidden
    EXPECT_EQ(FindProperty(edit.classInfo(), "geometry"), nullptr);
    // A name has to match as a whole; a longer one that merely begins like a property is not
    // found.
    EXPECT_EQ(FindProperty(edit.classInfo(), "readOnlyX"), nullptr);

    // The value must have the property's own type, hence the explicit int32_t and QString.
    EXPECT_TRUE(SetProperty(edit, "left", int32_t{12}));
    EXPECT_TRUE(SetProperty(edit, "Text", QString("abc")));
    EXPECT_EQ(edit.Left(), 12);
    EXPECT_EQ(std::get<QString>(GetProperty(edit, "TEXT")), "abc");
}

TEST_F(PropertiesTest, EditLookPropertiesReachTheWidget)
{
    MaskEdit edit;
    EXPECT_EQ(std::get<int32_t>(GetProperty(edit, "BorderStyle")), 1);  // bsSingle
    EXPECT_TRUE(std::get<bool>(GetProperty(edit, "Ctl3D")));
    EXPECT_TRUE(SetProperty(edit, "BorderStyle", int32_t{0}));
    EXPECT_FALSE(edit.hasFrame());
    EXPECT_TRUE(SetProperty(edit, "Alignment", int32_t{1}));  // taRightJustify
    EXPECT_TRUE(edit.alignment().testFlag(Qt::AlignRight));
    EXPECT_TRUE(SetProperty(edit, "Ctl3D", false));
    EXPECT_FALSE(edit.Ctl3D());
    // There is no fourth alignment, so the write is refused.
    EXPECT_FALSE(SetProperty(edit, "Alignment", int32_t{3}));
}

TEST_F(PropertiesTest, EveryTypeReadsBackAndWrongValuesChangeNothing)
{
    Gadget g;
    Gadget buddy;
    EXPECT_TRUE(SetProperty(g, "Count", int32_t{-3}));
    EXPECT_TRUE(SetProperty(g, "Flag", true));
    EXPECT_TRUE(SetProperty(g, "Letter", QChar(u'x')));
    EXPECT_TRUE(SetProperty(g, "Label", QString("hi")));
    EXPECT_TRUE(SetProperty(g, "Ratio", 2.5));
    EXPECT_TRUE(SetProperty(g, "Shape", int32_t{1}));
    // A reference takes a Persistent pointer as an object property does, but keeps the pointer
    // itself: Buddy() returns the same address.
    EXPECT_TRUE(SetProperty(g, "Buddy", static_cast<Persistent*>(&buddy)));
    EXPECT_EQ(std::get<int32_t>(GetProperty(g, "count")), -3);
    EXPECT_EQ(std::get<bool>(GetProperty(g, "flag")), true);
    EXPECT_EQ(std::get<QChar>(GetProperty(g, "letter")), u'x');
    EXPECT_EQ(std::get<QString>(GetProperty(g, "label")), "hi");
    EXPECT_EQ(std::get<double>(GetProperty(g, "ratio")), 2.5);
    EXPECT_EQ(std::get<int32_t>(GetProperty(g, "shape")), 1);
    EXPECT_EQ(g.Buddy(), &buddy);

    EXPECT_FALSE(SetProperty(g, "Count", QString("7")));  // a text is no integer
    EXPECT_FALSE(SetProperty(g, "Shape", int32_t{2}));    // no such identifier
    EXPECT_FALSE(SetProperty(g, "Shape", int32_t{-1}));
    EXPECT_FALSE(SetProperty(g, "Fixed", int32_t{1}));  // read-only
    EXPECT_FALSE(SetProperty(g, "Missing", int32_t{1}));
    // Still the values from the accepted writes above: a refused write returns false and leaves
    // the old value alone.
    EXPECT_EQ(g.Count(), -3);
    EXPECT_EQ(g.Shape(), 1);
    // A missing property reads as an empty variant and does not throw, so a caller has to test for
    // that before std::get.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(GetProperty(g, "Missing")));

    Font bold;
    bold.SetStyle(fsBold);
    EXPECT_TRUE(SetProperty(g, "Font", static_cast<Persistent*>(&bold)));  // copies the values
    EXPECT_EQ(g.GetFont().Style(), fsBold);
    EXPECT_NE(&g.GetFont(), &bold);
}

TEST_F(PropertiesTest, DottedNamesGoOneLevelDeep)
{
    Gadget g;
    // Tells apart the two ways a dotted name can fail: an unknown first part, or a known first
    // part with something wrong after it.
    bool head = false;
    EXPECT_TRUE(SetProperty(g, "Font.Color", int32_t{clYellow}));
    EXPECT_EQ(g.GetFont().Color(), clYellow);
    // Both halves of a dotted name ignore case, and a new font has size 8.
    EXPECT_EQ(std::get<int32_t>(GetProperty(g, "FONT.SIZE")), 8);

    EXPECT_FALSE(FindPropertyPath(g, "Font.Nothing", &head));
    EXPECT_TRUE(head);                                        // the object part was found
    EXPECT_FALSE(FindPropertyPath(g, "Font.Name.X", &head));  // no second level
    EXPECT_FALSE(FindPropertyPath(g, "Count.X", &head));      // not an object
    // Count exists, so head is true after this lookup, even though Count holds no object to go
    // into.
    EXPECT_TRUE(head);
    EXPECT_FALSE(FindPropertyPath(g, "Nothing.Color", &head));
    EXPECT_FALSE(head);
    EXPECT_FALSE(FindPropertyPath(g, "Buddy.Tag"));  // a reference to nothing
    Gadget buddy;
    g.SetBuddy(&buddy);
    // With a buddy set, the path goes through the pointer to Tag, which Gadget inherits from its
    // base, and the write lands in the other object.
    EXPECT_TRUE(SetProperty(g, "Buddy.Tag", int32_t{9}));
    EXPECT_EQ(buddy.Tag(), 9);
}

TEST_F(PropertiesTest, KindLetters)
{
    const std::pair<const char*, char> cases[] = {
        {"Count", 'I'}, {"Shape", 'I'}, {"Flag", 'B'}, {"Letter", 'C'}, {"Label", 'S'},
        {"Ratio", 0},   {"Font", 0},    {"Buddy", 0},  {"Name", 'S'},   {"Tag", 'I'},
    };
    for (auto [name, letter] : cases)
        EXPECT_EQ(KindLetter(*FindProperty(Gadget::kClass, name)), letter) << name;
    EXPECT_EQ(KindLetter(*FindProperty(Font::kClass, "Style")), 0);  // a set
    EXPECT_EQ(KindLetter(*FindProperty(Font::kClass, "Pitch")), 'I');
}

TEST_F(PropertiesTest, StreamDefaultsDecideWhatAFormFileWrites)
{
    Gadget g;
    // Looks the property up from the object's actual class, so a BigGadget is judged by its own
    // default and not by Gadget's.
    auto stored = [&](const Persistent& object, const char* name) {
        return IsStoredValue(object, *FindProperty(object.classInfo(), name));
    };
    EXPECT_FALSE(stored(g, "Count"));  // 5, its default
    EXPECT_FALSE(stored(g, "Flag"));
    EXPECT_TRUE(stored(g, "Letter"));  // no default: always written
    // Label and Ratio were declared without a default, yet empty text and zero are left out; a
    // missing default forces writing for the character only.
    EXPECT_FALSE(stored(g, "Label"));  // empty text
    EXPECT_FALSE(stored(g, "Ratio"));  // zero
    EXPECT_FALSE(stored(g, "Name"));   // never: the object's header names it
    g.SetCount(7);
    g.SetLabel("x");
    EXPECT_TRUE(stored(g, "Count"));
    EXPECT_TRUE(stored(g, "Label"));

    BigGadget big;  // the subclass's own default wins
    // The inherited field still starts at 5, which differs from the subclass's default of 7, so
    // even an untouched object is written.
    EXPECT_TRUE(stored(big, "Count"));
    big.SetCount(7);
    EXPECT_FALSE(stored(big, "Count"));

    Font f;
    // A new font writes its Height and leaves out its Size.
    EXPECT_TRUE(stored(f, "Height"));
    EXPECT_FALSE(stored(f, "Size"));
    EXPECT_FALSE(stored(f, "Pitch"));
}

TEST_F(PropertiesTest, RegistryMakesClassesByTheirOriginalNames)
{
    Form form;
    EXPECT_EQ(Classes().find("tmaskedit"), &MaskEdit::kClass);
    EXPECT_EQ(Classes().find("TForm"), &Form::kClass);
    EXPECT_EQ(Classes().find("TNothing"), nullptr);
    EXPECT_TRUE(Classes().add(Gadget::kClass));
    // Adding the same description twice counts as success, so registration may safely run more
    // than once.
    EXPECT_TRUE(Classes().add(Gadget::kClass));  // the same class again
    // This description is a local and dies with the test, so it matters that the registry turns it
    // down and the name still leads to Gadget's.
    const ClassInfo other{"tgadget", nullptr, {}, nullptr};
    EXPECT_FALSE(Classes().add(other));  // another class under a taken name
    EXPECT_EQ(Classes().find("TGADGET"), &Gadget::kClass);
    // Being registered is not enough: find knows the class, but create returns null for it, so a
    // caller must check the result.
    EXPECT_EQ(Classes().create("TGadget", &form), nullptr);  // not made alone

    // The form becomes the owner, which is why the new control can be found in it by name and is
    // not deleted here.
    Component* made = Classes().create("TMaskEdit", &form);
    ASSERT_NE(made, nullptr);
    made->SetName("Edit1");
    EXPECT_EQ(form.FindComponent(u"EDIT1"), made);
    EXPECT_TRUE(made->classInfo().inheritsFrom(Control::kClass));
    EXPECT_FALSE(made->classInfo().inheritsFrom(Form::kClass));
}

TEST_F(PropertiesTest, OwnersKeepAndFreeTheirComponents)
{
    auto form = std::make_unique<Form>();
    form->SetName("FrmMain");
    auto* panel = new Form(form.get());  // a control placed inside another, both owned
    panel->SetName("Inner");
    panel->SetParent(form.get());
    // Owned by the form but placed in the panel, so two sides could free it: the owner through its
    // list and Qt through the parent widget.
    auto* edit = new MaskEdit(form.get());
    edit->SetName("Edit1");
    edit->SetParent(panel);
    auto* gadget = new Gadget(form.get());
    gadget->SetName("Gadget1");

    // The panel, the edit and the gadget: the count goes by owner, so the edit is included
    // although its parent is the panel.
    EXPECT_EQ(form->ComponentCount(), 3);
    // Names are unique within an owner without regard to case, so EDIT1 collides with Edit1. The
    // throw comes before any change, and the old name stays.
    EXPECT_THROW(gadget->SetName("EDIT1"), ComponentError);
    EXPECT_EQ(gadget->Name(), "Gadget1");
    // The check must leave out the component itself, or changing the case of its name would throw.
    gadget->SetName("GADGET1");  // its own name in another case
    EXPECT_EQ(form->FindComponent(u"gadget1"), gadget);
    // An empty name finds nothing, so components without a name cannot be fetched by accident.
    EXPECT_EQ(form->FindComponent(u""), nullptr);

    delete gadget;  // leaves the owner's list
    EXPECT_EQ(form->ComponentCount(), 2);
    // A QPointer turns null when its object is destroyed, so it can be asked after the form is
    // gone, when the raw pointers no longer may be used.
    QPointer<QWidget> watchEdit(edit), watchPanel(panel);
    form.reset();  // the panel takes the edit with it; nothing is freed twice
    EXPECT_TRUE(watchEdit.isNull());
    EXPECT_TRUE(watchPanel.isNull());
}

TEST_F(PropertiesTest, LoadingAndDesignStates)
{
    Form form;
    Gadget g(&form);
    // Loading lasts from here until Loaded is called.
    g.BeginLoading();
    EXPECT_TRUE(g.IsLoading());
    g.Loaded();
    EXPECT_FALSE(g.IsLoading());
    EXPECT_FALSE(IsDesignTimeOwner(g));
    // A Tag of -1 on the owning form marks design time for the components it owns, although the
    // gadget's own flag is not set.
    form.SetTag(-1);
    EXPECT_TRUE(IsDesignTimeOwner(g));
    // Back to 0, so that the gadget's own flag alone can account for the next result.
    form.SetTag(0);
    g.SetDesigning(true);
    EXPECT_TRUE(IsDesignTimeOwner(g));
    Gadget orphan;
    orphan.SetDesigning(true);
    EXPECT_FALSE(IsDesignTimeOwner(orphan));  // no form owns it
}

}  // namespace
}  // namespace qel::ui
