// The spelling checker over Hunspell. See spell_checker.h.
#include "platform/spelling/spell_checker.h"

#include <hunspell/hunspell.hxx>

#include <QStringList>

#include <algorithm>
#include <fstream>
#include <system_error>

#include "platform/input_file.h"

namespace qel {
namespace {

// A words file is a person's list; anything larger is no such list.
constexpr uint64_t kUserWordsLimit = 4u << 20;

// A failed lookup, such as a folder that may not be searched, reads as "no such file" here; the
// overload without an error code would throw instead.
bool IsRegularFile(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// Any failure to open or read gives an empty list and drops the reason, so Open goes on with the
// plain dictionary when the user has no words file yet.
std::vector<QString> UserWordsOf(const std::filesystem::path& file)
{
    std::string why;
    std::optional<InputFile> input = InputFile::Open(file, why);
    std::vector<uint8_t> bytes;
    if (!input || !input->ReadAll(kUserWordsLimit, bytes, why)) return {};
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()),
                                           static_cast<qsizetype>(bytes.size()));
    std::vector<QString> words;
    // Splitting is on "\n" alone; trimming then removes the "\r" of a file with CRLF line ends.
    // "foo\r\n\r\nbar" splits into "foo\r", "\r" and "bar", and gives "foo" and "bar".
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString word = line.trimmed();
        if (!word.isEmpty()) words.push_back(word);
    }
    return words;
}

// Marks count so that a letter followed by a combining accent stays in one word instead of ending
// it.
bool IsWordPart(QChar c)
{
    return c.isLetterOrNumber() || c.isMark();
}

bool IsApostrophe(QChar c)
{
    return c == QLatin1Char('\'') || c == QChar(0x2019);
}

}  // namespace

// Returns null and fills `problem` when either file is missing; `problem` is left untouched on
// success. The ".dic" file is looked for first, so it is the one named when both are absent.
std::unique_ptr<SpellChecker> SpellChecker::Open(const std::filesystem::path& folder,
                                                 const std::string& language,
                                                 const std::filesystem::path& userWords,
                                                 std::string& problem)
{
    const std::filesystem::path dic = folder / (language + ".dic");
    const std::filesystem::path aff = folder / (language + ".aff");
    // Hunspell reports a missing file only on its own standard error: look first.
    for (const std::filesystem::path& file : {dic, aff}) {
        if (IsRegularFile(file)) continue;
        problem = "No spelling dictionary is installed: " + file.string() + " was not found.";
        return nullptr;
    }
    auto dictionary = std::make_unique<Hunspell>(aff.c_str(), dic.c_str());
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<SpellChecker> checker(new SpellChecker(std::move(dictionary), userWords));
    // The user's words go in only after construction, because Encoded needs the utf8_ that the
    // constructor works out.
    for (const QString& word : UserWordsOf(userWords))
        checker->dictionary_->add(checker->Encoded(word));
    return checker;
}

SpellChecker::SpellChecker(std::unique_ptr<Hunspell> dictionary, std::filesystem::path userWords)
    : dictionary_(std::move(dictionary)), userWords_(std::move(userWords))
{
    std::string encoding = dictionary_->get_dict_encoding();
    // Upper-casing lets "utf-8" match below. The lambda takes unsigned char because toupper is
    // undefined for negative values.
    std::transform(encoding.begin(), encoding.end(), encoding.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // The dictionaries in use are UTF-8 or ISO 8859-1; Latin-1 stands for every 8-bit one.
    utf8_ = encoding.empty() || encoding == "UTF-8" || encoding == "UTF8";
}

// Defined here because the header only declares Hunspell, and the unique_ptr needs the complete
// type to delete it.
SpellChecker::~SpellChecker() = default;

// Every word handed to Hunspell passes through here, since it compares bytes in the dictionary's
// own encoding. Decoded is the way back for suggestions.
std::string SpellChecker::Encoded(const QString& word) const
{
    return utf8_ ? word.toUtf8().toStdString() : word.toLatin1().toStdString();
}

QString SpellChecker::Decoded(const std::string& word) const
{
    return utf8_ ? QString::fromStdString(word) : QString::fromLatin1(word);
}

bool SpellChecker::Correct(const QString& word) const
{
    return dictionary_->spell(Encoded(word));
}

std::vector<QString> SpellChecker::Suggestions(const QString& word) const
{
    std::vector<QString> all;
    for (const std::string& s : dictionary_->suggest(Encoded(word))) all.push_back(Decoded(s));
    return all;
}

bool SpellChecker::Add(const QString& word)
{
    // The dictionary learns the word first, so it is known to this checker even when one of the
    // steps below fails.
    dictionary_->add(Encoded(word));
    if (userWords_.empty()) return false;
    std::error_code error;
    // The error is not looked at: if the folder is still missing, opening the file fails and the
    // final check reports it.
    std::filesystem::create_directories(userWords_.parent_path(), error);
    std::ofstream out(userWords_, std::ios::binary | std::ios::app);
    // Written as UTF-8 whatever the dictionary's encoding, because UserWordsOf reads the file back
    // as UTF-8.
    out << word.toUtf8().toStdString() << '\n';
    // The word is buffered: only the flush finds a full disk.
    out.close();
    return !out.fail();
}

std::vector<std::string> InstalledSpellLanguages(const std::filesystem::path& folder)
{
    std::vector<std::string> languages;
    std::error_code error;
    // A missing folder sets `error` at once and gives an empty list. An error midway ends the walk
    // and keeps the languages found so far.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::filesystem::path& file = it->path();
        if (file.extension() != ".dic" || !IsRegularFile(file)) continue;
        if (!IsRegularFile(std::filesystem::path(file).replace_extension(".aff"))) continue;
        languages.push_back(file.stem().string());
    }
    // Directory order is unspecified, so sorting gives callers a stable list.
    std::sort(languages.begin(), languages.end());
    return languages;
}

// Positions count UTF-16 units, and a negative `from` means 0. To walk a text, pass start + length
// of the last word. In "don't 3rd 'cat'" the calls give {0, 5}, then {11, 3}: "3rd" is passed over
// for its digit, and the quotes round "cat" stay outside the word.
std::optional<WordSpan> NextWord(const QString& text, int from)
{
    const int size = static_cast<int>(text.size());
    int i = std::max(from, 0);
    while (i < size) {
        while (i < size && !IsWordPart(text[i])) ++i;
        const int start = i;
        bool digit = false;
        while (i < size) {
            if (IsWordPart(text[i])) {
                digit = digit || text[i].isDigit();
                ++i;
            } else if (IsApostrophe(text[i]) && i + 1 < size && text[i + 1].isLetter() && i > start) {
                // An apostrophe joins only when a letter follows, so a closing quote ends the
                // word.
                ++i;
            } else {
                break;
            }
        }
        // A run with a digit is dropped whole, and the outer loop goes on from its end.
        if (i > start && !digit) return WordSpan{start, i - start};
    }
    return std::nullopt;
}

}  // namespace qel
