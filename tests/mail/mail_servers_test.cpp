// EMAIL against real mail servers that the test starts for itself (tests/support/
// mail_servers.h): an SMTP server that delivers into a Maildir and a POP3 server over that
// Maildir, both offering STARTTLS with a throw-away certificate. One process runs every case
// against one pair of servers, so they start once. The list arguments are a fake form's lists.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/shared/runtime_services.h"
#include "core/shared/runtime_settings.h"
#include "core/values/date_time_format.h"
#include "core/values/values.h"
#include "core/vm/expr_compiler.h"
#include "core/vm/operands.h"
#include "tests/compiler/compile_fixture.h"
#include "tests/support/fake_form_lists.h"
#include "tests/support/mail_servers.h"
#include "tests/support/scoped_environment.h"

namespace qel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::LocalMailServers;

// The one pair of servers of the process: started before the first case, stopped after
// the last. Missing packages skip the suite; servers that are installed but do not start
// fail every case with the reason.
class MailServersEnvironment final : public ::testing::Environment {
public:
    void SetUp() override
    {
        skip = LocalMailServers::MissingPackages();
        if (!skip.empty()) return;
        servers = std::make_unique<LocalMailServers>();
        if (!servers->Start(problem)) servers.reset();
    }
    void TearDown() override { servers.reset(); }

    static inline std::unique_ptr<LocalMailServers> servers;
    static inline std::string skip;
    static inline std::string problem;
};
const ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new MailServersEnvironment);

constexpr std::string_view kNotSignedOn = "You have not signed on to your email account.";

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The header part of a delivered message.
std::string Headers(const std::string& message)
{
    return message.substr(0, message.find("\n\n") == std::string::npos ? message.find("\r\n\r\n")
                                                                        : message.find("\n\n"));
}

class MailServersTest : public test::CompileFixture {
protected:
    void SetUp() override
    {
        CompileFixture::SetUp();
        if (!MailServersEnvironment::skip.empty())
            GTEST_SKIP() << "not installed:" << MailServersEnvironment::skip;
        ASSERT_NE(MailServersEnvironment::servers, nullptr) << MailServersEnvironment::problem;
        ASSERT_FALSE(folder_.path.empty());
        saved_ = Settings().mail;
        MailSettings& m = Settings().mail;
        m.smtpServer = "127.0.0.1";
        m.smtpPort = Servers().SmtpTlsPort();
        m.smtpUserName = LocalMailServers::kUser;
        m.smtpPassword = LocalMailServers::kPassword;
        m.userEmailAddress = "clerk@example.com";
        m.userName = "Order Clerk";
        m.pop3Server = "127.0.0.1";
        m.pop3Port = Servers().Pop3Port();
        m.pop3UserName = LocalMailServers::kUser;
        m.pop3Password = LocalMailServers::kPassword;
        m.requireTls = true;
        m.timeoutSeconds = 5;
        m.caFile = Servers().CaFile();
        services_->forms = &lists_;
        Servers().EmptyMailbox();
    }
    void TearDown() override
    {
        if (saved_) {
            Eval("EMAIL(1)");
            Settings().mail = *saved_;
        }
        CompileFixture::TearDown();
    }

    static LocalMailServers& Servers() { return *MailServersEnvironment::servers; }

    std::string Eval(std::string_view text)
    {
        SetCurrentProgram(&program());
        program().run.stopFlag = false;
        std::string value = ValueToText(Resolve(program(), CompileExpression(program(), text)));
        value.erase(value.find_last_not_of(' ') + 1);
        value.erase(0, value.find_first_not_of(' '));
        return value;
    }
    std::string File(const std::string& name, const std::string& bytes)
    {
        const fs::path path = folder_.path / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    fs::path Folder(const std::string& name)
    {
        fs::create_directories(folder_.path / name);
        return folder_.path / name;
    }
    // Whether any box shown so far holds a password of the servers.
    bool PasswordShown() const
    {
        return Shown(LocalMailServers::kPassword) || Shown("wrong-pw");
    }
    void Define(std::vector<std::string> lines) { lists_.List("MEMO", "LINES") = std::move(lines); }

    ServicesScope services_;
    test::FakeFormLists lists_;
    test::TempFolder folder_{"qel-mail"};
    std::optional<MailSettings> saved_;
};

// A message with two attachments goes out over STARTTLS with a login, and comes back over
// POP3 (STLS): its headers, texts and attachments as EMAIL reads them, and the deletion,
// which the server applies only when the session ends.
TEST_F(MailServersTest, AMessageWithTwoAttachmentsGoesOutAndComesBack)
{
    const std::string binary("\x00\x01\xff\r\n.\r\nend", 11);
    const std::string a = File("invoice.txt", "Invoice 42\r\nTotal 9.50\r\n");
    const std::string b = File("scan.bin", binary);
    Define({"lines before the first section are ignored", "\\to", "ann@example.com, Ann Smith",
            "\\CC", "cc1@example.com;cc2@example.com;", "\\BCC", "hidden@example.com",
            "\\SUBJECT", "Order 42\r\nBcc: injected@example.com", "\\BODY", "Hello", "", "Bye",
            "\\ATTACHMENTS", a, b, "\\RECEIPT", "clerk@example.com, Order Clerk"});
    EXPECT_EQ(Eval("EMAIL(9, 'MEMO', 'LINES')"), ".T.") << ::testing::PrintToString(Boxes());
    ASSERT_TRUE(Servers().WaitForMessages(1));

    const std::string delivered = Servers().Messages()[0];
    const std::string headers = Headers(delivered);
    EXPECT_NE(headers.find("From: Order Clerk <clerk@example.com>"), std::string::npos) << headers;
    EXPECT_NE(headers.find("Reply-To: Order Clerk <clerk@example.com>"), std::string::npos);
    EXPECT_NE(headers.find("To: Ann Smith <ann@example.com>"), std::string::npos) << headers;
    EXPECT_NE(headers.find("cc1@example.com, cc2@example.com"), std::string::npos) << headers;
    EXPECT_NE(headers.find("Disposition-Notification-To: Order Clerk <clerk@example.com>"),
              std::string::npos);
    // The blind copy is in the envelope only; the subject's line break added no header.
    EXPECT_NE(headers.find("X-RcptTo: ann@example.com, cc1@example.com, cc2@example.com, "
                           "hidden@example.com"),
              std::string::npos)
        << headers;
    EXPECT_EQ(delivered.find("hidden@example.com"), delivered.rfind("hidden@example.com"));
    EXPECT_EQ(headers.find("\nBcc:"), std::string::npos) << headers;
    EXPECT_NE(headers.find("Subject: Order 42Bcc: injected@example.com"), std::string::npos);

    EXPECT_EQ(Eval("EMAIL(0)"), ".T.") << ::testing::PrintToString(Boxes());
    EXPECT_EQ(Eval("EMAIL(7)"), "1");
    lists_.List("MEMO", "HEADERS") = {"old line"};
    EXPECT_EQ(Eval("EMAIL(2, 'MEMO', 'HEADERS')"), "1");
    const std::string today = FormatDateTime("ddddd", Now());
    EXPECT_EQ(lists_.List("MEMO", "HEADERS"),
              (std::vector<std::string>{"Order Clerk <clerk@example.com>",
                                        "Order 42Bcc: injected@example.com", today}));
    lists_.List("MEMO", "LINE");
    EXPECT_EQ(Eval("EMAIL(10, 'MEMO', 'LINE', '%s on %s, 100%%')"), "1");
    EXPECT_EQ(lists_.List("MEMO", "LINE"),
              std::vector<std::string>{"Order Clerk <clerk@example.com> on Order 42Bcc: "
                                       "injected@example.com, 100%"});

    EXPECT_EQ(Eval("EMAIL(3, 1)"), ".T.");
    lists_.List("MEMO", "TEXT");
    EXPECT_EQ(Eval("EMAIL(4, 'MEMO', 'TEXT', 1)"), "3");
    EXPECT_EQ(lists_.List("MEMO", "TEXT"), (std::vector<std::string>{"Hello", "", "Bye"}));
    EXPECT_EQ(Eval("EMAIL(4, 'MEMO', 'TEXT', 2)"), "0");

    const fs::path saved = Folder("saved");
    lists_.List("MEMO", "FILES");
    EXPECT_EQ(Eval("EMAIL(5, 'MEMO', 'FILES', '" + saved.string() + "', .T.)"), "2");
    EXPECT_EQ(lists_.List("MEMO", "FILES"), (std::vector<std::string>{"invoice.txt", "scan.bin"}));
    EXPECT_TRUE(fs::is_empty(saved));
    EXPECT_EQ(Eval("EMAIL(5, 'MEMO', 'FILES', '" + saved.string() + "')"), "2");
    EXPECT_EQ(lists_.List("MEMO", "FILES"),
              (std::vector<std::string>{(saved / "invoice.txt").string(),
                                        (saved / "scan.bin").string()}));
    EXPECT_EQ(ReadFile(saved / "invoice.txt"), ReadFile(a));
    EXPECT_EQ(ReadFile(saved / "scan.bin"), binary);

    EXPECT_EQ(Eval("EMAIL(8, 2)"), ".F.");  // there is one message
    EXPECT_EQ(Eval("EMAIL(8, 1)"), ".T.");
    EXPECT_EQ(Servers().Messages().size(), 1u);
    EXPECT_EQ(Eval("EMAIL(1)"), ".T.");
    EXPECT_TRUE(Servers().Messages().empty());
    EXPECT_EQ(Boxes().size(), 0u) << ::testing::PrintToString(Boxes());
}

// STARTTLS is taken when the server offers it; "Require TLS" refuses a server that does
// not, before any password is sent, and without it the send goes in clear.
TEST_F(MailServersTest, RequireTlsRefusesAServerWithoutIt)
{
    Define({"\\TO", "ann@example.com", "\\BODY", "Hi"});
    Settings().mail.smtpPort = Servers().SmtpPort();
    EXPECT_EQ(Eval("EMAIL(9, 'MEMO', 'LINES')"), ".F.");
    EXPECT_TRUE(Shown("no secure (TLS) connection")) << ::testing::PrintToString(Boxes());
    EXPECT_TRUE(Servers().Messages().empty());

    // Without the rule it goes in clear; a file that is missing is left out with a warning.
    Settings().mail.requireTls = false;
    const std::string missing = (folder_.path / "missing.txt").string();
    Define({"\\TO", "ann@example.com", "\\BODY", "Hi", "\\ATTACHMENTS", missing});
    const std::size_t boxes = Boxes().size();
    EXPECT_EQ(Eval("EMAIL(9, 'MEMO', 'LINES')"), ".T.");
    ASSERT_EQ(Boxes().size(), boxes + 1);
    EXPECT_EQ(Boxes().back(), "The file: " + missing +
                                  " cannot be found and will not be attached to this message.");
    ASSERT_TRUE(Servers().WaitForMessages(1));
    EXPECT_EQ(Servers().Messages()[0].find("multipart"), std::string::npos);

    // The certificate must be trusted: without it the secure server is refused.
    Settings().mail.smtpPort = Servers().SmtpTlsPort();
    Settings().mail.caFile.clear();
    EXPECT_EQ(Eval("EMAIL(9, 'MEMO', 'LINES')"), ".F.");
    EXPECT_FALSE(PasswordShown());
}

TEST_F(MailServersTest, ARefusedLoginIsAWarningAndTheProgramGoesOn)
{
    Define({"\\TO", "ann@example.com", "\\BODY", "Hi"});
    EXPECT_EQ(Eval("EMAIL(9, 'MEMO', 'LINES', 0, '127.0.0.1', 'wrong-pw')"), ".F.");
    EXPECT_TRUE(Shown("refused the user name or password")) << ::testing::PrintToString(Boxes());
    EXPECT_EQ(Eval("EMAIL(0, 0, 0, 0, '127.0.0.1', 'wrong-pw')"), ".F.");
    EXPECT_EQ(Boxes().size(), 2u) << ::testing::PrintToString(Boxes());
    EXPECT_EQ(Eval("EMAIL(7)"), "0");
    EXPECT_TRUE(Shown(kNotSignedOn));
    EXPECT_FALSE(PasswordShown()) << ::testing::PrintToString(Boxes());
    EXPECT_TRUE(Servers().Messages().empty());
    // The right password from the settings signs on after all.
    EXPECT_EQ(Eval("EMAIL(0)"), ".T.");
}

// A listening socket that takes connections and never answers stands for a server that
// stalls; a port that nothing listens on for one that is down. Both end within the time-out.
TEST_F(MailServersTest, AServerThatIsDownOrStallsEndsWithinTheTimeout)
{
    const int stall = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(stall, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(stall, 8), 0);
    ASSERT_EQ(::getsockname(stall, reinterpret_cast<sockaddr*>(&address), &size), 0);
    const int stallPort = ntohs(address.sin_port);
    Settings().mail.timeoutSeconds = 1;
    Define({"\\TO", "ann@example.com", "\\BODY", "Hi"});

    struct Case {
        int port;
        std::string_view said;
    };
    for (const Case& c : {Case{LocalMailServers::FreePort(), "cannot be reached"},
                          Case{stallPort, "did not answer within 1 seconds"}}) {
        Settings().mail.pop3Port = c.port;
        Settings().mail.smtpPort = c.port;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Eval("EMAIL(0)"), ".F.") << c.said;
        EXPECT_EQ(Eval("EMAIL(9, 'MEMO', 'LINES')"), ".F.") << c.said;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << c.said;
        EXPECT_TRUE(Shown(c.said)) << ::testing::PrintToString(Boxes());
    }
    ::close(stall);
    EXPECT_EQ(Eval("EMAIL(3, 1)"), ".F.");
    EXPECT_TRUE(Shown(kNotSignedOn));
}

TEST_F(MailServersTest, ATenMegabyteAttachmentGoesOutAndComesBackWhole)
{
    std::string big(10u << 20, '\0');
    std::mt19937 random(42);
    for (char& c : big) c = static_cast<char>(random());
    Define({"\\TO", "ann@example.com", "\\SUBJECT", "Backup", "\\ATTACHMENTS", File("backup.zip", big)});
    EXPECT_EQ(Eval("EMAIL(9, 'MEMO', 'LINES')"), ".T.") << ::testing::PrintToString(Boxes());
    ASSERT_TRUE(Servers().WaitForMessages(1));
    EXPECT_EQ(Eval("EMAIL(0)"), ".T.");
    EXPECT_EQ(Eval("EMAIL(3, 1)"), ".T.");
    const fs::path saved = Folder("saved");
    lists_.List("MEMO", "FILES");
    EXPECT_EQ(Eval("EMAIL(5, 'MEMO', 'FILES', '" + saved.string() + "')"), "1");
    EXPECT_TRUE(ReadFile(saved / "backup.zip") == big);
}

// The names a message gives its attachments are outside input: each is saved under its base
// name inside the folder, a link there is replaced rather than followed, and a name that
// is no file name is left out with a warning.
TEST_F(MailServersTest, AttachmentsAreSavedOnlyInsideTheFolder)
{
    struct Named {
        std::string header;  // the Content-Disposition's file name parameter
        std::string savedAs;  // "" when it is left out
    };
    const std::vector<Named> names = {
        {"filename=\"../escape.txt\"", "escape.txt"},
        {"filename=\"..\\\\..\\\\win.txt\"", "win.txt"},
        {"filename=\"/tmp/qel-absolute.txt\"", "qel-absolute.txt"},
        {"filename=\"C:\\\\evil.txt\"", "evil.txt"},
        {"filename*=utf-8''a%01b%0D%0A.txt", "ab.txt"},
        {"filename=\"..\"", ""},
        {"", ""},
    };
    std::string message = "From: a@example.com\r\nSubject: names\r\nMIME-Version: 1.0\r\n"
                          "Content-Type: multipart/mixed; boundary=XX\r\n\r\n"
                          "--XX\r\nContent-Type: text/plain\r\n\r\nsee attached\r\n";
    for (std::size_t i = 0; i < names.size(); ++i)
        message += "--XX\r\nContent-Type: application/octet-stream\r\n"
                   "Content-Disposition: attachment" +
                   (names[i].header.empty() ? std::string() : "; " + names[i].header) +
                   "\r\n\r\npart " + std::to_string(i) + "\r\n";
    message += "--XX--\r\n";
    Servers().Deliver(message);

    const fs::path saved = Folder("inbox/saved");
    const fs::path victim = folder_.path / "inbox" / "victim.txt";
    std::ofstream(victim) << "keep me";
    fs::create_symlink(victim, saved / "escape.txt");

    EXPECT_EQ(Eval("EMAIL(0)"), ".T.");
    EXPECT_EQ(Eval("EMAIL(3, 1)"), ".T.");
    lists_.List("MEMO", "FILES");
    EXPECT_EQ(Eval("EMAIL(5, 'MEMO', 'FILES', '" + saved.string() + "')"), "5");
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i].savedAs.empty()) continue;
        expected.push_back((saved / names[i].savedAs).string());
        EXPECT_EQ(ReadFile(saved / names[i].savedAs), "part " + std::to_string(i))
            << names[i].header;
    }
    EXPECT_EQ(lists_.List("MEMO", "FILES"), expected);
    EXPECT_EQ(Boxes().size(), 2u) << ::testing::PrintToString(Boxes());
    EXPECT_FALSE(fs::is_symlink(saved / "escape.txt"));
    EXPECT_EQ(ReadFile(victim), "keep me");
    EXPECT_FALSE(fs::exists("/tmp/qel-absolute.txt"));
    std::size_t outside = 0;
    for (const auto& entry : fs::directory_iterator(folder_.path / "inbox"))
        outside += entry.path() != saved ? 1 : 0;
    EXPECT_EQ(outside, 1u);  // the victim alone
}

// A fake POP3 server whose first connection drops after the sign-on and whose later ones
// serve a mailbox of one message: the session must end, not go on over a new connection.
class DroppingPop3 {
public:
    DroppingPop3()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 8);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~DroppingPop3()
    {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    int port() const { return port_; }
    // Until the first connection is closed: a request sent before the close reaches the client
    // would find the connection reset mid-answer, a failure of another kind.
    bool FirstDropped() const
    {
        for (int waited = 0; !firstDropped_ && waited < 5000; waited += 5)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return firstDropped_;
    }

private:
    void Serve()
    {
        for (int connection = 1; !stop_;) {
            pollfd in{listener_, POLLIN, 0};
            if (::poll(&in, 1, 50) <= 0) continue;
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            const bool first = connection++ == 1;
            Talk(fd, first);
            if (first) firstDropped_ = true;
        }
    }
    void Talk(int fd, bool dropAfterSignOn)
    {
        Send(fd, "+OK ready\r\n");
        std::string pending;
        char buffer[512];
        for (;;) {
            pollfd in{fd, POLLIN, 0};
            if (stop_ || ::poll(&in, 1, 2000) <= 0) break;
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            pending.append(buffer, static_cast<std::size_t>(n));
            std::size_t end;
            bool done = false;
            while (!done && (end = pending.find("\r\n")) != std::string::npos) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 2);
                if (line.starts_with("CAPA")) Send(fd, "+OK\r\nUSER\r\n.\r\n");
                else if (line.starts_with("LIST")) Send(fd, "+OK\r\n1 120\r\n.\r\n");
                else if (line.starts_with("QUIT")) done = true, Send(fd, "+OK bye\r\n");
                else Send(fd, "+OK\r\n");
                if (dropAfterSignOn && line.starts_with("NOOP")) done = true;
            }
            if (done) break;
        }
        ::close(fd);
    }
    static void Send(int fd, std::string_view text)
    {
        [[maybe_unused]] const ssize_t n = ::write(fd, text.data(), text.size());
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> firstDropped_{false};
    std::thread thread_;
};

TEST_F(MailServersTest, ASessionTheServerDropsEndsInsteadOfStartingAnother)
{
    DroppingPop3 server;
    Settings().mail.pop3Port = server.port();
    Settings().mail.requireTls = false;
    EXPECT_EQ(Eval("EMAIL(0)"), ".T.");
    ASSERT_TRUE(server.FirstDropped());
    EXPECT_EQ(Eval("EMAIL(7)"), "0");
    EXPECT_TRUE(Shown("ended the session")) << ::testing::PrintToString(Boxes());
    EXPECT_EQ(Eval("EMAIL(3, 1)"), ".F.");
    EXPECT_TRUE(Shown(kNotSignedOn));
}

// The desktop sender without its edit dialog sends over the settings' SMTP account, with
// the addresses' prefixes taken as their kinds.
TEST_F(MailServersTest, TheDesktopSenderWithoutItsDialogSendsOverTheSmtpAccount)
{
    Define({"\\TO", "o'neil@example.com", "\\BCC", "hidden@example.com", "\\SUBJECT", "Via desktop",
            "\\BODY", "One", "Two", "\\RECEIPT", ""});
    EXPECT_EQ(Eval("EMAIL(11, 'MEMO', 'LINES', .F., 0, 0, 0, 'me@example.com', 'Me')"), ".T.")
        << ::testing::PrintToString(Boxes());
    ASSERT_TRUE(Servers().WaitForMessages(1));
    const std::string headers = Headers(Servers().Messages()[0]);
    EXPECT_NE(headers.find("To: oneil@example.com"), std::string::npos) << headers;
    EXPECT_NE(headers.find("From: Me <me@example.com>"), std::string::npos) << headers;
    EXPECT_NE(headers.find("X-RcptTo: oneil@example.com, hidden@example.com"), std::string::npos);
    EXPECT_NE(headers.find("Disposition-Notification-To: Me <me@example.com>"), std::string::npos);

    Settings().mail.smtpServer = "NONE";
    EXPECT_EQ(Eval("EMAIL(11, 'MEMO', 'LINES', .F.)"), ".F.");
    EXPECT_TRUE(Shown("MAPI Error 3: Logon failure")) << ::testing::PrintToString(Boxes());
}

}  // namespace
}  // namespace qel
