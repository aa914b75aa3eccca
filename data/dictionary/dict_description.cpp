// Reading and checking a dictionary description. See dict_builder.h; the format is in
// docs/dictionary.md.
#include <algorithm>
#include <charconv>
#include <set>
#include <sstream>

#include "core/program/fld_desc.h"
#include "data/dictionary/dict_builder.h"
#include "data/dictionary/dict_layout.h"
#include "data/dictionary/dictionary.h"
#include "data/dictionary/file_manager.h"
#include "platform/codepage.h"
#include "platform/input_file.h"
#include "platform/paths.h"

namespace qel::dict {

namespace {

// The value types a record field can have.
constexpr std::string_view kFieldTypes = "ABDILMNORTU";
constexpr std::string_view kFileKinds = "BCDFTX";
// The refusal text in ParseField spells out this limit as 0 to 10, so the two have to change
// together.
constexpr int kMaxDecimals = 10;

// Writes the reason into the caller's string and returns false, so a check can set its result and
// its error in one expression: `ok = refuse(...)` while parsing, `return refuse(...)` in
// CheckDescription. It keeps only a reference, so the string must outlive it. A line of 0, the
// default in the description structs, leaves the "line n: " prefix out.
class Refusal {
public:
    explicit Refusal(std::string& error) : error_(error) { }
    bool operator()(int line, const std::string& what)
    {
        error_ = (line > 0 ? "line " + std::to_string(line) + ": " : std::string()) + what;
        return false;
    }

private:
    std::string& error_;
};

// Splits on white space with no quoting, so a word can never hold a blank. Values that may contain
// blanks (LOCATION, MESSAGE, STORE) are therefore taken with RestAfter instead.
std::vector<std::string> Words(std::string_view line)
{
    std::vector<std::string> words;
    std::istringstream in{std::string(line)};
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Accepts a value only when the whole word is a decimal int. "12A" stops before the end, and a
// number too large for int sets `ec`; both give nothing. A minus sign is accepted, so callers must
// check the lower bound, but a plus sign is not.
std::optional<int> Number(std::string_view text)
{
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// What follows the first `count` words of `line`, without the blanks around it.
std::string RestAfter(std::string_view line, int count)
{
    // Each turn skips blanks and then one word. For "MESSAGE 12  Disk full" and a count of 2, `at`
    // goes to 7, then to 10, and the search below moves it to 12, where "Disk full" starts. A line
    // that ends early gives an empty string.
    std::size_t at = 0;
    for (int i = 0; i < count; ++i) {
        at = line.find_first_not_of(" \t", at);
        if (at == std::string_view::npos) return {};
        at = line.find_first_of(" \t", at);
        if (at == std::string_view::npos) return {};
    }
    at = line.find_first_not_of(" \t", at);
    if (at == std::string_view::npos) return {};
    const std::size_t end = line.find_last_not_of(" \t\r");
    return std::string(line.substr(at, end - at + 1));
}

// Lower case fails here, so callers pass words from the upper-cased line. The explicit ranges also
// keep accented letters out, whatever the locale.
bool ValidName(const std::string& name, std::size_t width)
{
    return !name.empty() && name.size() <= width &&
           std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
           });
}

// `w` is the split, upper-cased line with FIELD itself at index 0. When nothing is returned the
// error has already been set, so the caller only has to stop.
std::optional<FieldDescription> ParseField(const std::vector<std::string>& w, int line,
                                           Refusal& refuse)
{
    // FIELD name type size [decimals] [ARRAY n] [DBF name] [DICT]
    if (w.size() < 4) {
        refuse(line, "FIELD needs a name, a type and a size");
        return std::nullopt;
    }
    FieldDescription f;
    f.line = line;
    f.name = w[1];
    // A type word longer than one letter becomes '?', which is not in kFieldTypes, so the type
    // check below refuses it rather than silently using its first letter.
    f.type = w[2].size() == 1 ? w[2][0] : '?';
    const std::optional<int> size = Number(w[3]);
    if (!ValidName(f.name, kFieldNameWidth)) {
        refuse(line, "the field name " + f.name + " is not 1 to 15 letters, digits or _");
        return std::nullopt;
    }
    if (kFieldTypes.find(f.type) == std::string_view::npos) {
        refuse(line, "the type of " + f.name + " must be one of " + std::string(kFieldTypes));
        return std::nullopt;
    }
    if (!size || *size < 1 || *size > 0xFFFF) {
        refuse(line, "the size of " + f.name + " must be a number from 1 to 65535");
        return std::nullopt;
    }
    f.size = *size;
    std::size_t i = 4;
    // Decimals are recognised by position, directly after the size: "FIELD PRICE N 8 2 ARRAY 12"
    // gives 2 decimals and 12 elements. A bare number further along reaches the option loop and is
    // refused there.
    if (i < w.size() && Number(w[i])) {
        f.decimals = *Number(w[i++]);
        if (f.decimals < 0 || f.decimals > kMaxDecimals) {
            refuse(line, "the decimals of " + f.name + " must be 0 to 10");
            return std::nullopt;
        }
        // The digits after the point and the point itself are part of the size: more would
        // leave a value no room, or none at all.
        if (f.decimals > 0 && f.decimals >= f.size) {
            refuse(line, "the decimals of " + f.name + " must be fewer than its size " +
                             std::to_string(f.size));
            return std::nullopt;
        }
    }
    for (; i < w.size(); ++i) {
        // An ARRAY whose count is absent, not a number or out of range fails this whole condition
        // and falls to the last branch, whose message states the rule. A count of 1 is refused
        // too; a field that is no array leaves `elements` at 0.
        if (w[i] == "ARRAY" && i + 1 < w.size() && Number(w[i + 1]) && *Number(w[i + 1]) >= 2 &&
            *Number(w[i + 1]) <= 0xFFFF) {
            f.elements = *Number(w[++i]);
        } else if (w[i] == "DBF" && i + 1 < w.size()) {
            // Only an explicit name is checked here. When DBF is left out the field name serves,
            // and CheckDescription tests whether that is short enough for a field of a file.
            f.dbfName = w[++i];
            if (!ValidName(f.dbfName, kDbfNameWidth)) {
                refuse(line, "the dBASE name " + f.dbfName + " is not 1 to 10 letters, digits or _");
                return std::nullopt;
            }
        } else if (w[i] == "DICT") {
            f.dictFlag = true;
        } else {
            refuse(line, "FIELD does not take " + w[i] +
                             " (ARRAY n with n of 2 or more, DBF name, DICT)");
            return std::nullopt;
        }
    }
    return f;
}

// Whether the fields exist is not tested here, because a KEY line may come before the FIELD lines
// it names. CheckDescription settles that once the whole text is read.
std::optional<KeyDescription> ParseKey(const std::vector<std::string>& w, int line,
                                       Refusal& refuse)
{
    // KEY name number field... [DUPLICATES] [DESCENDING] [MODIFIABLE] [IGNORECASE] [NOEMPTY]
    const std::optional<int> number = w.size() >= 4 ? Number(w[2]) : std::nullopt;
    if (!number) {
        refuse(line, "KEY needs a name, a key number and at least one field");
        return std::nullopt;
    }
    KeyDescription k;
    k.line = line;
    k.name = w[1];
    k.number = *number;
    if (!ValidName(k.name, kKeyNameWidth)) {
        refuse(line, "the key name " + k.name + " is not 1 to 15 letters, digits or _");
        return std::nullopt;
    }
    // CheckDescription uses the key number as an index into a table of kMaxKeys + 1 entries, so
    // this range must hold before it runs.
    if (k.number < 1 || k.number > kMaxKeys) {
        refuse(line, "the key number of " + k.name + " must be 1 to " + std::to_string(kMaxKeys));
        return std::nullopt;
    }
    // Option words are recognised anywhere after the number, so a field with such a name cannot be
    // part of a key. Other words become fields, in the order written. A misspelt option such as
    // DUPLICATE is taken as a field too, and CheckDescription then refuses it unless the file has
    // a field of that name.
    for (std::size_t i = 3; i < w.size(); ++i) {
        if (w[i] == "DUPLICATES") k.duplicates = true;
        else if (w[i] == "DESCENDING") k.descending = true;
        else if (w[i] == "MODIFIABLE") k.modifiable = true;
        else if (w[i] == "IGNORECASE") k.ignoreCase = true;
        else if (w[i] == "NOEMPTY") k.leaveOutEmpty = true;
        else k.fields.push_back(w[i]);
    }
    // Four words are not enough proof of a field: "KEY K 1 DUPLICATES" passes the first check and
    // is caught here.
    if (k.fields.empty()) {
        refuse(line, "the key " + k.name + " names no field");
        return std::nullopt;
    }
    return k;
}

}  // namespace

std::optional<DictionaryDescription> ParseDictionaryDescription(
    std::string_view text, const std::filesystem::path& baseFolder, std::string& error)
{
    Refusal refuse(error);
    DictionaryDescription d;
    // The open FILE block, or null between blocks. It points into `d.files`, which stays valid
    // because FILE is refused while a block is open, so the vector cannot grow and move its
    // elements before END clears the pointer.
    FileDescription* file = nullptr;
    std::istringstream in{std::string(text)};
    int lineNumber = 0;
    for (std::string raw; std::getline(in, raw);) {
        ++lineNumber;
        // getline removes only the line feed, so text with CR LF endings still carries the
        // carriage return.
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        // Keywords and names are compared in upper case, while `raw` stays as written for folders,
        // messages and paths, whose case matters.
        const std::string line = UpperCase1252(raw);
        const std::vector<std::string> w = Words(line);
        // Words are never empty, so `w[0][0]` exists. The comment signs count only at the start of
        // the first word; after a FIELD's values, a # is refused as an unknown option.
        if (w.empty() || w[0][0] == '#' || w[0][0] == ';') continue;
        const std::string& word = w[0];
        bool ok = true;
        if (word == "FILE") {
            if (file) ok = refuse(lineNumber, "FILE inside FILE " + file->fdName + " (END missing)");
            else if (w.size() != 2 || !ValidName(w[1], kFdNameWidth))
                ok = refuse(lineNumber, "FILE needs an FD name of 1 to 8 letters, digits or _");
            else {
                d.files.push_back({});
                file = &d.files.back();
                file->fdName = w[1];
                file->line = lineNumber;
            }
        } else if (word == "END") {
            if (!file) ok = refuse(lineNumber, "END without FILE");
            file = nullptr;
        } else if (word == "FIELD") {
            // FIELD is the one definition allowed both inside and outside a block: outside, it
            // becomes a free-standing field.
            std::optional<FieldDescription> f = ParseField(w, lineNumber, refuse);
            if (!f) return std::nullopt;
            (file ? file->fields : d.freeFields).push_back(std::move(*f));
        } else if (word == "KEY") {
            if (!file) ok = refuse(lineNumber, "KEY outside FILE");
            else if (std::optional<KeyDescription> k = ParseKey(w, lineNumber, refuse))
                file->keys.push_back(std::move(*k));
            else
                return std::nullopt;
        } else if (word == "LOCATION" || word == "NAME" || word == "EXTENSION" || word == "KIND") {
            if (!file) ok = refuse(lineNumber, word + " outside FILE");
            else if (word == "LOCATION") {
                // The folder keeps its case and its blanks.
                file->location = RestAfter(raw, 1);
                // LOCATION with nothing after it is accepted as empty; OpenDictFile reads a blank
                // location as the current folder.
                if (file->location.size() > kLocationWidth)
                    ok = refuse(lineNumber, "the location is longer than 128 characters");
            } else if (w.size() != 2) {
                ok = refuse(lineNumber, word + " takes one word");
            } else if (word == "NAME") {
                file->fileName = w[1];
                if (file->fileName.size() > kFileNameWidth)
                    ok = refuse(lineNumber, "the file name is longer than 32 characters");
            } else if (word == "EXTENSION") {
                file->extension = w[1];
                if (file->extension.size() > kExtensionWidth)
                    ok = refuse(lineNumber, "the extension is longer than 3 characters");
            } else {
                file->kind = w[1][0];
                if (w[1].size() != 1 || kFileKinds.find(file->kind) == std::string_view::npos)
                    ok = refuse(lineNumber, "KIND must be one of " + std::string(kFileKinds));
            }
        } else if (word == "MESSAGE") {
            const std::optional<int> number = w.size() >= 2 ? Number(w[1]) : std::nullopt;
            const std::string message = RestAfter(raw, 2);
            if (!number || *number < 0 || *number > 0xFFFF)
                ok = refuse(lineNumber, "MESSAGE needs a number from 0 to 65535");
            else if (message.size() > kMessageWidth)
                ok = refuse(lineNumber, "the message is longer than 320 characters");
            else
                d.messages[*number] = message;
        } else if (word == "STORE") {
            const std::string name = RestAfter(raw, 1);
            const std::optional<std::filesystem::path> path =
                name.empty() ? std::nullopt : ResolvePath(name, baseFolder);
            // This reason stands when the name is empty or ResolvePath finds nothing, since
            // ReadInputFile is then not called.
            std::string why = "it does not exist";
            std::optional<std::vector<uint8_t>> bytes =
                path ? ReadInputFile(*path, kMaxStoredFileSize, why) : std::nullopt;
            if (!bytes) {
                ok = refuse(lineNumber, "the file to store cannot be read: " + name + ": " + why);
            } else {
                // The entry's name and type come from the path as written, not from the resolved
                // one. Their widths are checked in CheckDescription.
                const FMgrName key = FMgrNameOf(name);
                d.stored.push_back({key.name, key.type, std::move(*bytes), lineNumber});
            }
        } else {
            // An unknown word is refused rather than skipped, so a misspelt keyword cannot quietly
            // drop part of a definition.
            ok = refuse(lineNumber, "a line starts with FILE, NAME, EXTENSION, KIND, LOCATION, "
                                    "FIELD, KEY, END, MESSAGE or STORE, not " + word);
        }
        // Reading stops at the first refusal, so a later line cannot overwrite its message.
        if (!ok) return std::nullopt;
    }
    // Reported at the line of the FILE word, since the end of the text would not show which block
    // was left open.
    if (file) {
        refuse(file->line, "FILE " + file->fdName + " has no END");
        return std::nullopt;
    }
    if (!CheckDescription(d, error)) return std::nullopt;
    return d;
}

// Covers the rules that span several lines and stops at the first one broken. It does not repeat
// the range checks of ParseField and ParseKey: a description built by other code must already have
// its key numbers within 1 to kMaxKeys.
bool CheckDescription(const DictionaryDescription& d, std::string& error)
{
    Refusal refuse(error);
    // These sets span the whole dictionary, because FILEDICT and FILEKNUM are also searched by
    // field name or key name alone, without the FD. Free-standing fields have a set of their own,
    // so one may share its name with a file's field.
    std::set<std::string> fds, fields, dflds, keys, locations, stored;
    for (const FileDescription& f : d.files) {
        if (!fds.insert(f.fdName).second) return refuse(f.line, "FD " + f.fdName + " twice");
        // Padding keeps the two parts apart: without it, name AB with extension C and name A with
        // extension BC would both read ABC. A file without NAME takes part under its FD name, so
        // it can clash with another file's explicit NAME.
        const std::string location =
            Padded(f.fileName.empty() ? f.fdName : f.fileName, kFileNameWidth) +
            Padded(f.extension, kExtensionWidth);
        if (!locations.insert(location).second)
            return refuse(f.line, "a second file of the name and extension of " + f.fdName);
        if (f.fields.empty()) return refuse(f.line, "FILE " + f.fdName + " has no FIELD");
        std::set<std::string> own, dbfNames;
        long recordLength = 0;
        for (const FieldDescription& field : f.fields) {
            // An array counts once per element, and 0 elements counts as one. A field storing 100
            // bytes with 700 elements adds 70000 and is refused. Testing inside the loop lets the
            // message name the field that crosses the limit.
            recordLength += long{StorageWidth(field.type, field.size)} * std::max(field.elements, 1);
            if (recordLength > 0xFFFF)
                return refuse(field.line, "the record of " + f.fdName +
                                              " grows past 65535 bytes with " + field.name);
            if (!fields.insert(field.name).second)
                return refuse(field.line, "the field " + field.name + " is defined twice");
            own.insert(field.name);
            // A field name may have 15 characters but a dBASE name only 10, so CUSTOMERNUMBER,
            // with 14, is valid yet needs a DBF name.
            const std::string dbf = field.dbfName.empty() ? field.name : field.dbfName;
            if (dbf.size() > kDbfNameWidth)
                return refuse(field.line, "the field " + field.name +
                                              " needs a dBASE name of at most 10 (DBF name)");
            // Explicit and default names share one set: a field A with DBF B clashes with a field
            // B in the same file. Other files may reuse the name.
            if (!dbfNames.insert(dbf).second)
                return refuse(field.line, "the dBASE name " + dbf + " is taken twice in " + f.fdName);
        }
        // Indexed directly by key number; entry 0 stays unused.
        std::vector<const KeyDescription*> byNumber(kMaxKeys + 1, nullptr);
        std::size_t segments = 0;
        int highest = 0;
        for (const KeyDescription& k : f.keys) {
            if (!keys.insert(k.name).second)
                return refuse(k.line, "the key " + k.name + " is defined twice");
            if (byNumber[k.number])
                return refuse(k.line, "key number " + std::to_string(k.number) + " of " +
                                          f.fdName + " is taken by " + byNumber[k.number]->name);
            byNumber[k.number] = &k;
            highest = std::max(highest, k.number);
            for (const std::string& name : k.fields)
                if (!own.count(name))
                    return refuse(k.line, "the key " + k.name + " names " + name +
                                              ", which is no field of " + f.fdName);
            segments += k.fields.size();
        }
        // KEY lines may come in any order, so gaps can be seen only after all are placed. Keys 1
        // and 3 leave entry 2 null and are refused; a file without keys has a highest number of 0
        // and passes.
        for (int n = 1; n <= highest; ++n)
            if (!byNumber[n])
                return refuse(f.line, "the key numbers of " + f.fdName +
                                          " must run from 1 without gaps: " + std::to_string(n) +
                                          " is missing");
        // FILEKEY has room for 24 segments per FD, shared by all its keys: eight keys of three
        // fields fill it, and one more field is too many.
        if (segments > static_cast<std::size_t>(kKeySegments))
            return refuse(f.line, "the keys of " + f.fdName + " have more than 24 fields");
    }
    for (const FieldDescription& field : d.freeFields)
        if (!dflds.insert(field.name).second)
            return refuse(field.line, "the free-standing field " + field.name + " is defined twice");
    for (const StoredFile& s : d.stored) {
        // The type may be empty, but the name may not.
        if (s.name.empty() || s.name.size() > kFMgrNameWidth || s.type.size() > kFMgrTypeWidth)
            return refuse(s.line, "a stored file's name is empty or too long");
        // Compared by stored name and type, so two different paths that yield the same pair are
        // refused.
        if (!stored.insert(s.name + "." + s.type).second)
            return refuse(s.line, s.name + "." + s.type + " is stored twice");
    }
    return true;
}

}  // namespace qel::dict
