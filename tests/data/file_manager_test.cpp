// The file-manager table: finding stored files by name and type, reading them back byte for
// byte, the disk when the file manager is not in use, and the choosing dialog with its kind
// filters and its checks on OK.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "data/dictionary/dictionary.h"
#include "data/dictionary/file_manager.h"
#include "tests/support/dictionary_fixture.h"
#include "tests/support/scripted_dialogs.h"

namespace qel::dict {
namespace {

// Drops trailing blanks only, so text read from a padded field compares equal to a plain string; a
// field of nothing but blanks becomes an empty string.
std::string Trim(std::string s)
{
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Gives each test its own folder, engine context and dictionary, with the file manager in use and
// its table open before the test body runs. A failed ASSERT in SetUp keeps the body from running,
// so the tests need not check the opening again; TearDown runs all the same.
class FileManagerTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        DictionarySettings settings;
        settings.dataDictPath = folder_.DictPath();
        settings.useFileMgr = true;
        std::string failed;
        ASSERT_TRUE(dictionary_->OpenDictionary(settings, failed)) << failed;
        ASSERT_TRUE(dictionary_->FileManagerOpen());
    }
    void TearDown() override
    {
        // The dictionary was built on the context, so it has to go first. Left to the destructor
        // it would outlive the context, since members are destroyed only after TearDown.
        dictionary_.reset();
        code4initUndo(context_);
    }
    // Reads whatever entry the table stands on now, so it shows where the last seek or dialog left
    // it. The bar keeps an empty type visible: "NOEXT|".
    std::string Current()
    {
        TCBMgr& cb = dictionary_->cb();
        return Trim(cb.Text(TableId::FMgr, kFMgrName)) + "|" + Trim(cb.Text(TableId::FMgr, kFMgrType));
    }

    // The order of these members matters: the context must exist before the dictionary that takes
    // it, and the folder, made first, is removed last.
    test::DictionaryFolder folder_{DictForm::DBase};
    Code4 context_ = code4initP();
    std::unique_ptr<DataDictionary> dictionary_ = std::make_unique<DataDictionary>(context_);
};

TEST(FileManagerNames, NameAndTypeOfAFileName)
{
    struct Case {
        const char* file;
        const char* name;
        const char* type;
    };
    // Either kind of slash ends the path, and only the last dot splits off the type, so
    // "ABC.XYZ.DFM" gives "ABC.XYZ" and "DFM". A path that ends in a slash has neither name nor
    // type.
    for (const Case& c : {Case{"C:\\APPS\\orders.run", "ORDERS", "RUN"},
                          Case{"/apps/forms/Main.dfm", "MAIN", "DFM"},
                          Case{"..\\lib\\util.lib", "UTIL", "LIB"},
                          Case{"NOEXT", "NOEXT", ""},
                          Case{"ABC.XYZ.DFM", "ABC.XYZ", "DFM"},
                          Case{"C:\\APPS\\", "", ""}}) {
        const FMgrName n = FMgrNameOf(c.file);
        EXPECT_EQ(n.name, c.name) << c.file;
        EXPECT_EQ(n.type, c.type) << c.file;
    }
}

TEST(FileManagerNames, KindFiltersAndAnswers)
{
    struct Case {
        const char* kind;
        const char* type;
        bool listed;
    };
    // A kind can admit more than its own type: SRC also lists LIB, and RUN also lists RWN. ENC
    // takes SRC, LIB, DFM and RTM, but neither RUN nor an entry without a type.
    for (const Case& c : {Case{"SRC", "SRC", true}, Case{"SRC", "LIB", true}, Case{"SRC", "DFM", false},
                          Case{"ENC", "SRC", true}, Case{"ENC", "LIB", true}, Case{"ENC", "DFM", true},
                          Case{"ENC", "RTM", true}, Case{"ENC", "RUN", false}, Case{"ENC", "", false},
                          Case{"RUN", "RUN", true}, Case{"RUN", "RWN", true}, Case{"RUN", "SRC", false},
                          Case{"DFM", "DFM", true}, Case{"DFM", "DCY", false}})
        EXPECT_EQ(FileKindFilter(c.kind, c.type), c.listed) << c.kind << " " << c.type;

    struct Answer {
        const char* kind;
        const char* typed;
        const char* result;
    };
    // For DFM a dot in the typed name is part of the name, so "ABC.XYZ" still gets its type added.
    // For RUN a type already typed stays, as in "MENU.RWN", and blanks around the name are
    // dropped.
    for (const Answer& a : {Answer{"DFM", "ABC.XYZ", "ABC.XYZ.DFM"}, Answer{"DFM", "MAIN", "MAIN.DFM"},
                            Answer{"RUN", "ORDERS", "ORDERS.RUN"}, Answer{"RUN", "MENU.RWN", "MENU.RWN"},
                            Answer{"ENC", " ABC.SRC ", "ABC.SRC"}})
        EXPECT_EQ(FMgrResultName(a.kind, a.typed), a.result) << a.kind << " " << a.typed;
}

TEST_F(FileManagerTable, SeeksByNameAndTypeAndReadsTheStoredBytes)
{
    EXPECT_TRUE(dictionary_->FMgrSeek("C:\\APPS\\orders.run"));
    EXPECT_EQ(Current(), "ORDERS|RUN");
    const std::optional<std::vector<uint8_t>> bytes = dictionary_->FMgrReadMemo();
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, test::StoredProgramBytes());

    // An entry stored without a type is found by its bare name. A missing type is no wildcard,
    // though: "ORDERS" fails below because that entry has the type RUN.
    EXPECT_TRUE(dictionary_->FMgrSeek("noext"));
    EXPECT_EQ(Current(), "NOEXT|");
    EXPECT_TRUE(dictionary_->FMgrSeek("menu.RWN"));
    EXPECT_EQ(Current(), "MENU|RWN");
    EXPECT_FALSE(dictionary_->FMgrSeek("ORDERS.RWN"));  // the type must match too
    EXPECT_FALSE(dictionary_->FMgrSeek("ORDERS"));
    EXPECT_FALSE(dictionary_->FMgrSeek("C:\\APPS\\"));
    EXPECT_FALSE(dictionary_->FMgrSeek("ZZZ.RUN"));
    EXPECT_FALSE(dictionary_->FMgrReadMemo());  // past the last entry: none is current
    // A name longer than its field is never cut into another entry's.
    EXPECT_FALSE(dictionary_->FMgrSeek(std::string(70, 'A') + ".RUN"));
    // Seeking changed no entry.
    EXPECT_TRUE(dictionary_->FMgrSeek("ABC.SRC"));
    EXPECT_EQ(Current(), "ABC|SRC");
}

TEST_F(FileManagerTable, ExistsAsksTheTableOnlyWhileInUse)
{
    // ONDISK.RUN is only on the disk and ORDERS.RUN only in the table, so each of the four answers
    // shows which of the two places was asked.
    folder_.Write("ONDISK.RUN", "x");
    const std::string onDisk = (folder_.path() / "ONDISK.RUN").string();
    EXPECT_TRUE(dictionary_->FMgrExists("ORDERS.RUN", true));
    EXPECT_FALSE(dictionary_->FMgrExists(onDisk, true));
    EXPECT_FALSE(dictionary_->FMgrExists((folder_.path() / "ORDERS.RUN").string(), false));
    EXPECT_TRUE(dictionary_->FMgrExists(onDisk, false));
}

TEST_F(FileManagerTable, ChoosingDialogListsByKind)
{
    struct Case {
        const char* kind;
        const char* typed;
        std::vector<std::string> listed;
        const char* result;
    };
    for (const Case& c : {
             // Entries are expected in name order and with their type, except for DFM, where the
             // list shows bare names and the type is added to the answer: "main" comes back as
             // "MAIN.DFM".
             Case{"ENC", "REP.RTM", {"ABC.SRC", "MAIN.DFM", "REP.RTM", "UTIL.LIB"}, "REP.RTM"},
             Case{"SRC", "UTIL.LIB", {"ABC.SRC", "UTIL.LIB"}, "UTIL.LIB"},
             Case{"RUN", "ORDERS", {"MENU.RWN", "ORDERS.RUN"}, "ORDERS.RUN"},
             Case{"DFM", "main", {"MAIN"}, "MAIN.DFM"},
         }) {
        // New for each case, so that records()[0] belongs to this case. The answer is queued
        // before the call, because the dialog takes it while the call runs.
        ScopedDialogs dialogs;
        dialogs->pick(c.typed);
        EXPECT_EQ(dictionary_->LoadFromFileManager(c.kind, ""), c.result) << c.kind;
        ASSERT_EQ(dialogs->records().size(), 1u) << c.kind;
        const NamePickRequest& shown = dialogs->records()[0].pick;
        EXPECT_EQ(shown.entries, c.listed) << c.kind;
        EXPECT_EQ(shown.caption, "Load From File Manager");
        EXPECT_EQ(shown.listCaption, "Existing " + std::string(c.kind) + " files:");
        EXPECT_EQ(shown.nameCaption, "File Name:");
        EXPECT_EQ(shown.maxLength, 64u);
        EXPECT_TRUE(shown.upperCase);
        // The table stays on the chosen entry.
        EXPECT_EQ(Current(), FMgrNameOf(c.result).name + "|" + FMgrNameOf(c.result).type);
    }
    ScopedDialogs dialogs;
    // No value stands for a cancelled dialog, which gives an empty result. The caption passed in
    // replaces the default one that the cases above get for an empty caption.
    dialogs->pick(std::nullopt);
    EXPECT_EQ(dictionary_->LoadFromFileManager("RUN", "Load RUN/RWN program from File Manager"), "");
    EXPECT_EQ(dialogs->records()[0].pick.caption, "Load RUN/RWN program from File Manager");
}

TEST_F(FileManagerTable, OkRefusesAnEmptyOrUnknownNameInLoadMode)
{
    // The answers are used in the order queued: each refused name costs one message box, answered
    // with OK, and then the dialog asks again. MAIN exists, so the third try ends the call with
    // two boxes shown.
    ScopedDialogs dialogs;
    dialogs->pick("");
    dialogs->answer(IDOK);
    dialogs->pick("NOPE");
    dialogs->answer(IDOK);
    dialogs->pick("MAIN");
    EXPECT_EQ(dictionary_->LoadFromFileManager("DFM", ""), "MAIN.DFM");
    const std::vector<BoxRequest> boxes = dialogs->boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "You must enter a file name here before the record will be loaded.");
    EXPECT_EQ(boxes[1].text, "You must enter the name of a record that exists in the File Manager.");
}

TEST(FileManagerDialog, SaveModeAsksBeforeOverwriting)
{
    // The form is driven directly, without a table: in save mode the names in ListBox1 decide
    // whether a typed name counts as existing.
    TFMgrFrm form(true, "DFM");
    form.ListBox1 = {"MAIN"};
    ScopedDialogs dialogs;
    dialogs->answer(IDOK);
    form.edFileName = "";
    EXPECT_FALSE(form.btnOkClick());
    form.edFileName = "NEW";
    EXPECT_TRUE(form.btnOkClick());  // a new name needs no question
    // MAIN is in the list, so OK on the form depends on the answer to the question: Cancel refuses
    // the name, and OK accepts it. With the empty name that makes three boxes, as NEW raises none.
    dialogs->answer(IDCANCEL);
    form.edFileName = "MAIN";
    EXPECT_FALSE(form.btnOkClick());
    dialogs->answer(IDOK);
    EXPECT_TRUE(form.btnOkClick());
    const std::vector<BoxRequest> boxes = dialogs->boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, "You must enter a file name here before the record will be saved.");
    EXPECT_EQ(boxes[1].text, "The file you have entered already exists.  Are you sure you want "
                             "to overwrite the existing record?");
    // The mask leaves only the button set, so icon or default-button bits in the flags do not
    // affect the comparison.
    EXPECT_EQ(boxes[1].flags & MB_TYPEMASK, MB_OKCANCEL);
}

}  // namespace
}  // namespace qel::dict
