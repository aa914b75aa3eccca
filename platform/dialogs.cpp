// The dialog service's shared parts: the MessageBox button rules, the headless service and
// the process-wide slot. See dialogs.h for the contract.
#include "platform/dialogs.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/codepage.h"

namespace qel {

namespace {

// The order within each set is the order of the buttons in the box, and BoxDefaultAnswer counts
// along it.
constexpr int kOk[] = {IDOK};
constexpr int kOkCancel[] = {IDOK, IDCANCEL};
constexpr int kAbortRetryIgnore[] = {IDABORT, IDRETRY, IDIGNORE};
constexpr int kYesNoCancel[] = {IDYES, IDNO, IDCANCEL};
constexpr int kYesNo[] = {IDYES, IDNO};
constexpr int kRetryCancel[] = {IDRETRY, IDCANCEL};
constexpr int kCancelTryContinue[] = {IDCANCEL, IDTRYAGAIN, IDCONTINUE};

// Indexed by the type bits of the MessageBox flags, so the order must follow the MB_ values: MB_OK
// is 0, MB_YESNO is 4. The spans refer to the static arrays above, so they stay valid after
// BoxButtons returns them.
constexpr std::span<const int> kButtonSets[] = {
    kOk, kOkCancel, kAbortRetryIgnore, kYesNoCancel, kYesNo, kRetryCancel, kCancelTryContinue,
};

void WriteLine(const std::string& line)
{
    // Written by length and not as a format, so a '%' or a zero byte in program text comes out as
    // it is.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

std::string Quoted(std::string_view text1252)
{
    // Program text is 1252, while the log line is written as UTF-8.
    return "\"" + Utf8From1252(text1252) + "\"";
}

std::string Hex(uint32_t value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%X", value);
    return buffer;
}

std::string_view Trim(std::string_view s)
{
    const auto first = s.find_first_not_of(" \t");
    // A text of blanks only ends here, so the search for the last character below always finds
    // one.
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

// Splits at each single character of `separators` and keeps empty parts: "a||b" gives three parts,
// and an empty text gives one empty part. QtNameFilter needs this to keep descriptions and
// patterns paired. The parts are views into `s`, which must outlive them.
std::vector<std::string_view> Split(std::string_view s, std::string_view separators)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        const size_t end = s.find_first_of(separators, start);
        parts.push_back(
            s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

// The non-empty patterns of a list separated by ';', ',' or blanks.
std::vector<std::string_view> Patterns(std::string_view list)
{
    std::vector<std::string_view> patterns;
    for (std::string_view p : Split(list, ";, \t"))
        if (!p.empty()) patterns.push_back(p);
    return patterns;
}

// The order counts as well as the patterns; only ASCII case is ignored.
bool SamePatterns(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
    return true;
}

}  // namespace

void ScaleMessageDialog(MessageDialogLayout& layout, int percent, int buttonGap)
{
    // Without scaling the layout is left entirely alone, including the left edges that are
    // otherwise worked out anew below.
    if (percent == 0) return;
    // At 25 percent the factor is 1.25: a size of 10 gives 12.5 and so 12, a size of 14 gives 17.5
    // and so 18.
    const double factor = 1.0 + percent / 100.0;
    // nearbyint rounds halves to the even neighbour in the default rounding mode.
    const auto r = [factor](int value) { return static_cast<int>(std::nearbyint(value * factor)); };
    layout.clientWidth = r(layout.clientWidth);
    layout.clientHeight = r(layout.clientHeight);
    layout.message.width = r(layout.message.width);
    layout.message.fontSize = r(layout.message.fontSize);
    int row = 0;
    for (MessageDialogLayout::Part& button : layout.buttons) {
        button.width = r(button.width);
        button.height = r(button.height);
        button.top = r(button.top);
        button.fontSize = r(button.fontSize);
        // Sums the widths after rounding, so the row is centred by the sizes the buttons really
        // have.
        row += button.width;
    }
    // With no buttons, size() - 1 below would wrap around, as it is unsigned.
    if (layout.buttons.empty()) return;
    row += buttonGap * static_cast<int>(layout.buttons.size() - 1);
    // The gap itself is not scaled. Width 400 with two buttons of 75 and a gap of 6, at 20
    // percent: 480 and 90 each, a row of 186, so the buttons start at 147 and 243.
    int left = (layout.clientWidth - row) / 2;
    for (MessageDialogLayout::Part& button : layout.buttons) {
        button.left = left;
        left += button.width + buttonGap;
    }
}

std::span<const int> BoxButtons(uint32_t flags)
{
    const uint32_t set = flags & MB_TYPEMASK;
    // A type beyond the seven known sets gets the plain OK box, so the result is never empty and
    // buttons[0] may be used by callers.
    return set < std::size(kButtonSets) ? kButtonSets[set] : kButtonSets[0];
}

int BoxDefaultAnswer(uint32_t flags)
{
    const std::span<const int> buttons = BoxButtons(flags);
    // The default-button bits count in steps of 0x100. Flags 0x104 mean Yes/No with the second
    // button as default, so the index is 1 and the answer IDNO. An index past the last button
    // falls back to the first.
    const size_t index = (flags & MB_DEFMASK) >> 8;
    return index < buttons.size() ? buttons[index] : buttons[0];
}

// Lays the box out as Windows does when a message box is copied with Ctrl+C: caption, text and
// buttons between dashed lines.
std::string BoxCopyText(std::string_view caption, std::string_view text,
                        std::span<const std::string> buttonCaptions)
{
    const std::string line = std::string(27, '-') + "\r\n";
    std::string buttons;
    for (const std::string& b : buttonCaptions) {
        for (const char c : b)
            if (c != '&') buttons += c;
        buttons += "   ";
    }
    return line + std::string(caption) + "\r\n" + line + std::string(text) + "\r\n" + line +
           buttons + "\r\n" + line;
}

std::string_view BoxAnswerName(int answer)
{
    switch (answer) {
    case IDOK:
        return "OK";
    case IDCANCEL:
        return "Cancel";
    case IDABORT:
        return "Abort";
    case IDRETRY:
        return "Retry";
    case IDIGNORE:
        return "Ignore";
    case IDYES:
        return "Yes";
    case IDNO:
        return "No";
    case IDTRYAGAIN:
        return "Try Again";
    case IDCONTINUE:
        return "Continue";
    default:
        return "?";
    }
}

// Answers at once with the box's default button, so a run without a screen never waits for a user;
// the line on stderr records what was asked and answered.
int StderrDialogs::messageBox(const BoxRequest& request)
{
    const int answer = BoxDefaultAnswer(request.flags);
    WriteLine("box " + Quoted(request.caption) + " " + Hex(request.flags) + ": " +
              Quoted(request.text) + " -> " + std::string(BoxAnswerName(answer)));
    return answer;
}

void StderrDialogs::beep(uint32_t kind)
{
    WriteLine("beep " + Hex(kind));
}

void StderrDialogs::tone(int frequency, int milliseconds)
{
    WriteLine("tone " + std::to_string(frequency) + " Hz " + std::to_string(milliseconds) + " ms");
}

std::optional<std::string> StderrDialogs::openFileName(const FileRequest& request)
{
    // There is no default file to answer with, so this and the other requests for a choice report
    // a cancel, which callers see as nullopt.
    WriteLine("open file " + Quoted(request.title) + " -> cancelled");
    return std::nullopt;
}

std::optional<std::string> StderrDialogs::saveFileName(const FileRequest& request)
{
    WriteLine("save file " + Quoted(request.title) + " -> cancelled");
    return std::nullopt;
}

std::optional<std::string> StderrDialogs::chooseFolder(const FolderRequest& request)
{
    WriteLine("choose folder " + Quoted(request.title) + " -> cancelled");
    return std::nullopt;
}

std::optional<std::string> StderrDialogs::pickName(const NamePickRequest& request)
{
    WriteLine("pick name " + Quoted(request.caption) + " -> cancelled");
    return std::nullopt;
}

std::optional<SpellAnswer> StderrDialogs::checkSpelling(const SpellRequest& request)
{
    WriteLine("spelling " + Quoted(request.word) + " -> cancelled");
    return std::nullopt;
}

std::optional<std::string> StderrDialogs::spellOptions(const SpellOptionsRequest& request)
{
    WriteLine("spelling options " + Quoted(request.language) + " -> cancelled");
    return std::nullopt;
}

std::optional<ReportPrintChoice> StderrDialogs::reportPrint(const ReportPrintRequest& request)
{
    // OK is the print dialog's default button, as a box's default is the answer here.
    ReportPrintChoice choice = request.choice;
    // An empty `accept` counts as consent. Otherwise it is handed the same local copy that is
    // returned below; a refusal ends as Cancel instead of asking again, since nobody could change
    // the choice.
    const bool ok = !request.accept || request.accept(choice);
    WriteLine(std::string("print dialog -> ") + (ok ? "OK" : "Cancel"));
    if (!ok) return std::nullopt;
    return choice;
}

namespace {

std::unique_ptr<DialogService>& CurrentDialogs()
{
    // Starts with the stderr service and is never left null, as ReplaceDialogs puts a new one in
    // place of null. Dialogs() relies on this when it dereferences the slot.
    static std::unique_ptr<DialogService> current = std::make_unique<StderrDialogs>();
    return current;
}

}  // namespace

DialogService& Dialogs()
{
    // The reference is good only as long as that service lives; after a replacement, ask again
    // instead of keeping it.
    return *CurrentDialogs();
}

std::unique_ptr<DialogService> ReplaceDialogs(std::unique_ptr<DialogService> service)
{
    if (!service) service = std::make_unique<StderrDialogs>();
    // After the swap `service` holds the previous one, which goes to the caller, who can put it
    // back later.
    CurrentDialogs().swap(service);
    return service;
}

void SetDialogs(std::unique_ptr<DialogService> service)
{
    // The returned previous service is not kept, so it is destroyed here.
    ReplaceDialogs(std::move(service));
}

bool HeadlessDialogsRequested()
{
    const char* value = std::getenv("QELPRO_HEADLESS");
    // Unset, empty and exactly "0" mean no; any other value, even "00", means yes.
    return value && *value && std::string_view(value) != "0";
}

std::string QtNameFilter(std::string_view windowsFilter)
{
    // Turns "Text (*.txt)|*.txt|All|*.*" into "Text (*.txt);;All (*)". Empty parts must survive
    // the split, or the pairs would shift.
    const std::vector<std::string_view> parts = Split(windowsFilter, "|");
    std::string result;
    // Parts come in pairs; a description without patterns at the end is left out, as Windows
    // leaves it out.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string_view description = Trim(parts[i]);
        const std::vector<std::string_view> given = Patterns(parts[i + 1]);

        std::string patterns;
        for (std::string_view p : given) {
            if (!patterns.empty()) patterns += ' ';
            // For Windows "*.*" means every file, while Qt would take it literally and hide names
            // without a dot.
            patterns += p == "*.*" ? std::string_view("*") : p;
        }
        if (patterns.empty()) patterns = "*";

        // Qt's form adds the patterns in parentheses, so a description that already ends with the
        // same ones loses them first, or they would show twice. The comparison uses the patterns
        // as given, so "All (*.*)" with "*.*" becomes "All (*)". Other parentheses, as in "Text
        // (old)", stay.
        if (!description.empty() && description.back() == ')') {
            const size_t open = description.rfind('(');
            if (open != std::string_view::npos &&
                SamePatterns(Patterns(description.substr(open + 1, description.size() - open - 2)),
                             given))
                description = Trim(description.substr(0, open));
        }

        if (!result.empty()) result += ";;";
        if (!description.empty()) {
            result += description;
            result += ' ';
        }
        result += '(' + patterns + ')';
    }
    return result;
}

}  // namespace qel
