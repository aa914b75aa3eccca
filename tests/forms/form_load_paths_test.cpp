// Form files into a running program: the file-manager table's memo, plain and enciphered,
// the source a form carries compiled once per version of its file, and the key traps of a
// control's KeyTraps text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "controls/entry/qel_enter.h"
#include "core/runtime/cipher.h"
#include "core/runtime/cipher_keys.h"
#include "core/runtime/path_utils.h"
#include "core/shared/runtime_services.h"
#include "core/shared/runtime_settings.h"
#include "forms/form_classes.h"
#include "forms/form_load_paths.h"
#include "forms/key_traps.h"
#include "tests/compiler/compile_fixture.h"
#include "tests/forms/test_app.h"
#include "tests/support/fake_program_services.h"

namespace qel::forms {
namespace {

namespace fs = std::filesystem;

// The vector takes the characters alone, without a closing zero, so its size equals the text's
// length.
std::vector<uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

// The loader is reached here through Services() and Settings(), which outlive a single test, so
// what SetUp points at this test's compiler and key file TearDown must put back. The base fixture
// is set up first and torn down last, because its compiler and program are used in between.
class FormLoadPaths : public test::CompileFixture, public WithApp {
protected:
    void SetUp() override
    {
        test::CompileFixture::SetUp();
        RegisterFormClasses();
        Services().compiler = &compiler();
        // The process id keeps test processes running side by side out of each other's folder, and
        // remove_all clears what an earlier process with the same id may have left.
        dir_ = fs::temp_directory_path() / ("form-paths-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // Saved before the assertion below: a fatal failure in SetUp skips the test body but still
        // runs TearDown, which writes this value back.
        savedKeys_ = Settings().cipherKeyFile;
        ASSERT_TRUE(EnsureCipherKeyFile(dir_ / "keys"));
        Settings().cipherKeyFile = (dir_ / "keys").string();
    }
    void TearDown() override
    {
        // Only the table test turns this on. Resetting it here rather than at that test's end also
        // covers an assertion that leaves the test early.
        Settings().fileMgrInUse = false;
        Settings().cipherKeyFile = savedKeys_;
        // Cleared before the base fixture is torn down, so that Services() keeps no pointer to a
        // compiler that has gone.
        Services().compiler = nullptr;
        fs::remove_all(dir_);
        test::CompileFixture::TearDown();
    }
    // The header holds what AddConst returns for the encoded phrase, not the phrase itself. A
    // later call overwrites that field, so a test can change the phrase in force between two
    // loads.
    void SetPhrase(const std::string& phrase)
    {
        program().header.formsEnciphered = 1;
        program().header.formPhrase =
            static_cast<uint32_t>(program().AddConst(EncodeConst(AlphaConst(phrase))));
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    test::FakeProgramServices services_;
    fs::path dir_;
    std::string savedKeys_;
};

const std::string kPlain = "object frmMemo: TQELForm\n  Caption = 'From the table'\nend\n";

TEST_F(FormLoadPaths, TheFileManagerTableGivesTheFormByTheProgramsEnciphering)
{
    Settings().fileMgrInUse = true;
    services_.streams["CUST.DFM"] = {Bytes(kPlain), "DFM"};
    // Both streams hold the same form. The phrase is given here with capitals and later set in
    // small letters, so the second load also shows that its case does not matter.
    const auto enciphered = EncipherFormImage(Bytes(kPlain), "Key Phrase");
    ASSERT_TRUE(enciphered);
    services_.streams["CUST.DCY"] = {*enciphered, "DCY"};
    {
        TQELForm form;
        // No stream is called CUST.XYZ, so this succeeds only because the extension asked for
        // gives way to the one the program's flag calls for.
        EXPECT_TRUE(LoadFormFile("CUST.XYZ", form));
        EXPECT_EQ(form.Caption(), "From the table");
    }
    SetPhrase("key phrase");
    {
        TQELForm form;
        EXPECT_TRUE(LoadFormFile("CUST", form));
        EXPECT_EQ(form.Caption(), "From the table");
    }
    // Without its entry, or under another phrase, the enciphered form is not loaded.
    const struct {
        const char* phrase;
        const char* name;
    } refused[] = {{"key phrase", "NONE"}, {"other", "CUST"}};
    for (const auto& r : refused) {
        SetPhrase(r.phrase);
        // Boxes() keeps the boxes of earlier rounds, so each round counts from what was there
        // before. A missing entry (NONE) and a phrase that does not fit (CUST) end in the same
        // message, naming the .DCY entry.
        const std::size_t before = Boxes().size();
        TQELForm form;
        EXPECT_FALSE(LoadFormFile(r.name, form)) << r.name;
        ASSERT_EQ(Boxes().size(), before + 1);
        EXPECT_EQ(Boxes().back(), "Unable to load form: " + std::string(r.name) + ".DCY");
    }
}

TEST_F(FormLoadPaths, AttachedSourceIsCompiledOncePerVersionOfTheFile)
{
    const std::string text =
        "object frmSrc: TQELForm\n  SourceAttached = True\n"
        "  AttachedSourceCode = 'FROMFORM:'#13#10'RET'\nend\n";
    std::ofstream(Path("SRC.DFM"), std::ios::binary) << text;
    // The count is read afresh at each call. A growing label table is how this test sees that the
    // attached source was compiled.
    const auto labels = [&] { return program().Labels().size(); };
    {
        TQELForm form;
        ASSERT_TRUE(LoadFormFile(Path("SRC"), form));
    }
    EXPECT_GE(program().FindLabel("FROMFORM"), 0);
    // The marker is made from the file's name, padded with blanks to 14 characters, and the file's
    // time. The same file with another time therefore gets another marker.
    const std::string marker = FormFileMarkerName(Path("SRC.DFM"), FileDateTime(Path("SRC.DFM")));
    EXPECT_EQ(marker.substr(0, 14), "SRC           ");
    EXPECT_LE(marker.size(), 32u);
    EXPECT_NE(program().LabelNumber(marker), 0);
    const std::size_t afterFirst = labels();
    {
        TQELForm form;
        ASSERT_TRUE(LoadFormFile(Path("SRC"), form));
    }
    // Name and time are unchanged, so the second load finds the version already compiled and adds
    // no label, neither FROMFORM nor a marker.
    EXPECT_EQ(labels(), afterFirst);
    // A newer file is a new version: compiled again.
    fs::last_write_time(Path("SRC.DFM"), fs::last_write_time(Path("SRC.DFM")) - std::chrono::hours(48));
    {
        // The file's time now lies 48 hours earlier and its text is the same: a different time is
        // enough to count as another version.
        TQELForm form;
        ASSERT_TRUE(LoadFormFile(Path("SRC"), form));
    }
    EXPECT_GT(labels(), afterFirst);
}

TEST_F(FormLoadPaths, AnEmptyNameLoadsNothingAndSucceeds)
{
    TQELForm form;
    // Success here does not mean that a form was read; a caller sees that only from the form
    // itself.
    EXPECT_TRUE(LoadFormFile("", form));
    EXPECT_EQ(form.ComponentCount(), 0);
}

TEST_F(FormLoadPaths, ScreenPosGivesTheWindowPosition)
{
    TQELForm form;
    form.SetScreenPos(TQELPos::tpScreenCenter);
    EXPECT_EQ(PositionFromScreenPos(form), TPosition::poScreenCenter);
    form.SetScreenPos(TQELPos::tpSpecified);
    // For tpSpecified the position comes from these two values: once PositionFromScreenPos has
    // run, the form's own Top and Left must be 10 and 20.
    form.SetSpecifiedTop(10);
    form.SetSpecifiedLeft(20);
    EXPECT_EQ(PositionFromScreenPos(form), TPosition::poDesigned);
    EXPECT_EQ(form.Top(), 10);
    EXPECT_EQ(form.Left(), 20);
}

TEST_F(FormLoadPaths, KeyTrapsTextsFillTheTrapTable)
{
    ASSERT_TRUE(Compile({"SAVEIT:", "RET", "LEAVE:", "RET"}));
    const int32_t saveAt = program().FindLabel("SAVEIT");
    const int f2 = TrapNumberByName("F2");
    const int esc = TrapNumberByName("ESC");
    // Both numbers are looked up in the slots below and the results dereferenced, so the test
    // stops here if a name is unknown, which TrapNumberByName reports as -1.
    ASSERT_GT(f2, 0);
    ASSERT_GT(esc, 0);
    EXPECT_EQ(TrapNumberByName("XX"), -1);
    // A text is a row of name and label pairs split by bars, in either case, with or without a
    // closing bar: "f2|saveit|esc|leave|" gives two traps. A pair whose name or label is unknown
    // is not counted and brings up one box.
    const struct {
        const char* text;
        int count;
        const char* warning;  // the last box, empty for none
    } cases[] = {
        {"F2|SAVEIT", 1, ""},
        {"F2|SAVEIT|", 1, ""},
        {"f2|saveit|esc|leave|", 2, ""},
        {"XX|SAVEIT", 0,
         "The trap name: XX in the object: edName"
         "is not available.  The trap will be ignored."},
        {"F2|NOWHERE", 0,
         "The trap label: NOWHERE in the object: edName"
         "is not available.  The trap will be ignored."},
    };
    for (const auto& c : cases) {
        const std::size_t before = Boxes().size();
        ui::KeyTrapSlots slots;
        EXPECT_EQ(ParseKeyTraps("edName", c.text, slots), c.count) << c.text;
        if (*c.warning != 0) {
            ASSERT_EQ(Boxes().size(), before + 1) << c.text;
            EXPECT_EQ(Boxes().back(), c.warning);
        } else {
            EXPECT_EQ(Boxes().size(), before) << c.text;
            // Each case without a warning sets F2 to SAVEIT, which is why this slot may be read
            // unconditionally in this branch.
            EXPECT_EQ(slots.find(f2)->location, saveAt) << c.text;
            EXPECT_EQ(slots.find(f2)->kind, ui::kKeyTrapSet) << c.text;
        }
    }
    // A control parses its traps again when its KeyTraps change.
    ui::TQELENTER edit;
    edit.SetName("edName");
    edit.SetKeyTraps("F2|SAVEIT");
    // The first parse is asked for explicitly; after it, SetKeyTraps alone is enough to bring the
    // table up to date.
    SetupTraps(edit);
    EXPECT_TRUE(edit.HasKeyTraps);
    edit.SetKeyTraps("ESC|LEAVE");
    // The F2 slot can still be found but its kind is back to 0: the new text replaces the former
    // traps instead of adding to them.
    EXPECT_EQ(edit.KeyTrapTable.find(f2)->kind, 0);
    EXPECT_EQ(edit.KeyTrapTable.find(esc)->location, program().FindLabel("LEAVE"));
}

}  // namespace
}  // namespace qel::forms
