// The null screen and print services, and the installed ones.
#include "core/output/control_services.h"

#include <QCoreApplication>
#include <QEventLoop>

#include "core/output/key_wait.h"
#include "core/output/print_destination.h"
#include "core/output/visual_control.h"
#include "core/program/program.h"
#include "platform/input_waits.h"

namespace qel {

namespace {

class NullPrintServices final : public PrintServices {
public:
    std::string CurrentPrinterName() override { return {}; }
    DocumentStart BeginDocument(TPrgData&) override { return DocumentStart::Failed; }
    void EndDocument(TPrgData&) override { }
    int32_t LineHeight(std::string_view, int32_t size, bool) override { return size; }
    void FormFeed(TPrgData&) override { }
    bool LoadPrinterControlFile(std::string_view) override { return false; }
    int32_t OutputText(TPrgData&, std::string_view) override { return 0; }
    void OutputNewLine(TPrgData&) override { }
    void ClosePrintFile(TPrgData&) override { }
};


}  // namespace

void PrintServices::SelectPrintDestination(TPrgData& program, char letter)
{
    // Returning here keeps the program's earlier destination; the test is case-sensitive, so 'a'
    // goes on to SetPrintDestination.
    if (letter == 'A' || letter == 'L' || letter == 'X') return;
    SetPrintDestination(program, letter);
}

void PrintServices::SelectDiskDestination(TPrgData& program, std::string_view fileName)
{
    // Stored first, so the name is in place when SetPrintDestination acts on 'D'.
    program.print.fileName = std::string(fileName);
    SetPrintDestination(program, 'D');
}

std::unique_ptr<TWindow> NullScreenServices::CreateBaseWindow(TPrgData&)
{
    return nullptr;
}

bool NullScreenServices::PumpOneMessage()
{
    // PumpKeyWait answers this with PumpFailed unless the program is gone or the runtime closing.
    if (QCoreApplication::instance() == nullptr) return false;
    // Held until return, so it spans both drains and the sleep.
    const WaitingForInput waiting;
    // What waits already may end the wait: it looks at that before sleeping for more.
    if (HandleWaitingMessages()) return true;
    // Runs before the sleep, so an event it posts wakes the next line at once.
    BeforeInput();
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // What ended the sleep may have posted more work, which is drained before the caller looks.
    HandleWaitingMessages();
    return true;
}

void NullScreenServices::QuitApplication()
{
    // Asks the event loop to return; control still comes back to the caller.
    if (QCoreApplication::instance() != nullptr) QCoreApplication::exit(0);
}

ScreenServices& DefaultScreenServices()
{
    // Built on the first call and owned here, so callers must not delete it.
    static NullScreenServices services;
    return services;
}

PrintServices& DefaultPrintServices()
{
    static NullPrintServices services;
    return services;
}

}  // namespace qel
