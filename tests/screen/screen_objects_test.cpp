// Key buttons, pictures, hot spots and the clock, run as small source programs on the
// character screen and clicked as a user would.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDeadlineTimer>
#include <QPlainTextEdit>
#include <QImage>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "compiler/rt_compiler.h"
#include "core/shared/runtime_settings.h"
#include "core/vm/command_table.h"
#include "core/vm/evaluator.h"
#include "core/vm/execute_loop.h"
#include "core/vm/loop_seams.h"
#include "core/vm/operands.h"
#include "platform/dialogs.h"
#include "screen/entry_controls.h"
#include "screen/field_entry.h"
#include "screen/field_output_commands.h"
#include "screen/key_buttons.h"
#include "screen/memo_edit.h"
#include "screen/pictures.h"
#include "screen/screen_clock.h"
#include "screen/screen_formats.h"
#include "screen/screen_objects.h"
#include "screen/screen_reader.h"
#include "tests/screen/screen_program_fixture.h"
#include "tests/support/fake_error_messages.h"
#include "tests/support/fake_value_services.h"
#include "tests/support/scripted_dialogs.h"

namespace qel::screen {
namespace {

using namespace std::chrono_literals;

constexpr const char* k80x30 = "[QL5WIN]\nVideo Rows=30\nVideo Cols=80\n";

class ScreenObjectTest : public ScreenProgramTest {
protected:
    void SetUp() override
    {
        Start(k80x30);
        ShowActive();
        InitCommandTable();
        InitFunctionTable();
        InstallExpressionLayer();
        InstallFieldOutputCommands(CommandTable());
        InstallScreenFormatCommands(CommandTable());
        InstallFieldEntryCommands(CommandTable());
        InstallScreenObjectCommands(CommandTable());
        InstallMemoEditFunction();
        UseScreenHooks();
        for (int i = 0; i < 20; ++i) dialogs_->answer(IDOK);
    }
    void TearDown() override
    {
        SetClockSourceForTest(nullptr);
        SetFormImageFinder(nullptr);
        Stop();
    }

    // Compiles and runs the lines under the scripted clicks and keys; an entry gets A1 defined
    // and a screen format MAIN that holds it on row 1.
    void Run(std::vector<std::string> lines, bool entry = false)
    {
        const int32_t start = p().InstructionCount();
        if (entry) {
            lines.insert(lines.begin(), "DEFINE A1 TYPE A SIZE 4");
            lines.insert(lines.end(), {"\\S MAIN", "-", " A1", "\\FIELDS",
                                       "A1                 10  1  1    4 A     0    0", "\\\\"});
        }
        TRTCompilerFull compiler{CompilerSettings{}};
        compiler.SourceList = std::move(lines);
        ASSERT_TRUE(compiler.Compile("TEST"));
        ASSERT_EQ(compiler.ErrorCount(), 0);
        p().run.stopFlag = false;
        p().run.programCounter = start;
        EXPECT_TRUE(script().Run([] { RunProgramLoop(); }, 5s)) << "the program never ended";
        EXPECT_EQ(script().KeysLeft(), 0u);
    }
    ScreenObjects& objects() { return ScreenObjectsOf(p()); }
    // The captions of the key buttons shown, in alphabetical order.
    std::string ShownButtons()
    {
        std::vector<std::string> shown;
        for (const ScreenObject& o : ReadScreen(form()).objects)
            if (o.kind == ScreenObject::Kind::Button) shown.push_back(o.text);
        std::sort(shown.begin(), shown.end());
        std::string out;
        for (const std::string& s : shown) out += s + ";";
        return out;
    }
    std::string Boxes() const
    {
        std::string all;
        for (const BoxRequest& b : dialogs_->boxes()) all += b.text + "\n";
        return all;
    }
    static void Click(QWidget* target, Qt::MouseButton button = Qt::LeftButton)
    {
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, button, Qt::NoModifier, target->rect().center());
    }
    // A small picture file of the given size; removed with the test's temporary folder.
    std::string PictureFile(const std::string& name, int width, int height)
    {
        const auto path = std::filesystem::temp_directory_path() /
                          ("qel_pictures_" + std::to_string(::getpid()) + "_" + name);
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::red);
        EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
        files_.push_back(path);
        return path.string();
    }
    ~ScreenObjectTest() override
    {
        for (const auto& f : files_) std::filesystem::remove(f);
    }

    ScopedDialogs dialogs_;
    ScopedErrorMessages messages_;
    std::vector<std::filesystem::path> files_;
};

TKeyButton* NewestButton(ScreenObjects& objects)
{
    return objects.current->buttons.empty() ? nullptr : objects.current->buttons.front().data();
}

// A key button's F10 reaches the waiting ENTER as if typed: the value typed so far is
// stored, the gosub trap runs, and the entry goes on.
TEST_F(ScreenObjectTest, ButtonKeyRaisesTheTrapOfAWaitingEntry)
{
    script().Text("42").Do([this] { Click(NewestButton(objects())); }).Key(Qt::Key_Return);
    Run({"DEFINE HITS TYPE I", "TRAP F10 GOSUB COUNT",
         "BUTTON AT 1,20 LEN 1 WDT 10 CAPTION 'Save  ' KEY 'f10'", "MOUNT MAIN TYPE S",
         "ENTER A1", "QUIT", "COUNT:", "HITS = HITS + 1", "RET"},
        true);
    EXPECT_EQ(IntOf("HITS"), 1);
    EXPECT_EQ(ValueText(p(), FieldNamed("A1")), "42  ");
    EXPECT_EQ(ShownButtons(), "Save;");
    EXPECT_EQ(NewestButton(objects())->focusPolicy(), Qt::NoFocus);
}

// Without a key name in the table every target sends Enter, which ends the entry; the hot
// spot leaves the key code the form gave. No target takes the focus from the entry.
TEST_F(ScreenObjectTest, UnknownKeyNameSendsEnter)
{
    struct Case {
        const char* statement;
        uint16_t keyCode;
    };
    const Case cases[] = {
        {"BUTTON AT 1,20 LEN 1 WDT 10 KEY 'NOSUCHKEY'", 269},
        {"PICTURE AT 1,20 LEN 3 WDT 10", 269},
        {"HOT_SPOT AT 1,20 LEN 3 WDT 10 KEY ''", VK_RETURN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        TearDown();
        SetUp();
        script().Do([this] {
            ScreenObjects& o = objects();
            QWidget* entry = QApplication::focusWidget();
            ASSERT_NE(entry, nullptr);
            if (!o.current->buttons.empty())
                Click(NewestButton(o));
            else if (!o.pictures.empty())
                Click(&o.pictures.front()->Image());
            else
                Click(o.hotSpots.front().data());
            EXPECT_EQ(QApplication::focusWidget(), entry);  // the click took no focus
        });
        Run({c.statement, "MOUNT MAIN TYPE S", "ENTER A1"}, true);
        EXPECT_EQ(p().entry.keyCode, c.keyCode);
    }
}

// A menu that closed on Esc over a key button leaves the modal flag: the next click on a
// button or picture is dropped, and the flag with it.
TEST_F(ScreenObjectTest, ClickIsDroppedOnceWhileTheModalFlagIsSet)
{
    script()
        .Do([this] {
            p().entry.modalDialogOpen = true;
            Click(NewestButton(objects()));
            EXPECT_FALSE(p().entry.modalDialogOpen);
        })
        .Do([this] { Click(NewestButton(objects())); });
    Run({"BUTTON AT 1,20 LEN 1 WDT 10 KEY 'ENTER'", "MOUNT MAIN TYPE S", "ENTER A1"}, true);
}

TEST_F(ScreenObjectTest, ButtonKeyCodesAndTheListWindowsInsertAndDelete)
{
    Run({"BUTTON AT 1,1 LEN 1 WDT 5 KEY 'INSERT'", "BUTTON AT 1,2 LEN 1 WDT 5 KEY 'DELETE'",
         "HOT_SPOT AT 1,3 LEN 1 WDT 5 KEY 'INSERT'"});
    TKeyButton* del = objects().current->buttons[0];
    TKeyButton* ins = objects().current->buttons[1];
    THotSpot* spot = objects().hotSpots.front();
    Click(ins);
    EXPECT_EQ(p().entry.keyCode, 338);
    EXPECT_EQ(p().entry.lastKey, VK_INSERT);
    p().entry.cursorKeyMapping = true;
    Click(ins);
    EXPECT_EQ(p().entry.lastKey, 994);
    Click(del);
    EXPECT_EQ(p().entry.lastKey, 995);
    Click(spot);  // only key buttons speak to list windows this way
    EXPECT_EQ(p().entry.lastKey, VK_INSERT);
    Click(ins, Qt::RightButton);
    EXPECT_EQ(p().entry.lastKey, VK_INSERT);
}

TEST_F(ScreenObjectTest, ButtonSetsAreSavedRestoredAndUsedByTheirIds)
{
    Run({"DEFINE SET1 TYPE R", "DEFINE SET2 TYPE R", "DEFINE BAD TYPE I",
         "BUTTON AT 1,1 LEN 1 WDT 8 CAPTION 'One' KEY 'F1'",
         "BUTTON AT 10,1 LEN 1 WDT 8 CAPTION 'Two' KEY 'F2'", "BUTTON SAVE_TO SET1"});
    EXPECT_NE(IntOf("SET1"), 0);
    EXPECT_EQ(ShownButtons(), "");
    EXPECT_TRUE(objects().current->Empty());

    Run({"BUTTON AT 1,3 LEN 1 WDT 8 CAPTION 'Three'", "BUTTON USING SET1"});
    EXPECT_EQ(ShownButtons(), "One;Three;Two;");
    Run({"BUTTON USING SET1 OFF"});
    EXPECT_EQ(ShownButtons(), "Three;");

    // Restoring frees the program's own buttons and brings the saved ones back.
    QPointer<TKeyButton> three = NewestButton(objects());
    Run({"BUTTON RSTR_FROM SET1"});
    EXPECT_TRUE(three.isNull());
    EXPECT_EQ(ShownButtons(), "One;Two;");

    // SET1 now names the program's own list; saving it into SET2 and restoring SET1 again
    // frees nothing of it.
    Run({"BUTTON SAVE_TO SET2 ON", "BUTTON RSTR_FROM SET1"});
    EXPECT_EQ(IntOf("SET2"), IntOf("SET1"));
    EXPECT_EQ(ShownButtons(), "One;Two;");

    Run({"BUTTON OFF"});
    EXPECT_EQ(ShownButtons(), "");
    Run({"BUTTON ON"});
    EXPECT_EQ(ShownButtons(), "One;Two;");
    Run({"BUTTON REMOVE"});
    EXPECT_EQ(ShownButtons(), "");
}

// A field holds no address: a forged id, another kind's id, a freed set's id and a field that
// is no R field all leave the buttons as they are.
TEST_F(ScreenObjectTest, StaleForgedAndWrongFieldsDoNothing)
{
    Run({"DEFINE A TYPE R", "DEFINE B TYPE R", "DEFINE BAD TYPE I",
         "BUTTON AT 1,1 LEN 1 WDT 8 CAPTION 'One'", "BUTTON SAVE_TO A",
         "BUTTON AT 1,2 LEN 1 WDT 8 CAPTION 'Two'", "BUTTON SAVE_TO B", "BUTTON RSTR_FROM A",
         "BUTTON RSTR_FROM B"});
    EXPECT_EQ(ShownButtons(), "Two;");  // A's set went when B's was restored over it
    const int32_t windowId = static_cast<int32_t>(base().Handle());
    Run({"BUTTON RSTR_FROM A", "B = 123456", "BUTTON RSTR_FROM B", "BUTTON USING B",
         "B = " + std::to_string(windowId), "BUTTON RSTR_FROM B"});
    EXPECT_EQ(ShownButtons(), "Two;");
    EXPECT_TRUE(messages_.asked().empty());

    for (const char* statement :
         {"BUTTON SAVE_TO BAD", "BUTTON RSTR_FROM BAD", "BUTTON USING BAD OFF"}) {
        SCOPED_TRACE(statement);
        Run({statement});
        ASSERT_FALSE(messages_.asked().empty());
        EXPECT_EQ(messages_.asked().back(), 25);
        EXPECT_EQ(ShownButtons(), "Two;");
    }
}

TEST_F(ScreenObjectTest, PictureNumbersAreNeverGivenTwice)
{
    const std::string file = PictureFile("a.png", 30, 20);
    Run({"DEFINE N1 TYPE I", "DEFINE N2 TYPE I", "DEFINE N3 TYPE I", "DEFINE H1 TYPE I",
         "PICTURE AT 2,3 LEN 4 WDT 10 NUM N1 FILE '" + file + "'",
         "PICTURE AT 20,3 LEN 4 WDT 10 NUM N2 NO_BORDER FILE 'no such picture.jpg'",
         "HOT_SPOT AT 1,10 LEN 2 WDT 4 NUM H1", "PICTURE NUM N1 REMOVE",
         "PICTURE AT 40,3 LEN 4 WDT 10 NUM N3"});
    EXPECT_EQ(IntOf("N1"), 1);
    EXPECT_EQ(IntOf("N2"), 2);
    EXPECT_EQ(IntOf("N3"), 3);
    EXPECT_EQ(IntOf("H1"), 1);
    EXPECT_EQ(Boxes(), "");  // the missing file says nothing

    ScreenObjects& o = objects();
    std::vector<int> numbers;
    for (const auto& picture : o.pictures) numbers.push_back(picture->Number());
    EXPECT_EQ(numbers, (std::vector<int>{3, 2}));
    TKeyPicture& second = *o.pictures[1];
    EXPECT_EQ(second.geometry(), QRect(19 * 8, 2 * 17, 10 * 8, 4 * 17));
    EXPECT_EQ(second.frameShape(), QFrame::NoFrame);
    EXPECT_TRUE(second.Image().pixmap().isNull());

    // LOAD puts a picture into a numbered one, and the image takes its size.
    Run({"N2 = 2", "PICTURE NUM N2 LOAD FILE '" + file + "'"});
    EXPECT_EQ(second.Image().pixmap().size(), QSize(30, 20));
    EXPECT_EQ(second.Image().size(), QSize(30, 20));

    Run({"N2 = 7", "PICTURE NUM N2 REMOVE", "HOT_SPOT NUM H1 REMOVE"});
    EXPECT_EQ(o.pictures.size(), 2u);
    EXPECT_TRUE(o.hotSpots.empty());
    Run({"N2 = 0", "PICTURE NUM N2 REMOVE", "HOT_SPOT AT 1,10 LEN 2 WDT 4 NUM H1"});
    EXPECT_TRUE(o.pictures.empty());
    EXPECT_EQ(IntOf("H1"), 2);
}

TEST_F(ScreenObjectTest, ClockShowsTheSourcesTimeAndFollowsIt)
{
    PackedTime now = PackedTime::Of(13, 45, 7, 0);
    SetClockSourceForTest([&now] { return now; });
    Run({"CLOCK AT 60,2 MIL"});
    const auto cells = [this](int length) { return ReadScreen(form()).Text(60, 2, length); };
    EXPECT_EQ(cells(9), "13:45:07 ");
    // The next tick (every 125 ms) shows the next second; a busy machine may make it late.
    EXPECT_EQ(objects().clock->Interval(), 125);
    now = PackedTime::Of(13, 45, 8, 0);
    QTest::qWait(130);
    for (QDeadlineTimer late(2000); cells(9) != "13:45:08 " && !late.hasExpired();)
        QTest::qWait(10);
    EXPECT_EQ(cells(9), "13:45:08 ");

    // A second clock replaces the first, timer and all.
    QPointer<TClock> first = objects().clock.data();
    Run({"CLOCK AT 60,2"});
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(objects().clock->Cells(), 11);
    EXPECT_EQ(cells(12), "01:45:08 PM ");

    Run({"CLOCK OFF"});
    EXPECT_TRUE(objects().clock.isNull());
    EXPECT_EQ(cells(11), std::string(11, ' '));
}

TEST_F(ScreenObjectTest, LoadPictureTakesAFileOrAMemoIntoAFormsImage)
{
    QLabel image;
    SetFormImageFinder([&image](TPrgData&, std::string_view name) -> PictureSink {
        if (name != "IMGLOGO") return {};
        return [&image](const QImage& picture) { image.setPixmap(QPixmap::fromImage(picture)); };
    });
    const std::string file = PictureFile("logo.png", 12, 9);
    struct Case {
        std::string statement;
        std::string warning;
    };
    const Case cases[] = {
        {"LOAD_PICTURE NOIMAGE FILE 'x'",
         "You must supply a TImage object for the LOAD_PICTURE command."},
        {"LOAD_PICTURE IMGLOGO",
         "You must supply a file or Field name for the LOAD_PICTURE command."},
        {"NAME = 'X'\nLOAD_PICTURE IMGLOGO FILE 'x' FLD NAME",
         "You must supply ether a file or Field name for the LOAD_PICTURE command. Not Both"},
        {"NAME = 'NOSUCH'\nLOAD_PICTURE IMGLOGO FLD NAME", "unable to find field: NOSUCH"},
        {"NAME = 'name'\nLOAD_PICTURE IMGLOGO FIELD NAME", "not a memo field: name"},
        {"LOAD_PICTURE IMGLOGO FILE '" + file + "'", ""},
    };
    Run({"DEFINE NAME TYPE A SIZE 10"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        const std::size_t before = dialogs_->boxes().size();
        std::vector<std::string> lines;
        for (std::size_t at = 0, end; at <= c.statement.size(); at = end + 1) {
            end = std::min(c.statement.find('\n', at), c.statement.size());
            lines.push_back(c.statement.substr(at, end - at));
        }
        Run(lines);
        const auto& boxes = dialogs_->boxes();
        if (c.warning.empty()) {
            EXPECT_EQ(boxes.size(), before);
        } else {
            ASSERT_EQ(boxes.size(), before + 1);
            EXPECT_NE(boxes.back().text.find(c.warning), std::string::npos) << boxes.back().text;
        }
    }
    EXPECT_EQ(image.pixmap().size(), QSize(12, 9));
}

// The key button of the memo box with that caption.
TKeyButton* EditButton(TextWindow& window, const char* caption)
{
    for (TKeyButton* b : window.Panel()->findChildren<TKeyButton*>())
        if (b->text() == caption) return b;
    return nullptr;
}

// EDIT ends on F10 (stored, cut to one less than the field with a NUL after it) or Esc (the
// field as it was), typed or clicked, also when a trap would take the key; and when the
// program stops.
TEST_F(ScreenObjectTest, EditStoresTheMemoOnF10Only)
{
    enum class End { Key, Click, Stop };
    struct Case {
        const char* name;
        const char* trap;
        End end;
        Qt::Key key;
        const char* button;
        bool saved;
    };
    const Case cases[] = {
        {"F10 typed", nullptr, End::Key, Qt::Key_F10, nullptr, true},
        {"F10 clicked", nullptr, End::Click, Qt::Key_unknown, " F10 To Save Memo ", true},
        {"Esc typed", nullptr, End::Key, Qt::Key_Escape, nullptr, false},
        {"Esc clicked", nullptr, End::Click, Qt::Key_unknown, " ESC Exit Without Saving ", false},
        {"F10 trapped", "TRAP F10 GOTO GONE", End::Key, Qt::Key_F10, nullptr, true},
        {"Esc trapped", "TRAP INT GOTO GONE", End::Key, Qt::Key_Escape, nullptr, false},
        {"stopped", nullptr, End::Stop, Qt::Key_unknown, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        script().Text("xyz");
        if (c.end == End::Key)
            script().Key(c.key);
        else if (c.end == End::Click)
            script().Do([this, &c] { Click(EditButton(base(), c.button)); });
        else
            script().Do([this] { p().run.stopFlag = true; });
        std::vector<std::string> lines = {"DEFINE NOTE TYPE A SIZE 6", "DEFINE OK TYPE L",
                                          "DEFINE GONE TYPE I", "OK = 1", "NOTE = 'old'"};
        if (c.trap != nullptr) lines.push_back(c.trap);
        lines.insert(lines.end(), {"OK = EDIT(NOTE)", "QUIT", "GONE:", "GONE = 1"});
        Run(lines);
        EXPECT_EQ(ValueText(p(), FieldNamed("NOTE")),
                  c.saved ? std::string("xyzol\0", 6) : std::string("old   "));
        if (c.end != End::Stop) {
            EXPECT_EQ(IntOf("OK"), c.saved ? 1 : 0);
        }
        EXPECT_EQ(IntOf("GONE"), 0);  // the trap never ran
        EXPECT_TRUE(base().Panel()->findChildren<QPlainTextEdit*>().isEmpty());
        EXPECT_EQ(EditButton(base(), " F10 To Save Memo "), nullptr);
        EXPECT_FALSE(p().run.trapPending);
    }
}

TEST_F(ScreenObjectTest, EditOfAFieldThatIsNotAlphaIsFalse)
{
    Run({"DEFINE N TYPE I", "DEFINE OK TYPE L", "OK = 1", "OK = EDIT(N)"});
    EXPECT_EQ(IntOf("OK"), 0);
    ASSERT_FALSE(messages_.asked().empty());
    EXPECT_EQ(messages_.asked().back(), 26);
}

TEST(PictureBytes, FormatIsFoundFromTheBytes)
{
    ScreenTestApp();
    for (const char* format : {"PNG", "BMP", "JPG"}) {
        SCOPED_TRACE(format);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImage picture(5, 4, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        ASSERT_TRUE(picture.save(&buffer, format));
        QLabel image;
        EXPECT_TRUE(LoadPictureBytes(image, std::string_view(bytes.constData(), bytes.size())));
        EXPECT_EQ(image.pixmap().size(), QSize(5, 4));
    }
    QLabel image;
    EXPECT_FALSE(LoadPictureBytes(image, "not a picture at all"));
    EXPECT_FALSE(LoadPictureBytes(image, ""));
    EXPECT_TRUE(image.pixmap().isNull());
}

// A memo that holds a picture is given whole to the image: a picture whose last bytes are
// blanks (a top row of grey 32,32,32 in a bottom-up bitmap) must not lose them, from a
// table's memo or from the data manager's.
TEST(PictureBytes, MemoFieldsGiveTheirBytesWhole)
{
    ScreenTestApp();
    QByteArray saved;
    QBuffer buffer(&saved);
    buffer.open(QIODevice::WriteOnly);
    QImage picture(4, 3, QImage::Format_RGB888);
    picture.fill(Qt::blue);
    for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, 0, qRgb(32, 32, 32));
    ASSERT_TRUE(picture.save(&buffer, "BMP"));
    const std::string bytes(saved.constData(), static_cast<std::size_t>(saved.size()));
    ASSERT_EQ(bytes.back(), ' ');

    test::FakeValueServices values;
    values.fields[7].memo = bytes;
    values.memos[{1, 0}] = bytes;
    TFldDesc table = MakeFldDesc(kTypeTableField, 7, 10, 0, 0);
    table.realType = kTypeMemo;
    TFldDesc managed = MakeFldDesc(kTypeMemo, 0, 10, 0, 0);
    managed.fileHandle = 1;
    for (const TFldDesc& memo : {table, managed}) {
        SCOPED_TRACE(memo.type);
        EXPECT_EQ(MemoBytes(memo), bytes);
        QLabel image;
        ASSERT_TRUE(LoadPictureBytes(image, MemoBytes(memo)));
        EXPECT_EQ(image.pixmap().toImage().pixel(3, 0), qRgb(32, 32, 32));
    }
}

}  // namespace
}  // namespace qel::screen
