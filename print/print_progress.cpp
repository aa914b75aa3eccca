// PRINT_PROGRESS over the installed bar host; the cell geometry is the screen's.
#include "print/print_progress.h"

#include <QPointer>
#include <QProgressBar>
#include <algorithm>

#include "core/program/print_layouts.h"
#include "core/program/program.h"
#include "core/runtime/program_control_state.h"
#include "core/runtime/sys_data.h"
#include "core/vm/operands.h"

namespace qel {

namespace {

// The bar goes with its form if the form goes first.
class QtProgressBar final : public PrintProgressBar {
public:
    QtProgressBar(QWidget* form, const ProgressBarPlace& place) : bar_(new QProgressBar(form))
    {
        bar_->setGeometry(place.left, place.top, place.width, place.height);
        bar_->setRange(0, place.maximum);
        bar_->setValue(0);
        bar_->setTextVisible(false);
        bar_->show();
    }
    // The form owns the bar as its parent and may delete it first; the QPointer is then null, and
    // deleting null does nothing.
    ~QtProgressBar() override { delete bar_.data(); }
    void Step() override
    {
        // Steps past the maximum leave the bar full.
        if (bar_) bar_->setValue(std::min(bar_->maximum(), bar_->value() + 1));
    }

private:
    QPointer<QProgressBar> bar_;
};

}  // namespace

void InstallPrintProgressBars(std::function<QWidget*()> screenForm)
{
    InstalledPrintProgressHost() =
        [screenForm = std::move(screenForm)](
            const ProgressBarPlace& place) -> std::shared_ptr<PrintProgressBar> {
        // The form is asked for each time a bar is made, so it need not exist when the host is
        // installed.
        QWidget* form = screenForm();
        if (form == nullptr) return nullptr;
        return std::make_shared<QtProgressBar>(form, place);
    };
}

PrintProgressHost& InstalledPrintProgressHost()
{
    static PrintProgressHost host;
    return host;
}

void CmdPRINT_PROGRESS(TPrgData& p)
{
    if (Windows(p) == nullptr) return;
    std::shared_ptr<PrintProgressBar>& bar = p.print.progressBar;
    // Switching off comes before the width is read: with width 0 the bar is gone and no step
    // follows, with another width a new bar replaces it.
    if (OperandIsY(p, PrintProgressRecord::kOff)) bar.reset();
    const int32_t width = OperandInt(p, PrintProgressRecord::kWidth);
    // Width 0 asks for one step of the present bar; any other width makes a new one.
    if (width == 0) {
        if (bar) bar->Step();
        return;
    }
    bar.reset();
    const PrintProgressHost& host = InstalledPrintProgressHost();
    if (!host) return;
    const DisplaySettings display = SysDataExists() ? SysData().display : DisplaySettings{};
    // The product is formed in 64 bits, so large operands cannot overflow. Negative positions
    // become 0, and the cap at half the int32 range leaves room to add a position and a size.
    // Column 5 with cells 8 pixels wide gives (5 - 1) * 8 = 32.
    const auto pixels = [](int64_t cells, int32_t size) {
        return static_cast<int32_t>(std::clamp<int64_t>(cells * size, 0, INT32_MAX / 2));
    };
    ProgressBarPlace place;
    place.left =
        pixels(int64_t{OperandInt(p, PrintProgressRecord::kColumn)} - 1, display.colPixels);
    place.top = pixels(int64_t{OperandInt(p, PrintProgressRecord::kRow)} - 1, display.rowPixels);
    place.width = pixels(width, display.colPixels);
    place.height = display.rowPixels;
    place.maximum = OperandInt(p, PrintProgressRecord::kMaximum);
    // The host returns null when there is no form; later steps then do nothing.
    bar = host(place);
}

}  // namespace qel
