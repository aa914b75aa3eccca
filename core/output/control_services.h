// What program control needs of the character screen, printing and the desktop: the seams
// through which the core starts programs on the character screen, sends output to a printer
// and plays sounds, without depending on those subsystems.
//
// Invariants: the installed services (core/shared/runtime_services.h) are always live.
// Until one is installed the null services stand in: no screen and no windows, a
// printer that cannot start, sounds that are not played, and a message pump that handles
// Qt's waiting events (or nothing without an application). Nothing here blocks for long.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qel {

class TPrgData;
class TWindow;

// The whole character cells the screen's client area holds.
struct ScreenCells {
    int rows = 0;
    int columns = 0;
};

struct ScreenPixels {
    int width = 0;
    int height = 0;
};

class ScreenServices {
public:
    virtual ~ScreenServices() = default;

    // ---- Starting character-screen programs ----
    // The character-screen form, made when it does not exist yet.
    virtual void CreateScreenForm() = 0;
    virtual bool ScreenVisible() = 0;
    virtual void ShowScreen() = 0;
    // The program's full-screen base text window; nullptr when there is no screen.
    virtual std::unique_ptr<TWindow> CreateBaseWindow(TPrgData& program) = 0;
    // The main window's data-entry key mapping.
    virtual void SetKeyMapping(bool on) = 0;
    // A stand-alone program replaces the runtime's main window.
    virtual void HideMainWindow() = 0;
    // The program becomes the character screen's program and the screen comes to the front.
    virtual void AttachProgram(TPrgData& program) = 0;
    // Starts a form program (it runs on its forms' events; this returns once it is shown).
    virtual void StartFormProgram(std::string_view name) = 0;
    virtual void RepaintCurrentForm(TPrgData& program) = 0;
    // Waits for one message and handles it with everything it brings (key_wait.h,
    // HandleWaitingMessages): how every wait of the core lets the application live without
    // spinning the processor, and reads a key only once what the key before it did is over.
    // False when no message can ever come (there is no application), so that a wait ends
    // instead of spinning.
    virtual bool PumpOneMessage() = 0;
    // Shows what stores into shown fields have marked for redisplay since: a wait for the
    // user begins or has just pumped. Nothing on a screen that marks nothing.
    virtual void ShowMarkedFields() { }
    // The application ends.
    virtual void QuitApplication() = 0;

    // ---- Small statements ----
    // Plays a sound file and waits until it has played, at most `maxMilliseconds`. False
    // when it cannot be played.
    virtual bool PlaySoundFile(const std::string& path, int maxMilliseconds) = 0;
    // The hourglass cursor (true) or the normal one.
    virtual void SetBusyCursor(bool busy) = 0;
    // Width in pixels of one character cell of the character screen.
    virtual int CharacterCellWidth() = 0;
    // The cells of the screen's client area as it is now sized; none without a screen.
    virtual ScreenCells ClientCells() { return {}; }
    // A message in a bordered window at the bottom of the character screen: with
    // `waitForKey` until a key, else for `milliseconds` (or until a key); then the screen
    // is restored. With neither the window stays.
    virtual void ShowMessageWindow(std::string_view text, bool waitForKey, int milliseconds) = 0;

    // ---- The main window ----
    // The runtime's about box, modal.
    virtual void ShowAbout() = 0;
    // The main window's close check: whether the runtime may close now (it says why not).
    // Without a main window nothing holds the runtime.
    virtual bool QueryCloseAll() { return true; }
    // The size of the desktop's screen; nothing without a screen.
    virtual ScreenPixels DesktopSize() { return {}; }
    // Gives the application's windows the look of a style sheet (empty: their own look back)
    // and repaints them; false when it cannot.
    virtual bool ApplySkin(const std::string& styleSheet) = 0;
};

// No screen: nothing shown, no sound, waits pump the Qt application when there is one. The
// services before the screen installs its own, and the base of a layer that provides only
// some of them.
class NullScreenServices : public ScreenServices {
public:
    void CreateScreenForm() override { }
    bool ScreenVisible() override { return false; }
    void ShowScreen() override { }
    std::unique_ptr<TWindow> CreateBaseWindow(TPrgData&) override;
    void SetKeyMapping(bool) override { }
    void HideMainWindow() override { }
    void AttachProgram(TPrgData&) override { }
    void StartFormProgram(std::string_view) override { }
    void RepaintCurrentForm(TPrgData&) override { }
    bool PumpOneMessage() override;
    void QuitApplication() override;
    // Within PumpOneMessage, when nothing waits any more and the wait is about to sleep: the
    // moment a person's next key is read (the test harness types one here).
    virtual void BeforeInput() { }
    bool PlaySoundFile(const std::string&, int) override { return false; }
    void SetBusyCursor(bool) override { }
    int CharacterCellWidth() override { return 8; }
    void ShowAbout() override { }
    // Without windows only the own look can be had.
    bool ApplySkin(const std::string& styleSheet) override { return styleSheet.empty(); }
    void ShowMessageWindow(std::string_view, bool, int) override { }
};

// How a printer document began.
enum class DocumentStart { Started, Aborted, Failed };

class PrintServices {
public:
    virtual ~PrintServices() = default;
    // The current printer's name without its port part.
    virtual std::string CurrentPrinterName() = 0;
    // Begins the printer document with the program's printer settings.
    virtual DocumentStart BeginDocument(TPrgData& program) = 0;
    virtual void EndDocument(TPrgData& program) = 0;
    // Font height plus external leading in printer units, at the printer's resolution.
    virtual int32_t LineHeight(std::string_view fontName, int32_t size, bool bold) = 0;
    virtual void FormFeed(TPrgData& program) = 0;
    // Loads the control codes of a printer driver; reports a missing file itself.
    virtual bool LoadPrinterControlFile(std::string_view driver) = 0;
    // Writes text at the output position of the printer (P) or the print file (D, W), no
    // line end; answers how many columns the output moved.
    virtual int32_t OutputText(TPrgData& program, std::string_view text) = 0;
    // Ends the current output line of the print file, and closes that file.
    virtual void OutputNewLine(TPrgData& program) = 0;
    virtual void ClosePrintFile(TPrgData& program) = 0;

    // ---- Choosing the destination (PON, report MOUNT) ----
    // The "Print Where?" choice belongs to the printing layer. Until it installs its own,
    // a letter that asks the user (A, L, X) chooses nothing, as a cancelled choice does, and
    // any other letter is taken as it stands.
    virtual void SelectPrintDestination(TPrgData& program, char letter);
    // The named file (already trimmed and emptied) becomes the disk destination.
    virtual void SelectDiskDestination(TPrgData& program, std::string_view fileName);
    // Control codes as they stand, to a printer driven directly; a canvas takes none.
    virtual void SendRaw(TPrgData&, std::string_view) { }
    // The printer canvas's font size in points (the pitch codes).
    virtual void SetFontSize(TPrgData&, int32_t) { }
    // A line (x1 == x2 or y1 == y2) or a rectangle on the printer canvas, in printer units.
    virtual void DrawBox(TPrgData&, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t) { }
    // The printer font's average character width in printer units; 0 without a canvas.
    virtual int32_t CharacterWidth(TPrgData&) { return 0; }
    // The printer set-up: the printer chosen, which later documents go to; nullopt when
    // cancelled or there is no printer to choose.
    virtual std::optional<std::string> ChoosePrinter() { return std::nullopt; }
};

// The null services, installed until others are.
ScreenServices& DefaultScreenServices();
PrintServices& DefaultPrintServices();

}  // namespace qel
