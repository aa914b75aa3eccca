// The help viewer service. See help_viewer.h.
#include "platform/help_viewer.h"

#include <iostream>

namespace qel {
namespace {

// The request is written whatever its kind, with the url preferred over the path and the topic
// added only when there is one.
class StderrHelp final : public HelpViewer {
public:
    void Show(const HelpRequest& request) override
    {
        std::cerr << "help " << (!request.url.empty() ? request.url : request.path)
                  << (request.topic.empty() ? "" : " topic " + request.topic) << '\n';
    }
};

std::unique_ptr<HelpViewer>& CurrentHelp()
{
    // Built on first use, so callers need no set-up step; the reference lets ReplaceHelp swap the
    // owner itself.
    static std::unique_ptr<HelpViewer> current = std::make_unique<StderrHelp>();
    return current;
}

}  // namespace

HelpViewer& Help()
{
    return *CurrentHelp();
}

std::unique_ptr<HelpViewer> ReplaceHelp(std::unique_ptr<HelpViewer> viewer)
{
    if (!viewer) viewer = std::make_unique<StderrHelp>();
    // After the swap, viewer holds the previous one.
    CurrentHelp().swap(viewer);
    return viewer;
}

std::string NoHelpViewerText(const std::string& file)
{
    return "No viewer is available for the help file " + file;
}

}  // namespace qel
