// Recording fakes of the character screen and printing as program control sees them: text
// windows that log what is done to them, a screen whose message pump runs a test's script,
// and a printer whose document start answers what the test says. Each service is installed
// for the life of its object.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/output/control_services.h"
#include "core/output/visual_control.h"

namespace qel::test {

// A text window with a name; every call that changes it is logged as "<name> <call>".
class FakeWindow final : public TWindow {
public:
    // The log is borrowed and may be null, which makes a silent window. The edges are inclusive,
    // counted from 1, and the defaults give 80 columns by 25 rows.
    FakeWindow(std::string name, std::vector<std::string>* log, int left = 1, int top = 1,
               int right = 80, int bottom = 25)
        : name_(std::move(name)), log_(log), left_(left), top_(top), right_(right), bottom_(bottom)
    {
    }
    // Writes through the borrowed log, which therefore has to outlive the window. The line lets a
    // test check when the owner let the window go.
    ~FakeWindow() override { Log("freed"); }

    bool ActiveLook() const override { return activeLook; }
    void SetActiveLook(bool active) override
    {
        // Logged on every call, even when the look does not change, so repeated calls show up as
        // repeated lines.
        activeLook = active;
        Log(active ? "active" : "inactive");
    }
    void BringToFront() override { Log("front"); }
    int Left() const override { return left_; }
    int Top() const override { return top_; }
    int Right() const override { return right_; }
    int Bottom() const override { return bottom_; }
    // Both edges belong to the window: top 5 and bottom 10 make 6 rows.
    int Rows() const override { return bottom_ - top_ + 1; }
    int Columns() const override { return right_ - left_ + 1; }
    int CursorColumn() const override { return column; }
    int CursorRow() const override { return row; }
    // Cursor moves leave no line in the log; a test reads column and row instead.
    void SetCursor(int c, int r) override
    {
        column = c;
        row = r;
    }
    int RowOffset() const override { return rowOffset; }
    int ColumnOffset() const override { return 0; }
    void WriteRowLabel(int labelRow, int c, std::string_view bytes) override
    {
        // The column is logged before the row, the reverse of the parameter order: row 3, column 5
        // and text AB on a window named w give "w write 5,3 AB".
        Log("write " + std::to_string(c) + "," + std::to_string(labelRow) + " " +
            std::string(bytes));
    }
    void HomeCursor() override { column = row = 1; }
    void ClearText() override { Log("clear"); }
    void ScrollUp() override
    {
        Log("scroll");
        // The cursor goes up with the text, so it stays on the same line of it: row 25 becomes 24.
        // Nothing stops it at the top; from row 1 it becomes 0.
        --row;
    }
    void DrawBox(const WindowBox& b) override
    {
        // Corners, pen and color go into one line, such as "w box 1,2,10,5 pen 1 color 0", so a
        // test compares a whole box as one string.
        Log("box " + std::to_string(b.x1) + "," + std::to_string(b.y1) + "," +
            std::to_string(b.x2) + "," + std::to_string(b.y2) + " pen " +
            std::to_string(b.penWidth) + " color " + std::to_string(b.color));
    }
    void ClearBoxes() override { Log("boxes cleared"); }

    // Open to the test, which can set a starting state here without adding a line to the log.
    bool activeLook = false;
    int column = 1, row = 1, rowOffset = 0;

private:
    void Log(const std::string& what)
    {
        // Every line starts with the window's name, which keeps windows apart when several share
        // one log.
        if (log_ != nullptr) log_->push_back(name_ + " " + what);
    }
    std::string name_;
    std::vector<std::string>* log_;
    int left_, top_, right_, bottom_;
};

class FakeScreenServices final : public ScreenServices {
public:
    FakeScreenServices();
    ~FakeScreenServices() override;
    // A copy would not be the installed object, yet its destructor would still put the default
    // screen back and so uninstall the original.
    FakeScreenServices(const FakeScreenServices&) = delete;
    FakeScreenServices& operator=(const FakeScreenServices&) = delete;

    void CreateScreenForm() override { calls.push_back("CreateScreenForm"); }
    bool ScreenVisible() override { return visible; }
    void ShowScreen() override
    {
        // Nothing in this class sets it back to false; HideMainWindow is only recorded. A test
        // that needs a hidden screen again resets the flag itself.
        visible = true;
        calls.push_back("ShowScreen");
    }
    std::unique_ptr<TWindow> CreateBaseWindow(TPrgData& program) override;
    void SetKeyMapping(bool on) override
    {
        calls.push_back(on ? "KeyMapping on" : "KeyMapping off");
    }
    void HideMainWindow() override { calls.push_back("HideMainWindow"); }
    void AttachProgram(TPrgData& program) override;
    void StartFormProgram(std::string_view name) override;
    void RepaintCurrentForm(TPrgData&) override { calls.push_back("RepaintCurrentForm"); }
    // Runs the next scripted step (false when the script is empty).
    bool PumpOneMessage() override;
    void QuitApplication() override { calls.push_back("QuitApplication"); }
    bool PlaySoundFile(const std::string& path, int maxMilliseconds) override;
    void SetBusyCursor(bool busy) override
    {
        calls.push_back(busy ? "Cursor busy" : "Cursor normal");
    }
    int CharacterCellWidth() override { return 9; }
    void ShowAbout() override { calls.push_back("ShowAbout"); }
    bool ApplySkin(const std::string& styleSheet) override
    {
        calls.push_back("ApplySkin " + styleSheet);
        return true;
    }
    void ShowMessageWindow(std::string_view text, bool waitForKey, int milliseconds) override
    {
        // The word key appears only when the window waits for one: text Done with 500 milliseconds
        // gives "MessageWindow Done 500", or "MessageWindow Done key 500" when waiting.
        calls.push_back("MessageWindow " + std::string(text) + (waitForKey ? " key" : "") + " " +
                        std::to_string(milliseconds));
    }

    bool Called(std::string_view call) const;

    // Calls to the service itself, in order. Plain queries such as ScreenVisible and
    // CharacterCellWidth are not recorded.
    std::vector<std::string> calls;
    // Filled by the windows CreateBaseWindow makes. Being a separate list, it cannot show how
    // window events and service calls interleave.
    std::vector<std::string> windowLog;
    bool visible = false;
    std::vector<std::function<void()>> pumpScript;
    // Both the index of the next step and the number of steps started so far.
    std::size_t pumps = 0;
    std::function<void(std::string_view)> onStartFormProgram;
};

class FakePrintServices final : public PrintServices {
public:
    FakePrintServices();
    ~FakePrintServices() override;
    // The copy's destructor would uninstall the original, as with the screen fake.
    FakePrintServices(const FakePrintServices&) = delete;
    FakePrintServices& operator=(const FakePrintServices&) = delete;

    std::string CurrentPrinterName() override { return printerName; }
    DocumentStart BeginDocument(TPrgData&) override
    {
        calls.push_back("BeginDocument");
        // The attempt is recorded whatever the answer, so a refused start also leaves its line.
        return start;
    }
    void EndDocument(TPrgData&) override { calls.push_back("EndDocument"); }
    int32_t LineHeight(std::string_view font, int32_t size, bool bold) override;
    void FormFeed(TPrgData&) override { calls.push_back("FormFeed"); }
    bool LoadPrinterControlFile(std::string_view driver) override
    {
        calls.push_back("LoadPrinterControlFile " + std::string(driver));
        return true;
    }
    int32_t OutputText(TPrgData&, std::string_view text) override
    {
        calls.push_back("OutputText " + std::string(text));
        // Reports the full length in bytes, as if all the text had been taken; an empty text gives
        // 0.
        return static_cast<int32_t>(text.size());
    }
    void OutputNewLine(TPrgData&) override { calls.push_back("OutputNewLine"); }
    void ClosePrintFile(TPrgData&) override { calls.push_back("ClosePrintFile"); }

    std::string printerName = "Office Laser";
    // Set this before the program prints to try the other outcomes of a document start.
    DocumentStart start = DocumentStart::Started;
    std::vector<std::string> calls;
};

}  // namespace qel::test
