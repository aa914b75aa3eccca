// System settings: defaults and limits of "QELPRO.INI" values, colours, box sets, the locale
// letters, and the naming and sharing of the extra memory areas.
#include "core/runtime/sys_data.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "core/shared/runtime_settings.h"
#include "core/values/locale_settings.h"
#include "platform/address_space.h"
#include "platform/ini_file.h"
#include "platform/shared_memory.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

// Areas shared by name inside this process, as runtimes on one folder share them.
class FakeAreaSource final : public ExtraMemoryAreaSource {
public:
    // One entry stands for one named area. The first opener sets address and size, and users
    // counts the Area objects now open on it.
    struct Shared {
        VAddr address = 0;
        uint32_t size = 0;
        int users = 0;
    };

    // An Area keeps just its name and looks the entry up in the source on each call. The source
    // must therefore outlive its Areas, and the entry must stay until the last one is gone.
    class Area final : public ExtraMemoryArea {
    public:
        Area(FakeAreaSource& source, std::string name) : source_(source), name_(std::move(name))
        {
            ++source_.areas[name_].users;
        }
        ~Area() override
        {
            // The reference s points into the map, so the memory is freed through it before
            // erase() destroys the entry.
            Shared& s = source_.areas[name_];
            if (--s.users == 0) {
                ProgramMemory().free(s.address);
                source_.areas.erase(name_);
            }
        }
        VAddr address() const override { return source_.areas.at(name_).address; }
        uint32_t size() const override { return source_.areas.at(name_).size; }

    private:
        FakeAreaSource& source_;
        std::string name_;
    };

    // The size counts only for the first opener of a name. Opening 1024 bytes and then asking for
    // 2048 returns the 1024-byte area, which lets a test set up a size conflict. A new entry
    // starts with 0 users because the Area constructor adds the first.
    std::unique_ptr<ExtraMemoryArea> openArea(std::string_view name, uint32_t size) override
    {
        const std::string key(name);
        if (!areas.contains(key)) areas[key] = {ProgramMemory().allocate(size), size, 0};
        return std::make_unique<Area>(*this, key);
    }
    // Each probe is recorded, so tests can count them. A name is unused when it is neither in
    // taken nor open here, and probing does not reserve it.
    bool probeUnused(std::string_view name) override
    {
        probed.emplace_back(name);
        return !taken.contains(std::string(name)) && !areas.contains(std::string(name));
    }

    std::map<std::string, Shared> areas;
    std::set<std::string> taken;  // names some other runtime holds
    std::vector<std::string> probed;
};

class SysDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id in the folder name keeps test processes that run at the same time out of
        // each other's settings file.
        folder_ = fs::temp_directory_path() / ("qel_sysdata_" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        // Building a TSysData also writes to the process-wide locale and settings. Both are copied
        // here and put back in TearDown, so one test's values do not reach the next.
        savedLocale_ = Locale();
        savedSettings_ = Settings();
        context_.dataPath = "C:\\DATA\\";
        // A fixed id makes the private area names predictable, such as "C:_DATA_QL6RT_EMA_4242".
        context_.processId = 4242;
        context_.areas = &areas_;
    }
    void TearDown() override
    {
        // The shared instance may still hold areas from areas_, so it is freed while that member
        // exists. Most tests never create one, so the call has to work without it too.
        FreeSysData();
        Locale() = savedLocale_;
        Settings() = savedSettings_;
        fs::remove_all(folder_);
    }

    // A settings file of these lines.
    IniFile ini(const std::string& text)
    {
        const fs::path path = folder_ / "QELPRO.INI";
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // IniFile gets the path. A second call in the same test replaces the earlier contents.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        return IniFile(path);
    }
    // The context is read at the time of the call, so a test changes context_ first and calls
    // make() afterwards.
    TSysData make(const std::string& text) { return TSysData(ini(text), context_); }

    fs::path folder_;
    FakeAreaSource areas_;
    SysDataContext context_;
    LocaleSettings savedLocale_;
    RuntimeSettings savedSettings_;
};

TEST_F(SysDataTest, EmptyFileGivesTheDefaults)
{
    const TSysData s = make("");
    EXPECT_TRUE(s.ready());
    const DisplaySettings& d = s.display;
    EXPECT_EQ(d.videoRows, 30);
    EXPECT_EQ(d.videoCols, 80);
    EXPECT_EQ(d.fontSizeReg, -9);
    EXPECT_EQ(d.fontSizeInput, -9);
    // The default matches what "Row Pixels=12" gives in the next test: 12 plus the 5 added while
    // the 3D look is on.
    EXPECT_EQ(d.rowPixels, 17);
    EXPECT_EQ(d.colPixels, 8);
    EXPECT_FALSE(d.no3d);
    EXPECT_EQ(s.shadowWidth, 4);
    EXPECT_TRUE(s.useDefaultColors);
    EXPECT_TRUE(s.underScoreMenuChr);
    EXPECT_FALSE(s.allowGray);
    EXPECT_EQ(s.yesLetter, 'Y');
    EXPECT_EQ(s.noLetter, 'N');
    EXPECT_EQ(s.extraMemAreaSize(), 150);
    // The setting counts units of 1024 bytes, so 150 means 153600 bytes for one area.
    EXPECT_EQ(s.extraMemAreaBytes(), 150u * 1024);
    EXPECT_EQ(s.tPath, "");
    EXPECT_EQ(s.singleBox, kSingleBoxSet);
    EXPECT_EQ(s.doubleBox, kDoubleBoxSet);
    // Single on the left and top, double on the right and bottom, in set order.
    EXPECT_EQ(s.customBox, (BoxSet{218, 179, 212, 205, 188, 186, 183, 196}));
    for (const PrinterControlEntry& e : s.printerControl) EXPECT_EQ(e, PrinterControlEntry{});
}

TEST_F(SysDataTest, DisplayValuesAndTheirLimits)
{
    // The value function picks the field to check, so one table can cover several fields of
    // DisplaySettings.
    struct Case {
        const char* line;
        std::function<int(const DisplaySettings&)> value;
        int expected;
    };
    const auto rows = [](const DisplaySettings& d) { return d.videoRows; };
    const auto cols = [](const DisplaySettings& d) { return d.videoCols; };
    const auto reg = [](const DisplaySettings& d) { return d.fontSizeReg; };
    const auto input = [](const DisplaySettings& d) { return d.fontSizeInput; };
    const auto rowPx = [](const DisplaySettings& d) { return d.rowPixels; };
    // Rows are held to 1 through 50, and 200 columns come down to 132. Font sizes are stored
    // negative, with 0 replaced by the default -9. Row pixels grow by 5, as in 14 to 19, unless
    // No3d or UseTerminalFont is on.
    const Case cases[] = {
        {"Video Rows=60", rows, 50},
        {"Video Rows=25", rows, 25},
        {"Video Rows=0", rows, 1},
        {"Video Rows=-3", rows, 1},
        {"Video Cols=200", cols, 132},
        {"Video Cols=100", cols, 100},
        {"Font Size Reg=0", reg, -9},
        {"Font Size Reg=12", reg, -12},
        {"Font Size Input=0", input, -9},
        {"Font Size Input=10", input, -10},
        {"Row Pixels=12", rowPx, 17},
        {"Row Pixels=12\nNo3d=1", rowPx, 12},
        {"Row Pixels=12\nUseTerminalFont=1", rowPx, 12},
        {"Row Pixels=14\nNo3d=0", rowPx, 19},
    };
    for (const Case& c : cases) {
        const TSysData s = make(std::string("[QL5WIN]\n") + c.line + "\n");
        EXPECT_EQ(c.value(s.display), c.expected) << c.line;
    }
    // The terminal font switches No3d on by itself, which is why its row height of 12 above stays
    // without the extra 5.
    EXPECT_TRUE(make("[QL5WIN]\nUseTerminalFont=1\n").display.no3d);
}

TEST_F(SysDataTest, CellPixelsScaleByPixelsPerInch)
{
    struct Case {
        const char* lines;
        int ppi;
        int row;
        int col;
    };
    // A cell is scaled by ppi / Pixels Scaling: 12 x 120 / 96 = 15 rows and 8 x 120 / 96 = 10
    // columns. A scaling of zero or less turns this off, so the division never sees a zero. At 100
    // ppi the column is 8.33 and rounds down to 8.
    const Case cases[] = {
        {"Pixels Scaling=96\nRow Pixels=12\nNo3d=1", 120, 15, 10},
        {"Pixels Scaling=0\nRow Pixels=12\nNo3d=1", 120, 12, 8},
        {"Pixels Scaling=96\nRow Pixels=12", 120, 21, 10},         // 17 x 120 / 96 = 21.25
        {"Pixels Scaling=96\nRow Pixels=12\nNo3d=1", 100, 13, 8},  // 12.5 rounds up
        {"Pixels Scaling=-5\nRow Pixels=12\nNo3d=1", 120, 12, 8},
    };
    for (const Case& c : cases) {
        const TSysData s = make(std::string("[QL5WIN]\n") + c.lines + "\n");
        // The settings keep the unscaled pixels. Scaling happens only here, so one TSysData can
        // serve screens of different density.
        const CellPixels px = ScreenCellPixels(s.display, c.ppi);
        EXPECT_EQ(px.row, c.row) << c.lines << " at " << c.ppi;
        EXPECT_EQ(px.col, c.col) << c.lines << " at " << c.ppi;
    }
}

TEST_F(SysDataTest, ColoursAndTheBlackMeansDefaultRule)
{
    struct Case {
        const char* section;
        const char* key;
        const char* value;
        ScreenColor slot;
        TColor expected;
    };
    // For NormalBkg, DisplayBkg and WindowBkg, black counts as "not set" and gives the default,
    // whether written clBlack or 0. ShadowBkg keeps black although its default is clWindowFrame.
    // Names match in any case, $ starts a hex number, and text that is no colour gives the
    // default. Red sits in the lowest byte, so clNavy is 0x800000.
    const Case cases[] = {
        {"QL5WIN", "NormalBkg", "clBlack", ScreenColor::NormalBkg, clBtnFace},
        {"QL5WIN", "NormalBkg", "0", ScreenColor::NormalBkg, clBtnFace},
        {"QL5WIN", "NormalBkg", "CLRED", ScreenColor::NormalBkg, 0x0000FF},
        {"QL5WIN", "BoxBkg", "$00FF00", ScreenColor::BoxBkg, 0x00FF00},
        {"QL5WIN", "BoxText", "255", ScreenColor::BoxText, 255},
        {"QL5WIN", "BoxBkg", "banana", ScreenColor::BoxBkg, clWindow},
        {"QL5WIN", "BoxBkg", "", ScreenColor::BoxBkg, clWindow},
        {"QL5WIN", "MsgBkg", "clBlack", ScreenColor::MsgBkg, clBlack},
        {"QL5WIN", "DisplayBkg", "clBlack", ScreenColor::DisplayBkg, clWindow},
        {"Color", "ShadowBkg", "clBlack", ScreenColor::ShadowBkg, clBlack},
        {"Color", "ShadowText", "0", ScreenColor::ShadowText, clBlack},
        {"Color", "WindowBkg", "clBlack", ScreenColor::WindowBkg, clWindow},
        {"Color", "ChoiceBkg", "clNavy", ScreenColor::ChoiceBkg, 0x800000},
        // Only [Color] holds the message text colour.
        {"QL5WIN", "MsgText", "clRed", ScreenColor::MsgText, clBlack},
    };
    for (const Case& c : cases) {
        const TSysData s =
            make(std::string("[") + c.section + "]\n" + c.key + "=" + c.value + "\n");
        EXPECT_EQ(s.color(c.slot), c.expected) << c.section << " " << c.key << "=" << c.value;
    }

    // With no colour keys at all, each slot shows its own default. The two gray menu colours have
    // plain 0.
    const TSysData s = make("");
    EXPECT_EQ(s.color(ScreenColor::NormalText), clBtnText);
    EXPECT_EQ(s.color(ScreenColor::ChoiceText), clHighlightText);
    EXPECT_EQ(s.color(ScreenColor::EcolorBkg), clYellow);
    EXPECT_EQ(s.color(ScreenColor::ShadowBkg), clWindowFrame);
    EXPECT_EQ(s.color(ScreenColor::MenuGrayBkg), 0);
    EXPECT_EQ(s.color(ScreenColor::MenuGrayText), 0);
}

TEST_F(SysDataTest, FormColoursAreNumbers)
{
    // These keys take a decimal or a $ hex number, and a key that is absent leaves 0.
    const TSysData s = make("[QL5WIN]\nForm Bkg Color=255\nWindow Selection Text Color=$FF00\n");
    EXPECT_EQ(s.display.formBkgColor, 255);
    EXPECT_EQ(s.display.windowSelectionTextColor, 0xFF00);
    EXPECT_EQ(s.display.entryBkgColor, 0);
}

TEST_F(SysDataTest, BoxOptionsApplyInTheirOrder)
{
    // A set runs down the left side and back up the right: upper left, left vertical, lower left,
    // lower horizontal, lower right, right vertical, upper right, upper horizontal. The corners
    // are therefore at the even places 0, 2, 4 and 6, and the verticals at 1 and 5.
    const BoxSet blank = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    {
        // Places 1 and 5 turn blank in all three sets, while corners and horizontals keep their
        // characters.
        const TSysData s = make("[QL5WIN]\nRemove Vert Box Chr=1\n");
        EXPECT_EQ(s.singleBox, (BoxSet{218, ' ', 192, 196, 217, ' ', 191, 196}));
        EXPECT_EQ(s.doubleBox, (BoxSet{201, ' ', 200, 205, 188, ' ', 187, 205}));
        EXPECT_EQ(s.customBox, (BoxSet{218, ' ', 212, 205, 188, ' ', 183, 196}));
    }
    {
        const TSysData s = make("[QL5WIN]\nRemove Box Corners=1\n");
        EXPECT_EQ(s.singleBox, (BoxSet{' ', 179, ' ', 196, ' ', 179, ' ', 196}));
        EXPECT_EQ(s.customBox, (BoxSet{' ', 179, ' ', 205, ' ', 186, ' ', 196}));
    }
    {
        const TSysData s = make("[QL5WIN]\nRemove All Box Chr=1\n");
        EXPECT_EQ(s.singleBox, blank);
        EXPECT_EQ(s.doubleBox, blank);
        EXPECT_EQ(s.customBox, blank);
    }
    {
        // The conversion comes last, so the double set takes the single set as trimmed.
        const TSysData s = make("[QL5WIN]\nConvert Box Chr=1\nRemove Box Corners=1\n");
        EXPECT_EQ(s.doubleBox, (BoxSet{' ', 179, ' ', 196, ' ', 179, ' ', 196}));
        // Conversion leaves the custom set alone: it loses its corners but keeps the double
        // characters 205 and 186.
        EXPECT_EQ(s.customBox, (BoxSet{' ', 179, ' ', 205, ' ', 186, ' ', 196}));
    }
    {
        const TSysData s =
            make("[QEL50]\nUpper Left Corner=201\nUpper Right Corner=187\nLower Left Corner=200\n"
                 "Lower Right Corner=188\nLeft Vertical=186\nRight Vertical=186\n"
                 "Upper Horizontal=205\nLower Horizontal=300\n");
        // Each key lands at its place in set order, not in the order of the file. Only the low
        // byte of a value is kept, so 300 becomes 44.
        EXPECT_EQ(s.customBox, (BoxSet{201, 186, 200, 300 & 0xFF, 188, 186, 187, 205}));
    }
}

TEST_F(SysDataTest, TemplatePathFallsBackThroughThreeKeys)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    // The first path that is not blank wins, in the order TPath, Pro 6 Path, Pro 7 Path. An empty
    // value or quoted spaces count as blank and pass the search on, and if nothing is left the
    // path is empty.
    const Case cases[] = {
        {"[Setup]\nTPath=T:\\TPL\n[QEL50]\nPro 6 Path=C:\\P6\n", "T:\\TPL"},
        {"[Setup]\nTPath=\n[QEL50]\nPro 6 Path=C:\\P6\nPro 7 Path=C:\\P7\n", "C:\\P6"},
        {"[QEL50]\nPro 7 Path=C:\\P7\n", "C:\\P7"},
        {"[QEL50]\nPro 6 Path=\"  \"\nPro 7 Path=C:\\P7\n", "C:\\P7"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(make(c.text).tPath, c.expected) << c.text;
}

TEST_F(SysDataTest, YesNoLettersAndWeekStart)
{
    // Only the first letter of each word is kept, so "Oui" answers with O.
    const TSysData s = make("[QEL50]\nYes=Oui\nNo=Non\nWeekStart=2\n");
    EXPECT_EQ(s.yesLetter, 'O');
    EXPECT_EQ(s.noLetter, 'N');
    EXPECT_EQ(s.display.weekStart, 2);
    // A blank answer would store a NUL into check-box fields.
    const TSysData blank = make("[QEL50]\nYes=\nNo=\"\"\n");
    EXPECT_EQ(blank.yesLetter, 'Y');
    EXPECT_EQ(blank.noLetter, 'N');
}

TEST_F(SysDataTest, LocaleLettersAndTheLocaleValuesAgree)
{
    // A lower-case order letter is given on purpose: both the TSysData letter and the Locale()
    // value must come out as 'D'.
    context_.regional.dateOrder = 'd';
    context_.regional.dateSeparator = '.';
    context_.regional.decimalSeparator = ',';
    context_.regional.thousandSeparator = '.';
    context_.regional.currency = "EUR";
    context_.amText = "vorm.";
    context_.pmText = "nachm.";
    const TSysData s = make("");
    EXPECT_EQ(s.dateOrderLetter, 'D');
    EXPECT_EQ(s.decimalSeparator, ',');
    EXPECT_EQ(s.thousandSeparator, '.');
    // TSysData holds single letters, so "EUR" shrinks to 'E' here, while Locale() below keeps the
    // full text.
    EXPECT_EQ(s.currencyLetter, 'E');
    EXPECT_EQ(s.currencyLetterCopy, 'E');
    EXPECT_EQ(s.amLetter, 'v');
    EXPECT_EQ(s.pmLetter, 'n');

    // Nothing assigns to Locale() in this test, so these values were put there by building the
    // TSysData.
    const LocaleSettings& l = Locale();
    EXPECT_EQ(l.dateOrder, 'D');
    EXPECT_EQ(l.dateSeparator, '.');
    EXPECT_EQ(l.decimalSeparator, ',');
    EXPECT_EQ(l.currency, "EUR");
    EXPECT_EQ(l.am, "vorm.");
    EXPECT_EQ(l.pm, "nachm.");
}

TEST_F(SysDataTest, MiscValuesReachTheRuntimeSettings)
{
    const TSysData s = make("[Misc]\nAllowGray=1\nInitCaption=Orders\nUnderScoreMenuChr=0\n"
                            "[QL5WIN]\nUse Default Colors=0\nShadow Width=6\nEsc Close=1\n");
    EXPECT_TRUE(s.allowGray);
    EXPECT_EQ(s.initCaption, "Orders");
    EXPECT_FALSE(s.underScoreMenuChr);
    EXPECT_FALSE(s.useDefaultColors);
    EXPECT_EQ(s.shadowWidth, 6);
    EXPECT_TRUE(s.display.escClose);
    // These two values are also copied to the process-wide Settings(), so code without a TSysData
    // at hand sees them.
    EXPECT_TRUE(Settings().allowGray);
    EXPECT_EQ(Settings().initCaption, "Orders");
}

TEST(ExtraAreaBaseName, FromTheDataFolder)
{
    // Letters become upper case and each separator an underscore. The closing backslash supplies
    // the underscore before QL6RT_EMA, and in the next case the outer spaces are dropped first.
    EXPECT_EQ(ExtraAreaBaseName("C:\\Data\\"), "C:_DATA_QL6RT_EMA");
    EXPECT_EQ(ExtraAreaBaseName(" /srv/qel/data/ "), "_SRV_QEL_DATA_QL6RT_EMA");
    // A relative folder is made absolute first, so the name begins with the root's separator. The
    // middle depends on where the test runs, so only the two ends are checked.
    const std::string relative = ExtraAreaBaseName("data/");
    EXPECT_TRUE(relative.ends_with("_DATA_QL6RT_EMA")) << relative;
    EXPECT_TRUE(relative.starts_with("_")) << relative;
}

TEST_F(SysDataTest, AreasAreNamedAfterTheFolderAndShared)
{
    {
        // Size 2 gives four areas of 2048 bytes, numbered from 1. Numbers outside 1 to 4 return
        // null instead of failing.
        const TSysData first = make("[QEL50]\nExtra Mem Area Size=2\n");
        ASSERT_EQ(first.extraMemAreaBytes(), 2048u);
        for (int n = 1; n <= 4; ++n) {
            ASSERT_NE(first.extraArea(n), nullptr) << n;
            EXPECT_EQ(first.extraArea(n)->size(), 2048u);
            EXPECT_TRUE(areas_.areas.contains("C:_DATA_QL6RT_EMA_" + std::to_string(n)));
        }
        EXPECT_EQ(first.extraArea(0), nullptr);
        EXPECT_EQ(first.extraArea(5), nullptr);

        // A second runtime on the folder maps the same areas and sees the first one's writes.
        const TSysData second = make("[QEL50]\nExtra Mem Area Size=2\n");
        // Offset 2044 is the last 4-byte word of 2048 bytes, so the write also shows that the area
        // is usable up to its end.
        ProgramMemory().writeU32(first.extraArea(1)->address() + 2044, 0xC0FFEE);
        EXPECT_EQ(ProgramMemory().readU32(second.extraArea(1)->address() + 2044), 0xC0FFEEu);
        EXPECT_EQ(areas_.areas.at("C:_DATA_QL6RT_EMA_1").users, 2);
    }
    // Both gone: nothing of theirs is left open.
    EXPECT_TRUE(areas_.areas.empty());
}

TEST_F(SysDataTest, AreaSizeZeroOrOutOfRange)
{
    // Size 0 means that no area is opened at all, so callers must expect null from extraArea().
    const TSysData none = make("[QEL50]\nExtra Mem Area Size=0\n");
    EXPECT_EQ(none.extraMemAreaBytes(), 0u);
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(none.extraArea(n), nullptr);
    EXPECT_TRUE(areas_.areas.empty());

    // A negative size counts as none. One that is too large stops at 65535, where plain 16-bit
    // wrapping would have made 70000 into 4464.
    EXPECT_EQ(make("[QEL50]\nExtra Mem Area Size=-1\n").extraMemAreaBytes(), 0u);
    EXPECT_EQ(make("[QEL50]\nExtra Mem Area Size=70000\n").extraMemAreaSize(), 0xFFFF);

    // Without an area source (nothing to map them with) there are no areas either.
    context_.areas = nullptr;
    EXPECT_EQ(make("").extraMemAreaBytes(), 0u);
}

TEST_F(SysDataTest, AreaOfAnotherSizeIsRefused)
{
    // This handle has to stay open through the test. It keeps the name at 1024 bytes, so the
    // runtime asking for 2048 finds an area of the wrong size.
    const auto other = areas_.openArea("C:_DATA_QL6RT_EMA_1", 1024);  // a runtime set to 1 KiB
    const TSysData s = make("[QEL50]\nExtra Mem Area Size=2\n");
    // Only the area that does not fit is dropped. Area 2 still opens and the byte size stays 2048,
    // so a size above zero does not promise that a given area exists.
    EXPECT_EQ(s.extraArea(1), nullptr);
    ASSERT_NE(s.extraArea(2), nullptr);
    EXPECT_EQ(s.extraMemAreaBytes(), 2048u);
}

TEST_F(SysDataTest, MultiRuntimeAreasArePrivate)
{
    context_.multiRT = true;
    {
        // The process id joins the base name, and area numbers are multiplied by 4 for one probe.
        // Areas 1 and 4 are thus named _4 and _16.
        const TSysData s = make("[QEL50]\nExtra Mem Area Size=1\n");
        EXPECT_EQ(s.extraAreaBaseName(), "C:_DATA_QL6RT_EMA_4242");
        EXPECT_TRUE(areas_.areas.contains("C:_DATA_QL6RT_EMA_4242_4"));
        EXPECT_TRUE(areas_.areas.contains("C:_DATA_QL6RT_EMA_4242_16"));
    }
    {
        // A dead runtime with this process id left its probe name behind: the next one
        // serves, and the multiplier counts both probes.
        areas_.taken.insert("C:_DATA_QL6RT_EMA_4242");
        const TSysData s = make("[QEL50]\nExtra Mem Area Size=1\n");
        EXPECT_EQ(s.extraAreaBaseName(), "C:_DATA_QL6RT_EMA_4242_2");
        // Two probes double the multiplier to 8, so area 1 becomes _8 and area 4 becomes _32.
        EXPECT_TRUE(areas_.areas.contains("C:_DATA_QL6RT_EMA_4242_2_8"));
        EXPECT_TRUE(areas_.areas.contains("C:_DATA_QL6RT_EMA_4242_2_32"));
    }
    {
        // Every probe taken: the search ends, and the areas are simply absent.
        for (int k = 2; k <= TSysData::kMaxProbes; ++k)
            areas_.taken.insert("C:_DATA_QL6RT_EMA_4242_" + std::to_string(k));
        // The plain name is still taken from the block above, and with the suffixes from 2 up all
        // kMaxProbes names are in use. Clearing the record lets the next check count this search
        // alone.
        areas_.probed.clear();
        const TSysData s = make("");
        EXPECT_EQ(areas_.probed.size(), std::size_t{TSysData::kMaxProbes});
        EXPECT_EQ(s.extraMemAreaBytes(), 0u);
        EXPECT_EQ(s.extraArea(1), nullptr);
        // Having no areas does not make the settings unusable: the object still reports ready.
        EXPECT_TRUE(s.ready());
    }
}

TEST_F(SysDataTest, CreateReadsTheSettingsFolder)
{
    // Only the written file matters here, and the returned IniFile is dropped. CreateSysData must
    // find the file through Settings().iniFolder.
    ini("[QL5WIN]\nVideo Rows=40\n");
    Settings().iniFolder = folder_.string();
    Settings().dataPath = "C:\\DATA\\";
    EXPECT_FALSE(SysDataExists());
    // The source is passed by pointer and must live until FreeSysData, which closes the areas.
    TSysData& s = CreateSysData(&areas_);
    EXPECT_TRUE(SysDataExists());
    EXPECT_EQ(&SysData(), &s);
    EXPECT_EQ(s.display.videoRows, 40);
    EXPECT_NE(s.extraArea(1), nullptr);
    FreeSysData();
    EXPECT_FALSE(SysDataExists());
    EXPECT_TRUE(areas_.areas.empty());
}

TEST_F(SysDataTest, TwoRuntimesOnOneFolderShareAreaOne)
{
    // Named shared memory is visible to other processes, so the process id in the path keeps these
    // names apart from those of another test run.
    context_.dataPath = "C:\\QEL_EMA_" + std::to_string(::getpid()) + "\\";
    const std::string settings = "[QEL50]\nExtra Mem Area Size=4\n";
    auto source = SharedMemoryAreaSource(ProgramMemory());
    context_.areas = source.get();
    const IniFile file = ini(settings);

    // One pipe carries "written" from child to parent, the other "you may go" from parent to
    // child. Both are made before the fork so that both processes hold their ends.
    int ready[2];
    int done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The other runtime: maps the areas, writes, and holds them until told to go.
        int status = 1;
        {
            // The inner block matters: _exit runs no destructors, so the child has to close its
            // areas by leaving this scope first.
            const TSysData other(file, context_);
            if (const ExtraMemoryArea* area = other.extraArea(1)) {
                ProgramMemory().writeU32(area->address() + 4092, 0xC0FFEE);
                status = 0;
            }
            char c = 1;
            // The byte is sent even when the area could not be opened. Otherwise the parent would
            // wait for it, and the failure would not show through the exit status.
            if (::write(ready[1], &c, 1) != 1) status = 1;
            // Waiting here keeps the child's areas open until the parent has read the value.
            if (::read(done[0], &c, 1) != 1) status = 1;
        }
        ::_exit(status);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    {
        const TSysData self(file, context_);
        ASSERT_NE(self.extraArea(1), nullptr);
        EXPECT_EQ(self.extraArea(1)->size(), 4096u);
        // Offset 4092 is the last 4-byte word of the 4096-byte area. Finding the child's value
        // there shows that both processes map the same memory.
        EXPECT_EQ(ProgramMemory().readU32(self.extraArea(1)->address() + 4092), 0xC0FFEEu);
        EXPECT_EQ(::write(done[1], &c, 1), 1);
        int status = -1;
        // The child is gone before self leaves its scope, which makes the parent the last user and
        // the one whose closing removes the areas.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
    // The last runtime to close removed them.
    for (int n = 1; n <= 4; ++n)
        EXPECT_FALSE(
            SharedSegmentExists(ExtraAreaBaseName(context_.dataPath) + "_" + std::to_string(n)));

    // With MultiRT the probe picks a private name, and the areas exist under it.
    context_.multiRT = true;
    // The fixture's fixed 4242 is replaced by the real id, because these names are shared with the
    // whole machine.
    context_.processId = ::getpid();
    const TSysData own(file, context_);
    EXPECT_EQ(own.extraAreaBaseName(),
              ExtraAreaBaseName(context_.dataPath) + "_" + std::to_string(::getpid()));
    // The area is asked for by its number 4 as before; the multiplied number appears only in the
    // shared name.
    EXPECT_NE(own.extraArea(4), nullptr);
}

TEST_F(SysDataTest, RemovedAreasAfterTheLastRuntime)
{
    context_.dataPath = "C:\\QEL_EMB_" + std::to_string(::getpid()) + "\\";
    auto source = SharedMemoryAreaSource(ProgramMemory());
    context_.areas = source.get();
    {
        // A single runtime is enough here: its areas exist inside this block and must be gone once
        // it closes.
        const TSysData s = make("[QEL50]\nExtra Mem Area Size=1\n");
        EXPECT_TRUE(SharedSegmentExists(ExtraAreaBaseName(context_.dataPath) + "_1"));
    }
    for (int n = 1; n <= 4; ++n)
        EXPECT_FALSE(
            SharedSegmentExists(ExtraAreaBaseName(context_.dataPath) + "_" + std::to_string(n)));
}

}  // namespace
}  // namespace qel
