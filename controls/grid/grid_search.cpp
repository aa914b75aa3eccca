// The fast search of the form's search control: what the user typed there becomes a key,
// and the grid's page is reloaded around the first record at or after it.
//
// The typed text is read with the core's own value rules (dates by the locale's order,
// numbers with its separators), as the field would read it.
//
// Invariants:
//  - The key bytes are the value's storage form: the text's characters, a 32-bit integer,
//    a packed date or an 8-byte real; how many of them the key takes is the data layer's
//    to bound by the key's own length.
//  - List mode never searches.
#include <cstring>

#include "controls/grid/data_grid.h"
#include "core/values/text_utils.h"
#include "core/values/values.h"
#include "platform/codepage.h"

namespace qel::ui {

namespace {

template <class T>
std::string BytesOf(const T& value)
{
    std::string bytes(sizeof(T), '\0');
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

}  // namespace

void TQELDataGrid::SetFastSearchFld(const QString& name)
{
    if (!InDesignMode()) {
        if (!fastSearchFld_.isEmpty()) host_->FastSearchSetup(false, fastSearchFld_);
        if (!name.isEmpty()) host_->FastSearchSetup(true, name);
    }
    fastSearchFld_ = name;
}

void TQELDataGrid::FastSearch(const QString& text, char type)
{
    if (listMode_) return;
    if (host_->FileKind(fileHandle_) == 'C') {
        host_->SetSeekString(fileHandle_, fileKey_, text);
    } else {
        const std::string typed = To1252(text);
        switch (type) {
        case 'A':
            host_->SetKeyBuffer(fileHandle_, typed);
            break;
        case 'B':
        case 'I':
        case 'R':
        case 'U': {
            bool ok = false;
            const int32_t number = text.trimmed().toInt(&ok);
            host_->SetKeyBuffer(fileHandle_, BytesOf(ok ? number : 0));
            break;
        }
        case 'D':
            host_->SetKeyBuffer(fileHandle_,
                                BytesOf(ParseDate(static_cast<int32_t>(typed.size()), typed).value));
            break;
        case 'N':
            host_->SetKeyBuffer(fileHandle_, BytesOf(TextToFloat(typed)));
            break;
        default:
            break;
        }
    }
    BeginBusy();
    host_->FindRecord(fileHandle_, 'Z', fileKey_, ForCondition, WhileCondition, Operand{},
                      FindFlags{false, true, false}, 0);
    EndBusy();
    if (host_->GetStatus(fileHandle_) == kStatusOk) ScrollToPosition(0, true);
}

}  // namespace qel::ui
