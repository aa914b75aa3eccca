// The spelling checker: a Hunspell dictionary ("<folder>/<language>.aff" and ".dic") with the
// user's own words beside it, and the words of a text found one after another.
//
// Invariants:
//  - A checker exists only with its dictionary open: Open says why it could not, in words
//    that name the file it looked for.
//  - The user's words file holds one word a line in UTF-8; Add appends to it, so a word
//    added once is known to every later checker over the same file. A words file that
//    cannot be read leaves the dictionary alone.
//  - Words are runs of letters with apostrophes inside them; a run that holds a digit is
//    no word and is never checked.
#pragma once

#include <QString>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class Hunspell;

namespace qel {

class SpellChecker {
public:
    static std::unique_ptr<SpellChecker> Open(const std::filesystem::path& folder,
                                              const std::string& language,
                                              const std::filesystem::path& userWords,
                                              std::string& problem);
    ~SpellChecker();
    SpellChecker(const SpellChecker&) = delete;
    SpellChecker& operator=(const SpellChecker&) = delete;

    bool Correct(const QString& word) const;
    std::vector<QString> Suggestions(const QString& word) const;
    // Known from now on, here and in the user's words file; false when the file could not
    // be written (the word is still known to this checker).
    bool Add(const QString& word);

    const std::filesystem::path& UserWords() const { return userWords_; }

private:
    SpellChecker(std::unique_ptr<Hunspell> dictionary, std::filesystem::path userWords);
    std::string Encoded(const QString& word) const;
    QString Decoded(const std::string& word) const;

    std::unique_ptr<Hunspell> dictionary_;
    std::filesystem::path userWords_;
    bool utf8_ = true;
};

// The languages whose ".dic" and ".aff" both lie in the folder, sorted.
std::vector<std::string> InstalledSpellLanguages(const std::filesystem::path& folder);

struct WordSpan {
    int start = 0;
    int length = 0;
};

// The first word of the text at or after `from`.
std::optional<WordSpan> NextWord(const QString& text, int from);

}  // namespace qel
