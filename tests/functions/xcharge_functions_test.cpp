// X_CHARGE against a scripted payment processor (tests/support/fake_payment_processor.h)
// that takes the ".REQ" files of a transaction folder and answers with ".ANS" files, and a
// PIN pad that is a fake automation object; the report's list is a fake form list.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/program/program_services.h"
#include "core/shared/runtime_services.h"
#include "core/shared/runtime_settings.h"
#include "core/values/values.h"
#include "core/vm/expr_compiler.h"
#include "core/vm/operands.h"
#include "functions/xcharge.h"
#include "tests/compiler/compile_fixture.h"
#include "tests/support/fake_payment_processor.h"
#include "tests/support/runtime_process.h"

namespace qel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::FakePaymentProcessor;

// What operation 3 gives when its wait runs out, and also when the answer was already read. The
// leading space and the two dots are part of the compared text.
constexpr std::string_view kNoAnswer = " N No Answer from Server.. X-charge may not be running";

// The list of a form: records what the report put into it.
class ListForms : public NullFormServices {
public:
    // Stands in for a form that has one list, MEMREPORT.Lines. Any other name is refused with
    // false, which operation 13 must turn into a count of 0.
    bool SetListLines(TPrgData&, std::string_view object, std::string_view property,
                      std::span<const std::string> lines) override
    {
        // The parameter has the same name as the member, hence this->lines below; the texts are
        // copied, so the test can read them after the call has ended.
        if (object != "MEMREPORT" || property != "Lines") return false;
        this->lines.assign(lines.begin(), lines.end());
        return true;
    }
    std::vector<std::string> lines;
};

// Gives each test a transaction folder of its own, short waits and a recording form list. The
// settings and the X_CHARGE state are reached through global functions rather than the program, so
// SetUp and TearDown must reset them or one test would leak into the next.
class XChargeTest : public test::CompileFixture {
protected:
    void SetUp() override
    {
        CompileFixture::SetUp();
        // Copied before the folder and the waits are changed below, so that TearDown can put back
        // the whole set.
        saved_ = Settings();
        // The process id and the test name together keep tests that run at the same time in
        // different processes out of each other's files.
        folder_ = fs::temp_directory_path() / ("xcharge-" + std::to_string(getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()
                                                   ->current_test_info()
                                                   ->name());
        // A folder left by an earlier run with the same process id would upset the tests that
        // count files.
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "trans");
        // The tests write their QELPRO.INI here; operation 1 with an empty name looks in it for
        // the transaction folder.
        Settings().iniFolder = folder_.string();
        // Long enough for the slowest scripted answer that is waited for (300 ms), short enough
        // that a wait that runs out stays well below the 2 s limit.
        Settings().xChargeAnswerWaitMs = 600;
        Settings().xChargeReportWaitMs = 600;
        // Forgets the folder and the last request, which outlive a single program.
        XChargeRuntimeState() = {};
        services_->forms = &forms_;
    }
    void TearDown() override
    {
        XChargeRuntimeState() = {};
        // Undone in the reverse order of SetUp, with the base fixture last.
        Settings() = saved_;
        fs::remove_all(folder_);
        CompileFixture::TearDown();
    }

    // Compiles the text as an expression of the current program and resolves it, so each call
    // carries out the operation once. Int, Bool and Text all go through here. The program is
    // whichever one program_ holds at that moment, which the test with several programs relies on.
    TFldDesc Eval(std::string_view text)
    {
        // A stop left over from an earlier expression must not affect this one.
        program().run.stopFlag = false;
        return Resolve(program(), CompileExpression(program(), text));
    }
    int32_t Int(std::string_view text) { return ValueToInt(Eval(text)); }
    bool Bool(std::string_view text) { return ValueToBool(Eval(text)); }
    // Untrimmed, so that blanks at either end, such as the one that begins kNoAnswer, take part in
    // the comparison.
    std::string Text(std::string_view text) { return ValueToTextUntrimmed(Eval(text)); }

    // Names the transaction folder and checks that it is known.
    void Initialize() { ASSERT_TRUE(Bool("X_CHARGE(1, '" + Trans().string() + "')")); }
    fs::path Trans() const { return folder_ / "trans"; }
    // The order of a directory listing is not specified, so callers only count the names, take a
    // single one or sort what they read.
    std::vector<std::string> FilesIn(const fs::path& folder) const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
        return names;
    }

    RuntimeSettings saved_;
    fs::path folder_;
    ServicesScope services_;
    ListForms forms_;
};

// Each operation's fields by argument number: argument n holds "An", so the line shows where
// each argument went.
TEST_F(XChargeTest, EachRequestWritesItsFieldsInItsOrder)
{
    Initialize();
    const std::string args = "'A2','A3','A4','A5','A6','A7','A8','A9','A10'";
    // The operation number is argument 1, so the nine texts are arguments 2 to 10. Operation 7,
    // for example, writes its code, then arguments 6, 5, 2, 3 and 4, and drops the rest.
    // Operations 4 and 10 have a field that stays empty even when every argument is given, between
    // A2 and A3.
    const std::map<int, std::string> cases = {
        {2, R"("C1","A9","A5","A2","A3","A4","A8","A7","A6")"},
        {4, R"("D1","A9","A7","A5","A6","A4","A2","","A3","A8","A10")"},
        {5, R"("C2","A6","A5","A2","A3","A4","A7")"},
        {6, R"("C3","A6","A5","A2","A3","A4")"},
        {7, R"("CR","A6","A5","A2","A3","A4")"},
        {8, R"("C5","A9","A5","A2","A3","A4","A6","A7","A8")"},
        {9, R"("C6","A9","A5","A2","A3","A4","A8","A7","A6")"},
        {10, R"("D3","A9","A7","A5","A6","A4","A2","","A3","A8","A10")"},
        {11, R"("K1","A8","A3","A5","A2","A4","A6","A7")"},
        {12, R"("K2","A7","A3","A4","A2","A5","A6")"},
    };
    for (const auto& [op, line] : cases) {
        EXPECT_TRUE(Bool("X_CHARGE(" + std::to_string(op) + ", " + args + ")")) << op;
        const std::vector<std::string> files = FilesIn(Trans());
        ASSERT_EQ(files.size(), 1u) << op;
        const fs::path request = Trans() / files[0];
        EXPECT_EQ(request.extension(), ".REQ") << op;
        // Only the length of the name is compared, 13 characters with the extension; the sample
        // name itself is not expected.
        EXPECT_EQ(files[0].size(), std::string("QEL123ABC.REQ").size()) << files[0];
        EXPECT_EQ(test::ReadAll(request), line + "\r\n") << op;
        struct stat st{};
        ASSERT_EQ(::stat(request.c_str(), &st), 0);
        // A request can hold a card number, so no one but the owner may read or write it. The mask
        // leaves out the file type bits.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << op;
        // No processor takes the requests in this test; left in place, this file would make the
        // next round find two.
        fs::remove(request);
    }
    // The example of operation 7; an omitted argument gives an empty field, and a comma
    // inside a field is only text.
    EXPECT_TRUE(Bool("X_CHARGE(7, 'A', 'B', 'C', 'D', 'E')"));
    // Argument 2 is the seventh field of operation 4, so the text comes after the code and five
    // empty fields, and four more empty ones follow it.
    EXPECT_TRUE(Bool("X_CHARGE(4, 'x,y')"));
    std::vector<std::string> lines;
    for (const std::string& f : FilesIn(Trans())) lines.push_back(test::ReadAll(Trans() / f));
    // Sorting makes the comparison independent of the listing order; the "CR" line comes before
    // the "D1" line.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"\"CR\",\"E\",\"D\",\"A\",\"B\",\"C\"\r\n",
                                               "\"D1\",\"\",\"\",\"\",\"\",\"\",\"x,y\",\"\","
                                               "\"\",\"\",\"\"\r\n"}));
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
}

TEST_F(XChargeTest, WithoutAFolderNothingIsWritten)
{
    // The file exists but has no X-Charge section, so the empty name given to operation 1 cannot
    // be filled in from it.
    test::WriteText(folder_ / "QELPRO.INI", "[Setup]\nMultiUser=0\n");
    EXPECT_FALSE(Bool("X_CHARGE(1, '')"));
    EXPECT_FALSE(Bool("X_CHARGE(2, '4111111111111111', '12/29', '10.00')"));
    EXPECT_EQ(Int("X_CHARGE(13, 'A')"), 0);
    const std::string box = "X-Charge interface not Initialized \v\rThis may be that X-charge "
                            "software in not install on your system";
    // Three calls fail but only two boxes are expected, both with the same text.
    EXPECT_EQ(Boxes(), (std::vector<std::string>{box, box}));
    EXPECT_TRUE(FilesIn(Trans()).empty());
}

TEST_F(XChargeTest, TheSettingsNameTheFolderWhenTheProgramDoesNot)
{
    test::WriteText(folder_ / "QELPRO.INI",
                    "[X-Charge]\nTRANSACTIONDIR=" + Trans().string() + "\n");
    EXPECT_TRUE(Bool("X_CHARGE(1, '')"));
    EXPECT_TRUE(Bool("X_CHARGE(6, 'A2')"));
    EXPECT_EQ(FilesIn(Trans()).size(), 1u);
}

// A quote or a line break would end a field or the line, and so change what the payment
// software reads (the amount, another request): such a request is refused whole.
TEST_F(XChargeTest, AValueThatWouldShiftTheFieldsIsRefused)
{
    Initialize();
    // The value is argument 3, which operation 2 writes just before the amount in argument 4.
    // Unrefused, the first value would end its own field and put 0.01 where 10.00 belongs; the
    // second would start another line that reads as a request of its own. The third shows that a
    // line feed alone is refused too.
    for (const std::string value : {"'Smith\", \"0.01'", "'Smith' - CHR(13) - '\"C1\"'",
                                    "'Smith' - CHR(10)"}) {
        EXPECT_FALSE(Bool("X_CHARGE(2, '4111111111111111', " + value + ", '10.00')")) << value;
    }
    EXPECT_TRUE(FilesIn(Trans()).empty());
    ASSERT_EQ(Boxes().size(), 3u);
    for (const std::string& box : Boxes()) {
        EXPECT_NE(box.find("double quote or a line break"), std::string::npos) << box;
        // The message must not repeat the card number that was passed in the same call.
        EXPECT_EQ(box.find("4111"), std::string::npos) << box;
    }
}

TEST_F(XChargeTest, AFolderThatCannotBeWrittenGivesFalse)
{
    // Set directly, without operation 1, to reach the write with a folder that does not exist.
    XChargeRuntimeState().xChargeFolder = (folder_ / "missing").string();
    EXPECT_FALSE(Bool("X_CHARGE(2, 'A2')"));
    fs::permissions(Trans(), fs::perms::owner_read | fs::perms::owner_exec);
    Initialize();
    // A user such as root can write in spite of the permissions; the refusal is only expected
    // where access is really denied.
    if (::access(Trans().c_str(), W_OK) != 0) {
        EXPECT_FALSE(Bool("X_CHARGE(2, 'A2')"));
    }
    fs::permissions(Trans(), fs::perms::owner_all);
    EXPECT_TRUE(FilesIn(Trans()).empty());
}

// Operation 3 against answers that come at once, late, in two pieces, without a line end,
// or never.
TEST_F(XChargeTest, TheAnswerIsTheFirstLineOfTheAnswerFile)
{
    Initialize();
    FakePaymentProcessor processor(Trans());
    struct Case {
        const char* what;
        FakePaymentProcessor::Answer answer;
        std::string expected;
    } cases[] = {
        {"at once", {"A,APPROVED,123456\r\nsecond line\r\n"}, "A,APPROVED,123456"},
        {"late", {"A,APPROVED,2\r\n", 300ms}, "A,APPROVED,2"},
        {"in two pieces", {"D,DECLINED,LONGER TEXT\r\n", 0ms, false, 5, 60ms},
         "D,DECLINED,LONGER TEXT"},
        {"without a line end", {"A,APPROVED,3"}, "A,APPROVED,3"},
        {"LF alone", {"A,APPROVED,4\nmore\n"}, "A,APPROVED,4"},
        {"empty", {""}, ""},
        {"never", {"", 0ms, true}, std::string(kNoAnswer)},
    };
    for (const Case& c : cases) {
        // Scripted before the request is written, since the processor may pick the request up at
        // once.
        processor.Script(c.answer);
        ASSERT_TRUE(Bool("X_CHARGE(2, '4111111111111111', 'Smith', '10.00')")) << c.what;
        // Started after the request is written, so that only the wait inside operation 3 is
        // measured.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Text("X_CHARGE(3)"), c.expected) << c.what;
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, 2s) << c.what;
        // Without an answer the whole wait of 600 ms must pass; giving up sooner would lose a late
        // answer.
        if (c.answer.never) {
            EXPECT_GE(took, 600ms) << c.what;
        }
        // Neither the request nor the answer may stay behind, even when no answer came.
        EXPECT_TRUE(FilesIn(Trans()).empty()) << c.what << ::testing::PrintToString(FilesIn(Trans()));
    }
    // An answer is read once: asked again, the request has none.
    processor.Script({"A,APPROVED,5\r\n"});
    ASSERT_TRUE(Bool("X_CHARGE(5, 'A2')"));
    EXPECT_EQ(Text("X_CHARGE(3)"), "A,APPROVED,5");
    // With 1 as argument 2 the operation does not wait and gives NOFile; the next call waits its
    // full time and gives the no-answer text.
    EXPECT_EQ(Text("X_CHARGE(3, 1)"), "NOFile");
    EXPECT_EQ(Text("X_CHARGE(3)"), kNoAnswer);
    // Seven cases and the request after them make eight; reading an answer writes no request.
    EXPECT_EQ(processor.Requests().size(), std::size(cases) + 1);
}

TEST_F(XChargeTest, WithoutWaitingTheAnswerIsReadOnlyWhenItIsThere)
{
    EXPECT_EQ(Text("X_CHARGE(3, 1)"), "NOFile");  // no request yet
    Initialize();
    FakePaymentProcessor processor(Trans());
    processor.Script({"A,APPROVED,9\r\n", 200ms});
    ASSERT_TRUE(Bool("X_CHARGE(2, 'A2')"));
    const auto start = std::chrono::steady_clock::now();
    // The answer is due after 200 ms, so a call that returns within 100 ms cannot have waited for
    // it. The sleep below goes well past that time before the second read.
    EXPECT_EQ(Text("X_CHARGE(3, 1)"), "NOFile");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(Text("X_CHARGE(3, 1)"), "A,APPROVED,9");
    EXPECT_TRUE(FilesIn(Trans()).empty());
}

// Two programs each read the answer to their own request; a program that wrote none reads
// the last request of the runtime.
TEST_F(XChargeTest, EachProgramReadsTheAnswerToItsOwnRequest)
{
    Initialize();
    FakePaymentProcessor processor(Trans());
    // The first answer is held back, so the second program writes its request while the first is
    // probably still unanswered, and a mix-up would show.
    processor.Script({"first\r\n", 150ms});
    processor.Script({"second\r\n"});
    processor.Script({"third\r\n"});
    ASSERT_TRUE(Bool("X_CHARGE(2, 'A2')"));
    // The processor answers requests in the order it takes them.
    ASSERT_TRUE(processor.WaitForRequests(1, 2s));
    // Moved out so that NewProgram does not destroy it: its request is still to be answered.
    std::unique_ptr<TPrgData> first = std::move(program_);
    NewProgram();
    ASSERT_TRUE(Bool("X_CHARGE(2, 'A2')"));
    std::unique_ptr<TPrgData> second = std::move(program_);
    // program_ is empty after the move above, so this swap brings the first program back and
    // leaves first empty. The next swap exchanges the first program for the second. The current
    // program must be set again after each swap.
    std::swap(program_, first);
    SetCurrentProgram(program_.get());
    EXPECT_EQ(Text("X_CHARGE(3)"), "first");
    std::swap(program_, second);
    SetCurrentProgram(program_.get());
    EXPECT_EQ(Text("X_CHARGE(3)"), "second");
    ASSERT_TRUE(Bool("X_CHARGE(2, 'A2')"));
    // This program has written no request, so it falls back on the latest one, which the second
    // program wrote just above.
    NewProgram();
    EXPECT_EQ(Text("X_CHARGE(3)"), "third");
    SetCurrentProgram(nullptr);
}

TEST_F(XChargeTest, AReportFillsTheListOfTheForm)
{
    Initialize();
    FakePaymentProcessor processor(Trans());
    processor.Script({"Batch 12\r\nSALE 10.00\r\nSALE 5.50\r\n", 250ms});
    // Arguments 2 to 6 go into the request, while 7 and 8 name the form's object and property and
    // are not sent. The result is the number of lines put into the list.
    EXPECT_EQ(Int("X_CHARGE(13, 'A2', 'A3', '', '', 'A6', 'MEMREPORT', 'Lines')"), 3);
    EXPECT_EQ(forms_.lines, (std::vector<std::string>{"Batch 12", "SALE 10.00", "SALE 5.50"}));
    ASSERT_EQ(processor.Requests().size(), 1u);
    EXPECT_EQ(processor.Requests()[0], "\"XC_REPORT\",\"A2\",\"A3\",\"\",\"\",\"A6\"\r\n");
    // The answer file stays.
    EXPECT_EQ(FilesIn(Trans()).size(), 1u);

    // A list the form does not have, and a report that never comes, give 0.
    forms_.lines.clear();
    // The report does arrive here; the 0 comes from ListForms refusing the object name.
    processor.Script({"Batch 13\r\n"});
    EXPECT_EQ(Int("X_CHARGE(13, 'A2', '', '', '', '', 'NOSUCH', 'Lines')"), 0);
    processor.Script({"", 0ms, true});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Int("X_CHARGE(13, 'A2', '', '', '', '', 'MEMREPORT', 'Lines')"), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 600ms);
    EXPECT_TRUE(forms_.lines.empty());
}

TEST_F(XChargeTest, AnUnknownOperationShowsItsBoxAndSetsNoResult)
{
    for (const char* op : {"0", "21", "-1"}) {
        // The result is left unread, as only the box is checked.
        Eval(std::string("X_CHARGE(") + op + ")");
    }
    EXPECT_EQ(Boxes(), (std::vector<std::string>(3, "X-charge command not recognized")));
}

// ---- The PIN pad ------------------------------------------------------------------------

// A PIN pad that answers each method from a script and records the calls.
class FakePinPad : public AutomationObject {
public:
    // Kept outside the pad, which is created by the provider and owned elsewhere; the log must
    // outlive every pad that refers to it.
    struct Log {
        std::vector<std::string> calls;
        std::map<std::string, int32_t> results;  // by method; 0 when not scripted
        int32_t resultProperty = 0;
    };
    explicit FakePinPad(Log& log) : log_(log) { }
    AutomationValue Call(std::string_view method, std::span<AutomationValue> args) override
    {
        // The call is written down before any argument is filled in, so arguments the pad gives
        // back appear as they came in: PromptDebitPIN(0,10.00,4111,,) ends with two empty ones.
        std::string call = std::string(method) + "(";
        for (std::size_t i = 0; i < args.size(); ++i)
            call += (i ? "," : "") + AutomationText(args[i]);
        log_.calls.push_back(call + ")");
        const std::string m(method);
        // Operations 15 and 16 use the first spelling and 17 to 20 the second; the comparison is
        // case-sensitive, so both are needed.
        if (m == "GetResultMessage" || m == "getresultmessage")
            return "message " + AutomationText(args[0]);
        // Results go back through the caller's own arguments, counted from 0: the fourth and fifth
        // here, the third for PromptSignature.
        if (m == "PromptDebitPIN") {
            args[3] = std::string("PINBLOCK");
            args[4] = std::string("KSN");
        }
        if (m == "PromptSignature") args[2] = std::string("SIGDATA");
        const auto r = log_.results.find(m);
        return r == log_.results.end() ? 0 : r->second;
    }
    AutomationValue Property(std::string_view name) override
    {
        // The leading dot tells a property read from a method call in the log.
        log_.calls.push_back("." + std::string(name));
        return log_.resultProperty;
    }

private:
    Log& log_;
};

TEST_F(XChargeTest, WithoutAPinPadTheOperationsSayTheDeviceIsMissing)
{
    for (int op = 15; op <= 20; ++op)
        EXPECT_EQ(Text("X_CHARGE(" + std::to_string(op) + ", 'x')"), "Device not initalized");
    EXPECT_FALSE(Bool("X_CHARGE(14)"));
    // Only operation 14 shows a box; 15 to 20 report the missing device through their result
    // alone.
    EXPECT_EQ(Boxes(),
              (std::vector<std::string>{"The Pin Pad Device has not been install Correctly"}));
    EXPECT_EQ(Text("X_CHARGE(16, 'a', 'b')"), "Device not initalized");
}

TEST_F(XChargeTest, ThePinPadIsDrivenByItsMethods)
{
    FakePinPad::Log log;
    // Must be in place before operation 14, which creates the pad. The log is declared first
    // because the provider and the pad keep a reference to it.
    ScopedAutomationProvider pad(kPinPadObjectName,
                                 [&log] { return std::make_unique<FakePinPad>(log); });
    ASSERT_TRUE(Bool("X_CHARGE(14)"));
    // Every read of .result now gives 4, hence "message 4" below. Operations 17 to 19 ask for it
    // even when the method returns 0. Operation 20 does so only after a nonzero return:
    // PromptSignature returns 1, yet the message is that of 4. Operations 15 and 16 use the
    // returned number itself.
    log.resultProperty = 4;
    struct Case {
        std::string call;
        std::map<std::string, int32_t> results;
        std::string expected;
        std::vector<std::string> calls;
    } cases[] = {
        {"15", {{"editsetup", 2}}, "message 2", {"editsetup(0)", "GetResultMessage(2)"}},
        {"16, '10.00', '4111'", {}, "[KSN][PINBLOCK]", {"PromptDebitPIN(0,10.00,4111,,)"}},
        {"16, '10.00', '4111'",
         {{"PromptDebitPIN", 3}},
         "message 3",
         {"PromptDebitPIN(0,10.00,4111,,)", "GetResultMessage(3)"}},
        {"17", {}, "message 4", {"close(0)", ".result", "getresultmessage(4)"}},
        {"18, 'Swipe card'",
         {},
         "message 4",
         {"DisplayText(0,Swipe card)", ".result", "getresultmessage(4)"}},
        {"19", {}, "message 4", {"Showlogo(0)", ".result", "getresultmessage(4)"}},
        {"20, 'Sign here'", {}, "SIGDATA", {"PromptSignature(0,Sign here,)"}},
        {"20, 'Sign here'",
         {{"PromptSignature", 1}},
         "message 4",
         {"PromptSignature(0,Sign here,)", ".result", "getresultmessage(4)"}},
    };
    for (const Case& c : cases) {
        // The pad lives on from case to case, so the calls of operation 14 and of the case before
        // must be dropped first.
        log.calls.clear();
        log.results = c.results;
        EXPECT_EQ(Text("X_CHARGE(" + c.call + ")"), c.expected) << c.call;
        EXPECT_EQ(log.calls, c.calls) << c.call;
    }
    EXPECT_TRUE(Boxes().empty());
}

}  // namespace
}  // namespace qel
