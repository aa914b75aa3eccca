// The spelling checker over a small dictionary of its own, and the words of a text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/spelling/spell_checker.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

// Exercises word scanning first, then whole dictionary lookups on files made for the run. The
// scanning test calls NextWord in a loop, feeding the end of each span back in as the next
// starting point. The fixture tests share a temporary folder holding a complete language, xx_TEST,
// and an incomplete one, yy_ONLY. Each opens checkers on that folder and follows a word from
// lookup or Add to the words file, or a failed Open to its message.
TEST(NextWord, FindsRunsOfLettersAndPassesOverNumbers)
{
    struct Case {
        const char* text;
        std::vector<QString> words;
    };
    // An apostrophe counts between letters and is dropped at the edges, so o' gives o. A run that
    // touches a digit is passed over whole: A12, 52s and 3rd yield nothing, while the B before the
    // hyphen stands alone.
    const Case cases[] = {
        {"", {}},
        {"  one, two.", {"one", "two"}},
        {"don't 'quoted' o'", {"don't", "quoted", "o"}},
        {"A12 B-52s 3rd word", {"B", "word"}},
        {"caf\xc3\xa9 na\xc3\xafve", {QString::fromUtf8("caf\xc3\xa9"), QString::fromUtf8("na\xc3\xafve")}},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        std::vector<QString> words;
        int from = 0;
        while (const auto span = NextWord(text, from)) {
            words.push_back(text.mid(span->start, span->length));
            // Spans count QString characters, not UTF-8 bytes. In "  one, two." the first span
            // starts at 2 with length 3, so the next search begins at 5 and finds "two" at 7.
            from = span->start + span->length;
        }
        EXPECT_EQ(words, c.words) << c.text;
    }
}

class SpellCheckerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs running at the same time out of each other's folder.
        folder_ = fs::temp_directory_path() / ("spell_checker_test_" + std::to_string(::getpid()));
        fs::create_directories(folder_ / "dicts");
        // In the Hunspell format TRY lists the letters to try when making suggestions; it includes
        // the o that "custmer" lacks.
        std::ofstream(folder_ / "dicts" / "xx_TEST.aff") << "SET UTF-8\nTRY esianrtolcdugmphbyfvkwzxjq\n";
        // The first line of a .dic file is its word count, not a word.
        std::ofstream(folder_ / "dicts" / "xx_TEST.dic") << "3\nhello\nworld\ncustomer\n";
        std::ofstream(folder_ / "dicts" / "yy_ONLY.dic") << "1\nalone\n";
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path folder_;
};

TEST_F(SpellCheckerTest, ChecksSuggestsAndKeepsTheUsersWords)
{
    std::string problem;
    // SetUp makes no "config" folder, so Add succeeds here only if the missing folder gets
    // created.
    const fs::path words = folder_ / "config" / "words.dic";
    auto checker = SpellChecker::Open(folder_ / "dicts", "xx_TEST", words, problem);
    ASSERT_NE(checker, nullptr) << problem;
    EXPECT_TRUE(checker->Correct("hello"));
    EXPECT_FALSE(checker->Correct("helo"));
    const std::vector<QString> suggestions = checker->Suggestions("custmer");
    ASSERT_FALSE(suggestions.empty());
    EXPECT_EQ(suggestions.front(), QStringLiteral("customer"));

    EXPECT_TRUE(checker->Add("Zorblax"));
    EXPECT_TRUE(checker->Correct("Zorblax"));
    // The first checker is still open, so the added word has to be in the file by the time Add
    // returns, not when the checker goes away.
    auto again = SpellChecker::Open(folder_ / "dicts", "xx_TEST", words, problem);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->Correct("Zorblax")) << "the words file is read by the next checker";

    EXPECT_EQ(InstalledSpellLanguages(folder_ / "dicts"), std::vector<std::string>{"xx_TEST"})
        << "a language needs both files";
}

TEST_F(SpellCheckerTest, AMissingDictionarySaysWhichFileItLookedFor)
{
    std::string problem;
    EXPECT_EQ(SpellChecker::Open(folder_ / "none", "en_US", {}, problem), nullptr);
    EXPECT_EQ(problem, "No spelling dictionary is installed: " + (folder_ / "none" / "en_US.dic").string() +
                           " was not found.");
    // Here the .dic file exists, so the message has to name the .aff file instead.
    EXPECT_EQ(SpellChecker::Open(folder_ / "dicts", "yy_ONLY", {}, problem), nullptr);
    EXPECT_NE(problem.find("yy_ONLY.aff"), std::string::npos);
    EXPECT_TRUE(InstalledSpellLanguages(folder_ / "none").empty());
}

// A words file the word cannot be written to: a folder, and a device that takes no bytes
// (the write fails only once the buffered word goes out).
TEST_F(SpellCheckerTest, AWordThatCannotBeKeptSaysSo)
{
    fs::create_directories(folder_ / "folder.dic");
    for (const fs::path& words : {folder_ / "folder.dic", fs::path("/dev/full")}) {
        // /dev/full exists on Linux; elsewhere that round is skipped.
        if (!fs::exists(words)) continue;
        std::string problem;
        auto checker = SpellChecker::Open(folder_ / "dicts", "xx_TEST", words, problem);
        // An unusable words file must not stop the dictionary itself from opening; the failure
        // shows at Add.
        ASSERT_NE(checker, nullptr) << problem;
        EXPECT_FALSE(checker->Add("Zorblax")) << words;
        EXPECT_TRUE(checker->Correct("Zorblax")) << "still known to this checker";
    }
}

}  // namespace
}  // namespace qel
