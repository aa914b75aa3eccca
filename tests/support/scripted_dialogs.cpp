// The scripted dialog service of the tests: see scripted_dialogs.h.
#include "tests/support/scripted_dialogs.h"

#include <gtest/gtest.h>

#include "platform/codepage.h"

namespace qel {

namespace {

// The next scripted answer; nothing, as if cancelled, and a failure naming the dialog when
// the test gave none.
template <class T>
std::optional<T> NextAnswer(std::deque<std::optional<T>>& answers, const std::string& dialog)
{
    // An empty queue differs from a queued empty answer: the first fails the test, the second is a
    // scripted cancel and passes quietly.
    if (answers.empty()) {
        ADD_FAILURE() << "unexpected " << dialog << " (answered cancelled)";
        return std::nullopt;
    }
    // Moved out before the pop, which destroys the front element.
    std::optional<T> answer = std::move(answers.front());
    answers.pop_front();
    return answer;
}

}  // namespace

std::vector<BoxRequest> ScriptedDialogs::boxes() const
{
    std::vector<BoxRequest> result;
    for (const DialogRecord& r : records_)
        if (r.kind == DialogRecord::Kind::Box) result.push_back(r.box);
    return result;
}

// Takes the next scripted answer and records the box with it. A box without a script is recorded
// too, so `boxes()` shows it in its place.
int ScriptedDialogs::messageBox(const BoxRequest& request)
{
    int answer;
    if (!answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
    } else {
        // ADD_FAILURE does not end the test, so the caller still needs an answer to go on with; it
        // is derived from the box's own flags.
        answer = BoxDefaultAnswer(request.flags);
        ADD_FAILURE() << "unexpected message box \"" << Utf8From1252(request.caption) << "\": \""
                      << Utf8From1252(request.text) << "\" (answered " << BoxAnswerName(answer)
                      << ")";
    }
    DialogRecord record;
    record.kind = DialogRecord::Kind::Box;
    record.box = request;
    record.answer = answer;
    records_.push_back(std::move(record));
    return answer;
}

// Beeps and tones need no scripted answer; they are only recorded, in order with the dialogs.
void ScriptedDialogs::beep(uint32_t kind)
{
    DialogRecord record;
    record.kind = DialogRecord::Kind::Beep;
    record.beepKind = kind;
    records_.push_back(std::move(record));
}

void ScriptedDialogs::tone(int frequency, int milliseconds)
{
    DialogRecord record;
    record.kind = DialogRecord::Kind::Tone;
    record.frequency = frequency;
    record.milliseconds = milliseconds;
    records_.push_back(std::move(record));
}

// The open, save and folder dialogs and `pickName` all draw from `names_`, so a test must queue
// its names in the order the dialogs appear, whatever their kind.
std::optional<std::string> ScriptedDialogs::picker(DialogRecord::Kind kind,
                                                   const FileRequest& request)
{
    std::optional<std::string> name;
    if (!names_.empty()) {
        name = std::move(names_.front());
        names_.pop_front();
    } else {
        ADD_FAILURE() << "unexpected file dialog \"" << Utf8From1252(request.title)
                      << "\" (answered cancelled)";
    }
    DialogRecord record;
    record.kind = kind;
    record.file = request;
    // Copied rather than moved, because `name` is still returned below.
    record.picked = name;
    records_.push_back(std::move(record));
    return name;
}

std::optional<std::string> ScriptedDialogs::openFileName(const FileRequest& request)
{
    return picker(DialogRecord::Kind::OpenFile, request);
}

std::optional<std::string> ScriptedDialogs::saveFileName(const FileRequest& request)
{
    return picker(DialogRecord::Kind::SaveFile, request);
}

std::optional<std::string> ScriptedDialogs::chooseFolder(const FolderRequest& request)
{
    // A folder request travels as a file request so that `picker` can serve it; only the title and
    // folder are carried over.
    FileRequest asFile;
    asFile.title = request.title;
    asFile.folder = request.folder;
    return picker(DialogRecord::Kind::ChooseFolder, asFile);
}

// Acts like a dialog that stays open until its answer is accepted, each refusal using up one
// scripted answer. With Disk "A" refused and Disk "B" accepted, only "B" is recorded and returned.
// The record is added at the end, so boxes opened by the accept calls come before it.
PrintWhereAnswer ScriptedDialogs::printWhere(const PrintWhereRequest& request)
{
    DialogRecord record;
    record.kind = DialogRecord::Kind::PrintWhere;
    record.printWhere = request;
    PrintWhereAnswer answer;
    for (;;) {
        if (whereAnswers_.empty()) {
            ADD_FAILURE() << "unexpected \"Print Where?\" (answered Cancel)";
            // Clears a refused answer left from an earlier round, which would otherwise be
            // returned as if accepted.
            answer = {};
            break;
        }
        answer = std::move(whereAnswers_.front());
        whereAnswers_.pop_front();
        if (answer.choice == PrintWhereChoice::Disk && request.acceptFile &&
            !request.acceptFile(answer.fileName))
            continue;
        if (answer.choice == PrintWhereChoice::List && request.acceptList && !request.acceptList())
            continue;
        break;
    }
    record.whereAnswer = answer;
    records_.push_back(std::move(record));
    return answer;
}

std::optional<ReportPrintChoice> ScriptedDialogs::reportPrint(const ReportPrintRequest& request)
{
    // Recorded before OK runs, so that the boxes of its checks follow it in order.
    records_.push_back({});
    // An index is kept because `accept` may open boxes that add records, and growing the list
    // could invalidate a reference.
    const std::size_t at = records_.size() - 1;
    records_[at].kind = DialogRecord::Kind::ReportPrint;
    records_[at].reportPrint = request;
    // The edits work on one running copy: after a refusal the next edit starts from the values the
    // last one left, as in a dialog still open.
    ReportPrintChoice shown = request.choice;
    std::optional<ReportPrintChoice> answer;
    for (;;) {
        if (printEdits_.empty()) {
            ADD_FAILURE() << "unexpected report print dialog (answered Cancel)";
            break;
        }
        std::optional<PrintEdit> edit = std::move(printEdits_.front());
        printEdits_.pop_front();
        // An empty edit is a scripted Cancel; `answer` stays empty and no failure is reported.
        if (!edit) break;
        (*edit)(shown);
        if (!request.accept || request.accept(shown)) {
            answer = shown;
            break;
        }
    }
    // Filled in last, since the outcome is known only after the loop; empty means cancelled.
    records_[at].printChoice = answer;
    return answer;
}

std::optional<uint32_t> ScriptedDialogs::chooseColor()
{
    DialogRecord record;
    record.kind = DialogRecord::Kind::ChooseColor;
    // Fetched before the record is stored, so the record holds the answer, also when it is the
    // cancel given for a missing script.
    record.color = NextAnswer(colors_, "colour dialog");
    records_.push_back(record);
    return record.color;
}

std::optional<DualListAnswer> ScriptedDialogs::dualList(const DualListRequest& request)
{
    DialogRecord record;
    record.kind = DialogRecord::Kind::DualList;
    record.dualList = request;
    // Recorded before the answer is fetched, so the request is kept even when none was scripted;
    // the record does not hold the answer. The spelling dialogs work the same way.
    records_.push_back(record);
    return NextAnswer(dualLists_, "dual-list dialog");
}

std::optional<SpellAnswer> ScriptedDialogs::checkSpelling(const SpellRequest& request)
{
    DialogRecord record;
    record.kind = DialogRecord::Kind::Spelling;
    record.spelling = request;
    records_.push_back(record);
    return NextAnswer(spellings_, "spelling dialog for \"" + Utf8From1252(request.word) + "\"");
}

std::optional<std::string> ScriptedDialogs::spellOptions(const SpellOptionsRequest& request)
{
    DialogRecord record;
    record.kind = DialogRecord::Kind::SpellOptions;
    record.spellOptions = request;
    records_.push_back(record);
    return NextAnswer(spellOptions_, "spelling options");
}

// Offers the scripted names to `accept` one after another until one is taken. Refused names are
// used up, and only the final result is recorded.
std::optional<std::string> ScriptedDialogs::pickName(const NamePickRequest& request)
{
    DialogRecord record;
    record.kind = DialogRecord::Kind::PickName;
    record.pick = request;
    std::optional<std::string> name;
    for (;;) {
        if (names_.empty()) {
            ADD_FAILURE() << "unexpected name picker \"" << Utf8From1252(request.caption)
                          << "\" (answered cancelled)";
            // After a refusal `name` still holds the refused text, so it must be emptied to count
            // as cancelled.
            name.reset();
            break;
        }
        name = std::move(names_.front());
        names_.pop_front();
        // A scripted cancel ends the loop without asking `accept`, and a request without `accept`
        // takes the first name.
        if (!name || !request.accept || request.accept(*name)) break;
    }
    record.picked = name;
    records_.push_back(std::move(record));
    return name;
}

namespace {

// Writes what the window is told into a record shared with `ScriptedDialogs`, so a test can read
// it after the code under test has closed the window.
class RecordedProgress final : public ProgressWindow {
public:
    explicit RecordedProgress(std::shared_ptr<ProgressRecord> record) : record_(std::move(record))
    {
        // One value per label, which sets the range of lines that `setValueText` accepts; text for
        // a line beyond it is dropped.
        record_->values.resize(record_->request.labels.size());
    }
    ~RecordedProgress() override { record_->open = false; }
    void setValueText(std::size_t line, std::string_view text) override
    {
        if (line < record_->values.size()) record_->values[line] = std::string(text);
    }
    void setBar(long value, long maximum) override
    {
        record_->value = value;
        record_->maximum = maximum;
        // Counts calls, not changes: setting the same value twice adds 2.
        ++record_->barUpdates;
    }

private:
    std::shared_ptr<ProgressRecord> record_;
};

}  // namespace

std::unique_ptr<ProgressWindow> ScriptedDialogs::openProgress(const ProgressRequest& request)
{
    auto record = std::make_shared<ProgressRecord>();
    record->request = request;
    // The list and the window share ownership of the record, so either may go first.
    progresses_.push_back(record);
    return std::make_unique<RecordedProgress>(record);
}

ScopedDialogs::ScopedDialogs()
{
    auto scripted = std::make_unique<ScriptedDialogs>();
    // The plain pointer is taken before ownership moves into `ReplaceDialogs`; afterwards
    // `scripted` is empty.
    scripted_ = scripted.get();
    previous_ = ReplaceDialogs(std::move(scripted));
}

ScopedDialogs::~ScopedDialogs()
{
    // Puts back the service found at construction, so nested scopes must end in reverse order.
    ReplaceDialogs(std::move(previous_));
}

}  // namespace qel
