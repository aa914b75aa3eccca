// The parts of a program's run state, one per concern: the statement being run and what ends
// or redirects the run, field entry, data files, sequential files, print output, the screen
// and forms, and the expression layer. The program object (program.h) holds one of each.
//
// Invariants:
//  - Each part is plain data with its creation values as initializers: a program made by the
//    loader starts from them, and nothing here knows how another part is used.
//  - The statement buffer (ProgramRunState::operands and the offsets beside it) is only ever
//    written by loading a statement's operands or restoring a saved one, so it always holds
//    the operands of one statement of the program.
#pragma once

#include <array>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/program/expr_code.h"
#include "core/program/fld_desc.h"
#include "core/program/mount_format.h"
#include "core/program/operand.h"
#include "core/program/program_file.h"
#include "core/program/program_services.h"
#include "platform/address_space.h"

namespace qel {

class TPrgData;
struct CallState;
class PrintProgressBar;
class TReport;
class ActiveList;
class MessagePanel;

inline constexpr std::size_t kOperandBufferSize = 255;
inline constexpr std::size_t kRelationCount = 32;
inline constexpr std::size_t kSequentialSlots = 4;

// The statement being run, and the flags that end or redirect the run.
struct ProgramRunState {
    int32_t programCounter = 0;
    Instruction currentInstruction;
    std::array<uint8_t, kOperandBufferSize> operands{};
    int32_t loadedSpecOffset = 0;
    int32_t loadedOperandLength = 0;
    uint16_t sourceLine = 0;
    uint16_t sourceNameIndex = 0;
    LastElementOperands lastElement;  // of the last Y or y operand resolved
    // An operand is being resolved through an indirect one.
    bool indirectResolution = false;
    // Texts are read as stored (a form program's trailing blanks kept), or at their fixed
    // width (a "QEL32" program's texts cut at a control character).
    bool untrimmed = false;
    bool fixedWidthText = false;
    int32_t selector = 0;  // SELECT's value, which its CASEs compare

    bool stopFlag = false;
    bool eventReturn = false;
    // A QUIT an event run met: its statements run on to its RET, and the stop flag is set
    // again when the run ends (core/vm/event_runs.h).
    bool quitInEvent = false;
    // QUIT ran in an event and the program's form was asked to end it (UM_ENDPROGRAM):
    // REFRESHFORM and the form's refresh leave its controls alone until it goes.
    bool endRequested = false;
    bool breakFlag = false;
    bool nestedReturn = false;
    bool trapPending = false;
    int32_t pendingTrap = 0;
    bool loopAgain = false;
    int32_t eventNesting = 0;
    bool chainPending = false;
    int32_t chainPosition = -1;
    std::string chainTarget;
    int chainKind = 0;
    TPrgData* chainedFrom = nullptr;  // the program that chained to this one
    bool execResult = false;          // EXEC's last start succeeded
};

// Field entry and the keys it waits for.
struct EntryState {
    // The key the screen form saw last: its virtual key (999 while the key raised a trap),
    // the key code programs read (a character, +256 below 32, or a key-name code), its
    // shift state, and whether a consumer has yet to take it.
    bool keyReady = false;
    uint16_t lastKey = 0;
    uint16_t keyCode = 0;
    uint8_t keyShift = 0;
    bool escPressed = false;
    bool restoreRequest = false;  // Ctrl+R during an entry: the field's value back
    bool leaveField = false;
    bool backwards = false;
    bool cursorKeyMapping = false;
    bool fieldEntry = false;
    bool entryInProgress = false;
    bool savedFieldEntry = false;
    bool noValidationMessage = false;
    bool modalDialogOpen = false;
    bool autoEnter = false;
    bool fieldHelp = false;  // a HELP expression's value while the field help runs
    int32_t resumePosition = 0;
    int32_t reentryPosition = 0;
    int32_t upArrowPosition = 0;
    int32_t entryFile = 0;
    int32_t entryKey = 0;
    int32_t lastEnteredField = -1;  // reference of the field ENTER read last; -1 none yet
    bool postResult = true;         // the last ENTER's POST
    // The array element of the field being entered (an ENTER's, or a clicked field's while
    // its entry condition is evaluated), and whether that evaluation runs.
    int32_t entryElement = 0;
    bool clickEvaluating = false;
    bool noRedisplay = false, autoInc = false, autoDec = false, noRestart = false, autoNew = false,
         listExit = false, rereadList = false;
};

// A record relation of REL; master handle 0 marks a free entry.
struct RecordRelation {
    int32_t masterHandle = 0;
    std::array<uint8_t, 5> keyOperand{};
    int32_t childHandle = 0;
    int32_t childKey = 0;
};

// One running SCAN loop between its passes: where its statement is, the stack depth its
// activation began at (a re-entered SCAN runs deeper) and its scope (letter, count left).
struct ScanActivation {
    int32_t position = 0;
    int32_t stackDepth = 0;
    char scope = 0;
    int32_t count = 0;
};

// The program's data files: what it may do to records, its open transaction and relations.
struct FileState {
    bool noDelete = false;
    bool noSave = false;
    bool noDeleteWarned = false;
    bool noSaveWarned = false;
    bool transactionOpen = false;
    bool scanInProgress = false;
    std::vector<ScanActivation> scans;  // innermost last
    int32_t lastOpenResult = 0;
    std::array<RecordRelation, kRelationCount> relations{};
    bool relationsActive = false;
    ProgramFileTable fileTable{};  // the shared-buffer table
    // The program's current file and key, SRCH's default file and key, and the handle the
    // last file operand resolved to (handles are slot numbers of the data-file manager).
    int32_t lastFile = 0;
    int32_t lastKey = 0;
    int32_t searchFile = 0;
    int32_t searchKey = 0;
    int32_t lastHandleResolved = 0;
    // The tables whose fields the program has bound (ROPEN of a table binds once).
    std::vector<uint32_t> boundTables;
};

// The legacy sequential files: four slots of handles and the slot in use (1-based).
struct SequentialFileState {
    std::array<int32_t, kSequentialSlots> handles{};
    int32_t slot = 1;
};

// Character print output: where it goes, the page and the printer job.
// PSTAT's answers. A status stays until the next printer document or print file starts.
enum PrintStatus : int32_t {
    kPrintReady = 0,
    kPrinterRefused = 1,   // the printer did not start the document, or its queue refused it
    kPrintFileFailed = 2,  // the print file is not open, or a write to it failed
};

struct PrintState {
    char destination = 'S';
    char savedDestination = 0;
    int32_t error = 0;
    // What PSTAT gives: how the destination took the output since it was last chosen.
    int32_t status = 0;
    bool jobActive = false;
    bool spoolFileOpen = false;
    std::string spoolFileName;
    std::string fileName;
    int32_t pageCount = 0;
    int32_t regularFontSize = 12;
    int32_t compressedFontSize = 7;
    bool all = false;
    int32_t lineCounter = 1;
    int32_t columnCounter = 1;
    int32_t paperLines = 66;
    int32_t width = 80;
    int32_t lines = 60;
    bool cancelled = false;
    bool reportRunning = false;
    // The report format of the last report MOUNT: its constant offset and where its parts
    // lie from there (none when it did not read); printing reads it.
    uint32_t mountedReportAt = 0;
    std::optional<mount_format::ReportFormat> mountedReport;
    // The disk file (D) or spool file (W) while it is open; closing it is resetting this.
    std::shared_ptr<std::FILE> printFile;
    char reportChoice = 0;  // P or S chosen for a report, X when nothing was
    // SHOW_PLINE: where the count of printed lines is shown, and the count.
    int32_t lineCountColumn = 0;
    int32_t lineCountRow = 0;
    bool lineCountShown = false;
    int32_t lineCount = 0;
    // PRINT_PROGRESS's bar on the screen form (print/print_progress.h); none when empty.
    std::shared_ptr<PrintProgressBar> progressBar;
    // The report data module (print/report/report_data.h): the template, the pipelines and
    // the next run's settings; none before the first SETUP_REPORT_BUFF that loads one.
    std::shared_ptr<TReport> report;
};

// What the program shows: its active text window and caption, or its current form.
struct ScreenState {
    int32_t activeWindow = 0;
    bool greyOff = false;
    // Entry controls follow their fields (SCRN L turns it off, SCRN U and R on).
    bool autoRedisplay = true;
    // The program has no base window yet: the first WINDOW or MOUNT makes it.
    bool baseWindowPending = false;
    std::string caption;
    FormId currentForm = 0;
    // The border icons of the form LOAD_FORM loaded last, which ENABLE_ALL gives back after
    // DISABLE_ALL took them (system menu, minimise, maximise).
    uint8_t savedBorderIcons = 0x07;
    bool trapsChanged = false;
    // Above 0 while a data grid handles an action (or a library program runs a label for
    // another program): an event run between statements then only repaints the form.
    int32_t gridActionDepth = 0;
    // Modal forms open; QUIT is refused inside one.
    int32_t modalFormDepth = 0;
    // The bound controls last and before last entered, as message-target ids
    // (platform/component_messages.h); 0 none.
    uint32_t currentFieldControl = 0;
    uint32_t previousFieldControl = 0;
    // The running list window (core/output/active_list.h) and how many lists run, nested.
    ActiveList* activeList = nullptr;
    int32_t listDepth = 0;
    // The answer of the last ASK, which the ASK function reads.
    bool askAnswer = false;
    // The panel MSG NOWAIT left on the screen (screen/message_panel.h); REDSP frees it.
    std::shared_ptr<MessagePanel> messagePanel;
    // WMENU: the pop-up menu the current form is to pop up at its handler, by component name,
    // at pixels from the form's client origin; set until the form takes it.
    std::string pendingPopupMenu;
    int32_t popupX = 0, popupY = 0;
    bool popupPending = false;
    // The mouse position of the last mouse event: on a designed form the last control mouse
    // message's (in the form's client pixels), on the character screen the last press's cell
    // (column and row from 1); and the name of the menu item of a designed form clicked last.
    int32_t mouseX = 0;
    int32_t mouseY = 0;
    std::string lastClickedName;
    // The result of the last property lookup by name (FormServices): 0 found, 1 the object
    // has no such property, 2 the current form has no such object, 3 there is no form.
    int32_t objectPropStatus = 0;
};

// The expression layer (core/vm/function_args.h, evaluator.h, expr_compiler.h).
struct ExpressionState {
    // The built-in function call frame: 20 five-byte argument slots, the result reference at
    // byte 100. It belongs to the program, not to one call.
    std::array<uint8_t, 104> functionArgArea{};
    // The running call's own copy of the area (FunctionCallFrame); nullptr outside a call.
    std::array<uint8_t, 104>* callArgs = nullptr;
    int32_t functionIndex = 0;  // slot - 1 of the built-in function running
    // The last value a result setter set: its type letter (0 before the first) and bytes.
    char lastResultType = 0;
    std::vector<uint8_t> lastResultValue;
    // Set once RNDM has seeded the runtime's random numbers for this program.
    bool randomSeeded = false;
    // What RET leaves for the caller of a user-defined function.
    TFldDesc returnValue{};
    // Open user-defined function calls, innermost last, and the call about to start.
    std::vector<std::shared_ptr<CallState>> callStates;
    std::shared_ptr<CallState> pendingCall;
    // Expression texts compiled at run time, so that the same text never grows the pool twice
    // while the labels it may call stay as they were (labelsVersion when it was last cleared).
    std::unordered_map<std::string, Operand> compiledExpressions;
    uint32_t compiledForLabels = 0;
    // Expression code decoded once per constant offset. Code in the pool is never rewritten
    // (the pool only grows; run-time compiles append), so a decoding stays true for the
    // program's life. Node-based, so an entry does not move while a nested evaluation adds
    // others; never cleared before the object goes, so an evaluation that outlives its
    // program's end still reads live records.
    std::unordered_map<uint32_t, DecodedExprCode> decodedCode;
    // A direct-mapped front to it: the map's hashing divides, and this is asked on every
    // expression a statement evaluates. Its pointers stay good as long as the map's entries.
    struct CodeSlot {
        uint32_t offset = 0;
        const DecodedExprCode* code = nullptr;  // nullptr: an empty slot
    };
    std::array<CodeSlot, 256> codeFront{};
};

// The accelerator's caches, defined in core/accel/; the program only owns them.
struct AccelState;
struct AccelStateDeleter {
    void operator()(AccelState* state) const;
};

}  // namespace qel
