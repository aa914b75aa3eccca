// The help viewer that WHELP hands its look-ups to. Linux has no viewer for the compiled help
// formats, so a look-up either opens a page in the desktop's browser or says that no viewer
// is there; tests install a recording viewer instead.
//
// Invariants:
//  - Help() always returns a live viewer: the headless one (which only writes the request to
//    standard error) until another is installed.
//  - A viewer opens only an http or https address or an existing file it is handed; it never
//    runs a command or a shell with it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace qel {

struct HelpRequest {
    enum class Kind {
        Page,      // a web address or an HTML page: opened by the browser
        Compiled,  // a compiled help file (.CHM, .HLP): no viewer on this platform
    };
    Kind kind = Kind::Page;
    std::string url;   // a web address ("http://" or "https://"), as the program gave it
    std::string path;  // an existing file (UTF-8 Linux path); empty for an address
    std::string file;  // the name as the program gave it, upper-cased, extension added
    std::string topic;  // a keyword to look up; empty for none
    int32_t context = 0;
};

class HelpViewer {
public:
    virtual ~HelpViewer() = default;
    virtual void Show(const HelpRequest& request) = 0;
};

HelpViewer& Help();
// Installs `viewer` (nullptr: the headless one) and hands back the one it replaces.
std::unique_ptr<HelpViewer> ReplaceHelp(std::unique_ptr<HelpViewer> viewer);

// The text a compiled help file gets, since nothing here can show it.
std::string NoHelpViewerText(const std::string& file);

}  // namespace qel
