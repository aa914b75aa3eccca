// The main window's menu decisions. See startup_menus.h.
#include "core/runtime/startup_menus.h"

#include <algorithm>

#include "core/program/trace.h"
#include "platform/codepage.h"
#include "platform/ini_file.h"
#include "platform/paths.h"

namespace qel {

namespace {

// Works out what the menus and the about box show, as plain results: names, texts, an item index,
// key codes and settings-file writes. File existence is asked through a callback and the settings
// file comes in as the caller's IniFile, so nothing here opens a file by itself. The recent-files
// list lives in memory: Load fills it, Add and RemoveObsolete change only that copy, and Save
// alone puts it back into the IniFile.
constexpr std::string_view kViewSection = "QL5Win";

bool SameName(std::string_view a, std::string_view b)
{
    return UpperCase1252(a) == UpperCase1252(b);
}

}  // namespace

std::optional<std::string> RunProgramFileName(std::string_view chosen,
                                              const std::function<bool(std::string_view)>& exists)
{
    // The extension is replaced, not appended: "pay.run" is tried as PAY.RUN and then PAY.RWN,
    // while "pay.rwn" is tried as PAY.RWN and then PAY.RUN.
    const std::string name = UpperCase1252(chosen);
    if (exists(name)) return name;
    const std::string other =
        ChangeFileExt(name, HasExtensionNoCase(name, ".RWN") ? ".RUN" : ".RWN");
    if (exists(other)) return other;
    return std::nullopt;
}

std::string MissingRunProgramText(std::string_view chosen)
{
    return "The file: " + std::string(chosen) + " does not exist.";
}

void RecentFiles::Load(const IniFile& ini)
{
    names_.clear();
    // All ten keys are tried, so a gap does not end the list. File1=A.RUN, File2 empty,
    // File3=a.run and File4=B.RUN load as A.RUN, B.RUN.
    for (std::size_t i = 1; i <= kMaxRecentFiles; ++i) {
        const std::string name =
            ini.readString(kRecentFilesSection, "File" + std::to_string(i), "");
        if (name.empty()) continue;
        if (std::none_of(names_.begin(), names_.end(),
                         [&](const std::string& n) { return SameName(n, name); }))
            names_.push_back(name);
    }
}

bool RecentFiles::Save(IniFile& ini) const
{
    // Erasing first removes the keys of a longer earlier list; going from five names to three
    // would otherwise leave File4 and File5 to come back at the next Load.
    if (!ini.eraseSection(kRecentFilesSection)) return false;
    bool written = ini.addSection(kRecentFilesSection);
    for (std::size_t i = 0; i < names_.size() && written; ++i)
        written = ini.writeString(kRecentFilesSection, "File" + std::to_string(i + 1), names_[i]);
    return written;
}

void RecentFiles::Add(std::string_view name)
{
    // Removing before inserting keeps each name once and lets the latest spelling win: adding "b"
    // to A, B, C gives b, A, C.
    std::erase_if(names_, [&](const std::string& n) { return SameName(n, name); });
    names_.insert(names_.begin(), std::string(name));
    if (names_.size() > kMaxRecentFiles) names_.resize(kMaxRecentFiles);
}

std::size_t RecentFiles::RemoveObsolete(const std::function<bool(std::string_view)>& exists)
{
    // The names that stay keep their order.
    return std::erase_if(names_, [&](const std::string& n) { return !exists(n); });
}

bool WriteViewSize(IniFile& ini, const ViewSize& size, int screenWidth, int videoRows,
                   int videoCols)
{
    bool ok = ini.writeInteger(kViewSection, "Font Size Reg", size.fontSize) &&
              ini.writeInteger(kViewSection, "Font Size Input", size.fontSize) &&
              ini.writeInteger(kViewSection, "Font Size Text", size.fontSize) &&
              ini.writeInteger(kViewSection, "Row Pixels", size.rowPixels) &&
              ini.writeInteger(kViewSection, "Col Pixels", size.colPixels);
    // Columns are 8 pixels wide at font size 9, so 78 of them take 624 of the 640 pixels. The
    // limits only lower a value: 25 rows stay as they are and nothing is written for them.
    if (ok && screenWidth == 640 && size.fontSize == 9) {
        if (videoRows > 28) ok = ok && ini.writeInteger(kViewSection, "Video Rows", 28);
        if (videoCols > 78) ok = ok && ini.writeInteger(kViewSection, "Video Cols", 78);
        // The key the system settings read, so the choice reaches the next start.
        ok = ok && ini.writeBool(kViewSection, "Reduce Scrn Wdth", true);
    }
    return ok;
}

std::optional<int> CheckedViewItem(int fontSizeText)
{
    // The bound must follow the number of entries in kViewSizes. Font size 16 gives 1, and 12
    // gives nothing.
    for (int i = 0; i < 3; ++i)
        if (kViewSizes[i].fontSize == fontSizeText) return i;
    return std::nullopt;
}

std::string AboutTitleText(std::string_view fileVersion)
{
    return "QEL Professional\r\nPowered by DUV Runtime\r\nVersion " + TraceVersionText(fileVersion);
}

std::string AboutFlagsText(uint32_t fileFlags)
{
    struct FlagText {
        uint32_t flag;
        std::string_view text;
    };
    // The table's order is the order of the lines, whatever the bit values: flags 0x03 give the
    // pre-release line and then the debug line.
    static constexpr FlagText kFlags[] = {
        {kFileFlagPreRelease, "PreRelease Version"},
        {kFileFlagPrivateBuild, "Private Build Version"},
        {kFileFlagSpecialBuild, "Special Build Version"},
        {kFileFlagDebug, "Debug Version"},
    };
    std::string text;
    for (const FlagText& f : kFlags)
        if ((fileFlags & f.flag) != 0) text += std::string(f.text) + "\r\n";
    return text;
}

int MappedKeyCode(MappedKey key)
{
    switch (key) {
    case MappedKey::Left:
        return 992;
    case MappedKey::Up:
        return 990;
    case MappedKey::Right:
        return 993;
    case MappedKey::Down:
        return 991;
    case MappedKey::Insert:
        return 994;
    case MappedKey::Delete:
        return 995;
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new key lacks a case.
    return 0;
}

}  // namespace qel
