// The null screen and print services, and the installed ones.
#include "core/control_services.h"

#include <QCoreApplication>
#include <QEventLoop>

#include "core/visual_control.h"

namespace qel {

namespace {

// Used until a real screen is installed. Nothing is drawn and no window is made, but the message
// calls still work on a Qt event loop where one exists.
class NullScreenServices final : public ScreenServices {
public:
    void CreateScreenForm() override { }
    bool ScreenVisible() override { return false; }
    void ShowScreen() override { }
    std::unique_ptr<TWindow> CreateBaseWindow(TPrgData&) override { return nullptr; }
    void SetKeyMapping(bool) override { }
    void HideMainWindow() override { }
    void AttachProgram(TPrgData&) override { }
    void StartFormProgram(std::string_view) override { }
    void RepaintCurrentForm(TPrgData&) override { }
    bool PumpOneMessage() override
    {
        // Without an application object there is no event loop to wait on, so false comes back at
        // once.
        if (QCoreApplication::instance() == nullptr) return false;
        // Blocks until an event arrives when none is pending, so a caller pumping in a loop does
        // not spin.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return true;
    }
    void QuitApplication() override
    {
        if (QCoreApplication::instance() != nullptr) QCoreApplication::exit(0);
    }
    bool PlaySoundFile(const std::string&, int) override { return false; }
    void SetBusyCursor(bool) override { }
    int CharacterCellWidth() override { return 8; }
};

// No document can start, so BeginDocument answers Failed.
class NullPrintServices final : public PrintServices {
public:
    std::string CurrentPrinterName() override { return {}; }
    DocumentStart BeginDocument(TPrgData&) override { return DocumentStart::Failed; }
    void EndDocument(TPrgData&) override { }
    int32_t LineHeight(std::string_view, int32_t size, bool) override { return size; }
    void FormFeed(TPrgData&) override { }
    bool LoadPrinterControlFile(std::string_view) override { return false; }
    void OutputNewLine(TPrgData&) override { }
    void ClosePrintFile(TPrgData&) override { }
};

NullScreenServices gNullScreen;
NullPrintServices gNullPrint;
// Neither pointer is ever null: both start at the null services, and the setters turn null back
// into them.
ScreenServices* gScreen = &gNullScreen;
PrintServices* gPrint = &gNullPrint;

}  // namespace

ScreenServices& ScreenServicesInstance()
{
    return *gScreen;
}

PrintServices& PrintServicesInstance()
{
    return *gPrint;
}

void SetScreenServices(ScreenServices* services)
{
    // Only the pointer is kept and nothing is deleted here, so an installed object must outlive
    // its use; passing null takes it out.
    gScreen = services != nullptr ? services : &gNullScreen;
}

void SetPrintServices(PrintServices* services)
{
    gPrint = services != nullptr ? services : &gNullPrint;
}

}  // namespace qel
