// TFastShellLink: the shortcut SYSOPS 12 makes. Linux has no shell link files: a shortcut is
// a freedesktop ".desktop" file (a Desktop Entry of Type=Application) in the user's XDG
// folder of the chosen shell folder: the desktop (XDG_DESKTOP_DIR), the applications menu for
// the start and programs menus, the autostart folder for startup, the documents folder
// (XDG_DOCUMENTS_DIR).
//
// Invariants:
//  - The entry starts exactly the target with exactly the arguments of ParamString (split as
//    a command line is): Exec quotes each by the Desktop Entry rules, so no text of the
//    program becomes a command or a field code of the launcher.
//  - The file stays in the chosen folder: a LinkName is a plain file name and a Subfolder has
//    no ".." part, or nothing is written.
//  - RunAs is kept but not written (a launcher has no window state to give).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

enum class TFastShellFolder { sfDesktop, sfStartMenu, sfProgramsMenu, sfStartup, sfMyDocuments };
enum class TRunAs { raNormal, raMinimized, raMaximized };

class TCreateIn {
public:
    bool CreatePath = true;  // missing folders are created
    TFastShellFolder ShellFolder = TFastShellFolder::sfDesktop;

    const std::string& Subfolder() const { return subfolder_; }
    // A lone "\" clears it; any other text gets a trailing "\" when it has none.
    void SetSubfolder(std::string_view subfolder);

private:
    std::string subfolder_;
};

class TFastShellLink {
public:
    TCreateIn CreateIn;
    std::string LinkName = "My New ShellLink";
    std::string LinkTarget;
    std::string ParamString;
    std::string WorkingDirectory;
    TRunAs RunAs = TRunAs::raNormal;
    std::string IconLoc;

    // Writes the shortcut (texts cp1252, the file UTF-8); the file, or nothing when it
    // could not be written.
    std::optional<std::filesystem::path> CreateLink() const;
    // The Desktop Entry the shortcut holds.
    std::string DesktopEntry() const;
};

// The folder of a shell folder for the current user; nothing when there is no home folder.
std::optional<std::filesystem::path> ShellFolderPath(TFastShellFolder folder);

// One argument of an Exec line, quoted by the Desktop Entry rules where it needs it, before
// the value's own escapes.
std::string DesktopExecArgument(std::string_view argument);
// A command line split into its arguments: blanks separate them, double quotes group (a
// backslash before a double quote makes it literal).
std::vector<std::string> SplitCommandLine(std::string_view line);

// The main window's one shortcut maker (fsShell): what an operation does not set stays as
// the operation before left it.
TFastShellLink& MainShellLink();

}  // namespace qel
