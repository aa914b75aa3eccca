// CHECK_SPELLING: the text controls of the current form (or the one OBJECT names) checked
// word by word against the spelling dictionary, each misspelt word offered in the spelling
// dialog to be replaced, passed over or added to the user's own words. SETUP "Y" opens the
// options, which choose the dictionary.
//
// Invariants:
//  - Only entry fields, combo entries, memos and rich edits are checked; each is shown (with
//    the pages it lies in) and focused before its words are offered.
//  - Cancelling the dialog ends the whole check; a control or form that goes away while the
//    dialog is open ends it as well, and nothing freed is touched.
//  - Without a dictionary the statement says which file it looked for and how to get one,
//    and checks nothing. The dictionary's language is a plain name, never a path.
#pragma once

#include <filesystem>
#include <string>

namespace qel {
class TPrgData;
}

namespace qel::forms {

void CmdCHECK_SPELLING(TPrgData& program);

// The dictionary in use: the one chosen in the options, else "en_US".
std::string SpellLanguage();
// Where the user's own words of a language are kept: beside the settings store.
std::filesystem::path UserWordsFile(const std::string& language);

}  // namespace qel::forms
