// The dialog service of the tests: it records every request in order and answers from a
// script. A box or picker that the script did not foresee is a GoogleTest failure and gets
// the default answer (the default button, "cancelled"), so such a test fails and never hangs.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialogs.h"

namespace qel {

struct DialogRecord {
    enum class Kind {
        Box,
        Beep,
        Tone,
        OpenFile,
        SaveFile,
        ChooseFolder,
        PickName,
        PrintWhere,
        ChooseColor,
        ReportPrint,
        DualList,
        Spelling,
        SpellOptions
    };

    Kind kind = Kind::Box;
    BoxRequest box;                     // Box
    int answer = 0;                     // Box: the answer it gave
    uint32_t beepKind = 0;              // Beep
    int frequency = 0;                  // Tone
    int milliseconds = 0;               // Tone
    FileRequest file;                   // OpenFile, SaveFile; title and folder for ChooseFolder
    std::optional<std::string> picked;  // pickers: the name it gave
    NamePickRequest pick;               // PickName
    PrintWhereRequest printWhere;       // PrintWhere
    PrintWhereAnswer whereAnswer;       // PrintWhere: the answer that closed it
    std::optional<uint32_t> color;      // ChooseColor: the colour it gave
    ReportPrintRequest reportPrint;     // ReportPrint: what it showed first
    std::optional<ReportPrintChoice> printChoice;  // ReportPrint: what it gave
    DualListRequest dualList;           // DualList
    SpellRequest spelling;              // Spelling
    SpellOptionsRequest spellOptions;   // SpellOptions
};

// What a progress window showed: its request, the last text of each line, the bar, and
// whether it is still open.
struct ProgressRecord {
    ProgressRequest request;
    std::vector<std::string> values;
    long value = 0, maximum = 0;
    int barUpdates = 0;
    bool open = true;
};

class ScriptedDialogs : public DialogService {
public:
    // The next box's answer. It need not be one of the box's buttons: a test may check how
    // a caller copes with an answer it did not offer.
    void answer(int id) { answers_.push_back(id); }
    void clearAnswers() { answers_.clear(); }
    // The next picker's answer; nothing means the user cancelled. A name picker whose accept
    // refuses an answer (the dialog stays open) takes the next one.
    void pick(std::optional<std::string> name) { names_.push_back(std::move(name)); }
    // The next "Print Where?" answer; an answer its accept refuses (the dialog stays open)
    // takes the next one.
    void printWhereAnswer(PrintWhereAnswer a) { whereAnswers_.push_back(std::move(a)); }
    // The next colour dialog's answer (0x00BBGGRR); nothing means the user cancelled.
    void chooseColorAnswer(std::optional<uint32_t> color) { colors_.push_back(color); }
    // The next press of OK in the report print dialog, after `edit` changed its controls (from
    // what it shows: the first choice, or what it kept after a refused OK); nothing presses
    // Cancel.
    using PrintEdit = std::function<void(ReportPrintChoice&)>;
    void reportPrintAnswer(std::optional<PrintEdit> edit) { printEdits_.push_back(std::move(edit)); }
    // The next dual-list dialog's answer; nothing means the user cancelled.
    void dualListAnswer(std::optional<DualListAnswer> a) { dualLists_.push_back(std::move(a)); }
    // The next spelling dialog's answer; nothing means the user cancelled.
    void spellAnswer(std::optional<SpellAnswer> a) { spellings_.push_back(std::move(a)); }
    // The next spelling options' answer; nothing means the user cancelled.
    void spellOptionsAnswer(std::optional<std::string> a) { spellOptions_.push_back(std::move(a)); }

    const std::vector<DialogRecord>& records() const { return records_; }
    // Just the boxes, in order.
    std::vector<BoxRequest> boxes() const;
    std::size_t unusedAnswers() const
    {
        return answers_.size() + names_.size() + whereAnswers_.size() + colors_.size() +
               printEdits_.size() + dualLists_.size() + spellings_.size() + spellOptions_.size();
    }

    int messageBox(const BoxRequest& request) override;
    void beep(uint32_t kind) override;
    void tone(int frequency, int milliseconds) override;
    std::optional<std::string> openFileName(const FileRequest& request) override;
    std::optional<std::string> saveFileName(const FileRequest& request) override;
    std::optional<std::string> chooseFolder(const FolderRequest& request) override;
    std::optional<std::string> pickName(const NamePickRequest& request) override;
    PrintWhereAnswer printWhere(const PrintWhereRequest& request) override;
    std::optional<uint32_t> chooseColor() override;
    std::optional<ReportPrintChoice> reportPrint(const ReportPrintRequest& request) override;
    std::optional<DualListAnswer> dualList(const DualListRequest& request) override;
    std::optional<SpellAnswer> checkSpelling(const SpellRequest& request) override;
    std::optional<std::string> spellOptions(const SpellOptionsRequest& request) override;
    std::unique_ptr<ProgressWindow> openProgress(const ProgressRequest& request) override;
    // Every progress window opened, in order.
    const std::vector<std::shared_ptr<ProgressRecord>>& progresses() const { return progresses_; }

private:
    std::optional<std::string> picker(DialogRecord::Kind kind, const FileRequest& request);

    std::deque<int> answers_;
    std::deque<std::optional<std::string>> names_;
    std::deque<PrintWhereAnswer> whereAnswers_;
    std::deque<std::optional<uint32_t>> colors_;
    std::deque<std::optional<PrintEdit>> printEdits_;
    std::deque<std::optional<DualListAnswer>> dualLists_;
    std::deque<std::optional<SpellAnswer>> spellings_;
    std::deque<std::optional<std::string>> spellOptions_;
    std::vector<DialogRecord> records_;
    std::vector<std::shared_ptr<ProgressRecord>> progresses_;
};

// Makes a fresh ScriptedDialogs the process service for its scope and puts the previous
// service back at the end.
class ScopedDialogs {
public:
    ScopedDialogs();
    ~ScopedDialogs();
    ScopedDialogs(const ScopedDialogs&) = delete;
    ScopedDialogs& operator=(const ScopedDialogs&) = delete;

    ScriptedDialogs& operator*() const { return *scripted_; }
    ScriptedDialogs* operator->() const { return scripted_; }

private:
    ScriptedDialogs* scripted_;
    std::unique_ptr<DialogService> previous_;
};

}  // namespace qel
