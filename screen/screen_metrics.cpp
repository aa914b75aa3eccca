// The screen's metrics. See screen_metrics.h.
#include "screen/screen_metrics.h"

#include <algorithm>

#include "core/runtime/sys_data.h"
#include "screen/screen_colors.h"

namespace qel::screen {

ScreenMetrics MetricsFromSettings(int pixelsPerInch)
{
    ScreenMetrics m;
    m.singleBox = kSingleBoxSet;
    m.doubleBox = kDoubleBoxSet;
    // "Form Bkg Color" and "Form Font Color" are both 0 (black) unless set: the screen's
    // normal colours stand in for a pair that would hide its text.
    ColorPair form;
    if (SysDataExists()) form = {SysData().display.formBkgColor, SysData().display.formFontColor};
    form = ReadablePair(form, ScreenPair(ScreenColor::NormalBkg));
    m.formColor = form.back;
    m.formTextColor = form.text;
    if (!SysDataExists()) return m;
    const TSysData& sys = SysData();
    const DisplaySettings& d = sys.display;
    m.rows = std::clamp(d.videoRows, 1, TSysData::kMaxVideoRows);
    m.columns = std::clamp(d.videoCols, 1, TSysData::kMaxVideoCols);
    const CellPixels cell = ScreenCellPixels(d, pixelsPerInch);
    m.rowPixels = std::max(1, cell.row);
    m.colPixels = std::max(1, cell.col);
    m.shadowWidth = std::max(0, sys.shadowWidth);
    m.allowGray = sys.allowGray;
    m.singleBox = sys.singleBox;
    m.doubleBox = sys.doubleBox;
    m.customBox = sys.customBox;
    return m;
}

std::optional<uint8_t> BoxChar(const ScreenMetrics& metrics, int index, char letter)
{
    if (index < 1 || index > 8) return std::nullopt;
    switch (letter) {
    case 'S':
        return metrics.singleBox[index - 1];
    case 'D':
        return metrics.doubleBox[index - 1];
    case 'C':
        return metrics.customBox[index - 1];
    default:
        return std::nullopt;
    }
}

}  // namespace qel::screen
