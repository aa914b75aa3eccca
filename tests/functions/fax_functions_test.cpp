// FAX and its fax component against a fake fax software object that records every call and
// answers from a script, and against the runtime's own fax software, the spool folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <chrono>
#include <functional>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/shared/runtime_settings.h"
#include "core/values/values.h"
#include "core/vm/expr_compiler.h"
#include "core/vm/operands.h"
#include "functions/fax_component.h"
#include "functions/fax_spool.h"
#include "tests/compiler/compile_fixture.h"
#include "tests/support/runtime_process.h"

namespace qel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The fax software's object: each call recorded as "Method(arg,arg)", answered 0 unless the
// script says otherwise.
class FakeFax : public AutomationObject {
public:
    // Kept outside the fake because one FAX call makes more than one object; the log gathers the
    // calls of all of them in one list. `made` counts the objects, and `results` holds the answer
    // of a method by its name.
    struct Log {
        int made = 0;
        std::vector<std::string> calls;
        std::map<std::string, int32_t> results;
        int32_t lastError = 0;
        int readyAfter = 1;  // IsEntryIDReady answers 1 from this question on; 0: never
        int asked = 0;
    };
    explicit FakeFax(Log& log) : log_(log) { ++log_.made; }
    // Records the call first and then picks the answer, so a call that the script refuses is in
    // the log too. Arguments are joined by commas, and a call without any is logged as "Done()".
    AutomationValue Call(std::string_view method, std::span<AutomationValue> args) override
    {
        std::string call = std::string(method) + "(";
        for (std::size_t i = 0; i < args.size(); ++i)
            call += (i ? "," : "") + AutomationText(args[i]);
        log_.calls.push_back(call + ")");
        const std::string m(method);
        if (m == "GetLastError") return log_.lastError;
        // Every question counts, also across sends. With readyAfter 3 the answers are 0, 0, 1;
        // with 0 the answer stays 0, whatever the count.
        if (m == "IsEntryIDReady")
            return ++log_.asked >= log_.readyAfter && log_.readyAfter > 0 ? 1 : 0;
        // The event fires while Send is still running, so a handler has been called by the time
        // Send returns. Before Connect there is no sink, and nothing fires.
        if (m == "Send" && sink_) {
            const std::array<AutomationValue, 2> event{std::string("ENTRY7"), int32_t{3}};
            sink_->Event(1, event);
        }
        const auto r = log_.results.find(m);
        // 0 means that the call succeeded, so a test makes a method fail by putting another number
        // in `results`.
        return r == log_.results.end() ? 0 : r->second;
    }
    AutomationValue Property(std::string_view) override { return {}; }
    void Connect(AutomationEvents* sink) override { sink_ = sink; }

private:
    Log& log_;
    AutomationEvents* sink_ = nullptr;
};

// Gives each test a folder of its own as the data folder, and the fake software if the test calls
// UseFake. Without that call the runtime's own software answers, or none.
class FaxTest : public test::CompileFixture {
protected:
    void SetUp() override
    {
        CompileFixture::SetUp();
        saved_ = Settings();
        // The process id and the test's name make the folder unique among tests that run at once.
        // What an earlier run may have left there is removed first.
        folder_ = fs::temp_directory_path() /
                  ("fax-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "spool");
        Settings().dataPath = folder_.string();
        // Short, so that a test in which the software never confirms ends soon. The 300 ms checked
        // further down is this value.
        Settings().faxConfirmWaitMs = 300;
    }
    void TearDown() override
    {
        Settings() = saved_;
        fs::remove_all(folder_);
        CompileFixture::TearDown();
    }
    // The fake takes the place of the fax software for as long as `fake_` holds the provider.
    // `log_` is declared before `fake_` and so is destroyed after it, which keeps the log valid
    // for as long as the provider can make objects.
    void UseFake()
    {
        fake_.emplace(kFaxObjectName, [this] { return std::make_unique<FakeFax>(log_); });
    }

    bool Bool(std::string_view text)
    {
        // An earlier evaluation may have stopped the program with a warning, and the flag would
        // still be set.
        program().run.stopFlag = false;
        return ValueToBool(Resolve(program(), CompileExpression(program(), text)));
    }
    // The calls of one send, from the restart of the software to its last "Done".
    std::vector<std::string> SendCalls() const
    {
        // Skips the first call, which the component makes when it is created. The log must hold at
        // least one call.
        return {log_.calls.begin() + 1, log_.calls.end()};
    }

    RuntimeSettings saved_;
    fs::path folder_;
    FakeFax::Log log_;
    std::optional<ScopedAutomationProvider> fake_;
};

// Compares the whole log, so a call that is added, dropped or moved fails the test. A change to
// the order in the component needs the same change in this list.
TEST_F(FaxTest, OneRecipientIsSentByTheFixedSequenceOfCalls)
{
    UseFake();
    EXPECT_TRUE(Bool("FAX('555-0100', 'Ann Smith', 'Acme', 'Invoice 7', '', '', '')"));
    const std::vector<std::string> expected = {
        "LeaveRunning()",                  // made by the component
        "Done()",                          // the send starts the software again
        "LeaveRunning()",
        "ResetGeneralSettings()",
        "SetUseCover(1)",
        "SetQuickCover(1)",
        "SetCoverText( )",                 // no cover text: a single blank
        "SetSubject(Invoice 7)",
        "SetPreviewFax(False)",
        "SetUseCreditCard(False)",
        "SetDeleteAfterSend(False)",
        "SetResolution(0)",
        "ShowCallProgess(False)",
        "ShowSendScreen(False)",
        "SetTo(Ann Smith)",
        "SetCompany(Acme)",
        "SetNumber(555-0100)",             // no country or area code: not set
        "SetPriority(2)",
        "AddRecipient()",
        "Send(True)",
        "GetLastError()",
        "IsEntryIDReady(0)",
        "Done()",                          // the component is freed
    };
    EXPECT_EQ(log_.calls, expected);
    // One object is made with the component and a second when the send starts the software again.
    EXPECT_EQ(log_.made, 2);
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
}

TEST_F(FaxTest, TheArgumentsChooseTheCoverTheDocumentAndTheOptions)
{
    UseFake();
    EXPECT_TRUE(Bool("FAX('555-0100', '', '', 'S', 'INV.PDF', 'COVER.CVP', 'Dear Ann' - CHR(13) "
                     "- CHR(10) - 'See attached', .T., .T.)"));
    // File names without a folder are taken from the data folder, joined with a backslash even
    // though the folder is a host path.
    const std::string full = folder_.string() + "\\";
    // Looks only for the presence of each call, as the test above fixes the order. A cover file
    // turns the quick cover off, and the two .T. arguments appear as SetPreviewFax(True) and
    // SetResolution(1).
    for (const std::string& call : std::vector<std::string>{"SetQuickCover(0)", "SetCoverFile(" + full + "COVER.CVP)",
          "SetCoverText(Dear Ann\r\nSee attached)", "SetPreviewFax(True)", "SetResolution(1)",
          "AddAttachmentFile(" + full + "INV.PDF)"})
        EXPECT_NE(std::find(log_.calls.begin(), log_.calls.end(), call), log_.calls.end())
            << call << ::testing::PrintToString(log_.calls);
}

// The component beyond what FAX asks of it: area and country codes, deliveries, priorities,
// billing, and its events.
TEST_F(FaxTest, TheComponentSendsWhatItsRecipientsAndOptionsSay)
{
    UseFake();
    std::string entry;
    int16_t index = 0;
    {
        // The block ends the component's life before the log is read, so its last "Done()" is in
        // the list. The variables its handler writes to are declared outside and outlive it.
        TRQMFax fax;
        fax.OnEntryIDReady = [&](TRQMFax&, const std::string& id, int16_t i) {
            entry = id;
            index = i;
        };
        fax.Cover = TCover::cNoCover;
        fax.Billing = true;
        fax.BillingKeywords = "  urgent ";
        // Filled completely before the next emplace_back, which may move the recipients and leave
        // this reference invalid.
        TRecipient& a = fax.Recipients.emplace_back();
        a.LocalNumber = "1";
        a.AreaCode = "212";
        a.CountryCode = "1";
        // A scheduled delivery sends its date and time, with two digits for each part: 31 December
        // 2009 becomes 12/31/09, and the time 13:05:09.
        a.Delivery = TDelivery::dScheduled;
        a.ScheduledDate = PackedDate::Of(2009, 12, 31);
        a.ScheduledTime = PackedTime::Of(13, 5, 9, 0);
        a.Priority = TPriority::pHigh;
        TRecipient& b = fax.Recipients.emplace_back();
        b.LocalNumber = "2";
        // Held and off-peak faxes send a single flag, SetHold(1) or SetOffPeak(1), in the place
        // where the scheduled one sends its date and time.
        b.Delivery = TDelivery::dHold;
        b.Priority = TPriority::pLow;
        // Left with its defaults: the number is sent empty and the priority is 2, between 1 for
        // low and 3 for high.
        fax.Recipients.emplace_back().Delivery = TDelivery::dOffPeak;
        EXPECT_TRUE(fax.Send());
    }
    EXPECT_EQ(entry, "ENTRY7");
    EXPECT_EQ(index, 3);
    const std::vector<std::string> calls = SendCalls();
    const auto from = std::find(calls.begin(), calls.end(), "SetUseCover(0)");
    ASSERT_NE(from, calls.end());
    // Without a cover the subject follows at once; the calls for the quick cover and the cover
    // text are left out.
    EXPECT_EQ(std::vector<std::string>(from, from + 2),
              (std::vector<std::string>{"SetUseCover(0)", "SetSubject()"}));
    const auto to = std::find(calls.begin(), calls.end(), "SetTo()");
    ASSERT_NE(to, calls.end());
    // Runs from the first recipient to the end, so it covers all three recipients, the billing
    // calls and the closing "Done()". The keywords lose their outer blanks: "  urgent " is sent as
    // "urgent".
    const std::vector<std::string> rest(to, calls.end());
    const std::vector<std::string> expected = {
        "SetTo()", "SetCompany()", "SetCountryCode(1)", "SetAreaCode(212)", "SetNumber(1)",
        "SetDate(12/31/09)", "SetTime(13:05:09)", "SetPriority(3)", "AddRecipient()",
        "SetTo()", "SetCompany()", "SetNumber(2)", "SetHold(1)", "SetPriority(1)",
        "AddRecipient()",
        "SetTo()", "SetCompany()", "SetNumber()", "SetOffPeak(1)", "SetPriority(2)",
        "AddRecipient()",
        "EnableBillingCodeKeyWords(1)", "SetKeywords(urgent)",
        "Send(True)", "GetLastError()", "IsEntryIDReady(0)", "Done()"};
    EXPECT_EQ(rest, expected);
}

// Event 1 is the ready entry, 2 a received fax and 3 a status. An event without a handler still
// answers 0, so the software does not take it for an error.
TEST_F(FaxTest, TheEventSinkMapsDispatchNumbersToEvents)
{
    UseFake();
    TRQMFax fax;
    std::vector<std::string> seen;
    fax.OnReceivedEvent = [&](TRQMFax&, const std::string& id) { seen.push_back("got " + id); };
    fax.OnStatus = [&](TRQMFax&, const std::string& id) {
        // The exception must not reach the software that raised the event; the sink turns it into
        // an error code.
        if (id == "bad") throw std::runtime_error("handler failed");
        seen.push_back("status " + id);
    };
    TEventSink sink(fax);
    const std::array<AutomationValue, 1> id{std::string("E1")};
    const std::array<AutomationValue, 1> bad{std::string("bad")};
    EXPECT_EQ(sink.Event(1, id), 0);  // no handler: ignored
    EXPECT_EQ(sink.Event(2, id), 0);
    EXPECT_EQ(sink.Event(3, id), 0);
    // A number outside the known events is refused with its own code.
    EXPECT_EQ(sink.Event(4, id), kAutomationUnknownMember);
    EXPECT_EQ(sink.Event(3, bad), kAutomationException);
    EXPECT_EQ(seen, (std::vector<std::string>{"got E1", "status E1"}));
}

// The software takes each call but reports a code through GetLastError after Send. FAX then shows
// the text for that code and answers false; code 13 shows the general text. The log grows from
// case to case, so only its last entry is checked.
TEST_F(FaxTest, AnErrorOfTheSoftwareShowsItsText)
{
    UseFake();
    const std::map<int32_t, std::string> cases = {
        {7, "Could not set the current recipient, most likely the index is out of range."},
        {13, "<Unknown Error>"},
        {128, "No Internet Fax password."},
    };
    for (const auto& [code, text] : cases) {
        log_.lastError = code;
        EXPECT_FALSE(Bool("FAX('555-0100')")) << code;
        EXPECT_EQ(Boxes().back(), text) << code;
        EXPECT_EQ(log_.calls.back(), "Done()") << code;
    }
}

// A number of blanks counts as none. The check comes before the software is started, so no object
// is made.
TEST_F(FaxTest, ANumberIsRequired)
{
    UseFake();
    EXPECT_FALSE(Bool("FAX('   ', 'Ann')"));
    EXPECT_EQ(Boxes(), (std::vector<std::string>{
                           "You must specify at least a phone number to send a fax"}));
    EXPECT_EQ(log_.made, 0);
}

// A failure never shows the success text: no software, and software that never confirms.
TEST_F(FaxTest, NoSoftwareOrNoConfirmationIsAFailure)
{
    // With neither a spool folder nor the fake there is nothing to make the object from. This part
    // must run before UseFake, which would supply one.
    Settings().faxSpoolFolder.clear();
    EXPECT_FALSE(Bool("FAX('555-0100')"));
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Fax software not available"}));

    UseFake();
    log_.readyAfter = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Bool("FAX('555-0100')"));
    const auto took = std::chrono::steady_clock::now() - start;
    // At least the whole wait must pass before the send gives up. The upper limit is wide, so a
    // slow machine does not fail the test.
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 3s);
    EXPECT_EQ(Boxes().back(), std::string(kFaxNotConfirmedText));
    // The component asks again and again during the wait, not just once at its end.
    EXPECT_GT(log_.asked, 3);
    EXPECT_EQ(log_.calls.back(), "Done()");
}

// A call the software refuses ends the send and the function, and the software is still
// told "Done".
TEST_F(FaxTest, ARefusedCallEndsTheSendAndTheSoftwareIsStillReleased)
{
    UseFake();
    // Any answer but 0 is a refusal. SetSubject comes early in the sequence, after the software is
    // started and before the first recipient.
    log_.results["SetSubject"] = 1;
    ASSERT_TRUE(Compile({"DEFINE OK TYPE L", "OK = FAX('555-0100', '', '', 'S')", "OK = .T.",
                         "QUIT"}));
    Run();
    ASSERT_FALSE(Boxes().empty());
    EXPECT_NE(Boxes().back().find("FAX: WinFax Check"), std::string::npos) << Boxes().back();
    EXPECT_EQ(log_.calls.back(), "Done()");
    // SetTo comes after SetSubject, so its absence shows that the send stopped at the refused
    // call.
    EXPECT_EQ(std::count(log_.calls.begin(), log_.calls.end(), "SetTo()"), 0);
}

// ---- The spool ----------------------------------------------------------------------------

class FaxSpoolTest : public FaxTest {
protected:
    // The base SetUp must come first: it saves the settings and creates the spool folder. No fake
    // is installed, so FAX reaches the runtime's own spool.
    void SetUp() override
    {
        FaxTest::SetUp();
        Settings().faxSpoolFolder = (folder_ / "spool").string();
    }
    // A folder is listed in no fixed order, so the tests use an index only after checking that
    // there is a single job.
    std::vector<fs::path> Jobs() const
    {
        std::vector<fs::path> jobs;
        for (const auto& e : fs::directory_iterator(folder_ / "spool")) jobs.push_back(e.path());
        return jobs;
    }
    static mode_t Mode(const fs::path& path)
    {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0);
        // Keeps the nine permission bits and drops the file type, so a folder and a file can be
        // compared with plain octal numbers.
        return st.st_mode & 0777;
    }
};

TEST_F(FaxSpoolTest, ASentFaxIsAJobInTheSpool)
{
    // The call asks for INVOICE.TXT, so the file must be found whatever its case. The copy in the
    // job keeps the name it has on disk.
    test::WriteText(folder_ / "Invoice.txt", "Invoice 7: 10.00\n");
    EXPECT_TRUE(Bool("FAX('555-0100', 'Ann Smith', 'Acme', 'Invoice 7', 'INVOICE.TXT', '', "
                     "'Dear Ann' - CHR(13) - CHR(10) - 'Caf' - CHR(233))"));
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
    const std::vector<fs::path> jobs = Jobs();
    ASSERT_EQ(jobs.size(), 1u);
    const fs::path job = jobs[0];
    EXPECT_TRUE(job.filename().string().starts_with("QELFAX")) << job;
    // The job folder and its files are open to their owner alone, since they hold the recipient's
    // data and the document.
    EXPECT_EQ(Mode(job), 0700u);
    EXPECT_EQ(test::ReadAll(job / "attachment-1-Invoice.txt"), "Invoice 7: 10.00\n");
    EXPECT_EQ(Mode(job / "fax.json"), 0600u);
    EXPECT_EQ(Mode(job / "attachment-1-Invoice.txt"), 0600u);

    // Text that is not valid JSON gives an empty object here, and the checks below then fail on
    // empty values.
    const QJsonObject fax =
        QJsonDocument::fromJson(QByteArray::fromStdString(test::ReadAll(job / "fax.json")))
            .object();
    EXPECT_EQ(fax["subject"].toString(), "Invoice 7");
    EXPECT_EQ(fax["resolution"].toString(), "standard");
    EXPECT_EQ(fax["cover"].toObject()["kind"].toString(), "quick");
    // The program's text is in code page 1252, where 233 is é; the job file is UTF-8, so the
    // character must be converted.
    EXPECT_EQ(fax["cover"].toObject()["text"].toString(), QString::fromUtf8("Dear Ann\r\nCafé"));
    const QJsonArray recipients = fax["recipients"].toArray();
    ASSERT_EQ(recipients.size(), 1);
    const QJsonObject ann = recipients[0].toObject();
    EXPECT_EQ(ann["name"].toString(), "Ann Smith");
    EXPECT_EQ(ann["company"].toString(), "Acme");
    EXPECT_EQ(ann["number"].toString(), "555-0100");
    EXPECT_EQ(ann["delivery"].toString(), "now");
    EXPECT_EQ(ann["priority"].toInt(), 2);
    const QJsonArray attachments = fax["attachments"].toArray();
    ASSERT_EQ(attachments.size(), 1);
    EXPECT_EQ(attachments[0].toObject()["file"].toString(), "attachment-1-Invoice.txt");
}

// Each case fails for a reason of its own: a missing attachment, a missing cover, and a number one
// digit over the limit. The folder is checked after all of them, so a job left half written by any
// one would show.
TEST_F(FaxSpoolTest, AJobThatCannotBeSentLeavesNothingInTheSpool)
{
    test::WriteText(folder_ / "cover.cvp", "cover");
    const std::string tooLong(kFaxSpoolMaxNumber + 1, '5');
    const std::map<std::string, std::string> cases = {
        {"FAX('555-0100', '', '', '', 'MISSING.PDF')",
         "The attachment was not found in the attachment database."},
        {"FAX('555-0100', '', '', '', '', 'NOCOVER.CVP')",
         "The cover page was not found in the cover page database."},
        {"FAX('" + tooLong + "')", "Number too long."},
    };
    for (const auto& [call, text] : cases) {
        EXPECT_FALSE(Bool(call)) << call;
        EXPECT_EQ(Boxes().back(), text) << call;
    }
    EXPECT_TRUE(Jobs().empty());
    // A cover file is copied with the job.
    EXPECT_TRUE(Bool("FAX('555-0100', '', '', '', '', 'COVER.CVP')"));
    // The failed sends left the spool empty, so the single job is the one just sent.
    ASSERT_EQ(Jobs().size(), 1u);
    EXPECT_EQ(test::ReadAll(Jobs()[0] / "cover-cover.cvp"), "cover");
}

// The spool's own answers, below FAX: no recipient, no number, nothing to send.
TEST_F(FaxSpoolTest, TheSpoolAnswersTheSoftwaresErrorCodes)
{
    // Makes a new object for each case, so no recipient or cover is carried over from the last
    // one. What Send returns is ignored; the code is read from GetLastError, as the component
    // does.
    const auto send = [](const std::function<void(AutomationObject&)>& fill) {
        std::unique_ptr<AutomationObject> spool = CreateAutomationObject(kFaxObjectName);
        EXPECT_NE(spool, nullptr);
        fill(*spool);
        spool->Call("Send", {false});
        return AutomationInt(spool->Call("GetLastError", {}));
    };
    // 8 means no recipient, 2 a recipient without a number, and 1 a fax with neither cover nor
    // attachment, which has nothing to send. None of them may leave a job behind.
    EXPECT_EQ(send([](AutomationObject& s) { s.Call("SetUseCover", {1}); }), 8);
    EXPECT_EQ(send([](AutomationObject& s) {
                  s.Call("SetUseCover", {1});
                  s.Call("AddRecipient", {});
              }),
              2);
    EXPECT_EQ(send([](AutomationObject& s) {
                  s.Call("SetNumber", {std::string("1")});
                  s.Call("AddRecipient", {});
              }),
              1);
    EXPECT_TRUE(Jobs().empty());
    std::unique_ptr<AutomationObject> spool = CreateAutomationObject(kFaxObjectName);
    // An unknown method throws, while a fax that cannot be sent is reported as a code.
    EXPECT_THROW(spool->Call("NoSuchMethod", {}), AutomationError);
    // A spool folder that does not exist counts as no fax software: no object is made.
    Settings().faxSpoolFolder = (folder_ / "missing").string();
    EXPECT_EQ(CreateAutomationObject(kFaxObjectName), nullptr);
}

}  // namespace
}  // namespace qel
