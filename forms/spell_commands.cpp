// The spelling statement. See spell_commands.h.
#include "forms/spell_commands.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>
#include <QTextEdit>
#include <memory>
#include <optional>
#include <vector>

#include "controls/base/memos.h"
#include "controls/entry/combo_enter.h"
#include "controls/entry/memo_enter.h"
#include "controls/entry/qel_enter.h"
#include "core/program/form_layouts.h"
#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "core/shared/runtime_settings.h"
#include "core/vm/operands.h"
#include "forms/form_commands.h"
#include "forms/qel_form.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/gui_activation.h"
#include "platform/settings_store.h"
#include "platform/spelling/spell_checker.h"

namespace qel::forms {
namespace {

// Takes the text of a form's entry controls word by word, puts a word the checker rejects to a
// dialog, and applies the answer in the control before going on. CmdCHECK_SPELLING gathers the
// controls, gets the checker from OpenChecker and runs CheckControl on one control after another,
// which reads and edits through a SpellTarget. The options branch just stores a language name;
// OpenChecker compares that name with the cached one at the next check and loads anew when they
// differ. Controls and form are held through QPointer, because a dialog lets events run that can
// delete them.
constexpr std::string_view kSpellingKey = "Software\\Dunvale\\QEL Pro\\Spelling";
constexpr std::string_view kDefaultLanguage = "en_US";
// The line shown around a word is cut to this many characters either side.
constexpr int kContextReach = 60;

// The name becomes part of a file name in UserWordsFile, so dots, slashes and blanks are refused:
// "en_US" passes, "../x" fails at its first character. Used both on what the store holds and on
// what the options dialog returns.
bool PlainLanguageName(std::string_view name)
{
    if (name.empty() || name.size() > 32) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '@')
            return false;
    return true;
}

// One checker for the runtime, kept while its folder and language stay: loading a
// dictionary takes a while.
struct CachedChecker {
    std::string folder, language;
    std::unique_ptr<SpellChecker> checker;
};

CachedChecker& Cache()
{
    static CachedChecker cache;
    return cache;
}

// The pointer belongs to the cache and stays good until a later call finds another folder or
// language and replaces the checker. Null means that no dictionary could be opened and that the
// user has been warned.
SpellChecker* OpenChecker()
{
    CachedChecker& cache = Cache();
    const std::string folder = Settings().spellDictionaries;
    const std::string language = SpellLanguage();
    // A failed open leaves the checker null, so this test fails next time and the open is tried
    // again, even with the same folder and language.
    if (cache.checker && cache.folder == folder && cache.language == language)
        return cache.checker.get();
    std::string problem;
    cache.checker = SpellChecker::Open(folder, language, UserWordsFile(language), problem);
    cache.folder = folder;
    cache.language = language;
    if (!cache.checker)
        RunWarning(problem + " Install the hunspell-en-us package, or set SpellDictionaries in "
                   "[Setup] of QELPRO.INI to the folder of the dictionaries.");
    return cache.checker.get();
}

// What the check reads and changes of one control: its line edit, plain-text edit or rich
// edit, watched, since a label run while the dialog is open may free it.
class SpellTarget {
public:
    // Gives nullopt for a null component and for kinds that are not checked. The first cast picks
    // the kind of control, the second crosses to its Qt widget, so at most one of the three
    // pointers is set.
    static std::optional<SpellTarget> Of(ui::Component* component)
    {
        SpellTarget t;
        if (dynamic_cast<ui::TQELENTER*>(component) || dynamic_cast<ui::TQELComboEnter*>(component))
            t.line_ = dynamic_cast<QLineEdit*>(component);
        else if (dynamic_cast<ui::Memo*>(component))
            t.plain_ = dynamic_cast<QPlainTextEdit*>(component);
        else if (dynamic_cast<ui::TQELRTFMemo*>(component))
            t.rich_ = dynamic_cast<QTextEdit*>(component);
        if (t.line_.isNull() && t.plain_.isNull() && t.rich_.isNull()) return std::nullopt;
        return t;
    }

    // One pointer was set when the target was made; all three null now means that the widget has
    // been deleted.
    bool Alive() const { return !line_.isNull() || !plain_.isNull() || !rich_.isNull(); }

    // toPlainText writes a paragraph break as one '\n', so an offset in this text is also a
    // position in the document. Select and Replace rely on that.
    QString Text() const
    {
        if (line_) return line_->text();
        if (plain_) return plain_->toPlainText();
        if (rich_) return rich_->toPlainText();
        return {};
    }

    void Select(WordSpan span)
    {
        if (line_) {
            line_->setSelection(span.start, span.length);
        } else if (QTextCursor cursor = Cursor(span); !cursor.isNull()) {
            if (plain_) plain_->setTextCursor(cursor);
            if (rich_) rich_->setTextCursor(cursor);
        }
    }

    // In place, so that a rich edit keeps the formatting around the word.
    void Replace(WordSpan span, const QString& text)
    {
        if (line_) {
            // insert writes over the selection, so the word is selected first. Unlike setText it
            // keeps the edit's undo history.
            line_->setSelection(span.start, span.length);
            line_->insert(text);
        } else if (QTextCursor cursor = Cursor(span); !cursor.isNull()) {
            cursor.insertText(text);
        }
    }

private:
    // A null cursor stands for a target without a document, and the callers test for it.
    QTextCursor Cursor(WordSpan span) const
    {
        QTextDocument* document = plain_ ? plain_->document() : rich_ ? rich_->document() : nullptr;
        if (document == nullptr) return {};
        QTextCursor cursor(document);
        // The first call moves anchor and position together, the second leaves the anchor behind.
        // A span at 6 of length 5 selects from 6 to 11.
        cursor.setPosition(span.start);
        cursor.setPosition(span.start + span.length, QTextCursor::KeepAnchor);
        return cursor;
    }

    QPointer<QLineEdit> line_;
    QPointer<QPlainTextEdit> plain_;
    QPointer<QTextEdit> rich_;
};

// Finds the line the word lies in, then trims it around the word. In "ab\ncd teh ef" with the word
// at 6, the break at 2 gives a start of 3, no later break gives the end of the text, and the
// result is "cd teh ef".
QString ContextOf(const QString& text, WordSpan span)
{
    qsizetype from = text.lastIndexOf(QLatin1Char('\n'), span.start > 0 ? span.start - 1 : 0);
    // For a word at 0 the search also begins at 0; a hit that is not before the word counts as no
    // line break.
    from = (from < 0 || from >= span.start) ? 0 : from + 1;
    qsizetype to = text.indexOf(QLatin1Char('\n'), span.start);
    if (to < 0) to = text.size();
    // In a long line a word at 200 of length 5 is shown with the characters from 140 up to 265.
    from = std::max<qsizetype>(from, span.start - kContextReach);
    to = std::min<qsizetype>(to, span.start + span.length + kContextReach);
    return text.mid(from, to - from);
}

enum class CheckEnd { Done, Cancelled };

// Works on a copy of the text and an offset into it; both are brought up to date after each
// dialog. The checker must stay the cached one for the whole run.
CheckEnd CheckControl(SpellChecker& checker, SpellTarget target)
{
    QString text = target.Text();
    int from = 0;
    while (const std::optional<WordSpan> span = NextWord(text, from)) {
        const QString word = text.mid(span->start, span->length);
        if (checker.Correct(word)) {
            from = span->start + span->length;
            continue;
        }
        target.Select(*span);
        SpellRequest request{To1252(word), To1252(ContextOf(text, *span)), {}};
        for (const QString& s : checker.Suggestions(word)) request.suggestions.push_back(To1252(s));
        const std::optional<SpellAnswer> answer = Dialogs().checkSpelling(request);
        // Tested before the target is used again, since the dialog may have outlived the widget.
        if (!answer || !target.Alive()) return CheckEnd::Cancelled;
        from = span->start + span->length;
        // An action other than Add or Replace changes nothing, and the walk goes on behind the
        // word.
        if (answer->action == SpellAction::Add) {
            if (!checker.Add(word))
                RunWarning("The word " + To1252(word) + " cannot be kept in " +
                           checker.UserWords().string() + ".");
        } else if (answer->action == SpellAction::Replace) {
            const QString replacement = QStringFrom1252(answer->replacement);
            target.Replace(*span, replacement);
            // Continues after the new text, so the replacement is not checked itself: "teh" at 6
            // replaced by "the very" goes on at 14.
            from = span->start + static_cast<int>(replacement.size());
        }
        // Read again because a replacement shifts what follows, and events run during the dialog
        // may have changed the text too.
        text = target.Text();
    }
    return CheckEnd::Done;
}

// The check's boxes and dialogs come one after another: the form takes the keys again once
// the last has closed, as a person who answered them expects.
ActivationKept FormKeepsActivation(TQELForm* form)
{
    // Callers keep the result in a local variable, so it lasts until their last dialog has closed.
    return ActivationKept(form != nullptr ? &form->widget() : nullptr);
}

void ShowSpellOptions()
{
    const std::string folder = Settings().spellDictionaries;
    const std::string language = SpellLanguage();
    SpellOptionsRequest request{InstalledSpellLanguages(folder), language, folder,
                                UserWordsFile(language).string()};
    const std::optional<std::string> chosen = Dialogs().spellOptions(request);
    // A dismissed dialog or a name that is not plain leaves the stored language as it was.
    if (!chosen || !PlainLanguageName(*chosen)) return;
    SettingsStore store;
    store.writeString(kSpellingKey, "Language", *chosen);
}

}  // namespace

// Reads the store on every call, so a change in the options counts at once. A stored value that is
// not a plain name falls back to the default.
std::string SpellLanguage()
{
    const SettingsStore store;
    std::string language = store.readString(kSpellingKey, "Language", kDefaultLanguage);
    return PlainLanguageName(language) ? language : std::string(kDefaultLanguage);
}

std::filesystem::path UserWordsFile(const std::string& language)
{
    // "en_US" gives "spelling-en_US.dic". The name goes in unchecked, so callers pass one that
    // SpellLanguage has vetted.
    return SettingsStore::DefaultPath().parent_path() / ("spelling-" + language + ".dic");
}

void CmdCHECK_SPELLING(TPrgData& p)
{
    // The options need no form: a failed lookup passes null on, and the dialog still opens.
    if (OperandIsY(p, CheckSpellingRecord::kSetup)) {
        const ActivationKept reactivate = FormKeepsActivation(TQELForm::Find(p.screen.currentForm));
        ShowSpellOptions();
        return;
    }
    const UseFormScope scope(p, CheckSpellingRecord::kForm);
    TQELForm* form = TQELForm::Find(p.screen.currentForm);
    if (form == nullptr) return;
    // An operand of blanks becomes empty and so means no named object.
    std::string object = OperandText(p, CheckSpellingRecord::kObject);
    while (!object.empty() && object.back() == ' ') object.pop_back();
    const int32_t tag = OperandInt(p, CheckSpellingRecord::kTag);

    // The controls to check, in component order, each watched.
    std::vector<QPointer<QObject>> controls;
    // Drops what SpellTarget cannot handle. A named object that is missing or holds no text
    // therefore leaves the list empty, and the statement ends silently.
    auto take = [&](ui::Component* component) {
        if (component != nullptr && SpellTarget::Of(component))
            controls.emplace_back(&component->object());
    };
    // A named object wins over the tag; without a name, tag 0 takes the text controls whatever
    // their tag.
    if (!object.empty()) {
        take(form->FindComponent(QStringFrom1252(object)));
    } else {
        for (int i = 0; i < form->ComponentCount(); ++i)
            if (tag == 0 || form->Components(i)->Tag() == tag) take(form->Components(i));
    }
    // Stands before OpenChecker, so a form with nothing to check loads no dictionary and gives no
    // warning.
    if (controls.empty()) return;
    const ActivationKept reactivate = FormKeepsActivation(form);
    const QPointer<QWidget> formAlive(&form->widget());
    SpellChecker* checker = OpenChecker();
    if (checker == nullptr) return;

    for (const QPointer<QObject>& object : controls) {
        // The form reference is used below, so its widget must still exist. A lost form ends the
        // check without the closing message.
        if (formAlive.isNull()) return;
        auto* control = dynamic_cast<ui::Control*>(object.data());
        // A control deleted during an earlier control's dialog is skipped, and the rest are still
        // checked.
        if (control == nullptr) continue;
        ShowWithParents(*form, *control);
        // A disabled control is checked like the others but cannot take the focus.
        if (control->Enabled()) control->SetFocus();
        if (CheckControl(*checker, *SpellTarget::Of(control)) == CheckEnd::Cancelled) return;
    }
    BoxRequest done;
    done.caption = "Spelling";
    done.text = "The spelling check is complete.";
    Dialogs().messageBox(done);
}

}  // namespace qel::forms
