// What the main window's menus and its about box decide, as plain functions and data: the
// Run Program name fallback, the recent-files list, the view sizes, the version texts and the
// key codes of the data-entry key mapping. The window layer (app/) only shows the results.
//
// Invariants:
//  - The recent-files list holds at most kMaxRecentFiles names, each once (without regard to
//    case), newest first, and is written back whole so a crash never leaves half a list.
//  - The view size goes into the settings file that start-up read, under the keys the system
//    settings read back.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

class IniFile;

// ---- Run Program -----------------------------------------------------------------------------

// The name Run Program starts for the name the user chose (upper-cased first): the name itself
// when it exists, else the same with ".RWN" (or ".RUN" for a ".RWN" name); nothing when
// neither exists.
std::optional<std::string> RunProgramFileName(std::string_view chosen,
                                              const std::function<bool(std::string_view)>& exists);
// "The file: " + name + " does not exist."
std::string MissingRunProgramText(std::string_view chosen);

// ---- Recent files ----------------------------------------------------------------------------

inline constexpr std::size_t kMaxRecentFiles = 10;
inline constexpr std::string_view kRecentFilesSection = "Run File History";

class RecentFiles {
public:
    // Reads the list from the file's section; an unreadable file gives an empty list.
    void Load(const IniFile& ini);
    // Writes the section anew (keys "File1".."File10"); false when nothing was written.
    bool Save(IniFile& ini) const;
    // Puts the name first; an equal name (without regard to case) further down goes.
    void Add(std::string_view name);
    void Clear() { names_.clear(); }
    // Drops the names for which `exists` says no. Returns how many went.
    std::size_t RemoveObsolete(const std::function<bool(std::string_view)>& exists);
    const std::vector<std::string>& Names() const { return names_; }

private:
    std::vector<std::string> names_;
};

// ---- View size -------------------------------------------------------------------------------

struct ViewSize {
    int fontSize = 0;
    int rowPixels = 0;
    int colPixels = 0;
};
// The View menu's items A, B and C.
inline constexpr ViewSize kViewSizes[] = {{9, 12, 8}, {16, 18, 10}, {18, 24, 16}};
inline constexpr std::string_view kViewSizeNote =
    "If you have changed the view size for the application box you will have to exit the "
    "program and restart before it takes effect.";

// Writes the view size into [QL5Win] of `ini`; on a 640-pixel-wide screen with font size 9
// also fits the character screen to it. False when the file refused the write.
bool WriteViewSize(IniFile& ini, const ViewSize& size, int screenWidth, int videoRows,
                   int videoCols);
// The item (0 A, 1 B, 2 C) whose font size is the current "Font Size Text"; nothing for any
// other value.
std::optional<int> CheckedViewItem(int fontSizeText);

// ---- About box -------------------------------------------------------------------------------

// The file flags of the build (as a version resource had them).
inline constexpr uint32_t kFileFlagDebug = 0x01;
inline constexpr uint32_t kFileFlagPreRelease = 0x02;
inline constexpr uint32_t kFileFlagPrivateBuild = 0x08;
inline constexpr uint32_t kFileFlagSpecialBuild = 0x20;

// "QEL Professional" CR LF "Powered by DUV Runtime" CR LF "Version " + the version text.
std::string AboutTitleText(std::string_view fileVersion);
// One line (ending CR LF) per flag set, in the order pre-release, private, special, debug.
std::string AboutFlagsText(uint32_t fileFlags);

// ---- Key mapping -----------------------------------------------------------------------------

// The cursor keys the character screen reads under its own codes.
enum class MappedKey { Left, Up, Right, Down, Insert, Delete };
int MappedKeyCode(MappedKey key);

}  // namespace qel
