// Entry controls on the character screen: the names that find a field's control again, the
// masks, formats and sample texts the factory gives, the controls laid on cells and read back,
// and the redisplay from their fields, including what the screen hooks tell the stores.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

#include "controls/base/control.h"
#include "controls/entry/check_enter.h"
#include "controls/entry/entry_contract.h"
#include "controls/entry/num_enter.h"
#include "controls/entry/qel_enter.h"
#include "core/program/program.h"
#include "core/runtime/program_control_state.h"
#include "core/runtime/sys_data.h"
#include "core/shared/runtime_services.h"
#include "core/values/number_format.h"
#include "core/vm/operands.h"
#include "core/vm/traps.h"
#include "platform/address_space.h"
#include "screen/entry_controls.h"
#include "screen/field_marks.h"
#include "screen/screen_reader.h"
#include "tests/screen/screen_fixture.h"

namespace qel::screen {
namespace {

TEST(EntryControlNameTest, NamesCarryTheFieldAndParseBack)
{
    struct Case {
        EntryKey key;
        const char* name;
    };
    const Case cases[] = {
        {{'A', 'F', 123, 0}, "AF123___0_____"},
        {{'N', 'F', 77, 7}, "NF77____7_____"},
        {{'D', 'y', 999999, 123456}, "Dy999999123456"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EntryControlName(c.key), QString::fromLatin1(c.name));
        EXPECT_EQ(ParseEntryControlName(QString::fromLatin1(c.name)), c.key) << c.name;
    }
    // Seven digits are cut in the name; the control keeps the whole key (EntryKeyOf).
    EXPECT_EQ(EntryControlName({'A', 'F', 1234567, 0}), QStringLiteral("AF1234560_____"));
    EXPECT_FALSE(ParseEntryControlName(QStringLiteral("AF12")));
}

TEST(EntryControlFormatTest, MasksFormatsAndSamples)
{
    EXPECT_EQ(DateEditMask('M', 8, '/'), QStringLiteral("!99/99/99;1;0"));
    EXPECT_EQ(DateEditMask('D', 10, '.'), QStringLiteral("!99.99.9999;1;0"));
    EXPECT_EQ(DateEditMask('D', 5, '/'), QStringLiteral("!99/99;1;0"));
    EXPECT_EQ(DateEditMask('M', 7, '/'), QStringLiteral("!99/9999;1;0"));
    EXPECT_EQ(DateEditMask('Y', 10, '-'), QStringLiteral("!9999-99-99;1;0"));
    EXPECT_EQ(DateEditMask('Y', 5, '-'), QStringLiteral("!99-99;1;0"));
    EXPECT_EQ(DateEditMask('X', 8, '/'), QString());
    EXPECT_EQ(DateEditMask('M', 6, '/'), QString());

    const std::pair<int, const char*> times[] = {
        {5, "99:99;1;0"},        {7, "99:99 L;1;0"},        {8, "99:99:99;1;0"},
        {10, "99:99:99 L;1;0"}, {11, "99:99:99.99;1;0"}, {13, "99:99:99.99 L;1;0"},
        {9, ""}};
    for (const auto& [length, mask] : times)
        EXPECT_EQ(TimeEditMask(length), QString::fromLatin1(mask)) << length;

    const QString dollar = QStringLiteral("$");
    EXPECT_EQ(NumericDisplayFormat(kEditThousands | kEditCurrency | kEditParentheses, 2, dollar),
              QStringLiteral("$,0.00;($,0.00)"));
    EXPECT_EQ(NumericDisplayFormat(0, 0, dollar), QStringLiteral("0;-0"));
    EXPECT_EQ(NumericDisplayFormat(kEditCredit, 1, dollar), QStringLiteral("0.0;0.0 CR"));
    EXPECT_EQ(NumericDisplayFormat(kEditAngles, 12, dollar),
              QStringLiteral("0.00000000;<0.00000000>"));
    EXPECT_EQ(NumericDisplayFormat(kEditBlankZero, 0, dollar), QStringLiteral("0;-0"));

    struct Sample {
        char type;
        int length;
        bool upper, no3d;
        QString text;
    };
    const Sample samples[] = {
        {'A', 10, false, false, QString(12, 'F')}, {'A', 10, true, false, QString(15, 'X')},
        {'A', 1, true, false, QString(3, 'X')},    {'A', 4, true, false, QString(8, 'X')},
        {'A', 1, false, true, QStringLiteral("W")}, {'V', 3, false, true, QString(3, 'F')},
        {'N', 6, false, false, QString(8, '9')},   {'R', 6, false, true, QString(6, '9')},
        {'D', 10, false, false, QStringLiteral("99/99/9999")},
        {'T', 7, false, false, QStringLiteral("99:99 XX")}, {'L', 1, false, false, QString()},
    };
    for (const Sample& s : samples)
        EXPECT_EQ(EntrySampleText(s.type, s.length, s.upper, s.no3d), s.text)
            << s.type << s.length;
}

constexpr const char* k80x25 = "[QL5WIN]\nVideo Rows=25\nVideo Cols=80\n";

class EntryControlTest : public ScreenTest {
protected:
    void SetUp() override
    {
        Start(k80x25);
        hooks_ = std::make_unique<ScreenAssignmentHooks>(DefaultAssignmentHooks());
    }
    void TearDown() override { Stop(); }

    // A control for the field `ref` at the cell (column, row) of the current window.
    ui::Control* Show(int32_t ref, int column, int row, int32_t element = 0)
    {
        TFldDesc d{};
        ResolveOperand(p(), builder_->F(ref), d);
        if (element > 0) {
            d.data = *ArrayElementPtr(element, d);
            d.elemIndex = element;
        }
        auto* window = static_cast<TextWindow*>(windows().CurrentWindow());
        return CreateEntryControl(p(), {'F', static_cast<uint32_t>(ref), column - 1, row - 1},
                                  d, *window);
    }
    VAddr Data(int32_t ref)
    {
        TFldDesc d{};
        ResolveOperand(p(), builder_->F(ref), d);
        return d.data;
    }
    const ScreenObject* Object(const ScreenImage& image, const std::string& name)
    {
        for (const ScreenObject& o : image.objects)
            if (o.name == name) return &o;
        return nullptr;
    }
    std::unique_ptr<ScreenAssignmentHooks> hooks_;
};

TEST_F(EntryControlTest, ControlsLieOnTheirCellsAndShowTheirFields)
{
    const int32_t name = builder_->Field("NAME", kTypeAlpha, 10);
    const int32_t amount = builder_->Field("AMOUNT", kTypeReal, 10, 2);
    const int32_t scroll = builder_->Field("NOTE", kTypeAlpha, 60);
    const int32_t flag = builder_->Field("PAID", kTypeLogical, 1);
    ASSERT_NE(Show(name, 5, 3), nullptr);
    ASSERT_NE(Show(amount, 20, 4), nullptr);
    ASSERT_NE(Show(flag, 40, 4), nullptr);
    // A second control for the same field on the same window is refused.
    EXPECT_EQ(Show(name, 30, 8), nullptr);

    // A scrolling alpha field: "S20" shows 20 cells of its 60.
    TFieldEntry entry = builder_->Entry(scroll);
    entry.fmtKind = 'C';
    entry.fmtRef = builder_->Alpha("S20").ref;
    builder_->PutEntry(scroll, entry);
    ui::Control* note = Show(scroll, 1, 6);
    ASSERT_NE(note, nullptr);

    ProgramMemory().writeBytes(Data(name), std::span<const uint8_t>(
                                               reinterpret_cast<const uint8_t*>("Smith     "), 10));
    ProgramMemory().writeReal(Data(amount), 12.5);
    ProgramMemory().writeBytes(Data(flag), std::span<const uint8_t>(
                                               reinterpret_cast<const uint8_t*>("\x01"), 1));
    hooks_->RefreshScreenFields(p());

    const ScreenImage image = ReadScreen(form());
    const ScreenObject* n = Object(image, "AF" + std::to_string(name).append(6 - std::to_string(name).size(), '_') + "0_____");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->column, 5);
    EXPECT_EQ(n->row, 3);
    EXPECT_GE(n->columns, 10);
    EXPECT_EQ(n->text.substr(0, 5), "Smith");
    const int noteCells = (note->Width() + 7) / 8;
    EXPECT_GE(noteCells, 20);
    EXPECT_LT(noteCells, 60);
    EXPECT_EQ(dynamic_cast<ui::TQELENTER&>(*note).MaxLength(), 60);
    bool amountShown = false;
    for (const ScreenObject& o : image.objects)
        if (o.column == 20 && o.row == 4) amountShown = o.text.find("12.5") != std::string::npos;
    EXPECT_TRUE(amountShown);
}

// The data layer's answer: only the field `keyRef` is a key field of file 1.
class OneKeyField : public NoFileKeyActions {
public:
    explicit OneKeyField(int32_t keyRef) : keyRef_(keyRef) { }
    EntryFile EntryFileOf(TPrgData&, const TFldDesc& field) override
    {
        return field.fieldRef == keyRef_ ? EntryFile{1, 1} : EntryFile{1, 0};
    }

private:
    int32_t keyRef_;
};

TEST_F(EntryControlTest, KeyFieldsTakeTheKeyColoursThatAreSet)
{
    const int32_t key = builder_->Field("CODE", kTypeAlpha, 6);
    const int32_t other = builder_->Field("NAME", kTypeAlpha, 6);
    const ServicesScope services;
    OneKeyField files(key);
    Services().fileKeys = &files;
    DisplaySettings& display = SysData().display;
    const DisplaySettings kept = display;
    display.dispBkgColor = 0x111111;
    display.entryBkgColor = 0x222222;
    display.indexDispBkgColor = 0x0000FF;
    display.indexEntryBkgColor = 0;  // not set: the plain entry colour stays
    display.indexDispFontColor = 0x00FF00;
    ui::Control* keyed = Show(key, 2, 2);
    ui::Control* plain = Show(other, 2, 3);
    display = kept;
    ASSERT_NE(keyed, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(keyed->Color(), 0x0000FF);
    EXPECT_EQ(keyed->GetFont().Color(), 0x00FF00);
    EXPECT_EQ(dynamic_cast<ui::EntryContract&>(*keyed).EntryBGColor(), 0x222222);
    EXPECT_EQ(plain->Color(), 0x111111);
}

TEST_F(EntryControlTest, OnlyAFormatOfFlagsGivesANumberItsEditFlags)
{
    // A picture's reference is not flags: read as such, its low byte would pick a style.
    const int32_t pict = builder_->Field("PICTD", kTypeReal, 10, 2);
    const int32_t flagged = builder_->Field("FLAGGED", kTypeReal, 10, 2);
    TFieldEntry entry = builder_->Entry(pict);
    entry.fmtKind = 'C';
    entry.fmtRef = 0x13;  // would read as thousands, currency and brackets
    builder_->PutEntry(pict, entry);
    entry = builder_->Entry(flagged);
    entry.fmtKind = kNumericEditFormat;
    entry.fmtRef = kEditParentheses;
    builder_->PutEntry(flagged, entry);
    auto* plain = dynamic_cast<ui::TQELNumEnter*>(Show(pict, 2, 2));
    auto* bracketed = dynamic_cast<ui::TQELNumEnter*>(Show(flagged, 2, 3));
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(bracketed, nullptr);
    EXPECT_EQ(plain->DisplayFormat(), QStringLiteral("0.00;-0.00"));
    EXPECT_EQ(bracketed->DisplayFormat(), QStringLiteral("0.00;(0.00)"));
}

TEST_F(EntryControlTest, StoresRedisplayOnlyWhatTheCurrentWindowShows)
{
    const int32_t shown = builder_->Field("SHOWN", kTypeLong, 6);
    const int32_t hidden = builder_->Field("HIDDEN", kTypeLong, 6);
    const int32_t array = builder_->Field("ROWS", kTypeLong, 6, 0, 4);
    const uint32_t version = hooks_->RefreshVersion();
    EXPECT_FALSE(hooks_->NeedsRefresh(p(), 'F', static_cast<uint32_t>(shown)));
    EXPECT_FALSE(hooks_->NeedsRefreshAll(p()));

    auto* control = dynamic_cast<ui::TQELNumEnter*>(Show(shown, 2, 2));
    auto* third = dynamic_cast<ui::TQELNumEnter*>(Show(array, 2, 3, 3));
    ASSERT_NE(control, nullptr);
    ASSERT_NE(third, nullptr);
    EXPECT_NE(hooks_->RefreshVersion(), version);
    EXPECT_TRUE(hooks_->NeedsRefresh(p(), 'F', static_cast<uint32_t>(shown)));
    EXPECT_FALSE(hooks_->NeedsRefresh(p(), 'F', static_cast<uint32_t>(hidden)));
    EXPECT_TRUE(hooks_->NeedsRefreshAll(p()));

    // What the screen shows once it next looks.
    ProgramMemory().writeI32(Data(shown), 42);
    hooks_->RefreshScreenField(p(), 'F', static_cast<uint32_t>(shown), 0);
    RedisplayMarkedFields();
    EXPECT_EQ(control->Value(), 42);

    // Only the element the store named.
    TFldDesc rows{};
    ResolveOperand(p(), builder_->F(array), rows);
    ProgramMemory().writeI32(*ArrayElementPtr(3, rows), 33);
    hooks_->RefreshScreenField(p(), 'F', static_cast<uint32_t>(array), 2);
    RedisplayMarkedFields();
    EXPECT_EQ(third->Value(), 0);
    hooks_->RefreshScreenField(p(), 'F', static_cast<uint32_t>(array), 3);
    RedisplayMarkedFields();
    EXPECT_EQ(third->Value(), 33);

    // With automatic redisplay off nothing changes.
    p().screen.autoRedisplay = false;
    ProgramMemory().writeI32(Data(shown), 7);
    hooks_->RefreshScreenFields(p());
    RedisplayMarkedFields();
    EXPECT_EQ(control->Value(), 42);
    p().screen.autoRedisplay = true;

    // A window opened over the base window: the base window's controls stay as they were.
    WindowOpen open;
    open.column = 10, open.row = 5, open.rows = 5, open.columns = 20;
    ASSERT_NE(OpenWindow(p(), open), nullptr);
    hooks_->RefreshScreenFields(p());
    RedisplayMarkedFields();
    EXPECT_EQ(control->Value(), 42);

    // Freed with its window, a control no longer asks for redisplay.
    const uint32_t before = hooks_->RefreshVersion();
    delete control;
    EXPECT_NE(hooks_->RefreshVersion(), before);
    EXPECT_FALSE(hooks_->NeedsRefresh(p(), 'F', static_cast<uint32_t>(shown)));
}

// A store into a shown field marks its control: the control is loaded when the screen next
// looks (a wait, a read of the screen, the form's paint), from the bytes the store left, even
// where a write that redisplays nothing changed the field since; the field keeps what was
// stored last. A check box is loaded at once, after what was marked before it.
TEST_F(EntryControlTest, StoresMarkTheirControlsForTheScreensNextLook)
{
    const int32_t amount = builder_->Field("AMOUNT", kTypeLong, 6);
    const int32_t name = builder_->Field("NAME", kTypeAlpha, 4);
    const int32_t flag = builder_->Field("PAID", kTypeLogical, 1);
    auto* number = dynamic_cast<ui::TQELNumEnter*>(Show(amount, 2, 2));
    auto* text = dynamic_cast<ui::TQELENTER*>(Show(name, 2, 3));
    ASSERT_NE(number, nullptr);
    ASSERT_NE(text, nullptr);
    const auto WriteText = [](VAddr at, std::string_view t) {
        ProgramMemory().writeBytes(at, std::span(reinterpret_cast<const uint8_t*>(t.data()), t.size()));
    };
    const auto store = [&](int32_t ref, auto write) {
        write(Data(ref));
        hooks_->RefreshScreenField(p(), 'F', static_cast<uint32_t>(ref), 0);
    };

    store(amount, [](VAddr at) { ProgramMemory().writeI32(at, 5); });
    EXPECT_TRUE(FieldsMarked());
    EXPECT_EQ(number->Value(), 0);
    ProgramMemory().writeI32(Data(amount), 6);  // a counter's write: no redisplay
    Services().screen->ShowMarkedFields();
    EXPECT_FALSE(FieldsMarked());
    EXPECT_EQ(number->Value(), 5);
    EXPECT_EQ(ProgramMemory().readI32(Data(amount)), 6);

    // Marked twice, shown once with the later bytes, when the form is about to paint.
    store(name, [&](VAddr at) { WriteText(at, "AB  "); });
    store(name, [&](VAddr at) { WriteText(at, "CD  "); });
    WriteText(Data(name), "EF  ");
    QEvent paint(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(&form(), &paint);
    EXPECT_EQ(text->Text().trimmed(), QStringLiteral("CD"));

    // A read of the screen sees what a paint would show.
    store(amount, [](VAddr at) { ProgramMemory().writeI32(at, 8); });
    ReadScreen(form());
    EXPECT_EQ(number->Value(), 8);

    // A check box at once, the marks before it first.
    auto* box = dynamic_cast<ui::TQELCheckBox*>(Show(flag, 2, 4));
    ASSERT_NE(box, nullptr);
    store(amount, [](VAddr at) { ProgramMemory().writeI32(at, 9); });
    store(flag, [](VAddr at) { ProgramMemory().writeU8(at, 255); });
    EXPECT_TRUE(box->Checked());
    EXPECT_EQ(number->Value(), 9);
    EXPECT_FALSE(FieldsMarked());
}

// A redisplay that only loads an edit only marks it; loading a check box clicks it, so while
// one shows the field (or any, for every field's) the redisplay is made at once.
TEST_F(EntryControlTest, RedisplaysOnlyMarkUnlessACheckBoxIsLoaded)
{
    const int32_t amount = builder_->Field("AMOUNT", kTypeLong, 6);
    const int32_t flag = builder_->Field("PAID", kTypeLogical, 1);
    ASSERT_NE(Show(amount, 2, 2), nullptr);
    EXPECT_TRUE(hooks_->RedisplayOnlyMarks(p(), 'F', static_cast<uint32_t>(amount)));
    EXPECT_TRUE(hooks_->RedisplayAllOnlyMarks(p()));

    const uint32_t version = hooks_->RefreshVersion();
    ui::Control* box = Show(flag, 2, 3);
    ASSERT_NE(dynamic_cast<ui::TQELCheckBox*>(box), nullptr);
    EXPECT_NE(hooks_->RefreshVersion(), version);
    EXPECT_FALSE(hooks_->RedisplayOnlyMarks(p(), 'F', static_cast<uint32_t>(flag)));
    EXPECT_TRUE(hooks_->RedisplayOnlyMarks(p(), 'F', static_cast<uint32_t>(amount)));
    EXPECT_FALSE(hooks_->RedisplayAllOnlyMarks(p()));

    const uint32_t shown = hooks_->RefreshVersion();
    delete &box->widget();
    EXPECT_NE(hooks_->RefreshVersion(), shown);
    EXPECT_TRUE(hooks_->RedisplayAllOnlyMarks(p()));
}

}  // namespace
}  // namespace qel::screen
