// The file-manager table and its choosing dialog. See file_manager.h and dictionary.h.
#include "data/dictionary/file_manager.h"

#include <algorithm>

#include "data/dictionary/dictionary.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/paths.h"

namespace qel::dict {

namespace {

// Finds, reads and lists files kept as records of the file-manager table, and runs the dialog that
// picks one. FMgrSeek splits a file name with FMgrNameOf and makes the matching record current;
// FMgrReadMemo takes its bytes from whatever record is current, so a seek has to come first.
// LoadFromFileManager fills the form's list in one pass over the table, shows it and seeks the
// chosen name. While the picker is up, btnOkClick decides whether a name is accepted.
std::string Trim(std::string_view text)
{
    const std::size_t begin = text.find_first_not_of(' ');
    if (begin == std::string_view::npos) return {};
    return std::string(text.substr(begin, text.find_last_not_of(' ') - begin + 1));
}

constexpr std::size_t kEditLength = 64;

}  // namespace

// For example, "forms/main.run" gives the name "MAIN" and the type "RUN". A file name without an
// extension gives an empty type.
FMgrName FMgrNameOf(std::string_view fileName)
{
    const std::string file = ExtractFileName(fileName);
    const std::string ext = ExtractFileExt(file);
    FMgrName out;
    out.name = UpperCase1252(std::string_view(file).substr(0, file.size() - ext.size()));
    out.type = UpperCase1252(ext.empty() ? std::string() : ext.substr(1));
    return out;
}

// The comparisons are case-sensitive, so kind and type must both be in upper case.
bool FileKindFilter(std::string_view kind, std::string_view type)
{
    if (kind == "SRC") return type == "SRC" || type == "LIB";
    // An empty type has to be ruled out first, because a search for empty text succeeds at
    // position 0.
    if (kind == "ENC")
        return !type.empty() && std::string_view("SRC,LIB,DFM,RTM").find(type) != std::string_view::npos;
    if (kind == "RUN") return type == "RUN" || type == "RWN";
    return type == kind;
}

bool IsGroupKind(std::string_view kind)
{
    return kind == "SRC" || kind == "ENC" || kind == "RUN";
}

// Kind "RUN" turns "MAIN" into "MAIN.RUN" and leaves "MAIN.RWN" alone. Kind "DFM" lists names
// without types, so it appends even after a dot: "A.B" becomes "A.B.DFM".
std::string FMgrResultName(std::string_view kind, std::string_view typed)
{
    std::string result = Trim(typed);
    if (!IsGroupKind(kind)) result += "." + std::string(kind);
    if (ExtractFileExt(result).empty()) result += "." + std::string(kind);
    return result;
}

bool TFMgrFrm::btnOkClick()
{
    const std::string name = Trim(edFileName);
    const auto listedAs = [this](const std::string& entry) {
        return std::find(ListBox1.begin(), ListBox1.end(), entry) != ListBox1.end();
    };
    // A group kind lists names with their types; a name typed without one stands for the
    // name it answers.
    const bool listed = listedAs(name) || (IsGroupKind(Kind) && ExtractFileExt(name).empty() &&
                                           listedAs(FMgrResultName(Kind, name)));
    // The name was trimmed above, so one made of blanks counts as empty too.
    if (name.empty()) {
        Dialogs().messageBox({saveMode_ ? "You must enter a file name here before the record "
                                          "will be saved."
                                        : "You must enter a file name here before the record "
                                          "will be loaded.",
                              Caption, MB_OK | MB_ICONWARNING});
        return false;
    }
    if (saveMode_) {
        // The question is asked only for a listed name; a new name is accepted at once.
        return !listed ||
               Dialogs().messageBox({"The file you have entered already exists.  Are you sure "
                                     "you want to overwrite the existing record?",
                                     Caption, MB_OKCANCEL | MB_ICONQUESTION}) == IDOK;
    }
    if (!listed) {
        Dialogs().messageBox({"You must enter the name of a record that exists in the File "
                              "Manager.",
                              Caption, MB_OK | MB_ICONWARNING});
        return false;
    }
    return true;
}

bool TFMgrFrm::ShowModal()
{
    NamePickRequest request;
    request.caption = Caption;
    request.listCaption = Label1;
    request.entries = ListBox1;
    request.nameCaption = "File Name:";
    request.maxLength = kEditLength;
    request.upperCase = true;
    // Runs for each name the picker offers, and a false answer refuses that name. Case and length
    // are applied here as well as requested above, so the rules of btnOkClick hold whatever the
    // picker passes on.
    request.accept = [this](const std::string& name) {
        edFileName = UpperCase1252(name.substr(0, std::min(name.size(), kEditLength)));
        return btnOkClick();
    };
    // Only whether a name came back matters; the name itself is taken from edFileName, which
    // accept has already put in its final form.
    return Dialogs().pickName(request).has_value();
}

// ---- The table ------------------------------------------------------------------------------

bool DataDictionary::FMgrSeek(std::string_view fileName)
{
    const FMgrName key = FMgrNameOf(fileName);
    TCBInternal& t = cb_.cb(TableId::FMgr);
    // A name longer than its field would be cut and could find another entry.
    if (!t.open || key.name.empty() || key.name.size() > kFMgrNameWidth ||
        key.type.size() > kFMgrTypeWidth)
        return false;
    // The search has no key argument: name and type are put into the record buffer for it.
    cb_.SetText(TableId::FMgr, kFMgrName, key.name);
    cb_.SetText(TableId::FMgr, kFMgrType, key.type);
    // Filling in the key marks the current record as changed. Without this reset, moving away
    // would write the key over that record.
    d4changed(t.data, 0);
    return DictTableFind(TableId::FMgr, 'M', 0) == 0;
}

std::optional<std::vector<uint8_t>> DataDictionary::FMgrReadMemo()
{
    const TCBInternal& t = cb_.cb(TableId::FMgr);
    if (!t.open || d4eof(t.data) || d4bof(t.data)) return std::nullopt;
    // Clears an older error, so that the check after the read reports this read alone. An empty
    // memo then gives an empty vector, while nullopt means that nothing could be read.
    code4errorCode(context_, 0);
    const std::string bytes = f4memoStr(cb_.Field(TableId::FMgr, kFMgrMemo));
    if (code4errorCode(context_, 0) != 0) return std::nullopt;
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

bool DataDictionary::FMgrExists(std::string_view fileName, bool fileMgrInUse)
{
    // With the file manager in use this also moves the table to the entry found.
    if (fileMgrInUse) return FMgrSeek(fileName);
    const std::optional<std::filesystem::path> path = ResolvePath(fileName);
    // With an error code passed in, a file system error answers false instead of throwing.
    std::error_code ec;
    return path && std::filesystem::is_regular_file(*path, ec);
}

std::string DataDictionary::LoadFromFileManager(std::string_view kind, std::string_view caption)
{
    TFMgrFrm form(false, std::string(kind));
    form.Caption = caption.empty() ? "Load From File Manager" : std::string(caption);
    form.Label1 = "Existing " + std::string(kind) + " files:";
    const bool group = IsGroupKind(kind);
    for (int rc = DictTableFind(TableId::FMgr, 'F', 0); rc == 0;
         rc = DictTableFind(TableId::FMgr, 'N', 0)) {
        const std::string type = Trim(cb_.Text(TableId::FMgr, kFMgrType));
        if (!FileKindFilter(kind, type)) continue;
        const std::string name = Trim(cb_.Text(TableId::FMgr, kFMgrName));
        form.ListBox1.push_back(group ? name + "." + type : name);
    }
    std::sort(form.ListBox1.begin(), form.ListBox1.end());
    // Cancelling gives an empty name and leaves the table where the listing pass ended.
    if (!form.ShowModal()) return {};
    const std::string result = FMgrResultName(kind, form.edFileName);
    // Makes the chosen record current, so that FMgrReadMemo can follow.
    FMgrSeek(result);
    return result;
}

}  // namespace qel::dict
