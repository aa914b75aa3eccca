// E-mail through the built runtime, as a person runs a program that mails: the settings'
// enciphered account, a message with two attachments sent over SMTP with STARTTLS and read
// back over POP3 from real local servers (tests/support/mail_servers.h), what it leaves on
// disk, and a refused login that the program survives. The list arguments are files of a
// folder (QELPRO_FORM_LISTS), in the place of a designed form's lists.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <string>

#include "app/form_list_files.h"
#include "core/program/program.h"
#include "core/program/program_writer.h"
#include "core/runtime/cipher.h"
#include "core/runtime/cipher_keys.h"
#include "tests/support/mail_servers.h"
#include "tests/support/runtime_process.h"
#include "tests/support/scoped_environment.h"

namespace qel {
namespace {

using namespace std::chrono_literals;
using namespace test;

class MailProcessTest : public RuntimeFolderTest {
protected:
    void SetUp() override
    {
        RuntimeFolderTest::SetUp();
        if (const std::string missing = LocalMailServers::MissingPackages(); !missing.empty())
            GTEST_SKIP() << "not installed:" << missing;
        std::string problem;
        ASSERT_TRUE(servers_.Start(problem)) << problem;
        ASSERT_TRUE(EnsureCipherKeyFile(folder_ / "keys"));
        fs::create_directories(data_ / "lists");
        fs::create_directories(data_ / "INBOX");
    }

    // The settings file, its texts enciphered with the run's key.
    void WriteSettings(const std::string& popPassword)
    {
        ScopedEnv keys("QELPRO_KEYS");
        keys.Set((folder_ / "keys").string());
        auto secret = [](const std::string& text) { return EncipherSetting(text); };
        WriteText(data_ / "QELPRO.INI",
                  "[Setup]\nDfltRunPrg=MAIL.RUN\nMainMenu=0\n"
                  "[QL5WIN]\nVideo Rows=25\nVideo Cols=80\n"
                  "[EMail Settings]\n"
                  "SMTP Server=" + secret("127.0.0.1") + "\n"
                  "SMTP Port=" + std::to_string(servers_.SmtpTlsPort()) + "\n"
                  "SMTP User Name=" + secret(LocalMailServers::kUser) + "\n"
                  "SMTP Pswd=" + secret(LocalMailServers::kPassword) + "\n"
                  "User EMail Address=" + secret("clerk@example.com") + "\n"
                  "User Name=" + secret("Order Clerk") + "\n"
                  "POP3 Server=" + secret("127.0.0.1") + "\n"
                  "POP3 Port=" + std::to_string(servers_.Pop3Port()) + "\n"
                  "POP3 User Name=" + secret(LocalMailServers::kUser) + "\n"
                  "POP3 Pswd=" + secret(popPassword) + "\n"
                  "Require TLS=1\nTimeout=5\n"
                  "CA File=" + servers_.CaFile() + "\n");
    }

    // Runs MAIL.RUN, which sends the definition in lists/MEMO.LINES, reads message 1 back,
    // saves its attachments into INBOX, deletes it, shows what it did and waits for a key.
    void Run()
    {
        WriteText(data_ / "MAIL.QEL",
                  "DEFINE OK,IN TYPE L\nDEFINE N,S,K TYPE I\nDEFINE LINE TYPE A SIZE 70\n"
                  "TRACE START 'MAIL.TXT'\n"
                  "OK = EMAIL(9, 'MEMO', 'LINES')\n"
                  "IN = EMAIL(0)\n"
                  "N = EMAIL(7)\n"
                  "S = 0\n"
                  "IF EMAIL(3, 1)\n  S = EMAIL(5, 'MEMO', 'FILES', 'INBOX')\nENDIF\n"
                  "IF EMAIL(8, 1)\n  OK = EMAIL(1)\nENDIF\n"
                  "LINE = 'Sent: ' + IIF(OK, 'yes', 'no') + ', signed on: ' + IIF(IN, 'yes', 'no')\n"
                  "TRACE WRITE LINE\n? LINE AT 2,2\n"
                  "LINE = 'Messages:' + STR(N, 2, 0) + ', attachments saved:' + STR(S, 2, 0)\n"
                  "TRACE WRITE LINE\n? LINE AT 2,3\n"
                  "TRACE STOP\n"
                  "K = INKEY('W')\nQUIT\n");
        Compile("MAIL.QEL", "MAIL.RUN");
        WriteText(data_ / "keys.txt", "snap results\nkey ENTER\n");
        const auto start = std::chrono::steady_clock::now();
        Runtime runtime(data_, {"."},
                        {system_, keys_, "QELPRO_FORM_LISTS=" + (data_ / "lists").string(),
                         "QELPRO_KEY_SCRIPT=" + (data_ / "keys.txt").string()});
        status_ = runtime.Wait(30s);
        took_ = std::chrono::steady_clock::now() - start;
        errors_ = runtime.Stderr();
    }

    LocalMailServers servers_;
    int status_ = -1;
    std::chrono::steady_clock::duration took_{};
    std::string errors_;
};

TEST_F(MailProcessTest, AProgramMailsTwoAttachmentsAndReadsThemBack)
{
    const std::string invoice = "Invoice 42\r\nTotal 9.50\r\n";
    const std::string scan("\x00\x01\xff\r\n.\r\nend", 11);
    WriteText(data_ / "invoice.txt", invoice);
    WriteText(data_ / "scan.bin", scan);
    WriteText(data_ / "lists" / "MEMO.LINES",
              "\\TO\r\nann@example.com, Ann Smith\r\n\\SUBJECT\r\nOrder 42\r\n"
              "\\BODY\r\nHello\r\n\r\nBye\r\n\\ATTACHMENTS\r\ninvoice.txt\r\nscan.bin\r\n");
    WriteText(data_ / "lists" / "MEMO.FILES", "");
    WriteSettings(LocalMailServers::kPassword);
    Run();

    EXPECT_EQ(status_, 0) << errors_;
    EXPECT_LT(took_, 15s);
    EXPECT_EQ(errors_.find("box "), std::string::npos) << errors_;
    const std::string written = Written("MAIL.TXT");
    for (const char* line : {"\nSent: yes, signed on: yes ", "\nMessages: 1, attachments saved: 2 "})
        EXPECT_NE(written.find(line), std::string::npos) << line << " in\n" << written;
    EXPECT_EQ(ReadAll(data_ / "INBOX" / "invoice.txt"), invoice);
    EXPECT_EQ(ReadAll(data_ / "INBOX" / "scan.bin"), scan);
    EXPECT_EQ(ReadAll(data_ / "lists" / "MEMO.FILES"),
              (data_ / "INBOX" / "invoice.txt").string() + "\r\n" +
                  (data_ / "INBOX" / "scan.bin").string() + "\r\n");
    // Deleted by the server once the session ended.
    EXPECT_TRUE(servers_.Messages().empty());
    EXPECT_NE(ReadAll(data_ / "results.txt").find(" Sent: yes, signed on: yes"), std::string::npos);
    KeepPicture("results");
}

TEST_F(MailProcessTest, ARefusedLoginIsAWarningAndTheProgramGoesOn)
{
    WriteText(data_ / "lists" / "MEMO.LINES", "\\TO\r\nann@example.com\r\n\\BODY\r\nHi\r\n");
    WriteSettings("not-the-password");
    Run();

    EXPECT_EQ(status_, 0) << errors_;
    EXPECT_LT(took_, 15s);
    const std::string written = Written("MAIL.TXT");
    for (const char* line : {"\nSent: yes, signed on: no ", "\nMessages: 0, attachments saved: 0 "})
        EXPECT_NE(written.find(line), std::string::npos) << line << " in\n" << written;
    EXPECT_NE(errors_.find("You could not sign on to your email account. The mail server "
                           "127.0.0.1:" + std::to_string(servers_.Pop3Port()) +
                           " refused the user name or password"),
              std::string::npos)
        << errors_;
    EXPECT_NE(errors_.find("You have not signed on to your email account."), std::string::npos);
    for (const char* secret : {"not-the-password", LocalMailServers::kPassword})
        EXPECT_EQ(errors_.find(secret), std::string::npos) << errors_;
    // The message was sent all the same, and stays in the mailbox.
    EXPECT_EQ(servers_.Messages().size(), 1u);
    KeepPicture("results");
}

// The files stand for lists only under names of letters, digits and "_", found in any case.
TEST(FormListFiles, NamesReachOnlyFilesOfTheFolder)
{
    TempFolder folder("qel-form-lists");
    WriteText(folder.path / "Memo.Lines", "one\r\ntwo\n");
    WriteText(folder.path / "secret", "no");
    FormListFiles lists(folder.path);
    const std::unique_ptr<TPrgData> made = BuildEmptyProgram(EmptyProgramOptions{});
    TPrgData& program = *made;
    EXPECT_EQ(lists.ListLines(program, "MEMO", "lines"), (std::vector<std::string>{"one", "two"}));
    EXPECT_TRUE(lists.SetListLines(program, "memo", "LINES", std::vector<std::string>{"three"}));
    EXPECT_EQ(ReadAll(folder.path / "Memo.Lines"), "three\r\n");
    for (const auto& [object, property] : std::vector<std::pair<std::string, std::string>>{
             {"..", "secret"}, {"x/..", "secret"}, {"MEMO", "LINES/../../secret"}, {"", "LINES"},
             {"MEMO", "NONE"}}) {
        EXPECT_FALSE(lists.ListLines(program, object, property)) << object << "." << property;
        EXPECT_FALSE(lists.SetListLines(program, object, property, {})) << object << "." << property;
    }
}

// Lines that never reach the disk (the file may grow no further, as on a full disk) are
// not reported as written.
TEST(FormListFiles, LinesThatCannotBeWrittenAreRefused)
{
    TempFolder folder("qel-form-lists");
    WriteText(folder.path / "Memo.Lines", "");
    FormListFiles lists(folder.path);
    const std::unique_ptr<TPrgData> made = BuildEmptyProgram(EmptyProgramOptions{});
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = lists.SetListLines(*made, "MEMO", "LINES", std::vector<std::string>{"three"});
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
}

}  // namespace
}  // namespace qel
