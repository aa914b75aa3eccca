// Child instances: the list, the command line and the start. The invariants are listed at the
// top of child_instance.h.
#include "core/runtime/child_instance.h"

#include <unistd.h>

#include <charconv>
#include <limits>

#include "core/runtime/cipher.h"
#include "core/runtime/cipher_keys.h"
#include "core/shared/runtime_settings.h"
#include "platform/child_process.h"

namespace qel {

namespace {

// Writer and parser share this count. Fields 0, 1 and 9 are sent empty and ignored on reading, but
// they must stay, because the other fields are found by position.
constexpr std::size_t kFieldCount = 12;
constexpr std::string_view kExtraParam = "extra_param";

// Keeps a comma inside a value from ending its field. The percent sign is escaped too, so a value
// that already holds "%2C" survives: "a,b%2C" becomes "a%2Cb%252C".
std::string escapeField(std::string_view field)
{
    std::string out;
    out.reserve(field.size());
    for (char c : field) {
        if (c == '%')
            out += "%25";
        else if (c == ',')
            out += "%2C";
        else
            out += c;
    }
    return out;
}

// Undoes escapeField in a single pass that never rereads its own output: "%252C" gives "%2C" and
// stops there, where two replacement passes could turn it into a comma. A percent sign that starts
// neither sequence is kept as it is.
std::string unescapeField(std::string_view field)
{
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        const std::string_view rest = field.substr(i);
        if (rest.starts_with("%25")) {
            out += '%';
            // Two here and one from the loop step over the three characters of the sequence.
            i += 2;
        } else if (rest.starts_with("%2C")) {
            out += ',';
            i += 2;
        } else {
            out += field[i];
        }
    }
    return out;
}

std::string_view withoutQuotes(std::string_view text)
{
    if (text.size() >= 2 && (text.front() == '\'' || text.front() == '"'))
        return text.substr(1, text.size() - 2);
    return text;
}

// Accepts only a positive decimal number that fills the whole text. "Y", "12x", "0", "-5", an
// empty text and a value beyond int32_t all give nullopt.
std::optional<InstanceId> wholeNumber(std::string_view text)
{
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value <= 0)
        return std::nullopt;
    return value;
}

bool startsWithRun(std::string_view text)
{
    if (text.size() < 3) return false;
    // Clearing bit 0x20 folds ASCII letters to upper case, so 'r' (0x72) compares as 'R' (0x52).
    for (std::size_t i = 0; i < 3; ++i)
        if ((text[i] & ~0x20) != "RUN"[i]) return false;
    return true;
}

}  // namespace

// Stands in the password field of the list to say that the password comes over a descriptor.
// Writer and parser both build it here, so they cannot disagree.
std::string ChildSecretMarker()
{
    return "FD:" + std::to_string(kSecretDescriptor);
}

ChildInstanceList ChildInstanceListFromSettings(std::string_view program)
{
    const RuntimeSettings& s = Settings();
    ChildInstanceList list;
    list.noDelete = s.chainNoDelete;
    list.noSave = s.chainNoSave;
    list.companyCode = s.companyCode;
    list.dataPath = s.dataPath;
    list.program = std::string(program);
    // A non-zero childInstancePid wins over this process's own id. The "Y" of the other branch is
    // not a number, so the reader gets no main instance from it but still counts the child as
    // stand-alone.
    if (s.pidSuffixInUse)
        list.instance = std::to_string(s.childInstancePid != 0 ? s.childInstancePid : getpid());
    else
        list.instance = "Y";
    list.csServerName = s.csServerName;
    list.csUserName = s.csUserName;
    list.csPassword = s.csPassword;
    list.fileMgrInUse = s.fileMgrInUse;
    list.iniFolder = s.iniFolder;
    return list;
}

std::string ChildInstanceListText(const ChildInstanceList& list)
{
    std::string fields[kFieldCount];
    // One field packs a blank, two flags and the company code: noDelete set, noSave clear and code
    // "01" give " YN01". The parser picks them out by position.
    fields[2] = std::string(" ") + (list.noDelete ? 'Y' : 'N') + (list.noSave ? 'Y' : 'N') +
                escapeField(list.companyCode);
    fields[3] = escapeField(list.dataPath);
    fields[4] = "'" + escapeField(list.program) + "'";
    fields[5] = escapeField(list.instance);
    fields[6] = escapeField(list.csServerName);
    fields[7] = escapeField(list.csUserName);
    // The password itself never enters the text, only the marker; an empty password leaves the
    // field empty, and nothing is then handed over.
    fields[8] = list.csPassword.empty() ? std::string{} : ChildSecretMarker();
    fields[10] = list.fileMgrInUse ? "Y" : "N";
    fields[11] = escapeField(list.iniFolder);
    std::string text = "\"";
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        if (i != 0) text += ',';
        text += fields[i];
    }
    return text + "\"";
}

std::optional<ChildInstanceList> ParseChildInstanceListText(std::string_view text)
{
    // The length test also refuses a lone quote, which would otherwise count as both the opening
    // and the closing one.
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::nullopt;
    text = text.substr(1, text.size() - 2);
    std::vector<std::string> fields;
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        // Split first, unescape second, or an escaped comma would cut its field in two. For the
        // last field comma is npos, and substr clamps the oversized count to the end of the text.
        fields.push_back(unescapeField(text.substr(start, comma - start)));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    // Must hold before the fixed indexes below are used.
    if (fields.size() != kFieldCount) return std::nullopt;

    ChildInstanceList list;
    const std::string& options = fields[2];  // its first character is a blank nobody reads
    list.noDelete = options.size() > 1 && options[1] == 'Y';
    list.noSave = options.size() > 2 && options[2] == 'Y';
    if (options.size() > 3) list.companyCode = options.substr(3, 2);
    list.dataPath = fields[3];
    list.program = std::string(withoutQuotes(fields[4]));
    list.instance = fields[5];
    list.csServerName = fields[6];
    list.csUserName = fields[7];
    list.csPassword = fields[8];
    list.fileMgrInUse = fields[10] == "Y";
    list.iniFolder = fields[11];
    return list;
}

std::vector<std::string> ChildCommandLine(const std::string& encipheredList,
                                          std::string_view paramText)
{
    // The order matters: the parser takes the list from position 0 and the parameter text from
    // position 1. Without a parameter text, kExtraParam moves up to position 1, where the parser
    // recognises it.
    std::vector<std::string> params{encipheredList};
    if (paramText.size() >= 2 && paramText.front() == '"' && paramText.back() == '"')
        paramText = paramText.substr(1, paramText.size() - 2);
    if (!paramText.empty()) params.emplace_back(paramText);
    params.emplace_back(kExtraParam);
    return params;
}

ChildCommandLineResult ParseChildCommandLine(const std::vector<std::string>& params)
{
    ChildCommandLineResult result;
    // The run form is told apart first, as start-up does.
    if (params.size() < 2 || params[0].empty() || startsWithRun(params[1])) return result;

    // Set before the list is read, so the early return below reports a refusal; only the end of
    // the function turns it into Child.
    result.form = ChildCommandLineResult::Form::Refused;
    const std::string plain = DecipherSetting(params[0]);
    const auto list = ParseChildInstanceListText(plain);
    if (!list) {
        // A problem with the cipher keys is named when there is one, since it would also make a
        // sound command line unreadable.
        const std::string keys = CipherKeysProblem();
        result.problem = keys.empty()
                             ? "This runtime was started with a command line it cannot read."
                             : "This runtime cannot read its command line: " + keys;
        return result;
    }
    ChildStart& start = result.start;
    start.list = *list;
    // The marker is replaced by a flag and an empty password, so it cannot be mistaken for the
    // password before ReceiveChildSecrets fetches the real one.
    if (start.list.csPassword == ChildSecretMarker()) {
        start.secretHanded = true;
        start.list.csPassword.clear();
    }
    if (params[1].size() > 2 && params[1] != kExtraParam)
        start.cmdLineParams = params[1].substr(1, params[1].size() - 2);
    // An instance of "4711" sets both members; "Y" sets only standAlone.
    start.mainInstance = wholeNumber(list->instance);
    start.standAlone = !list->instance.empty();
    result.form = ChildCommandLineResult::Form::Child;
    return result;
}

bool ReceiveChildSecrets(ChildStart& start)
{
    if (!start.secretHanded) return true;
    auto secret = ReceiveSecret(kSecretDescriptor);
    if (!secret) return false;
    start.list.csPassword = std::move(*secret);
    // Cleared only on success, so a later call returns true without reading the descriptor again,
    // while a failed one leaves the flag set and the password empty.
    start.secretHanded = false;
    return true;
}

ChildLaunch LaunchChildInstance(InstanceTable& table, std::string_view program,
                                std::string_view paramText)
{
    ChildLaunch launch;
    table.clearLastChild();
    const ChildInstanceList list = ChildInstanceListFromSettings(program);
    const std::string enciphered = EncipherSetting(ChildInstanceListText(list));
    // The list text always holds at least its quotes and commas, so an empty result can only mean
    // that enciphering failed.
    if (enciphered.empty()) {
        launch.problem = "The program " + std::string(program) +
                         " cannot run in a new runtime: " + CipherKeysProblem();
        return launch;
    }
    const std::string executable = RuntimeExecutable();
    // The password travels beside the command line, and only when it is not empty, the same
    // condition under which the list carries the marker. The view points into list, which outlives
    // the call.
    const SpawnResult spawned = SpawnProcess(
        executable, ChildCommandLine(enciphered, paramText),
        list.csPassword.empty() ? std::nullopt : std::optional<std::string_view>(list.csPassword));
    launch.pid = spawned.pid;
    launch.problem = spawned.problem;
    return launch;
}

}  // namespace qel
