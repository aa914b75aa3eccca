// PRINT_PROGRESS: a progress bar on the character screen that a printing program advances
// line by line.
//
// Invariants:
//  - A program has at most one bar; making one frees the one before, and the bar goes with
//    the program at the latest.
//  - The bar is a host's (the screen form's); without a host, as headless or in a form
//    program without character windows, the statement does nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

class QWidget;

namespace qel {

class TPrgData;

class PrintProgressBar {
public:
    virtual ~PrintProgressBar() = default;
    virtual void Step() = 0;
};

// Where a bar goes on the screen form, in pixels, and its maximum.
struct ProgressBarPlace {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t maximum = 0;
};
using PrintProgressHost = std::function<std::shared_ptr<PrintProgressBar>(const ProgressBarPlace&)>;
PrintProgressHost& InstalledPrintProgressHost();
// Bars as Qt progress bars on the widget `screenForm` gives (none while it gives nullptr).
void InstallPrintProgressBars(std::function<QWidget*()> screenForm);

void CmdPRINT_PROGRESS(TPrgData& program);  // 207

}  // namespace qel
