// The previewer seam and the zoom settings. See report_preview.h.
#include "print/report_devices/report_preview.h"

#include <algorithm>
#include <iostream>

#include "platform/codepage.h"
#include "platform/settings_store.h"

namespace qel {
namespace {

// Holds the installed previewer, searches laid-out pages for a text, and keeps the preview's zoom
// in the settings store. InstalledPreviewer falls back to a headless previewer while the slot is
// empty, so a caller needs no installation first. Reading and writing the zoom share this key and
// its value names, which must stay in step.
constexpr const char* kPrintSettings = "Software\\Dunvale\\QEL Pro\\PrintSettings";

// A run without a screen: the preview says what it would show and closes.
class HeadlessPreviewer final : public ReportPreviewer {
public:
    PreviewZoomSetting Show(const PreviewRequest& request) override
    {
        std::cerr << "report preview: " << (request.pages ? request.pages->size() : 0)
                  << " pages -> closed\n";
        return request.zoom;
    }
};

ReportPreviewer*& PreviewerSlot()
{
    static ReportPreviewer* previewer = nullptr;
    return previewer;
}

}  // namespace

ReportPreviewer& InstalledPreviewer()
{
    static HeadlessPreviewer headless;
    return PreviewerSlot() ? *PreviewerSlot() : headless;
}

// Keeps the pointer alone: the caller owns the previewer and must keep it alive while it is
// installed.
void InstallPreviewer(ReportPreviewer* previewer)
{
    PreviewerSlot() = previewer;
}

int32_t FindPageWithText(const std::vector<ReportPage>& pages, int32_t count,
                         const std::string& text, int32_t from)
{
    if (text.empty() || pages.empty()) return 0;
    const std::string wanted = UpperCase1252(text);
    const auto total = static_cast<int32_t>(pages.size());
    // From page 2 of five the indexes run 2, 3, 4, 0, 1: page 3 comes first, and page 2 itself
    // last.
    for (int32_t step = 1; step <= total; ++step) {
        const ReportPage& page =
            pages[static_cast<std::size_t>((std::max(from, 0) + step - 1) % total)];
        for (const PageItem& item : page.items)
            if (const auto* shown = std::get_if<PageText>(&item.what))
                if (UpperCase1252(ShownText(*shown, page.number, count)).find(wanted) !=
                    std::string::npos)
                    return page.number;
    }
    return 0;
}

PreviewZoomSetting ReadPreviewZoom()
{
    SettingsStore store;
    store.createKey(kPrintSettings);
    PreviewZoomSetting zoom;
    // Limited before the cast, since only 0 to 3 are PreviewZoom values: a stored 7 becomes 3,
    // Percentage.
    zoom.zoom = static_cast<PreviewZoom>(
        std::clamp(store.readInteger(kPrintSettings, "ZoomSetting", 0), 0, 3));
    zoom.percent = std::clamp(store.readInteger(kPrintSettings, "ZoomPercent", 100), 10, 1000);
    return zoom;
}

void WritePreviewZoom(const PreviewZoomSetting& zoom)
{
    SettingsStore store;
    store.writeInteger(kPrintSettings, "ZoomSetting", static_cast<int32_t>(zoom.zoom));
    store.writeInteger(kPrintSettings, "ZoomPercent", zoom.percent);
}

}  // namespace qel
