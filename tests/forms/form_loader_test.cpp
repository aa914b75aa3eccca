// Designed forms read from form files: a form holding every class forms may name, made and
// shown offscreen (its picture is saved for a person to look at) and written back the same;
// the same form as hand-written text and as our own binary giving equal objects; what is
// passed over and what ends a load; and the plain and enciphered form files on disk.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "controls/base/bit_button.h"
#include "controls/base/buttons.h"
#include "controls/base/class_registry.h"
#include "controls/base/memos.h"
#include "controls/base/menus.h"
#include "controls/base/page_control.h"
#include "controls/base/picture.h"
#include "controls/entry/memo_enter.h"
#include "controls/entry/qel_combo_box.h"
#include "controls/grid/data_grid_control.h"
#include "core/runtime/cipher.h"
#include "core/runtime/cipher_keys.h"
#include "core/shared/runtime_settings.h"
#include "forms/form_classes.h"
#include "forms/form_loader.h"
#include "forms/form_writer.h"
#include "forms/stream/binary_form.h"
#include "forms/stream/text_form.h"
#include "platform/input_file.h"
#include "tests/forms/test_app.h"
#include "tests/support/scripted_dialogs.h"

namespace qel::forms {

// Trees print as the text form, so that a difference reads as one.
void PrintTo(const FormNode& node, std::ostream* os)
{
    *os << "\n" << WriteTextForm(node).toStdString();
}

namespace {

namespace fs = std::filesystem;
using namespace ui;

// The application has to exist before a form, being a widget, can be made, and the classes must be
// registered before a form can name them. The scripted dialogs record message boxes in place of a
// person answering them; as each test gets a new fixture object, the list starts empty.
struct FormLoaderTest : ::testing::Test {
    void SetUp() override
    {
        App();
        RegisterFormClasses();
    }
    ScopedDialogs dialogs;
};

// The span only points into the array, which must outlive it. A temporary passed straight into a
// call, as in BytesOf(text.toLatin1()), lasts until that call has returned.
std::span<const uint8_t> BytesOf(const QByteArray& b)
{
    return {reinterpret_cast<const uint8_t*>(b.constData()), static_cast<std::size_t>(b.size())};
}

// The length is passed along because a string_view need not end in a zero.
QString Name(std::string_view n)
{
    return QString::fromLatin1(n.data(), static_cast<qsizetype>(n.size()));
}

// Decides which objects get a cell and a size in the generated form. The grid is asked for by its
// own class, so the answer does not depend on its descending from Control.
bool Visual(const ClassInfo& cls)
{
    return cls.inheritsFrom(Control::kClass) || cls.inheritsFrom(DataGridControl::kClass);
}

// One object of every class the registry can make, laid out in cells; tab sheets go into
// the page controls, menu items into the menus, tool buttons into the tool bar.
QString EveryClassForm(QStringList& names)
{
    // Opens an object and leaves it open, so that the caller can put children inside before
    // calling close with the same indent. Each name is also added to names, which thereby lists
    // the objects in the order they stand in the text.
    const auto object = [&](const ClassInfo& cls, int indent, int cell) {
        // The class name loses its first letter and gains a running number, so a TLabel written
        // first becomes Label1. The number keeps names apart when a class occurs more than once,
        // as TMenuItem does.
        const QString name = Name(cls.name).mid(1) + QString::number(names.size() + 1);
        names += name;
        const QString in(indent, ' ');
        QString out = in + "object " + name + ": " + Name(cls.name) + "\n";
        // Eight cells make a row. Cell 10 is column 2 of row 1, so Left = 8 + 2 * 145 = 298 and
        // Top = 40 + 64 = 104. A cell of -1 means that no place or size is written.
        if (Visual(cls) && cell >= 0)
            out += in + QStringLiteral("  Left = %1\n").arg(8 + cell % 8 * 145) + in +
                   QStringLiteral("  Top = %1\n").arg(40 + cell / 8 * 64) + in + "  Width = 136\n" +
                   in + "  Height = 56\n";
        // What the person looking at the picture reads: each control's class (number edits
        // show their value instead).
        for (const char* text : {"Caption", "Text"})
            if (const PropertyInfo* p = FindProperty(cls, text);
                p && p->type == PropType::String && FindProperty(cls, "Value") == nullptr)
                out += in + "  " + text + " = '" + Name(cls.name) + "'\n";
        // The property must be one that is read as lines; having the name Lines is not enough.
        if (const PropertyInfo* p = FindProperty(cls, "Lines"); p && p->lines)
            out += in + "  Lines.Strings = (\n" + in + "    '" + Name(cls.name) + "')\n";
        if (FindProperty(cls, "SimpleText") != nullptr)
            out += in + "  SimplePanel = True\n" + in + "  SimpleText = '" + Name(cls.name) + "'\n";
        return out;
    };
    const auto close = [](int indent) { return QString(indent, ' ') + "end\n"; };
    // The width holds a full row: the last cell starts at 8 + 7 * 145 = 1023 and ends at 1159,
    // inside 1170.
    QString text = "object frmEvery: TQELForm\n  Caption = 'Every class'\n  ClientWidth = 1170\n"
                   "  ClientHeight = 720\n";
    int cell = 0;
    for (const ClassInfo* cls : Classes().all()) {
        const QString n = Name(cls->name);
        // Classes without a create function cannot be made from a stream, and the form classes are
        // the root's kind. Sheets, menu items and tool buttons are left out here because they are
        // written below, inside the parents they belong to.
        if (cls->create == nullptr || n == "TForm" || n == "TQELForm" || n == "TTabSheet" ||
            n == "TMenuItem" || n == "TToolButton")
            continue;
        const bool visual = Visual(*cls);
        // The cell number moves on only for visual classes, so the others leave no gaps in the
        // picture.
        text += object(*cls, 2, visual ? cell++ : -1);
        if (cls->inheritsFrom(PageControl::kClass)) {
            text += object(TabSheet::kClass, 4, -1);
            text += close(4);
        } else if (cls->inheritsFrom(TMenu::kClass)) {
            // One item inside another, so that the nesting of menus is loaded and written back
            // too. The inner one is closed first.
            text += object(TMenuItem::kClass, 4, -1);
            text += object(TMenuItem::kClass, 6, -1);
            text += close(6);
            text += close(4);
        } else if (n == "TToolBar") {
            text += object(TToolButton::kClass, 4, -1);
            text += close(4);
        }
        text += close(2);
    }
    return text + "end\n";
}

TEST_F(FormLoaderTest, AFormOfEveryClassLoadsShowsAndWritesBack)
{
    QStringList names;
    const QString text = EveryClassForm(names);
    const QByteArray bytes = text.toLatin1();
    TQELForm form;
    ASSERT_TRUE(LoadFormBytes(BytesOf(bytes), "EVERY.DFM", form));
    // The text after << is evaluated only when the expectation fails, that is, when there is a
    // first box to read.
    EXPECT_TRUE(dialogs->boxes().empty()) << dialogs->boxes()[0].text;
    EXPECT_EQ(form.Name(), "frmEvery");
    // Fatal, because the loop below uses the form's own count to index names.
    ASSERT_EQ(form.ComponentCount(), names.size());
    for (int i = 0; i < form.ComponentCount(); ++i)
        EXPECT_EQ(form.Components(i)->Name(), names[i]) << "stream order";
    EXPECT_FALSE(form.isVisible()) << "the loader never shows the form";
    // A lower bound, so that the test cannot pass on a registry that lost most of its classes: the
    // generated form would shrink with it and still load.
    EXPECT_GE(names.size(), 70);

    form.show();
    // The picture is taken once the window is really exposed, so that layout and first painting
    // are behind it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QImage picture = form.grab().toImage();
    // The picture must have the ClientWidth and ClientHeight given in the text.
    EXPECT_EQ(picture.size(), QSize(1170, 720));
    ASSERT_TRUE(
        picture.save(QString::fromStdString((OutputFolder() / "forms_every_class.png").string())));

    // Written as a tree and read back, it is the same form.
    const FormNode tree = FormTreeOf(form);
    // The round trip compares trees, not texts, so the layout of the generated text does not
    // matter, only the objects and their properties. A difference is shown through PrintTo.
    const QByteArray written = WriteTextForm(tree).toLatin1();
    TQELForm again;
    ASSERT_TRUE(LoadFormBytes(BytesOf(written), "AGAIN.DFM", again));
    EXPECT_EQ(FormTreeOf(again), tree);
    EXPECT_TRUE(dialogs->boxes().empty());
}

// An image's file in a format, behind its 32-bit size, as graphics' data in form files is.
QByteArray SizedImageFile(QSize size, const char* format)
{
    QImage image(size, QImage::Format_RGB32);
    // A QImage made from a size and a format starts with undefined pixels, so it is filled before
    // being saved.
    image.fill(Qt::red);
    QByteArray file;
    QBuffer buffer(&file);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    // The length is taken after saving, when the buffer has filled the array, and is placed in
    // front as four bytes in the machine's own order.
    const auto length = static_cast<uint32_t>(file.size());
    return QByteArray(reinterpret_cast<const char*>(&length), 4) + file;
}

// Glyph.Data holds a bitmap's data; Picture.Data the graphic's class name first.
QByteArray GlyphData()
{
    return SizedImageFile({2, 2}, "BMP");
}
QByteArray JpegPictureData()
{
    // The first byte, 0x0A, is the length of the name that follows: TJPEGImage has 10 letters.
    // With it the prefix is 11 bytes, a count that leaves out the literal's closing zero. The
    // escape ends by itself, since T is no hexadecimal digit.
    return QByteArray("\x0ATJPEGImage", 11) + SizedImageFile({3, 5}, "JPG");
}

TEST_F(FormLoaderTest, HandWrittenTextAndOurBinaryGiveEqualObjects)
{
    // One property for each way of writing a value: joined strings, sets, named constants, a date
    // with its d, hexadecimal, string lists, collections, binary data and references. The menu and
    // the status bar stand after the objects that refer to them, so those references can be
    // settled only after the later objects were read.
    const QString text =
        "object frmKinds: TQELForm\n"
        "  Caption = 'Line one'#13#10 +\n    'line two'\n"
        "  Font.Style = [fsBold, fsUnderline]\n"
        "  Font.Charset = DEFAULT_CHARSET\n"
        "  Color = clBtnFace\n"
        "  RememberSizeDate = 45000.5d\n"
        "  AutoResizeMinHeight = $20\n"
        "  BorderStyle = bsDialog\n"
        "  OnStart = 'MAIN'\n"
        "  Menu = mnuMain\n"
        "  object lstItems: TQELComboBox\n"
        "    Items.Strings = (\n      'one'\n      'two')\n"
        "  end\n"
        "  object memNotes: TQELMemo\n"
        "    Lines.Strings = (\n      'a'\n      'b')\n"
        "  end\n"
        "  object numPrice: TQELNumEnter\n    Value = 12.5\n  end\n"
        "  object grdLines: TQELDataGrid\n"
        "    ColCount = 2\n"
        "    Navigation.AdvanceAtEnd = True\n"
        "    Navigation.InsertPosition = pInsertAfter\n"
        "    MouseActions.DirectEdit = True\n"
        "    Columns = <\n      item\n        Header = 'Name'\n        Width = 80\n"
        "        HelpStatusBar = sbInfo\n      end\n"
        "      item\n        Header = 'Qty'\n      end>\n"
        "  end\n"
        "  object btnGo: TBitBtn\n    Glyph.Data = {\n      " +
        QString::fromLatin1(GlyphData().toHex().toUpper()) +
        "}\n  end\n"
        "  object imgLogo: TImage\n    Picture.Data = {\n      " +
        QString::fromLatin1(JpegPictureData().toHex().toUpper()) +
        "}\n  end\n"
        "  object sbInfo: TStatusBar\n  end\n"
        "  object mnuMain: TMainMenu\n"
        "    object miFile: TMenuItem\n      Caption = '&File'\n"
        "      object miExit: TMenuItem\n        Caption = 'E&xit'\n        ShortCut = 32856\n"
        "      end\n    end\n  end\n"
        "end\n";
    TQELForm fromText;
    ASSERT_TRUE(LoadFormBytes(BytesOf(text.toLatin1()), "KINDS.TXT", fromText));

    FormNode tree;
    QString error;
    ASSERT_TRUE(ReadTextForm(text, tree, error)) << error.toStdString();
    // The binary form is made from the tree of the same text, so any difference between the two
    // loaded forms comes from the path through the binary format.
    const auto binary = WriteFormResource(tree, error);
    ASSERT_TRUE(binary) << error.toStdString();
    TQELForm fromBinary;
    ASSERT_TRUE(LoadFormBytes(*binary, "KINDS.DFM", fromBinary));
    EXPECT_EQ(FormTreeOf(fromBinary), FormTreeOf(fromText));
    EXPECT_TRUE(dialogs->boxes().empty()) << dialogs->boxes()[0].text;

    // The comparison above would also hold if both paths went wrong in the same way, so the values
    // are checked one by one on both forms.
    for (TQELForm* form : {&fromText, &fromBinary}) {
        EXPECT_EQ(form->Caption(), "Line one\r\nline two");
        // Each member of the set is one bit: fsBold is bit 0 and fsUnderline bit 2, giving binary
        // 101. The unset bit 1 shows that the members between them are not drawn in.
        EXPECT_EQ(form->GetFont().Style(), 0b101);
        EXPECT_EQ(form->GetFont().Charset(), 1);
        EXPECT_EQ(form->Color(), clBtnFace);
        EXPECT_EQ(form->RememberSizeDate(), 45000.5);
        // The text says $20, which is hexadecimal for 32.
        EXPECT_EQ(form->AutoResizeMinHeight(), 32);
        EXPECT_EQ(form->BorderStyle(), TBorderStyle::bsDialog);
        EXPECT_EQ(form->OnStart(), "MAIN");
        auto* items = dynamic_cast<TQELComboBox*>(form->FindComponent(u"lstItems"));
        ASSERT_NE(items, nullptr);
        EXPECT_EQ(items->Items().Lines(), (QStringList{"one", "two"}));
        // The two strings of Lines.Strings come back as one text joined by a line feed, while the
        // combo box above gives its items as a list.
        EXPECT_EQ(dynamic_cast<TQELMemo*>(form->FindComponent(u"memNotes"))->Lines(), "a\nb");
        auto* grid = dynamic_cast<DataGridControl*>(form->FindComponent(u"grdLines"));
        ASSERT_NE(grid, nullptr);
        ASSERT_EQ(grid->Columns.Count(), 2);
        EXPECT_EQ(grid->Columns.GetItem(0)->Settings().Width, 80);
        // The navigation options and mouse actions one by one; the others stay as new.
        EXPECT_TRUE(grid->Navigation.AdvanceAtEnd);
        EXPECT_EQ(grid->Navigation.InsertPosition, TNavigation::pInsertAfter);
        // Not named in the text, so it must keep the value a new grid has; setting one option must
        // not disturb its neighbours.
        EXPECT_FALSE(grid->Navigation.AllowAddRecListF);
        EXPECT_TRUE(grid->MouseActions.DirectEdit);
        EXPECT_FALSE(grid->MouseActions.RowSelect);
        // References into collection items are set before the grid is Loaded.
        EXPECT_EQ(grid->Columns.GetItem(0)->Settings().HelpStatusBar.data(),
                  &form->FindComponent(u"sbInfo")->object());
        // The size is known only once the image data has been decoded, so 2 by 2 here and 3 by 5
        // below show that the prefixes before the image files were read correctly.
        EXPECT_EQ(dynamic_cast<BitBtn*>(form->FindComponent(u"btnGo"))->Glyph().size(),
                  QSize(2, 2));
        EXPECT_EQ(dynamic_cast<TImage*>(form->FindComponent(u"imgLogo"))->Picture().size(),
                  QSize(3, 5));
        auto* menu = dynamic_cast<TMainMenu*>(form->FindComponent(u"mnuMain"));
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(form->Menu(), menu) << "a reference to a component read after it";
        // Only miFile lies directly in the menu; miExit is counted under miFile, as it was nested
        // in the text.
        ASSERT_EQ(menu->Items().Count(), 1);
        ASSERT_EQ(menu->Items().Items(0)->Count(), 1);
        EXPECT_EQ(menu->Items().Items(0)->Items(0)->ShortCut(), 32856);
    }
}

TEST_F(FormLoaderTest, WhatIsPassedOverIsNamedInOneWarningAndBadStreamsEndTheLoad)
{
    // One line for each kind of oddity: an unknown property on the form and on a button, a value
    // its enumeration lacks, an unknown class holding a known one, and an event handler.
    const QByteArray passedOver =
        "object frmOdd: TQELForm\n"
        "  Bogus = 1\n"
        "  OnCreate = FormCreate\n"
        "  object btnGo: TButton\n    Flavour = 'sweet'\n    Align = alSideways\n  end\n"
        "  object Gadget1: TGadget\n    object Inner: TButton\n    end\n  end\n"
        "  object lblLast: TLabel\n    FocusControl = NoSuch\n  end\n"
        "end\n";
    TQELForm odd;
    // The answer is laid down before the load, because the box comes up while LoadFormBytes is
    // still running.
    dialogs->answer(IDOK);
    ASSERT_TRUE(LoadFormBytes(BytesOf(passedOver), "ODD.DFM", odd));
    ASSERT_EQ(dialogs->boxes().size(), 1u);
    // The findings stand in stream order, joined into one text. OnCreate is not among them, and
    // neither is Inner: it goes with the gadget that held it, and only the gadget is named.
    EXPECT_EQ(dialogs->boxes()[0].text,
              "The form ODD.DFM holds what this runtime passes over: "
              "frmOdd: property Bogus does not exist; btnGo: property Flavour does not exist; "
              "btnGo: invalid value for Align; Gadget1: class TGadget is not known; "
              "lblLast: property FocusControl does not exist");
    EXPECT_EQ(odd.ComponentCount(), 2)
        << "btnGo and lblLast; the gadget and what it held are not made";

    QString error;
    FormNode tree;
    // Reading text into a tree accepts unknown classes and properties, since these are judged only
    // when objects are made. The tree serves here to get a binary form that can be cut short.
    ASSERT_TRUE(ReadTextForm(QString::fromLatin1(passedOver), tree, error));
    const auto binary = WriteBinaryForm(tree, error);
    ASSERT_TRUE(binary);
    QString deep = "object frmDeep: TQELForm\n";
    // The form is itself a level, so kMaxFormDepth panels nested inside it make one level more
    // than that number.
    for (int i = 0; i < kMaxFormDepth; ++i) deep += QStringLiteral("object p%1: TPanel\n").arg(i);
    // Each label placed orders all its siblings again: tens of thousands would take minutes;
    // a grid's column is two kilobytes made of two bytes of a binary form.
    QByteArray labels = "object frmMany: TQELForm\n";
    // The loop includes its upper bound and so writes kMaxFormObjects + 1 labels. They have no
    // names, so the refusal cannot come from a name given twice.
    for (std::size_t i = 0; i <= kMaxFormObjects; ++i) labels += "object TLabel\nend\n";
    labels += "end\n";
    QByteArray columns = "object frmMany: TQELForm\n  object TLabel\n  end\n"
                         "  object TQELDataGrid\n    Columns = <";
    // Items count together with components: one label, one grid and kMaxFormObjects - 1 items make
    // kMaxFormObjects + 1. Neither the components nor the items pass the limit by themselves.
    for (std::size_t i = 0; i < kMaxFormObjects - 1; ++i) columns += "item end ";
    columns += ">\n  end\nend\n";
    // The entry for a name given twice uses a and A, since component names are compared without
    // regard to case.
    const struct {
        QByteArray bytes;
        const char* why;
    } bad[] = {
        {QByteArray(reinterpret_cast<const char*>(binary->data()), 60), "cut short"},
        {"object frmTwice: TQELForm\n  object a: TButton\n  end\n  object A: TLabel\n  end\nend\n",
         "a name given twice"},
        {deep.toLatin1(), "nested too deep"},
        {labels, "too many components"},
        {columns, "too many components and items"},
        {"no form at all", "text that is no form"},
    };
    for (const auto& b : bad) {
        // Each round has its own dialogs, so the count of boxes starts at zero and one answer is
        // ready for the one box expected.
        ScopedDialogs boxes;
        boxes->answer(IDOK);
        TQELForm form;
        EXPECT_FALSE(LoadFormBytes(BytesOf(b.bytes), "BAD.DFM", form)) << b.why;
        ASSERT_EQ(boxes->boxes().size(), 1u) << b.why;
        EXPECT_EQ(boxes->boxes()[0].text, "Unable to load form: BAD.DFM") << b.why;
        EXPECT_EQ(boxes->boxes()[0].flags, MB_OK | MB_ICONERROR);
        // Some of these streams go wrong only after objects have been read, yet the caller's form
        // must come back empty, no longer loading and not shown, whatever the reason for the
        // refusal.
        EXPECT_EQ(form.ComponentCount(), 0) << b.why << ": nothing half-made is left";
        EXPECT_FALSE(form.IsLoading()) << b.why;
        EXPECT_FALSE(form.isVisible()) << b.why;
    }
}

TEST_F(FormLoaderTest, ACollectionGivenAgainTakesItsReferencesWithItsFormerItems)
{
    // The second Columns frees the columns of the first, whose status bar was still to be
    // found: that reference must go with them (a sanitizer build sees the write otherwise).
    const QByteArray text =
        "object frmTwice: TQELForm\n"
        "  object grdLines: TQELDataGrid\n"
        "    Columns = <\n      item\n        HelpStatusBar = sbFirst\n      end>\n"
        "    Columns = <\n      item\n        Header = 'Qty'\n"
        "        HelpStatusBar = sbSecond\n      end>\n"
        "  end\n"
        "  object sbFirst: TStatusBar\n  end\n"
        "  object sbSecond: TStatusBar\n  end\n"
        "end\n";
    TQELForm form;
    ASSERT_TRUE(LoadFormBytes(BytesOf(text), "TWICE.DFM", form));
    EXPECT_TRUE(dialogs->boxes().empty());
    auto* grid = dynamic_cast<DataGridControl*>(form.FindComponent(u"grdLines"));
    ASSERT_NE(grid, nullptr);
    // The second list replaces the first rather than adding to it: one column is left, the one
    // with the header Qty.
    ASSERT_EQ(grid->Columns.Count(), 1);
    EXPECT_EQ(grid->Columns.GetItem(0)->Settings().Header, "Qty");
    // The former column's reference to sbFirst was dropped with it, while the reference of the
    // column now in place is still settled once sbSecond has been read.
    EXPECT_EQ(grid->Columns.GetItem(0)->Settings().HelpStatusBar.data(),
              &form.FindComponent(u"sbSecond")->object());
}

// Adds a folder of its own and a key file in it. The key file setting is shared by the whole
// process, so the former value is kept and put back.
class FormFilesOnDisk : public FormLoaderTest {
protected:
    void SetUp() override
    {
        // Run first, since the tests make forms, which need the application and the registered
        // classes.
        FormLoaderTest::SetUp();
        dir_ = fs::temp_directory_path() / ("forms-disk-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // Saved before the assertion below, because TearDown restores it even when SetUp fails
        // there.
        savedKeys_ = Settings().cipherKeyFile;
        ASSERT_TRUE(EnsureCipherKeyFile(dir_ / "keys"));
        Settings().cipherKeyFile = (dir_ / "keys").string();
    }
    void TearDown() override
    {
        Settings().cipherKeyFile = savedKeys_;
        fs::remove_all(dir_);
    }
    void Write(const std::string& name, const QByteArray& bytes)
    {
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete when the test goes on to load it. Binary mode keeps the bytes as they are, and
        // an empty array still creates the file.
        std::ofstream(dir_ / name, std::ios::binary).write(bytes.constData(), bytes.size());
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    fs::path dir_;
    std::string savedKeys_;
};

TEST_F(FormFilesOnDisk, TheEncipheredFlagChoosesTheFileAndThePhraseMustFit)
{
    const QByteArray plain = "object frmDisk: TQELForm\n  Caption = 'On disk'\nend\n";
    // Enciphered once and written out again for each case that wants a .DCY file.
    const auto enciphered = EncipherFormImage(BytesOf(plain), "Secret Phrase");
    ASSERT_TRUE(enciphered);
    // The flag alone decides which file is opened; the other is no substitute. The third and
    // fourth cases fail although a file of the other kind is there, and in the last the plain file
    // does not help against a wrong phrase. In box, %1 stands for the path without its extension.
    const struct {
        bool dfm, dcy;    // which files lie there
        bool enciphered;  // the program's flag
        const char* phrase;
        const char* box;  // the box shown, empty for none
    } cases[] = {
        {true, false, false, "", ""},
        {false, true, true, "secret phrase", ""},  // the phrase's case does not matter
        {true, false, true, "Secret Phrase", "Unable to load form: %1.DCY"},
        {false, true, false, "", "Unable to load form: %1.DFM"},
        {false, true, true, "wrong", "Unable to load form: %1.DCY"},
        {true, true, true, "wrong", "Unable to load form: %1.DCY"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case has its own stem, F1 to F6, so a file written for one case cannot be found by
        // another.
        const std::string stem = "F" + std::to_string(++n);
        if (c.dfm) Write(stem + ".DFM", plain);
        if (c.dcy)
            Write(stem + ".DCY", QByteArray(reinterpret_cast<const char*>(enciphered->data()),
                                            static_cast<qsizetype>(enciphered->size())));
        ScopedDialogs boxes;
        // An answer is laid down only where a box is expected.
        if (*c.box != 0) boxes->answer(IDOK);
        TQELForm form;
        // The name's own extension is replaced by the one the flag chooses.
        const bool loaded = LoadFormFromDisk(Path(stem + ".XYZ"), c.enciphered, c.phrase, form);
        const QString box =
            *c.box == 0 ? QString()
                        : QString::fromLatin1(c.box).arg(QString::fromStdString(Path(stem)));
        // The load must succeed exactly when no box is expected, so a refusal is never silent and
        // a success brings up no message.
        EXPECT_EQ(loaded, box.isEmpty()) << stem;
        if (box.isEmpty()) {
            EXPECT_EQ(form.Caption(), "On disk") << stem;
            EXPECT_TRUE(boxes->boxes().empty()) << stem;
        } else {
            ASSERT_EQ(boxes->boxes().size(), 1u) << stem;
            EXPECT_EQ(boxes->boxes()[0].text, box.toStdString()) << stem;
        }
    }
}

TEST_F(FormFilesOnDisk, AnEncipheredFormOverTheFormLimitIsRefusedByItsSize)
{
    // Sparse: nothing of it is written, and nothing of it may be read.
    const uint64_t limit = kMaxFormFileSize + kCheckBlockSize;
    // The file is created empty and then stretched to one byte over the limit. That limit is the
    // plain form's plus one check block, because the enciphered file carries that block besides
    // the form.
    Write("HUGE.DCY", {});
    fs::resize_file(dir_ / "HUGE.DCY", limit + 1);
    std::string fileName, why;
    EXPECT_FALSE(ReadFormFile(Path("HUGE"), true, "Secret Phrase", fileName, why));
    // The reason must be the size. Had the contents been read and deciphered first, the refusal
    // would have given another reason. ReadFormFile hands the reason back in why, so no dialog is
    // scripted here.
    EXPECT_EQ(why, FileTooLargeText(limit));
}

}  // namespace
}  // namespace qel::forms
