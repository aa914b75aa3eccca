/*
 * Checks a settings file that is addressed like the Windows registry, by backslash-separated key
 * paths and value names, and RegistryIniStore, which shows the subkeys of one key as INI sections.
 * Several tests write through one SettingsStore and read through a second one on the same path, so
 * a value must have reached the file to be found. The fixture gives each test its own path in a
 * temporary folder.
 */
#include "platform/settings_store.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace qel {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kForms = "Software\\Dunvale\\QEL Pro\\Form Loc Size Storage";

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // Neither subfolder is created here, so the first write has to make them.
        file_ = fs::path(dir_.path().toStdString()) / "config" / "qelpro" / "settings.ini";
    }

    // Removes the folder and the settings file in it when the fixture is destroyed.
    QTemporaryDir dir_;
    fs::path file_;
};

// Sets an environment variable for one scope and puts the old value back.
class EnvGuard {
public:
    EnvGuard(const char* name, const char* value) : name_(name)
    {
        // The old value is copied at once, because setenv and unsetenv may invalidate the pointer
        // getenv returned.
        if (const char* old = std::getenv(name)) old_ = old;
        // A null value unsets the variable, which is a different case from setting it to an empty
        // string.
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    // An empty optional means the variable was not set before, so it is unset again instead of
    // being left empty.
    ~EnvGuard() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    // Only the pointer is kept, so the name must outlive the guard; the callers pass literals.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(SettingsStorePath, FromTheEnvironment)
{
    struct Case {
        const char* settings;
        const char* xdg;
        const char* home;
        const char* expected;
    };
    // QELPRO_SETTINGS wins when it has text, then an absolute XDG_CONFIG_HOME, then HOME. The
    // empty string in the third row counts as not set.
    const Case cases[] = {
        {"/t/s.ini", "/x", "/h", "/t/s.ini"},
        {nullptr, "/x", "/h", "/x/qelpro/settings.ini"},
        {"", "relative", "/h", "/h/.config/qelpro/settings.ini"},  // relative XDG is ignored
        {nullptr, nullptr, "/h", "/h/.config/qelpro/settings.ini"},
    };
    for (const Case& c : cases) {
        EnvGuard settings("QELPRO_SETTINGS", c.settings);
        EnvGuard xdg("XDG_CONFIG_HOME", c.xdg);
        EnvGuard home("HOME", c.home);
        EXPECT_EQ(SettingsStore::DefaultPath(), fs::path(c.expected)) << c.expected;
    }
}

TEST_F(SettingsStoreTest, ValuesSurviveAFreshStore)
{
    const std::string key = std::string(kForms) + "\\PRG-Form1";
    // Texts an INI file easily loses or misreads: outer blanks, quotes, a semicolon and equals
    // sign, nothing at all, bytes above 0x7F, a lone tab and a lone quote.
    const std::string strings[] = {"plain", "  padded  ", "\"quoted\"", "'single'", "a;b=c",
                                   "",      "\xE9t\xE9",  "\t",         "\""};
    {
        SettingsStore store(file_);  // its folder does not exist yet
        for (size_t i = 0; i < std::size(strings); ++i)
            ASSERT_TRUE(store.writeString(key, "S" + std::to_string(i), strings[i])) << i;
        ASSERT_TRUE(store.writeInteger(key, "Min", INT32_MIN));
        ASSERT_TRUE(store.writeInteger(key, "Max", INT32_MAX));
        ASSERT_TRUE(store.writeBool(key, "On", true));
        ASSERT_TRUE(store.writeBool(key, "Off", false));
        // Three writes are refused: text with a line break, a value directly at the root, and a
        // path with an empty component. The missing "Lines" is checked again after reopening.
        EXPECT_FALSE(store.writeString(key, "Lines", "one\r\ntwo"));
        EXPECT_FALSE(store.writeString("", "AtRoot", "x"));
        EXPECT_FALSE(store.writeString("A\\\\B", "Hole", "x"));
    }
    // The comparison is exact, so a folder with a permission bit for group or others fails.
    EXPECT_EQ(fs::status(file_.parent_path()).permissions(), fs::perms::owner_all);

    SettingsStore store(file_);
    for (size_t i = 0; i < std::size(strings); ++i)
        EXPECT_EQ(store.readString(key, "S" + std::to_string(i), "<none>"), strings[i]) << i;
    EXPECT_EQ(store.readInteger(key, "Min", 0), INT32_MIN);
    EXPECT_EQ(store.readInteger(key, "Max", 0), INT32_MAX);
    // An integer can be read as a string too, in decimal.
    EXPECT_EQ(store.readString(key, "Max", ""), "2147483647");
    EXPECT_TRUE(store.readBool(key, "On", false));
    EXPECT_FALSE(store.readBool(key, "Off", true));
    EXPECT_EQ(store.readInteger(key, "Missing", 77), 77);
    EXPECT_FALSE(store.valueExists(key, "Lines"));

    // Value names ignore case as well: "ON" deletes "On", and a fresh store shows that the
    // deletion was written to the file.
    ASSERT_TRUE(store.deleteValue(key, "ON"));
    EXPECT_FALSE(SettingsStore(file_).valueExists(key, "On"));
}

TEST_F(SettingsStoreTest, DwordAndBinaryValuesReadBackOnlyWhenWellFormed)
{
    const std::string key = std::string(kForms) + "\\ORDERS-MAIN";
    SettingsStore store(file_);
    const uint8_t bytes[] = {0x00, 0x9a, 0xff, 0x10};
    ASSERT_TRUE(store.writeInteger(key, "Top", -12));
    ASSERT_TRUE(store.writeBinary(key, "DateTime", bytes));
    ASSERT_TRUE(store.writeString(key, "Bad", "12px"));
    // The last byte has one digit where two are needed, so the whole value is refused as binary.
    ASSERT_TRUE(store.writeString(key, "Half", "hex:0a,b"));

    const SettingsStore again(file_);
    EXPECT_EQ(again.readDword(key, "Top"), -12);
    EXPECT_EQ(again.readBinary(key, "DateTime"), (std::vector<uint8_t>{0x00, 0x9a, 0xff, 0x10}));
    // Binary data is kept as readable text: "hex:" and two lower-case digits per byte, parted by
    // commas.
    EXPECT_EQ(again.readString(key, "DateTime", ""), "hex:00,9a,ff,10");
    // "12px" is not cut down to 12; a malformed number gives the same empty result as a missing
    // one.
    EXPECT_EQ(again.readDword(key, "Bad"), std::nullopt);
    EXPECT_EQ(again.readDword(key, "Missing"), std::nullopt);
    EXPECT_EQ(again.readBinary(key, "Half"), std::nullopt);
    EXPECT_EQ(again.readBinary(key, "Top"), std::nullopt);
}

TEST_F(SettingsStoreTest, KeyPathsWithoutRegardToCase)
{
    SettingsStore store(file_);
    const std::string form = std::string(kForms) + "\\PRG-Form1";
    ASSERT_TRUE(store.writeInteger(form, "Top", 10));
    ASSERT_TRUE(
        store.writeInteger("software\\dunvale\\qel pro\\PrintSettings\\", "ZoomPercent", 90));
    // Other case and a leading backslash still name the key written first, so 20 replaces 10
    // instead of making a second value.
    ASSERT_TRUE(store.writeInteger("\\SOFTWARE\\DUNVALE\\QEL PRO\\FORM LOC SIZE STORAGE\\prg-form1",
                                   "TOP", 20));

    EXPECT_EQ(store.readInteger("software\\dunvale\\qel pro\\form loc size storage\\PRG-FORM1\\",
                                "top", 0),
              20);
    // The value keeps the spelling of its first write, "Top", although the later write said "TOP".
    EXPECT_EQ(store.valueNames(form), std::vector<std::string>{"Top"});
    EXPECT_TRUE(store.keyExists("SOFTWARE\\DUNVALE"));  // exists through its subkeys
    EXPECT_TRUE(store.keyExists(""));
    // Keys match by whole components, so the beginning of a component's name is not a key.
    EXPECT_FALSE(store.keyExists("Software\\Dun"));
    EXPECT_EQ(store.subKeys("software\\dunvale\\QEL PRO"),
              (std::vector<std::string>{"Form Loc Size Storage", "PrintSettings"}));
    EXPECT_EQ(store.subKeys(""), std::vector<std::string>{"Software"});

    // An empty key is kept as a key.
    ASSERT_TRUE(store.createKey("Software\\Dunvale\\QEL Pro\\Empty"));
    SettingsStore fresh(file_);
    EXPECT_TRUE(fresh.keyExists("software\\dunvale\\qel pro\\EMPTY"));
    EXPECT_TRUE(fresh.valueNames("software\\dunvale\\qel pro\\EMPTY").empty());
    // The two keys listed earlier and the empty one.
    EXPECT_EQ(fresh.subKeys("Software\\Dunvale\\QEL Pro").size(), 3u);
}

TEST_F(SettingsStoreTest, DeleteKeyTakesItsSubkeysAndNothingElse)
{
    SettingsStore store(file_);
    // The last three are near misses: two share the text "A\Form" without being below that key,
    // and one has Form under another parent. A plain prefix comparison would delete the first two
    // of them as well.
    for (const char* key : {"A\\Form", "A\\Form\\Sub", "A\\Form\\Sub\\Deep", "A\\Form Loc",
                            "A\\FormX", "A\\Other\\Form"})
        ASSERT_TRUE(store.writeInteger(key, "V", 1)) << key;

    ASSERT_TRUE(store.deleteKey("a\\FORM\\"));
    for (const char* gone : {"A\\Form", "A\\Form\\Sub", "A\\Form\\Sub\\Deep"})
        EXPECT_FALSE(store.keyExists(gone)) << gone;
    for (const char* kept : {"A\\Form Loc", "A\\FormX", "A\\Other\\Form"})
        EXPECT_EQ(store.readInteger(kept, "V", 0), 1) << kept;
    EXPECT_TRUE(store.deleteKey("A\\Form"));  // already gone
    // The empty path is the root, and deleting it would take the whole store.
    EXPECT_FALSE(store.deleteKey(""));
    EXPECT_EQ(store.subKeys("A"), (std::vector<std::string>{"Form Loc", "FormX", "Other"}));
}

TEST_F(SettingsStoreTest, RegistryIniStoreSectionsAreSubkeys)
{
    SettingsStore settings(file_);
    const std::string app = "Software\\Dunvale\\QEL Pro\\MyApp";
    RegistryIniStore registry(settings, app);
    // The calls go through the IniStore interface, as they would from code that does not know
    // which kind of store it holds.
    IniStore& store = registry;

    ASSERT_TRUE(store.writeInteger("Window", "Left", 5));
    // A backslash in a section name reaches a deeper key, here Window\Sub below app.
    ASSERT_TRUE(store.writeString("Window\\Sub", "Name", " x "));
    ASSERT_TRUE(store.writeBool("Other", "On", true));
    // An empty section name means the opened key itself, so the value lands directly in app.
    ASSERT_TRUE(store.writeString("", "AtKey", "here"));

    EXPECT_EQ(settings.readInteger(app + "\\Window", "Left", 0), 5);
    EXPECT_EQ(store.readInteger("WINDOW", "left", 0), 5);
    EXPECT_EQ(store.readString("window\\sub", "name", ""), " x ");
    EXPECT_TRUE(store.readBool("Other", "On", false));
    EXPECT_EQ(settings.readString(app, "AtKey", ""), "here");
    // Subkeys come in order of creation, not of the alphabet. AtKey is a value, so it is not
    // listed.
    EXPECT_EQ(settings.subKeys(app), (std::vector<std::string>{"Window", "Other"}));

    // Erasing a section takes the keys below it too, so Window\Sub goes with Window.
    ASSERT_TRUE(store.eraseSection("window"));
    EXPECT_FALSE(settings.keyExists(app + "\\Window"));
    EXPECT_FALSE(settings.keyExists(app + "\\Window\\Sub"));
    // The caller's default comes back, which shows that the old 5 is gone.
    EXPECT_EQ(store.readInteger("Window", "Left", -1), -1);
    EXPECT_TRUE(store.readBool("Other", "On", false));
    EXPECT_FALSE(store.eraseSection(""));  // would be the opened key itself
    EXPECT_EQ(store.readString("", "AtKey", ""), "here");
}

}  // namespace
}  // namespace qel
