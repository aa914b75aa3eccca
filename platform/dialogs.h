// The dialog service: every message box, question, beep, tone and file picker of the runtime
// goes through Dialogs(), so that the product shows Qt dialogs, a headless run writes them to
// standard error, and tests answer them from a script. Nothing else in the runtime opens a
// modal box of its own.
//
// Message boxes keep the Windows MessageBox contract (flag words and answer numbers) because
// programs pass and compare these values numerically. Texts are code page 1252 bytes.
//
// Invariants: Dialogs() always returns a live service (the headless one until another is
// installed); a box always answers one of the buttons its flags show, so a caller never sees
// an answer it did not offer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qel {

// Button sets (low four bits of the flags).
inline constexpr uint32_t MB_OK = 0x0;
inline constexpr uint32_t MB_OKCANCEL = 0x1;
inline constexpr uint32_t MB_ABORTRETRYIGNORE = 0x2;
inline constexpr uint32_t MB_YESNOCANCEL = 0x3;
inline constexpr uint32_t MB_YESNO = 0x4;
inline constexpr uint32_t MB_RETRYCANCEL = 0x5;
inline constexpr uint32_t MB_CANCELTRYCONTINUE = 0x6;
inline constexpr uint32_t MB_TYPEMASK = 0xF;

// Icons; also the MessageBeep kinds.
inline constexpr uint32_t MB_ICONHAND = 0x10;
inline constexpr uint32_t MB_ICONERROR = MB_ICONHAND;
inline constexpr uint32_t MB_ICONSTOP = MB_ICONHAND;
inline constexpr uint32_t MB_ICONQUESTION = 0x20;
inline constexpr uint32_t MB_ICONEXCLAMATION = 0x30;
inline constexpr uint32_t MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr uint32_t MB_ICONASTERISK = 0x40;
inline constexpr uint32_t MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr uint32_t MB_USERICON = 0x80;
inline constexpr uint32_t MB_ICONMASK = 0xF0;
// MessageBeep(0xFFFFFFFF): the plain speaker beep.
inline constexpr uint32_t MB_SIMPLEBEEP = 0xFFFFFFFF;

// Default button.
inline constexpr uint32_t MB_DEFBUTTON1 = 0x000;
inline constexpr uint32_t MB_DEFBUTTON2 = 0x100;
inline constexpr uint32_t MB_DEFBUTTON3 = 0x200;
inline constexpr uint32_t MB_DEFBUTTON4 = 0x300;
inline constexpr uint32_t MB_DEFMASK = 0xF00;

// Modality and the rest. Every box here is application-modal and on top whatever these say;
// they are defined because programs pass them.
inline constexpr uint32_t MB_APPLMODAL = 0x0000;
inline constexpr uint32_t MB_SYSTEMMODAL = 0x1000;
inline constexpr uint32_t MB_TASKMODAL = 0x2000;
inline constexpr uint32_t MB_HELP = 0x4000;
inline constexpr uint32_t MB_NOFOCUS = 0x8000;
inline constexpr uint32_t MB_SETFOREGROUND = 0x10000;
inline constexpr uint32_t MB_DEFAULT_DESKTOP_ONLY = 0x20000;
inline constexpr uint32_t MB_TOPMOST = 0x40000;
inline constexpr uint32_t MB_RIGHT = 0x80000;
inline constexpr uint32_t MB_RTLREADING = 0x100000;

// Answers.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDTRYAGAIN = 10;
inline constexpr int IDCONTINUE = 11;

// The buttons a flags word shows, left to right. A button set Windows does not define shows
// OK alone: the box still appears and still answers something the caller knows.
std::span<const int> BoxButtons(uint32_t flags);
// What Enter chooses: the MB_DEFBUTTONn button, or the first when the set has no n-th.
int BoxDefaultAnswer(uint32_t flags);
// "OK", "Cancel", "Yes" ...; "?" for a number that is no answer.
std::string_view BoxAnswerName(int answer);

// What Ctrl+C copies from a box: a line of 27 "-", the caption, the line of "-", the message,
// the line of "-", each button's caption without its "&" and with three blanks after it, and
// the line of "-", each line ended by a carriage return and line feed.
std::string BoxCopyText(std::string_view caption, std::string_view text,
                        std::span<const std::string> buttonCaptions);

struct BoxRequest {
    std::string text;
    std::string caption;
    uint32_t flags = MB_OK;
    // How much the box grows, in percent of its size and fonts; 0 leaves it as it is.
    int enlargePercent = 0;
    // Pixels between the buttons of an enlarged box.
    int buttonGap = 8;
    // Captions of the buttons left to right in place of their names; an empty or missing one
    // keeps the name. A captioned button is as wide as its caption's text plus 10 pixels.
    std::vector<std::string> buttonCaptions{};
};

// What enlarging a message box changes, in pixels and font points: its client area, its
// message and its buttons left to right.
struct MessageDialogLayout {
    struct Part {
        int left = 0, top = 0, width = 0, height = 0, fontSize = 0;
    };
    int clientWidth = 0, clientHeight = 0;
    Part message;
    std::vector<Part> buttons;
};

// Grows the layout by `percent` (each value times 1 + percent / 100, halves rounded to the
// even neighbour): the client area, the message's width and font, every button's size, top
// and font; then the buttons are centred in one row with `buttonGap` pixels between them.
// Nothing changes for 0.
void ScaleMessageDialog(MessageDialogLayout& layout, int percent, int buttonGap);

// File names and folders are local paths, already resolved by the caller. The filter is in
// the Windows form "Text files|*.txt;*.doc|All files|*.*"; the default extension is added to
// a typed name that has none (with or without its leading dot). The dialog opens on entry
// `filterIndex` of the filter (from 1; the first when there is no such entry).
struct FileRequest {
    std::string title;
    std::string folder;
    std::string fileName;
    std::string filter;
    std::string defaultExt;
    int filterIndex = 1;
};

struct FolderRequest {
    std::string title;
    std::string folder;
};

// A name chosen from a list or typed: the entries above an edit box, with OK and Cancel. A
// click on an entry copies it into the edit box, a double click acts as OK. On OK `accept`
// gets the edit box's text and decides whether the dialog closes (it may ask questions of
// its own first); without it OK always closes.
struct NamePickRequest {
    std::string caption;
    std::string listCaption;
    std::vector<std::string> entries;
    std::string nameCaption;
    std::size_t maxLength = 0;  // 0: any length
    bool upperCase = false;     // what is typed is shown and taken in upper case
    std::function<bool(const std::string& name)> accept;
};

// Two lists side by side, the items moved between them with buttons in the middle, and OK
// and Cancel. On OK the answer holds the lists as the user left them.
struct DualListRequest {
    std::string title;
    std::string caption1, caption2;
    std::vector<std::string> list1, list2;
};

struct DualListAnswer {
    std::vector<std::string> list1, list2;
};

// "Print Where?": where a character report goes. In report mode only List, Printer and
// Cancel are offered. The printer box's Select runs `selectPrinter`, which gives the name to
// show; Ok in the disk box and List go through `acceptFile` and `acceptList`, which decide
// whether the dialog closes (they may ask questions of their own first). The window's close
// box is Cancel.
enum class PrintWhereChoice { List, Printer, Disk, Cancel };

struct PrintWhereRequest {
    std::string printerName;
    bool reportMode = false;
    std::function<std::string()> selectPrinter;
    std::function<bool(const std::string& fileName)> acceptFile;
    std::function<bool()> acceptList;
};

struct PrintWhereAnswer {
    PrintWhereChoice choice = PrintWhereChoice::Cancel;
    std::string fileName;  // Disk
};

// The report print dialog: the printer, the pages, copies and collation, odd or even pages,
// and output to a file of one of the offered device types. OK goes through `accept`, which
// checks the choice (asking its own questions), may complete it (a file name's extension),
// and decides whether the dialog closes. "..." asks for the file through `fileRequest`'s
// save dialog, owned by the print dialog; Properties runs `properties` on the chosen printer.
struct ReportPrinter {
    std::string name, type, location;
};

enum class ReportPageRange { All, CurrentPage, Pages };
enum class ReportPageParity { All, Odd, Even };

struct ReportPrintChoice {
    std::string printer;
    ReportPageRange range = ReportPageRange::All;
    std::string pages;  // the page text of Pages
    int copies = 1;
    bool collate = false;
    ReportPageParity parity = ReportPageParity::All;
    bool toFile = false;
    std::string deviceType;  // one of the request's device types
    std::string fileName;
};

struct ReportPrintRequest {
    std::vector<ReportPrinter> printers;  // sorted; empty: "no printers" shows instead
    // The file device types offered, each with its description; none hides print to file.
    std::vector<std::pair<std::string, std::string>> deviceTypes;
    ReportPrintChoice choice;  // what the dialog shows first
    std::function<bool(ReportPrintChoice& choice)> accept;
    std::function<FileRequest(const ReportPrintChoice& choice)> fileRequest;
    std::function<void(const std::string& printer)> properties;
};

// The spelling dialog: a word the dictionary does not know, the line it stands in and the
// dictionary's suggestions. Replace puts the "Change to" text in its place, Ignore passes
// over it, Add makes it one of the user's words; cancelling ends the whole check.
enum class SpellAction { Replace, Ignore, Add };

struct SpellRequest {
    std::string word;
    std::string context;
    std::vector<std::string> suggestions;
};

struct SpellAnswer {
    SpellAction action = SpellAction::Ignore;
    std::string replacement;  // Replace
};

// The spelling options: the dictionary chosen from the languages installed in the folder,
// and where the user's own words are kept.
struct SpellOptionsRequest {
    std::vector<std::string> languages;
    std::string language;
    std::string folder;
    std::string userWords;
};

// A window that shows a long job's progress until it is destroyed: a caption, lines of a
// label and a value, and a bar. It never takes input, so the job goes on under it.
struct ProgressRequest {
    std::string caption;
    std::vector<std::string> labels;
};

class ProgressWindow {
public:
    virtual ~ProgressWindow() = default;
    virtual void setValueText(std::size_t line, std::string_view text) = 0;
    virtual void setBar(long value, long maximum) = 0;
};

class DialogService {
public:
    virtual ~DialogService() = default;

    // A progress window, or nothing where none can be shown (the headless service).
    virtual std::unique_ptr<ProgressWindow> openProgress(const ProgressRequest&) { return nullptr; }

    // Shows the box and waits; returns one of BoxButtons(request.flags).
    virtual int messageBox(const BoxRequest& request) = 0;
    // MessageBeep: 0, an MB_ICON value or MB_SIMPLEBEEP.
    virtual void beep(uint32_t kind) = 0;
    // A tone of the given pitch and length; the caller waits for it as it did for the
    // speaker.
    virtual void tone(int frequency, int milliseconds) = 0;
    // The chosen name, or nothing when the user cancelled.
    virtual std::optional<std::string> openFileName(const FileRequest& request) = 0;
    virtual std::optional<std::string> saveFileName(const FileRequest& request) = 0;
    virtual std::optional<std::string> chooseFolder(const FolderRequest& request) = 0;
    // The accepted name, or nothing when the user cancelled.
    virtual std::optional<std::string> pickName(const NamePickRequest& request) = 0;
    // Where to print; a service that cannot ask answers Cancel.
    virtual PrintWhereAnswer printWhere(const PrintWhereRequest&) { return {}; }
    // The system colour dialog: the colour chosen as 0x00BBGGRR, or nothing when the user
    // cancelled; a service that cannot ask answers cancelled.
    virtual std::optional<uint32_t> chooseColor() { return std::nullopt; }
    // The report print dialog: the accepted choice, or nothing when the user cancelled; a
    // service that cannot ask answers cancelled.
    virtual std::optional<ReportPrintChoice> reportPrint(const ReportPrintRequest&)
    {
        return std::nullopt;
    }
    // The dual-list dialog: the lists on OK, or nothing when the user cancelled; a service
    // that cannot ask answers cancelled.
    virtual std::optional<DualListAnswer> dualList(const DualListRequest&) { return std::nullopt; }
    // The spelling dialog's answer, or nothing when the user cancelled; a service that
    // cannot ask answers cancelled.
    virtual std::optional<SpellAnswer> checkSpelling(const SpellRequest&) { return std::nullopt; }
    // The language chosen in the spelling options, or nothing when the user cancelled.
    virtual std::optional<std::string> spellOptions(const SpellOptionsRequest&)
    {
        return std::nullopt;
    }
};

// The headless service: boxes, beeps and tones become lines on standard error (in UTF-8), a
// box answers its default button, a picker answers "cancelled", the report print dialog OK
// on what it shows (Cancel when its checks refuse that). Nothing ever waits.
class StderrDialogs : public DialogService {
public:
    int messageBox(const BoxRequest& request) override;
    void beep(uint32_t kind) override;
    void tone(int frequency, int milliseconds) override;
    std::optional<std::string> openFileName(const FileRequest& request) override;
    std::optional<std::string> saveFileName(const FileRequest& request) override;
    std::optional<std::string> chooseFolder(const FolderRequest& request) override;
    std::optional<std::string> pickName(const NamePickRequest& request) override;
    std::optional<ReportPrintChoice> reportPrint(const ReportPrintRequest& request) override;
};

// The process-wide service. Install only where no box is open: a box in progress runs on the
// service that was current when it began.
DialogService& Dialogs();
// nullptr puts the headless service back.
void SetDialogs(std::unique_ptr<DialogService> service);
// As SetDialogs, handing back the service it replaces, so that a scope can restore it.
std::unique_ptr<DialogService> ReplaceDialogs(std::unique_ptr<DialogService> service);

// True when QELPRO_HEADLESS is set to something other than "" or "0": the product then keeps
// the headless service instead of installing its Qt dialogs.
bool HeadlessDialogsRequested();

// The Windows filter form "Text|*.txt;*.doc|All|*.*" in Qt's form
// "Text (*.txt *.doc);;All (*)". "*.*" becomes "*" because on Windows it also matches names
// without a dot. A description that already lists its own patterns in brackets is not given
// them twice. Bytes pass through unchanged.
std::string QtNameFilter(std::string_view windowsFilter);

}  // namespace qel
