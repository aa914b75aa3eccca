// The report preview: the laid-out pages on the screen, a page at a time at a zoom, with a
// Print button that sends them where the print dialog says and a search for a text. The engine
// reads the zoom from the settings store before and writes it back after; the window is one of two
// previewers: the headless one, which shows nothing and closes at once, or the Qt window that app/
// installs for a run with a screen.
//
// Invariants:
//  - The previewer never changes the pages: what it shows is what Print sends.
//  - Show returns only when the preview is closed; Print may run any number of times before.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/shared/runtime_settings.h"
#include "print/report/report_pages.h"

namespace qel {

enum class PreviewZoom : int32_t { WholePage = 0, PageWidth = 1, Percent100 = 2, Percentage = 3 };

struct PreviewZoomSetting {
    PreviewZoom zoom = PreviewZoom::WholePage;
    int32_t percent = 100;
};

struct PreviewRequest {
    const std::vector<ReportPage>* pages = nullptr;
    int32_t count = 0;
    std::string title;
    PreviewZoomSetting zoom;
    ReportPreviewPlacement placement;
    // The Print button, with the page shown (from 1).
    std::function<void(int32_t currentPage)> print;
};

class ReportPreviewer {
public:
    virtual ~ReportPreviewer() = default;
    // Shows the pages until the preview is closed; the zoom it had then.
    virtual PreviewZoomSetting Show(const PreviewRequest& request) = 0;
};

// The installed previewer; the headless one until another is installed.
ReportPreviewer& InstalledPreviewer();
// nullptr puts the headless one back.
void InstallPreviewer(ReportPreviewer* previewer);

// The first page after `from` (from 1, wrapping round to the first) that shows `text`,
// without regard to case; 0 when none does or the text is empty.
int32_t FindPageWithText(const std::vector<ReportPage>& pages, int32_t count,
                         const std::string& text, int32_t from);

// Where the zoom is kept: the current user's settings, key "Software\Dunvale\QEL Pro",
// section "PrintSettings".
PreviewZoomSetting ReadPreviewZoom();
void WritePreviewZoom(const PreviewZoomSetting& zoom);

}  // namespace qel
