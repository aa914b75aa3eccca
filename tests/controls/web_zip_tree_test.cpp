// The web view over a fake backend, the zip components over real archives in a temporary
// folder, and the tree view.
#include <gtest/gtest.h>
#include <zip.h>

#include <QTemporaryDir>
#include <fstream>

#include "controls/components/tree_view.h"
#include "controls/components/web_view.h"
#include "controls/components/zip_components.h"
#include "tests/controls/test_app.h"

namespace qel::ui {
namespace {

namespace fs = std::filesystem;

// Stands in for the browser and writes each command to the fixture's log, so tests can check both
// which calls were made and their order. The log is held by reference and has to outlive the fake.
// The view is a real widget, because the menu tests need its context menu policy and event
// handling.
class FakeWeb : public WebBackend {
public:
    explicit FakeWeb(std::vector<std::string>& log) : log_(log) { }
    QWidget& View() override { return view_; }
    bool Busy() const override { return busy; }
    void Navigate(const QString& address) override
    {
        log_.push_back("go " + address.toStdString());
        // The call is logged before it throws, so a refused address still counts as an attempt.
        if (address == "bad") throw std::runtime_error("refused");
    }
    void Stop() override
    {
        log_.push_back("stop");
        // Stopping ends the busy state, which later navigation in the same test depends on.
        busy = false;
    }
    void GoBack() override { log_.push_back("back"); }
    void GoForward() override { log_.push_back("forward"); }
    void Refresh() override { log_.push_back("refresh"); }
    bool busy = false;

private:
    std::vector<std::string>& log_;
    QWidget view_;
};

// Routes each TQELWeb made in a test to a FakeWeb, and offers a temporary folder with helpers for
// the archive tests. The factory has to be set before the first TQELWeb is built.
struct WebZipTreeTest : ::testing::Test, WithTestApp {
    WebZipTreeTest()
    {
        SetWebBackendFactoryForTest([this] {
            auto fake = std::make_unique<FakeWeb>(log);
            // Ownership goes to the caller with the return, so this pointer is good only while
            // that TQELWeb lives, and a second one replaces it.
            last = fake.get();
            return fake;
        });
    }
    ~WebZipTreeTest() override
    {
        // The factory captures this fixture and the menu flag is shared by all web views, so both
        // must be reset or they would reach into the next test.
        SetWebBackendFactoryForTest(nullptr);
        TQELWeb::SetMenuOff(false);
    }
    std::string Path(const char* name) const { return dir.filePath(name).toStdString(); }
    void WriteFile(const char* name, const std::string& text) const
    {
        std::ofstream(Path(name), std::ios::binary) << text;
    }
    static std::vector<std::string> Entries(const std::string& archive)
    {
        std::vector<std::string> names;
        int error = 0;
        zip_t* z = zip_open(archive.c_str(), ZIP_RDONLY, &error);
        // An archive that cannot be opened gives an empty list, which then fails the caller's
        // comparison.
        if (z == nullptr) return names;
        for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i)
            names.push_back(zip_get_name(z, static_cast<zip_uint64_t>(i), 0));
        // Closes the archive without writing anything back. The names are sorted because the order
        // of entries follows the order in which files were found.
        zip_discard(z);
        std::sort(names.begin(), names.end());
        return names;
    }

    std::vector<std::string> log;
    FakeWeb* last = nullptr;
    QTemporaryDir dir;
};

// A home of blanks is replaced by a marker that counts as no address, so neither going home nor
// command 5 reaches the backend until a real address is set.
TEST_F(WebZipTreeTest, ABlankHomeIsNoAddress)
{
    TQELWeb web;
    SetProperty(web, "SetHome", QStringLiteral("   "));
    EXPECT_EQ(web.SetHome(), "BLANK:");
    web.QELGoHome();
    web.SetURLDirection(5);
    EXPECT_TRUE(log.empty());
    web.SetSetHome("http://home/");
    web.QELGoHome();
    EXPECT_EQ(log, (std::vector<std::string>{"go http://home/"}));
}

TEST_F(WebZipTreeTest, GotoWhileBusyOnlyStoresAndDirectionOneStopsAndGoes)
{
    TQELWeb web;
    // Busy is set by hand to hold the view in the state where a new address is stored but not
    // opened.
    last->busy = true;
    SetProperty(web, "GotoURL", QStringLiteral(" http://next/ "));
    EXPECT_TRUE(log.empty());
    // The address is kept with its blanks; they are trimmed only when it is passed to the backend.
    EXPECT_EQ(web.GotoURL(), " http://next/ ");
    SetProperty(web, "URLDirection", int32_t(1));
    EXPECT_EQ(log, (std::vector<std::string>{"stop", "go http://next/"}));
    log.clear();
    // Command 9 is unknown and leaves no trace, so four writes give three log entries.
    for (int32_t command : {3, 4, 6, 9}) SetProperty(web, "URLDirection", command);
    EXPECT_EQ(log, (std::vector<std::string>{"back", "forward", "refresh"}));
    // The property is a command, not a state: it reads back as 0 whatever was written.
    EXPECT_EQ(std::get<int32_t>(GetProperty(web, "URLDirection")), 0);
    // The stop above cleared the busy flag, so this write navigates at once and the backend
    // throws; the control must keep that from its caller.
    EXPECT_NO_THROW(web.SetGotoURL("bad"));  // swallowed
}

// The flag is static, so setting it through one view has to change the policy of views that
// already exist, and clearing it has to restore them.
TEST_F(WebZipTreeTest, MenuOffIsSharedAndSwallowsRightClicks)
{
    TQELWeb one, two;
    SetProperty(one, "MenuOff", true);
    EXPECT_TRUE(std::get<bool>(GetProperty(two, "MenuOff")));
    EXPECT_EQ(two.Backend().View().contextMenuPolicy(), Qt::NoContextMenu);
    // The event is built by hand so that its accepted state can be read after sending, which shows
    // that the click was consumed.
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    EXPECT_TRUE(QCoreApplication::sendEvent(&two.Backend().View(), &right) && right.isAccepted());
    TQELWeb::SetMenuOff(false);
    EXPECT_EQ(one.Backend().View().contextMenuPolicy(), Qt::DefaultContextMenu);
}

// Writing these properties performs the action, and the outcome is left in the error properties.
// The two components word the missing name differently, FILENAME against FILE NAME, and both
// spellings are checked.
TEST_F(WebZipTreeTest, ZipOperationsWithoutAFileNameSayWhichComponent)
{
    TQELUnZip unzip;
    SetProperty(unzip, "ExtractFromZip", QStringLiteral("*.*"));
    EXPECT_EQ(unzip.ErrCode(), -1);
    EXPECT_EQ(unzip.ErrClass(), "NO ZIP FILENAME");
    EXPECT_EQ(unzip.ErrType(), "OPENING");
    EXPECT_EQ(std::get<QString>(GetProperty(unzip, "ExtractFromZip")), "Runtime Only Property");
    TQELzip zip;
    zip.SetAddToZipFile("*.*");
    EXPECT_EQ(zip.ErrClass(), "NO ZIP FILE NAME");
    // Giving the unzip component a file name opens the archive at once, so a missing file is
    // reported here and not at the first extraction.
    unzip.SetFileName(QString::fromStdString(Path("missing.zip")));
    EXPECT_EQ(unzip.ErrCode(), -2);
    EXPECT_EQ(unzip.ErrClass(), "ZIP FILE NAME");
}

// Patterns ignore case, as *.txt finds b.TXT and C.DAT finds c.dat. Entries are stored by bare
// file name without the folder, and the second add has to extend the archive, not replace it.
TEST_F(WebZipTreeTest, TwoAddsLandInOneArchiveAndExtractComesBack)
{
    fs::create_directory(Path("in"));
    WriteFile("in/a.txt", "alpha");
    WriteFile("in/b.TXT", "beta");
    WriteFile("in/c.dat", "gamma");
    TQELzip zip;
    zip.SetFileName(QString::fromStdString(Path("out.zip")));
    // Unlike unzipping, naming an archive that does not exist yet is no error, since adding
    // creates it.
    EXPECT_EQ(zip.ErrCode(), 0);
    zip.SetAddToZipFile(QString::fromStdString(Path("in") + "/*.txt"));
    zip.SetAddToZipFile(QString::fromStdString(Path("in") + "/C.DAT"));
    EXPECT_EQ(Entries(Path("out.zip")), (std::vector<std::string>{"a.txt", "b.TXT", "c.dat"}));
    EXPECT_EQ(zip.ErrCode(), 0);

    TQELUnZip unzip;
    unzip.SetFileName(QString::fromStdString(Path("out.zip")));
    unzip.SetExtractFromZip("b*");
    // The sources lie in the folder in, so a b.TXT beside the archive can only come from the
    // extraction, which writes to the archive's own folder.
    std::ifstream back(Path("b.TXT"));
    std::string text;
    back >> text;
    EXPECT_EQ(text, "beta");
    EXPECT_FALSE(fs::exists(Path("a.txt")));
}

TEST_F(WebZipTreeTest, AnEntryThatClimbsOutIsRefusedAndTheErrorStays)
{
    // The archive sits one folder down, so an entry starting with ../ would land in the temporary
    // folder itself, where the test can look for it.
    fs::create_directory(Path("box"));
    const std::string archive = Path("box/evil.zip");
    int error = 0;
    zip_t* z = zip_open(archive.c_str(), ZIP_CREATE, &error);
    ASSERT_NE(z, nullptr);
    for (const char* name : {"../escaped.txt", "/abs.txt", "ok.txt"}) {
        // libzip does not copy this buffer and reads it as late as zip_close(), so it must outlive
        // the loop body; static storage gives that.
        static const char kData[] = "x";
        zip_file_add(z, name, zip_source_buffer(z, kData, 1, 0), 0);
    }
    ASSERT_EQ(zip_close(z), 0);

    TQELUnZip unzip;
    unzip.SetFileName(QString::fromStdString(archive));
    unzip.SetExtractFromZip("*.*");
    EXPECT_FALSE(fs::exists(Path("escaped.txt")));
    EXPECT_FALSE(fs::exists("/abs.txt"));
    // A refused entry is skipped and recorded, and the entries after it are still extracted.
    EXPECT_TRUE(fs::exists(Path("box/ok.txt")));
    EXPECT_EQ(unzip.ErrType(), "EXTRACT");
    EXPECT_EQ(unzip.ErrCode(), UnsafeEntryCode());
    const QString item = unzip.ErrItem();
    // Either refused name will do, so the test does not depend on which of them was recorded last.
    EXPECT_TRUE(item == "../escaped.txt" || item == "/abs.txt") << item.toStdString();
    unzip.SetExtractFromZip("ok.txt");  // a success leaves the last failure
    EXPECT_EQ(unzip.ErrItem(), item);

    // Both kinds of slash separate path parts, so a\..\b is refused on every platform, as is a
    // drive prefix. Two dots count only as a whole part, which is why a..b passes.
    for (auto [name, safe] : {std::pair{"a/b.txt", true}, {"a\\..\\b", false}, {"C:x", false},
                              {"..", false}, {"a..b", true}})
        EXPECT_EQ(IsSafeEntryName(name), safe) << name;
}

TEST_F(WebZipTreeTest, ATreeInsertsNodesByLevelAndForgetsAFreedLineSource)
{
    TQELTreeView tree;
    EXPECT_EQ(tree.ClickPrgLoc, -1);
    EXPECT_EQ(tree.DblClickPrgLoc, -1);
    TQELTreeNodeTemplate node;
    // One template is refilled for each node, so AddNode() has to take over the values at the
    // call. The level picks the parent: 1 goes under the last root, 2 under the last child, and a
    // new 0 starts another root.
    for (auto [text, level] : {std::pair{"root", 0}, {"child", 1}, {"grand", 2}, {"second", 0}}) {
        node.SetText(text);
        node.SetLevel(level);
        tree.AddNode(node);
    }
    ASSERT_EQ(tree.topLevelItemCount(), 2);
    EXPECT_EQ(tree.topLevelItem(0)->child(0)->child(0)->text(0), "grand");
    tree.setCurrentItem(tree.topLevelItem(1));
    // Numbers start at 1, so the fourth node added is 4 although it is just the second root.
    EXPECT_EQ(tree.SelectedNumber(), 4);
    EXPECT_EQ(tree.SelectedText(), "second");
    {
        // The inner block destroys the list while the tree still refers to it; the tree must then
        // drop the pointer by itself.
        TQELStrList lines;
        tree.SetLineSource(&lines);
        EXPECT_EQ(tree.LineSource(), &lines);
    }
    EXPECT_EQ(tree.LineSource(), nullptr);
}

}  // namespace
}  // namespace qel::ui
