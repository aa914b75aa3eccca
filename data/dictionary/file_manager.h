// The file-manager table "WQELFMGR.DBF": compiled programs, forms, source, libraries and
// report templates stored as records (name, type, and the file's bytes in a memo) instead
// of disk files, and the dialog that lets the user choose one of them. The lookups are the
// dictionary's (dictionary.h: FMgrSeek, FMgrReadMemo, FMgrExists, LoadFromFileManager);
// this header holds the dialog and the naming rules they share.
//
// Invariants:
//  - A file name is looked up as its name without folder and extension, upper case, and its
//    extension without the dot, upper case; "\" and "/" both separate folders.
//  - The dialog's logic is here and its window is the dialog service's name picker, so the
//    rules run the same under test as on the screen.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qel::dict {

// The name and type a file name is stored under.
struct FMgrName {
    std::string name;
    std::string type;
};
FMgrName FMgrNameOf(std::string_view fileName);

// Whether an entry of `type` is listed for `kind`: SRC takes SRC and LIB, ENC takes SRC,
// LIB, DFM and RTM, RUN takes RUN and RWN, any other kind its own type.
bool FileKindFilter(std::string_view kind, std::string_view type);
// SRC, ENC and RUN list names with their types, and answer with what was typed.
bool IsGroupKind(std::string_view kind);
// The name the dialog answers for `typed` (trimmed): a plain kind always appends its
// extension, and a name without an extension gets the kind's.
std::string FMgrResultName(std::string_view kind, std::string_view typed);

// The choosing dialog: caption, list caption (Label1), entries (ListBox1) and the name
// edit (edFileName, upper case, at most 64 characters).
class TFMgrFrm {
public:
    explicit TFMgrFrm(bool saveMode = false, std::string kind = {})
        : Kind(std::move(kind)), saveMode_(saveMode)
    {
    }

    std::string Kind;
    std::string Caption = "File Mgr Save";
    std::string Label1;
    std::vector<std::string> ListBox1;
    std::string edFileName;

    // OK pressed with edFileName: whether the dialog closes. An empty name says it must be
    // given; in save mode a name already listed asks whether to overwrite; in load mode a
    // name that is not listed, neither as typed nor as the name it answers, says it must be
    // one that exists.
    bool btnOkClick();
    // Shows the dialog modally; true when it closed with OK (edFileName holds the name).
    bool ShowModal();

private:
    bool saveMode_;
};

}  // namespace qel::dict
