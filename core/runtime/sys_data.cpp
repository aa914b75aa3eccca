// The system settings: reading "QELPRO.INI", the box sets, the locale letters and the extra
// memory areas.
#include "core/runtime/sys_data.h"

#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <filesystem>

#include "core/shared/runtime_settings.h"
#include "platform/codepage.h"
#include "platform/ini_file.h"
#include "platform/paths.h"

namespace qel {
namespace {

// Builds the process's settings object out of an INI store and a context of run-time values. The
// constructor runs its reading steps in a fixed order, because the box sets and the shared areas
// are derived from values that earlier steps read. Construction also writes outside the object:
// two values go into Settings() and the regional ones into Locale(). A single static holder owns
// the object; CreateSysData fills or replaces it, SysData hands it out and FreeSysData empties it.
constexpr std::string_view kQl5Win = "QL5WIN";
constexpr std::string_view kColor = "Color";
constexpr std::string_view kMisc = "Misc";
constexpr std::string_view kQel50 = "QEL50";
constexpr std::string_view kSetup = "Setup";

// One row per colour that has a key. The section belongs to the row because the keys are split
// over two: the rows down to MsgBkg read from "QL5WIN", those from MsgText on from "Color".
struct ColorSetting {
    ScreenColor slot;
    std::string_view section;
    std::string_view key;
    TColor fallback;
    bool blackStaysBlack;
};

// In the order they are read. MenuGrayBkg and MenuGrayText have no key: only WCOLOR sets them.
constexpr ColorSetting kColorSettings[] = {
    {ScreenColor::NormalBkg, kQl5Win, "NormalBkg", clBtnFace, false},
    {ScreenColor::NormalText, kQl5Win, "NormalText", clBtnText, false},
    {ScreenColor::BoxBkg, kQl5Win, "BoxBkg", clWindow, false},
    {ScreenColor::BoxText, kQl5Win, "BoxText", clWindowText, false},
    {ScreenColor::EnterBkg, kQl5Win, "EnterBkg", clWindow, false},
    {ScreenColor::EnterText, kQl5Win, "EnterText", clBlack, false},
    {ScreenColor::DisplayBkg, kQl5Win, "DisplayBkg", clWindow, false},
    {ScreenColor::DisplayText, kQl5Win, "DisplayText", clBlack, false},
    {ScreenColor::MsgBkg, kQl5Win, "MsgBkg", clWindow, true},
    {ScreenColor::MsgText, kColor, "MsgText", clBlack, false},
    {ScreenColor::WindowBkg, kColor, "WindowBkg", clWindow, false},
    {ScreenColor::WindowText, kColor, "WindowText", clBlack, false},
    {ScreenColor::MenuBkg, kColor, "MenuBkg", clWindow, false},
    {ScreenColor::MenuText, kColor, "MenuText", clBlack, false},
    {ScreenColor::ButtonBkg, kColor, "ButtonBkg", clBtnFace, false},
    {ScreenColor::ButtonText, kColor, "ButtonText", clBtnText, false},
    {ScreenColor::ChoiceBkg, kColor, "ChoiceBkg", clHighlight, false},
    {ScreenColor::ChoiceText, kColor, "ChoiceText", clHighlightText, false},
    {ScreenColor::EcolorBkg, kColor, "EcolorBkg", clYellow, false},
    {ScreenColor::EcolorText, kColor, "EcolorText", clBlack, false},
    {ScreenColor::ShadowBkg, kColor, "ShadowBkg", clWindowFrame, true},
    {ScreenColor::ShadowText, kColor, "ShadowText", clWindowText, true},
};

// The form and window colours, plain numbers with 0 meaning "the screen's own colour".
constexpr std::pair<std::string_view, TColor DisplaySettings::*> kFormColors[] = {
    {"Form Bkg Color", &DisplaySettings::formBkgColor},
    {"Form Font Color", &DisplaySettings::formFontColor},
    {"Disp Bkg Color", &DisplaySettings::dispBkgColor},
    {"Disp Font Color", &DisplaySettings::dispFontColor},
    {"Index Disp Bkg Color", &DisplaySettings::indexDispBkgColor},
    {"Index Disp Font Color", &DisplaySettings::indexDispFontColor},
    {"Entry Bkg Color", &DisplaySettings::entryBkgColor},
    {"Entry Font Color", &DisplaySettings::entryFontColor},
    {"Index Entry Bkg Color", &DisplaySettings::indexEntryBkgColor},
    {"Index Entry Font Color", &DisplaySettings::indexEntryFontColor},
    {"Menu Main Bkg Color", &DisplaySettings::menuMainBkgColor},
    {"Menu Main Text Color", &DisplaySettings::menuMainTextColor},
    {"Menu Selection Bkg Color", &DisplaySettings::menuSelectionBkgColor},
    {"Menu Selection Text Color", &DisplaySettings::menuSelectionTextColor},
    {"Window Bkg Color", &DisplaySettings::windowBkgColor},
    {"Window Text Color", &DisplaySettings::windowTextColor},
    {"Window Selection Bkg Color", &DisplaySettings::windowSelectionBkgColor},
    {"Window Selection Text Color", &DisplaySettings::windowSelectionTextColor},
};

// The custom box keys in the order the settings keep them (see customBoxChars).
constexpr std::pair<std::string_view, int> kCustomBoxKeys[] = {
    {"Upper Left Corner", 218},  {"Upper Right Corner", 183}, {"Lower Left Corner", 212},
    {"Lower Right Corner", 188}, {"Left Vertical", 179},      {"Right Vertical", 186},
    {"Upper Horizontal", 196},   {"Lower Horizontal", 205},
};

// Places in a box set.
constexpr int kVerticalPlaces[] = {1, 5};
// Corners are the even places and sides are 1 and 5, so blanking both groups leaves just places 3
// and 7, the bottom and top lines.
constexpr int kCornerPlaces[] = {0, 2, 4, 6};

TColor ReadColor(const IniStore& ini, const ColorSetting& s)
{
    // A blank or unreadable value would otherwise stop the runtime at start; the colour's
    // default serves instead.
    const std::optional<TColor> read = ColorFromText(ini.readString(s.section, s.key, ""));
    if (!read) return s.fallback;
    // Black counts as "not set" unless the row says otherwise: NormalBkg set to black gives
    // clBtnFace, while MsgBkg set to black stays black.
    if (*read == clBlack && !s.blackStaysBlack) return s.fallback;
    return *read;
}

// Empty or blank gives the default letter; a missing letter must not become a NUL that a
// check box would store.
char FirstLetter(std::string_view text, char fallback)
{
    // Only blanks are skipped and the case is kept, so "  pm" gives 'p'.
    const auto at = text.find_first_not_of(' ');
    return at == std::string_view::npos ? fallback : text[at];
}

// Cuts blanks at both ends and nothing else; tabs stay. An all-blank text gives an empty one,
// which is how readQel50 tells a blank path from a set one.
std::string Trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

// The caller must pass a scaling above 0, since it is the divisor; ScreenCellPixels sees to that.
int Scaled(int pixels, int pixelsPerInch, int scaling)
{
    // Multiply, then divide, rounding halves away from zero.
    const int64_t product = int64_t(pixels) * pixelsPerInch;
    const int64_t half = scaling / 2;
    // Integer division cuts towards zero, so half the divisor is first added in the direction of
    // the sign. For 17 pixels at 100 per inch and scaling 96: (1700 + 48) / 96 gives 18, and -17
    // gives -18.
    const int64_t q = product >= 0 ? (product + half) / scaling : (product - half) / scaling;
    return static_cast<int>(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
}

// The holder is made on first use and stays empty until CreateSysData fills it.
std::unique_ptr<TSysData>& Instance()
{
    static std::unique_ptr<TSysData> instance;
    return instance;
}

}  // namespace

// Searches the table that readColors reads from, so a default and a missing key agree. The rows
// are in reading order, not slot order, so a slot cannot serve as an index.
TColor DefaultScreenColor(ScreenColor slot)
{
    for (const ColorSetting& s : kColorSettings)
        if (s.slot == slot) return s.fallback;
    return 0;
}

// "C:\Data\" gives "C:_DATA_QL6RT_EMA". An empty folder is not taken against the current one and
// gives plain "QL6RT_EMA".
std::string ExtraAreaBaseName(std::string_view dataPath)
{
    std::string path = Trimmed(dataPath);
    const bool rooted =
        path.starts_with('\\') || path.starts_with('/') || (path.size() >= 2 && path[1] == ':');
    if (!rooted && !path.empty()) {
        // With an error code, a current folder that cannot be read does not throw; the relative
        // name is then used as it stands.
        std::error_code ec;
        const std::filesystem::path current = std::filesystem::current_path(ec);
        if (!ec) path = current.string() + "/" + path;
    }
    // Runs after the current folder is joined on, so its separators are replaced too. Both kinds
    // become the same character, so "C:\a/b" and "C:\a\b" give one name.
    std::replace(path.begin(), path.end(), '\\', '_');
    std::replace(path.begin(), path.end(), '/', '_');
    return UpperAscii(path + "QL6RT_EMA");
}

CellPixels ScreenCellPixels(const DisplaySettings& display, int pixelsPerInch)
{
    // A scaling of 0, the default, means the pixels are used as set. With 17 by 8 pixels, 120 per
    // inch and scaling 96, the lines below give 21 by 10.
    if (display.pixelsScaling <= 0) return {display.rowPixels, display.colPixels};
    return {Scaled(display.rowPixels, pixelsPerInch, display.pixelsScaling),
            Scaled(display.colPixels, pixelsPerInch, display.pixelsScaling)};
}

// Settings() and Locale() must already hold their start-up values, as they are copied here. The
// `areas` pointer is borrowed: TSysData uses it during construction and does not keep it.
SysDataContext SysDataContext::FromRuntime(ExtraMemoryAreaSource* areas)
{
    const RuntimeSettings& s = Settings();
    SysDataContext context;
    context.dataPath = s.dataPath;
    context.multiRT = s.multiRT;
    context.processId = static_cast<int32_t>(::getpid());
    context.regional = Locale();
    context.amText = s.amString;
    context.pmText = s.pmString;
    context.areas = areas;
    return context;
}

// readDisplay and readQel50 must come before buildBoxSets, which needs the removal flags and the
// custom characters. readQel50 must also come before createAreas, which needs the area size, and
// takeLocale before the currency letter is copied.
TSysData::TSysData(const IniStore& ini, const SysDataContext& context)
{
    display.escClose = ini.readBool(kQl5Win, "Esc Close", false);
    useDefaultColors = ini.readBool(kQl5Win, "Use Default Colors", true);
    readColors(ini);
    underScoreMenuChr = ini.readBool(kMisc, "UnderScoreMenuChr", true);
    allowGray = ini.readBool(kMisc, "AllowGray", false);
    initCaption = ini.readString(kMisc, "InitCaption", "");
    // The program loader reads these two from the runtime settings.
    Settings().allowGray = allowGray;
    Settings().initCaption = initCaption;
    shadowWidth = ini.readInteger(kQl5Win, "Shadow Width", 4);
    readDisplay(ini);
    takeLocale(context);
    readQel50(ini);
    buildBoxSets();
    createAreas(context);
    currencyLetterCopy = currencyLetter;
    ready_ = true;
}

TSysData::~TSysData() = default;

const ExtraMemoryArea* TSysData::extraArea(int n) const
{
    if (n < 1 || n > 4) return nullptr;
    return areas_[n - 1].get();
}

void TSysData::readColors(const IniStore& ini)
{
    // MenuGrayBkg and MenuGrayText have no row, so they keep the 0 that the array starts with. The
    // colours are read even when useDefaultColors is true.
    for (const ColorSetting& s : kColorSettings) color(s.slot) = ReadColor(ini, s);
}

void TSysData::readDisplay(const IniStore& ini)
{
    DisplaySettings& d = display;
    // A screen needs at least one cell each way, and no screen form holds more than the
    // upper limits.
    d.videoRows = std::clamp(ini.readInteger(kQl5Win, "Video Rows", 30), 1, kMaxVideoRows);
    d.videoCols = std::clamp(ini.readInteger(kQl5Win, "Video Cols", 80), 1, kMaxVideoCols);
    // A setting of 12 is kept as -12. A size of 0 gives -9, the same as a missing key.
    auto fontSize = [&](std::string_view key) {
        const int size = ini.readInteger(kQl5Win, key, 9);
        return size == 0 ? -9 : -size;
    };
    d.fontSizeReg = fontSize("Font Size Reg");
    d.fontSizeInput = fontSize("Font Size Input");
    d.no3d = ini.readBool(kQl5Win, "No3d", false);
    d.useTerminalFont = ini.readBool(kQl5Win, "UseTerminalFont", false);
    // The terminal font overrides the No3d key. This must precede the row pixels, because look3d()
    // decides whether 5 is added to them: 12 becomes 17 with the 3-D look and stays 12 without it.
    if (d.useTerminalFont) d.no3d = true;
    d.rowPixels = ini.readInteger(kQl5Win, "Row Pixels", 12);
    if (d.look3d()) d.rowPixels += 5;
    d.useOldReports = ini.readBool(kQl5Win, "Use Old Reports", false);
    d.colPixels = ini.readInteger(kQl5Win, "Col Pixels", 8);
    d.pixelsScaling = ini.readInteger(kQl5Win, "Pixels Scaling", 0);
    d.fontSizeText = ini.readInteger(kQl5Win, "Font Size Text", 0);
    d.reduceScrnWdth = ini.readBool(kQl5Win, "Reduce Scrn Wdth", false);
    d.removeVertBoxChr = ini.readBool(kQl5Win, "Remove Vert Box Chr", false);
    d.removeAllBoxChr = ini.readBool(kQl5Win, "Remove All Box Chr", false);
    d.removeBoxCorners = ini.readBool(kQl5Win, "Remove Box Corners", false);
    d.convertBoxChr = ini.readBool(kQl5Win, "Convert Box Chr", false);
    // Each row pairs a key with a member pointer, so a new colour needs a member and a row but no
    // code here.
    for (const auto& [key, field] : kFormColors) d.*field = ini.readInteger(kQl5Win, key, 0);
}

void TSysData::takeLocale(const SysDataContext& context)
{
    const LocaleSettings& r = context.regional;
    amLetter = FirstLetter(context.amText, 'A');
    pmLetter = FirstLetter(context.pmText, 'P');
    dateOrderLetter = static_cast<char>(UpperAscii(static_cast<uint8_t>(r.dateOrder)));
    currencyLetter = FirstLetter(r.currency, '$');
    thousandSeparator = r.thousandSeparator;
    decimalSeparator = r.decimalSeparator;

    LocaleSettings& locale = Locale();
    // The whole record is copied first and then three members are overridden; the other way round,
    // the copy would undo them. Locale() gets the full AM and PM texts, while this object keeps
    // just their first letters.
    locale = r;
    locale.dateOrder = dateOrderLetter;
    locale.am = context.amText;
    locale.pm = context.pmText;
}

void TSysData::readQel50(const IniStore& ini)
{
    // The index pairs each character with its key row, so kCustomBoxKeys must have as many rows as
    // customBoxChars has places.
    for (std::size_t i = 0; i < customBoxChars.size(); ++i) {
        const auto& [key, fallback] = kCustomBoxKeys[i];
        customBoxChars[i] = static_cast<uint8_t>(ini.readInteger(kQel50, key, fallback));
    }
    // Stored as 16 bits; a negative or larger value would otherwise wrap into a size nobody
    // asked for.
    extraMemAreaSize_ = static_cast<uint16_t>(std::clamp(
        ini.readInteger(kQel50, "Extra Mem Area Size", kDefaultExtraMemAreaSize), 0, 0xFFFF));

    // The first path that is not blank wins. Trimming serves the test alone; the value is kept
    // with its blanks.
    tPath = ini.readString(kSetup, "TPath", "");
    if (Trimmed(tPath).empty()) tPath = ini.readString(kQel50, "Pro 6 Path", "");
    if (Trimmed(tPath).empty()) tPath = ini.readString(kQel50, "Pro 7 Path", "");

    // The "Y" passed to readString covers a missing key, the letter passed to FirstLetter a key
    // that is there but blank.
    yesLetter = FirstLetter(ini.readString(kQel50, "Yes", "Y"), 'Y');
    noLetter = FirstLetter(ini.readString(kQel50, "No", "N"), 'N');
    display.weekStart = ini.readInteger(kQel50, "WeekStart", 0);
}

void TSysData::buildBoxSets()
{
    const auto& c = customBoxChars;  // UL, UR, LL, LR, left, right, top, bottom
    // Reorders from the settings' order to the BoxSet order, round the box from the upper-left
    // corner. The default keys give {218, 179, 212, 205, 188, 186, 183, 196}. The flags below
    // change the sets, not customBoxChars.
    customBox = {c[0], c[4], c[2], c[7], c[3], c[5], c[1], c[6]};
    singleBox = kSingleBoxSet;
    doubleBox = kDoubleBoxSet;

    BoxSet* const sets[] = {&singleBox, &doubleBox, &customBox};
    if (display.removeVertBoxChr)
        for (BoxSet* set : sets)
            for (int place : kVerticalPlaces) (*set)[place] = ' ';
    if (display.removeAllBoxChr)
        for (BoxSet* set : sets) set->fill(' ');
    if (display.removeBoxCorners)
        for (BoxSet* set : sets)
            for (int place : kCornerPlaces) (*set)[place] = ' ';
    // The double set takes the single one as the removals left it, blanks included; the custom set
    // is not converted.
    if (display.convertBoxChr) doubleBox = singleBox;
}

void TSysData::createAreas(const SysDataContext& context)
{
    areaBaseName_ = ExtraAreaBaseName(context.dataPath);
    int multiplier = 1;
    if (context.multiRT) {
        // The name is made private to this runtime. The process id makes the first probe
        // free (what a dead process of that id left is taken over); a clock text, by
        // contrast, lets two runtimes started in the same second pick the same name.
        const std::string base = areaBaseName_ + "_" + std::to_string(context.processId);
        std::string chosen;
        int probes = 0;
        // Tries base, then base_2, base_3 and so on. Without a source nothing is probed and the
        // areas stay absent.
        while (chosen.empty() && probes < kMaxProbes && context.areas != nullptr) {
            const std::string name = probes == 0 ? base : base + "_" + std::to_string(probes + 1);
            ++probes;
            if (context.areas->probeUnused(name)) chosen = name;
        }
        if (chosen.empty()) return;  // the areas stay absent
        areaBaseName_ = chosen;
        // `probes` includes the successful try. A free first name gives 4, so the areas end in _4,
        // _8, _12 and _16; a free second name gives 8, so _8 to _32. Without multiRT they end in
        // _1 to _4.
        multiplier = 4 * probes;
    }
    // A size of 0 turns the areas off, though the base name is already set.
    if (extraMemAreaSize_ == 0 || context.areas == nullptr) return;

    const uint32_t bytes = uint32_t{extraMemAreaSize_} * 1024;
    for (int n = 1; n <= 4; ++n) {
        // Each area stands alone: one that fails leaves its own place empty and the rest are still
        // tried.
        auto area =
            context.areas->openArea(areaBaseName_ + "_" + std::to_string(n * multiplier), bytes);
        // An area of another size (a runtime with other settings made it) would let a
        // program write past its end.
        if (area && area->size() == bytes) areas_[n - 1] = std::move(area);
    }
    // One area is enough to report the size, so a size above 0 does not prove that area n exists;
    // extraArea(n) tells that.
    if (std::any_of(areas_.begin(), areas_.end(), [](const auto& a) { return a != nullptr; }))
        extraMemAreaBytes_ = bytes;
}

TSysData& CreateSysData(const IniStore& ini, const SysDataContext& context)
{
    // The new object is complete before the old one is destroyed, so a constructor that throws
    // leaves the old one in place. After a replacement, references to the old object are invalid.
    Instance() = std::make_unique<TSysData>(ini, context);
    return *Instance();
}

TSysData& CreateSysData(ExtraMemoryAreaSource* areas)
{
    // Settings().iniFolder must be set before this call.
    const std::filesystem::path folder =
        ResolvePath(Settings().iniFolder).value_or(std::filesystem::path{});
    const std::filesystem::path file =
        ResolvePath("QELPRO.INI", folder).value_or(folder / "QELPRO.INI");
    const IniFile ini(file);
    return CreateSysData(ini, SysDataContext::FromRuntime(areas));
}

bool SysDataExists()
{
    return Instance() != nullptr;
}

TSysData& SysData()
{
    // The check vanishes in builds with NDEBUG, so code that may run before creation or after
    // FreeSysData must ask SysDataExists first.
    assert(Instance() != nullptr);
    return *Instance();
}

// Destroying the object also releases its areas, so references and area pointers taken from it end
// here. A second call does nothing.
void FreeSysData()
{
    Instance().reset();
}

}  // namespace qel
