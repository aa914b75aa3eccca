// Card payment and fax through the built runtime, as a person runs a program
// (tests/support/runtime_process.h): a sale against a scripted payment processor that
// answers the requests in the transaction folder the settings name, or never answers; and
// faxes left as jobs in the spool folder the settings name.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/fake_payment_processor.h"
#include "tests/support/runtime_process.h"

namespace qel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace test;

// Each test gives the fixture a program and settings, lets a real runtime run it to the end, and
// judges by what is left behind: the trace file, the error output and the files in the transaction
// or spool folder. RunProgram must come first, since it fills `stderr_` and makes the trace that
// Traced reads.
class PaymentFaxProcess : public RuntimeFolderTest {
protected:
    // Runs the program with the settings' extra sections; its exit status within seconds.
    int RunProgram(const std::string& source, const std::string& settings)
    {
        // `settings` lands after the keys of [Setup], so it has to open with a section header of
        // its own; an empty text leaves that section without its software.
        WriteText(data_ / "QELPRO.INI", "[Setup]\nDfltRunPrg=P.RUN\nMainMenu=0\n" + settings);
        WriteText(data_ / "P.QEL", source);
        Compile("P.QEL", "P.RUN");
        Runtime runtime(data_, {"."}, {system_, keys_});
        // Stderr is read after Wait, so it holds the output up to the program's end.
        const int status = runtime.Wait(15s);
        stderr_ = runtime.Stderr();
        return status;
    }
    // The lines the program wrote to its trace, without the trace's header and the blanks
    // that pad its field.
    std::string Traced(const std::string& file)
    {
        std::istringstream in(Written(file));
        std::string line, out;
        while (std::getline(in, line)) {
            // The prefixes must match the header letter for letter, odd spelling included, or the
            // header would stay in the result.
            if (line.starts_with("QELPRo verion") || line.starts_with("Trace log Started"))
                continue;
            // On a line of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the
            // line is kept as an empty one.
            out += line.substr(0, line.find_last_not_of(' ') + 1) + "\n";
        }
        return out;
    }
    // The folder must exist, or directory_iterator throws; the order of the result is unspecified,
    // so callers test for none or for exactly one.
    std::vector<fs::path> FilesIn(const fs::path& folder) const
    {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path());
        return files;
    }
    std::string stderr_;
};

// The second sale differs in the double quotes round Smith, which the request's quoted fields
// cannot carry. OK and SENT are traced as Y or N ahead of the answer, so one line shows all three
// calls.
const char* const kSale =
    "DEFINE OK,SENT TYPE L\n"
    "DEFINE ANS TYPE A SIZE 60\n"
    "DEFINE LINE TYPE A SIZE 80\n"
    "TRACE START 'SALE.TXT'\n"
    "OK = X_CHARGE(1, '')\n"
    "SENT = X_CHARGE(2, '1001', 'Ann, Smith', '4111111111111111', '12/29', '10.00', "
    "'clerk 7', 'ref 1', 'counter')\n"
    "ANS = X_CHARGE(3)\n"
    "LINE = IIF(OK, 'Y', 'N') + IIF(SENT, 'Y', 'N') + ' ' + ANS\n"
    "TRACE WRITE LINE\n"
    "SENT = X_CHARGE(2, '1002', 'Ann \"Smith\"', '4111111111111111')\n"
    "LINE = 'second ' + IIF(SENT, 'Y', 'N')\n"
    "TRACE WRITE LINE\n"
    "TRACE STOP\n"
    "QUIT\n";

TEST_F(PaymentFaxProcess, AProgramMakesASaleAgainstThePaymentSoftware)
{
    const fs::path trans = folder_ / "trans";
    fs::create_directories(trans);
    FakePaymentProcessor processor(trans);
    // The 300 ms make the program wait for its answer, and the second line of the answer must not
    // reach ANS.
    processor.Script({"A,APPROVED,OK1234\r\nA,more\r\n", 300ms});
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(RunProgram(kSale, "[X-Charge]\nTRANSACTIONDIR=" + trans.string() + "\n"), 0)
        << stderr_;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);

    // One request is expected although the program sends two: the refused one never reached the
    // folder. The fields stand in another order than the call's arguments, and the comma in "Ann,
    // Smith" stays inside its quotes.
    EXPECT_EQ(processor.Requests(),
              (std::vector<std::string>{
                  "\"C1\",\"counter\",\"12/29\",\"1001\",\"Ann, Smith\",\"4111111111111111\","
                  "\"ref 1\",\"clerk 7\",\"10.00\"\r\n"}));
    EXPECT_EQ(Traced("SALE.TXT"), "YY A,APPROVED,OK1234\nsecond N\n");
    // The request whose name would have shifted its fields was refused with a warning; no
    // card number reached the trace or the messages.
    EXPECT_NE(stderr_.find("one of its values holds a double quote or a line break"),
              std::string::npos)
        << stderr_;
    // The first four digits are enough to search for, so a number cut short is found as well.
    EXPECT_EQ(ReadAll(data_ / "SALE.TXT").find("4111"), std::string::npos);
    EXPECT_EQ(stderr_.find("4111"), std::string::npos) << stderr_;
    // The answer was taken, and the software took the request.
    EXPECT_TRUE(FilesIn(trans).empty());
}

TEST_F(PaymentFaxProcess, ASaleThatIsNeverAnsweredEndsWithinTheSettingsWait)
{
    const fs::path trans = folder_ / "trans";
    fs::create_directories(trans);
    FakePaymentProcessor processor(trans);
    processor.Script({"", 0ms, true});
    const auto start = std::chrono::steady_clock::now();
    // AnswerWait belongs to [X-Charge] because it follows TRANSACTIONDIR there.
    ASSERT_EQ(RunProgram(kSale, "[X-Charge]\nTRANSACTIONDIR=" + trans.string() +
                                    "\nAnswerWait=1000\n"),
              0)
        << stderr_;
    const auto took = std::chrono::steady_clock::now() - start;
    // The clock starts before the compile, so both bounds cover that and the start of the runtime
    // as well as the wait of one second.
    EXPECT_GE(took, 1s);
    EXPECT_LT(took, 8s);
    // SENT is still Y, as the request itself was written. Of the two blanks after YY, one comes
    // from the program and the other opens the answer text.
    EXPECT_EQ(Traced("SALE.TXT"),
              "YY  N No Answer from Server.. X-charge may not be running\nsecond N\n");
}

TEST_F(PaymentFaxProcess, AFaxIsLeftAsAJobInTheSpoolFolder)
{
    const fs::path spool = folder_ / "spool";
    fs::create_directories(spool);
    // The program asks for 'invoice.txt' in small letters, so the file must be found whatever its
    // case; the job then carries the name as it is on disk.
    WriteText(data_ / "INVOICE.TXT", "Invoice 7: 10.00\n");
    ASSERT_EQ(RunProgram("DEFINE OK TYPE L\n"
                         "DEFINE LINE TYPE A SIZE 40\n"
                         "TRACE START 'FAX.TXT'\n"
                         "OK = FAX('555-0100', 'Ann Smith', 'Acme', 'Invoice 7', 'invoice.txt', "
                         "'', 'Thank you')\n"
                         "LINE = 'sent ' + IIF(OK, 'Y', 'N')\n"
                         "TRACE WRITE LINE\n"
                         "OK = FAX('555-0101', 'Bob', '', '', 'MISSING.PDF')\n"
                         "LINE = 'missing ' + IIF(OK, 'Y', 'N')\n"
                         "TRACE WRITE LINE\n"
                         "TRACE STOP\n"
                         "QUIT\n",
                         "[Fax]\nSpoolFolder=" + spool.string() + "\n"),
              0)
        << stderr_;
    EXPECT_EQ(Traced("FAX.TXT"), "sent Y\nmissing N\n");
    EXPECT_NE(stderr_.find("The attachment was not found in the attachment database."),
              std::string::npos)
        << stderr_;
    const std::vector<fs::path> jobs = FilesIn(spool);
    // The second fax, whose attachment is missing, must leave no job at all. This is an ASSERT
    // because `jobs[0]` is read next.
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(ReadAll(jobs[0] / "attachment-1-INVOICE.TXT"), "Invoice 7: 10.00\n");
    const std::string job = ReadAll(jobs[0] / "fax.json");
    // The quotes are part of each search, so a value must stand whole in the JSON and not inside a
    // longer one.
    for (const char* part : {"\"Ann Smith\"", "\"555-0100\"", "\"Invoice 7\"", "\"Thank you\""})
        EXPECT_NE(job.find(part), std::string::npos) << part << job;
}

TEST_F(PaymentFaxProcess, WithoutASpoolFolderThereIsNoFaxSoftware)
{
    // An exit status of 0 shows that a fax that cannot be sent does not end the program with an
    // error.
    ASSERT_EQ(RunProgram("DEFINE OK TYPE L\n"
                         "OK = FAX('555-0100')\n"
                         "QUIT\n",
                         ""),
              0)
        << stderr_;
    EXPECT_NE(stderr_.find("Fax software not available"), std::string::npos) << stderr_;
    EXPECT_EQ(stderr_.find("OK-Success."), std::string::npos) << stderr_;
}

}  // namespace
}  // namespace qel
