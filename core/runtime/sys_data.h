// The system settings: the display and locale values of the runtime, read once from
// "QELPRO.INI" when the runtime starts, and the four extra memory areas that programs share.
//
// Invariants:
//  - Every value has the default the settings file gives when its key is missing, blank or
//    unreadable; no setting can leave a value outside the range its readers rely on (video
//    rows 1..50, columns 1..132, area size 0..65535 KiB).
//  - ready() is true only once construction has completed; start-up goes on only then.
//  - Each extra memory area either exists with exactly extraMemAreaBytes() bytes or is absent
//    (nullptr); an area lives until this object is destroyed.
//  - Construction copies the locale values into Locale(), so value texts and this object agree.
//
// The character screen reads the display values directly; screen geometry that depends on the
// monitor is a pure function of them and the monitor's pixels per inch (ScreenCellPixels).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/values/color_names.h"
#include "core/values/locale_settings.h"
#include "platform/address_space.h"

namespace qel {

class ExtraAreas;
class IniStore;

// ---- Extra memory areas -------------------------------------------------------------------

// One named shared-memory area mapped into the program address space. Runtimes that open
// the same name see each other's writes at once.
class ExtraMemoryArea {
public:
    virtual ~ExtraMemoryArea() = default;
    virtual VAddr address() const = 0;
    virtual uint32_t size() const = 0;
};

// Where the areas come from. The shared-memory layer implements it; tests give an
// in-process one.
class ExtraMemoryAreaSource {
public:
    virtual ~ExtraMemoryAreaSource() = default;
    // Maps the area of that name, creating it zero-filled with `size` bytes when no runtime
    // holds it; nullptr when it cannot be had.
    virtual std::unique_ptr<ExtraMemoryArea> openArea(std::string_view name, uint32_t size) = 0;
    // Creates an empty mapping of that name only when no runtime holds one (what runtimes
    // that died left under it is taken over) and closes it again; true when it was created,
    // so that the name belonged to nobody.
    virtual bool probeUnused(std::string_view name) = 0;
};

// The areas as POSIX shared memory of this user, mapped into `space`.
std::unique_ptr<ExtraMemoryAreaSource> SharedMemoryAreaSource(AddressSpace& space);

// The areas' base name for a data folder: the folder (a relative one taken against the
// current folder) with every "\" and "/" as "_", trimmed, then "QL6RT_EMA", upper-cased.
// Every runtime on one folder computes the same name.
std::string ExtraAreaBaseName(std::string_view dataPath);

// ---- Display values -------------------------------------------------------------------------

// The colour slots, in the order WCOLOR numbers the first twenty.
enum class ScreenColor : uint8_t {
    NormalBkg,
    NormalText,
    BoxBkg,
    BoxText,
    EnterBkg,
    EnterText,
    MsgBkg,
    MsgText,
    WindowBkg,
    WindowText,
    MenuBkg,
    MenuText,
    ChoiceBkg,
    ChoiceText,
    MenuGrayBkg,
    MenuGrayText,
    ButtonBkg,
    ButtonText,
    EcolorBkg,
    EcolorText,
    ShadowBkg,
    ShadowText,
    DisplayBkg,
    DisplayText,
};
inline constexpr int kScreenColorCount = 24;

// The colour a slot takes when the settings leave it unset: a system colour or black (0 for
// MenuGrayBkg and MenuGrayText, which only WCOLOR sets).
TColor DefaultScreenColor(ScreenColor slot);

// A box set: the border characters (code page 437) in the order upper-left corner, left
// side, lower-left corner, bottom line, lower-right corner, right side, upper-right corner,
// top line.
using BoxSet = std::array<uint8_t, 8>;
inline constexpr BoxSet kSingleBoxSet = {218, 179, 192, 196, 217, 179, 191, 196};
inline constexpr BoxSet kDoubleBoxSet = {201, 186, 200, 205, 188, 186, 187, 205};

// Process-wide display values that the character screen and the form colours read.
struct DisplaySettings {
    bool escClose = false;
    int videoRows = 30;
    int videoCols = 80;
    int fontSizeReg = -9;  // a font height in points, kept negated
    int fontSizeInput = -9;
    bool no3d = false;
    bool useTerminalFont = false;
    int rowPixels = 17;  // the setting, plus 5 for the 3-D look
    bool useOldReports = false;
    int colPixels = 8;
    int pixelsScaling = 0;
    int fontSizeText = 0;
    bool reduceScrnWdth = false;
    bool removeVertBoxChr = false;
    bool removeAllBoxChr = false;
    bool removeBoxCorners = false;
    bool convertBoxChr = false;
    TColor formBkgColor = 0;
    TColor formFontColor = 0;
    TColor dispBkgColor = 0;
    TColor dispFontColor = 0;
    TColor indexDispBkgColor = 0;
    TColor indexDispFontColor = 0;
    TColor entryBkgColor = 0;
    TColor entryFontColor = 0;
    TColor indexEntryBkgColor = 0;
    TColor indexEntryFontColor = 0;
    TColor menuMainBkgColor = 0;
    TColor menuMainTextColor = 0;
    TColor menuSelectionBkgColor = 0;
    TColor menuSelectionTextColor = 0;
    TColor windowBkgColor = 0;
    TColor windowTextColor = 0;
    TColor windowSelectionBkgColor = 0;
    TColor windowSelectionTextColor = 0;
    int weekStart = 0;

    bool look3d() const { return !no3d; }
};

struct CellPixels {
    int row = 0;
    int col = 0;
};

// The size of a character cell on a monitor of `pixelsPerInch`: the row and column pixels,
// scaled by pixelsPerInch / pixelsScaling (rounded) when the scaling is above 0.
CellPixels ScreenCellPixels(const DisplaySettings& display, int pixelsPerInch);

// ---- The settings object ----------------------------------------------------------------------

inline constexpr int kPrinterControlEntries = 101;  // entry 0 stays empty
inline constexpr int kPrinterControlEntrySize = 16;
using PrinterControlEntry = std::array<uint8_t, kPrinterControlEntrySize>;

// What construction takes besides the settings file.
struct SysDataContext {
    std::string dataPath;  // names the extra memory areas
    bool multiRT = false;  // areas private to this runtime
    int32_t processId = 0;
    // The regional values: date order, separators, currency. Never the POSIX locale.
    LocaleSettings regional;
    std::string amText = "AM";  // [User Options] AMString and PMString as start-up read them
    std::string pmText = "PM";
    ExtraMemoryAreaSource* areas = nullptr;  // none: the areas are not created

    // The context of this process: Settings(), Locale() and its process id; `areas` as given.
    static SysDataContext FromRuntime(ExtraMemoryAreaSource* areas);
};

class TSysData {
public:
    static constexpr int kDefaultExtraMemAreaSize = 150;  // KiB
    static constexpr int kMaxVideoRows = 50;
    static constexpr int kMaxVideoCols = 132;
    // MultiRT names its areas after the first free probe name; past this many the areas are
    // not created rather than probing for ever.
    static constexpr int kMaxProbes = 16;

    TSysData(const IniStore& ini, const SysDataContext& context);
    ~TSysData();
    TSysData(const TSysData&) = delete;
    TSysData& operator=(const TSysData&) = delete;

    bool ready() const { return ready_; }

    // ---- Locale letters ----
    char amLetter = 'A';
    char pmLetter = 'P';
    char yesLetter = 'Y';
    char noLetter = 'N';
    char thousandSeparator = ',';
    char currencyLetter = '$';
    char dateOrderLetter = 'M';
    char decimalSeparator = '.';
    char currencyLetterCopy = '$';

    // ---- Box characters ----
    // As the settings give them: upper-left, upper-right, lower-left, lower-right corners,
    // left and right sides, top and bottom lines.
    std::array<uint8_t, 8> customBoxChars{};
    BoxSet singleBox = kSingleBoxSet;
    BoxSet doubleBox = kDoubleBoxSet;
    BoxSet customBox{};

    // ---- Colours and screen ----
    std::array<TColor, kScreenColorCount> colors{};
    TColor& color(ScreenColor slot) { return colors[static_cast<int>(slot)]; }
    TColor color(ScreenColor slot) const { return colors[static_cast<int>(slot)]; }
    bool useDefaultColors = true;
    bool underScoreMenuChr = true;
    bool allowGray = false;
    std::string initCaption;
    int shadowWidth = 4;
    DisplaySettings display;

    // ---- Other ----
    std::string tPath;
    std::array<PrinterControlEntry, kPrinterControlEntries> printerControl{};

    // ---- Extra memory areas ----
    uint16_t extraMemAreaSize() const { return extraMemAreaSize_; }    // KiB, as set
    uint32_t extraMemAreaBytes() const { return extraMemAreaBytes_; }  // 0: no areas
    const std::string& extraAreaBaseName() const { return areaBaseName_; }
    // Area n = 1..4; nullptr when it does not exist or n is out of range.
    const ExtraMemoryArea* extraArea(int n) const;

private:
    void readColors(const IniStore& ini);
    void readDisplay(const IniStore& ini);
    void takeLocale(const SysDataContext& context);
    void readQel50(const IniStore& ini);
    void buildBoxSets();
    void createAreas(const SysDataContext& context);

    uint16_t extraMemAreaSize_ = kDefaultExtraMemAreaSize;
    uint32_t extraMemAreaBytes_ = 0;
    std::string areaBaseName_;
    std::array<std::unique_ptr<ExtraMemoryArea>, 4> areas_;
    bool ready_ = false;
};

// The process's settings object. Start-up creates it from "QELPRO.INI" in the settings
// folder; it lives until FreeSysData. SysData() before creation is a programming error.
TSysData& CreateSysData(ExtraMemoryAreaSource* areas);
TSysData& CreateSysData(const IniStore& ini, const SysDataContext& context);
bool SysDataExists();
TSysData& SysData();
void FreeSysData();

// The extra memory areas of the process's settings object as programs reach them
// (Services().extraAreas): none while that object does not exist.
ExtraAreas& SysDataExtraAreas();

}  // namespace qel
