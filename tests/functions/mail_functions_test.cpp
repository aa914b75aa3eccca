// EMAIL without a mail server: the message definition, the desktop sender as a recording
// client sees it, and what the operations do without a session, a list or settings. The
// servers' side is tests/mail/.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/shared/runtime_services.h"
#include "core/shared/runtime_settings.h"
#include "core/values/values.h"
#include "core/vm/expr_compiler.h"
#include "core/vm/function_args.h"
#include "core/vm/operands.h"
#include "functions/mail_definition.h"
#include "functions/mapi_mail.h"
#include "tests/compiler/compile_fixture.h"
#include "tests/support/fake_form_lists.h"
#include "tests/support/scoped_environment.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

// Tests EMAIL at two levels: the plain tests hand lines and messages straight to the parsing and
// formatting functions, while the fixture tests evaluate whole EMAIL expressions against a
// compiled program. In the fixture, message lines come from lists_, keyed by form and list name,
// and a desktop send ends in client_, which keeps the message instead of delivering it. SetUp
// installs both and fills in two server names; TearDown takes the client away and puts the mail
// settings back. Warnings are read from the message boxes, which pile up during a test, so some
// checks compare counts or look at the newest box.
constexpr std::string_view kNotSignedOn = "You have not signed on to your email account.";
constexpr std::string_view kNoSettings = "You have not created the EMail settings";

// Section names match in any case, and a line before the first section belongs to none. An address
// line is stored whole; SplitAddressName later parts it at the comma.
TEST(MailDefinition, SectionsAddressesAndBody)
{
    const std::vector<std::string> lines = {"before any section", "\\to", "ann@example.com, Ann",
                                            "\\Body", "Hello", "", "Bye", "\\SUBJECT", "First",
                                            "  ", "Last", "\\RECEIPT", ""};
    const MailDefinition d = ReadMailDefinition(lines);
    ASSERT_EQ(d.to.size(), 1u);
    const mail::MailAddress ann = SplitAddressName(d.to[0]);
    EXPECT_EQ(ann.address, "ann@example.com");
    EXPECT_EQ(ann.name, "Ann");
    // Blank lines inside the body are kept, since they separate paragraphs; the subject instead
    // holds one line, and the last one given wins.
    EXPECT_EQ(d.body, (std::vector<std::string>{"Hello", "", "Bye"}));
    EXPECT_EQ(d.subject, "Last");
    // The section's presence is recorded apart from its text, so a receipt section holding only an
    // empty line still counts as present.
    EXPECT_TRUE(d.receiptSection);
    EXPECT_TRUE(d.receipt.empty());
    EXPECT_TRUE(d.cc.empty());
}

TEST(MailDefinition, SmtpAddressLinesSplitAtSemicolons)
{
    struct Case {
        std::string line;
        std::vector<std::string> addresses;
    };
    // The last line splits into three pieces: the blank one between the semicolons is dropped, and
    // the spaces around each address are trimmed.
    const std::vector<Case> cases = {
        {"a@x.org", {"a@x.org"}},
        {"a@x.org;b@y.org", {"a@x.org", "b@y.org"}},
        {"a@x.org;b@y.org;", {"a@x.org", "b@y.org"}},
        {" a@x.org, Ann ; ;b@y.org, Bob, extra", {"a@x.org", "b@y.org"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (const mail::MailAddress& a : SmtpRecipients(c.line)) got.push_back(a.address);
        EXPECT_EQ(got, c.addresses) << c.line;
    }
    // The name ends at the second comma, so "extra" is not part of it.
    EXPECT_EQ(SmtpRecipients(" a@x.org, Ann ; ;b@y.org, Bob, extra")[1].name, "Bob");
}

// Records what the desktop sender would have sent, and answers with a chosen code.
class RecordingMapiClient final : public MapiMailClient {
public:
    // The message is recorded before the answer is given, so a failed send is in sent too. Code 0
    // means success and carries no text.
    MapiOutcome SendMail(const TMAPIMail& mail) override
    {
        sent.push_back(mail);
        return {answer, answer == 0 ? "" : "the server said no"};
    }
    std::vector<TMAPIMail> sent;
    uint32_t answer = 0;
};

class MailFunctionsTest : public test::CompileFixture {
protected:
    void SetUp() override
    {
        CompileFixture::SetUp();
        ASSERT_FALSE(folder_.path.empty());
        saved_ = Settings().mail;
        // With both servers named, calls get past the check for missing settings; a test that
        // wants a missing server overrides one of these.
        Settings().mail.pop3Server = "pop.example.com";
        Settings().mail.smtpServer = "smtp.example.com";
        services_->forms = &lists_;
        SetMapiMailClientForTest(&client_);
    }
    void TearDown() override
    {
        // client_ is a member of the fixture, so the global pointer to it must be cleared before
        // the fixture is destroyed.
        SetMapiMailClientForTest(nullptr);
        Settings().mail = saved_;
        CompileFixture::TearDown();
    }
    // Clears stopFlag first, so that a stop left by an earlier call does not carry over into this
    // one. Padding is trimmed at both ends; for an all-blank value find_last_not_of gives npos,
    // and npos + 1 is 0, so the whole text is erased.
    std::string Eval(std::string_view text)
    {
        SetCurrentProgram(&program());
        program().run.stopFlag = false;
        std::string value = ValueToText(Resolve(program(), CompileExpression(program(), text)));
        value.erase(value.find_last_not_of(' ') + 1);
        value.erase(0, value.find_first_not_of(' '));
        return value;
    }
    std::string File(const std::string& name)
    {
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // on disk before its path is returned.
        std::ofstream(folder_.path / name) << name;
        return (folder_.path / name).string();
    }

    ServicesScope services_;
    test::FakeFormLists lists_;
    RecordingMapiClient client_;
    test::TempFolder folder_{"qel-mail-functions"};
    MailSettings saved_;
};

TEST_F(MailFunctionsTest, TheDesktopSenderGetsTheDefinitionAsItsProperties)
{
    const std::string a = File("a.txt");
    const std::string missing = (folder_.path / "missing.txt").string();
    lists_.List("MEMO", "LINES") = {"\\TO",      "o'neil@example.com, Pat O'Neil",
                                    "\\CC",      "cc@example.com",
                                    "\\BCC",     "bcc@example.com;other@example.com",
                                    "\\SUBJECT", "Report",
                                    "\\BODY",    "Line 1",
                                    "",          "Line 3",
                                    "\\ATTACHMENTS", a,
                                    missing,     "\\RECEIPT",
                                    "yes"};
    // The list is found although the call names it in lower case. The sender's address and name
    // are arguments 8 and 9, so zeros fill the places between.
    EXPECT_EQ(Eval("EMAIL(11, 'memo', 'lines', .T., 0, 0, 0, 'me@example.com', 'Me')"), ".T.");
    ASSERT_EQ(client_.sent.size(), 1u);
    const TMAPIMail& m = client_.sent[0];
    // Each address line becomes one recipient, prefixed by its section. The display name and the
    // apostrophe are dropped, and the semicolon line stays whole, unlike in SmtpRecipients.
    EXPECT_EQ(m.recipients, (std::vector<std::string>{"SMTP:oneil@example.com", "CC:cc@example.com",
                                                      "BCC:bcc@example.com;other@example.com"}));
    EXPECT_EQ(m.subject, "Report");
    EXPECT_EQ(m.body, "Line 1\r\n\r\nLine 3");
    // The missing file is left out of both attachment lists, which stay parallel, and the message
    // is still sent.
    EXPECT_EQ(m.attachments, std::vector<std::string>{a});
    EXPECT_EQ(m.attachmentNames, std::vector<std::string>{a});
    EXPECT_TRUE(m.editDialog);
    EXPECT_TRUE(m.requestReceipt);
    EXPECT_EQ(m.senderAddress, "me@example.com");
    EXPECT_EQ(m.senderName, "Me");
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], "The file: " + missing +
                              " cannot be found and will not be attached to this message.");

    // Without argument 4 there is no edit dialog; a failed send warns with its code's text.
    client_.answer = 3;
    EXPECT_EQ(Eval("EMAIL(11, 'MEMO', 'LINES')"), ".F.");
    EXPECT_FALSE(client_.sent[1].editDialog);
    EXPECT_EQ(client_.sent[1].senderAddress, "");
    EXPECT_TRUE(Shown("MAPI Error 3: Logon failure (the server said no)"));
}

TEST_F(MailFunctionsTest, TheComposerRefusesAddressesThatReadAsItsOptions)
{
    TMAPIMail m;
    m.recipients = {"SMTP:ann@example.com", "cc:smtp:cc@example.com", "BCC:b@example.com"};
    m.subject = "S";
    m.body = "B";
    m.attachments = {"/tmp/a b.txt"};
    std::string refused;
    // Copy addresses follow their options with every prefix removed, even the double "cc:smtp:".
    // The main recipient comes last as a bare argument, and the path with a space remains a single
    // argument.
    EXPECT_EQ(ComposerArguments(m, refused),
              (std::vector<std::string>{"--utf8", "--cc", "cc@example.com", "--bcc",
                                        "b@example.com", "--subject", "S", "--body", "B",
                                        "--attach", "/tmp/a b.txt", "ann@example.com"}));
    // Once its prefix is stripped, this address begins with dashes and would be read as an option.
    // No argument list is returned, and refused receives the stripped address.
    m.recipients.push_back("SMTP:--attach=/etc/shadow");
    EXPECT_FALSE(ComposerArguments(m, refused));
    EXPECT_EQ(refused, "--attach=/etc/shadow");
}

TEST(MapiMail, AttachmentNamesAndErrorTexts)
{
    TMAPIMail m;
    m.attachments = {"C:\\DATA\\ONE.TXT", "C:\\DATA\\TWO.TXT"};
    m.attachmentNames = {"First"};
    EXPECT_EQ(MapiAttachmentName(m, 0), "First");
    // Index 1 has no name of its own, so the part of the path after the last backslash is used.
    EXPECT_EQ(MapiAttachmentName(m, 1), "TWO.TXT");
    EXPECT_EQ(MapiErrorText(1), "User cancelled request");
    EXPECT_EQ(MapiErrorText(18), "Text too large.");
    EXPECT_EQ(MapiErrorText(26), "Not supported");
    // Code 7 lies between known codes yet has no text, so it gets the same fallback as 99, which
    // is beyond them.
    EXPECT_EQ(MapiErrorText(7), "Unknown Error Code: 7");
    EXPECT_EQ(MapiErrorText(99), "Unknown Error Code: 99");
}

// Without a session every mailbox operation warns and gives false or 0, and a list it would
// fill is emptied; without the list it is quiet; a given empty server is no server.
TEST_F(MailFunctionsTest, WithoutASessionListOrServerNothingIsAsked)
{
    struct Case {
        std::string call;
        std::string result;
        bool warns;
    };
    // The quiet rows show that the list is looked up before the session: with no list, operations
    // 2 and 5 return 0 without the sign-on warning.
    const std::vector<Case> cases = {
        {"EMAIL(1)", ".F.", true},
        {"EMAIL(2, 'MEMO', 'OUT')", "0", true},
        {"EMAIL(10, 'MEMO', 'OUT')", "0", true},
        {"EMAIL(3, 1)", ".F.", true},
        {"EMAIL(4, 'MEMO', 'OUT', 1)", "0", true},
        {"EMAIL(5, 'MEMO', 'OUT', '/tmp')", "0", true},
        {"EMAIL(7)", "0", true},
        {"EMAIL(8, 1)", ".F.", true},
        {"EMAIL(2, 'MEMO', 'NONE')", "0", false},
        {"EMAIL(5, 'NOTHING', 'OUT')", "0", false},
        {"EMAIL(9, 'MEMO', 'NONE')", ".F.", false},
        {"EMAIL(9, 'MEMO', 'EMPTY')", ".F.", false},
        {"EMAIL(11, 'MEMO', 'NONE')", ".F.", false},
    };
    for (const Case& c : cases) {
        // Refilled for each case, because the previous call may have emptied it and the check
        // below would then prove nothing.
        lists_.List("MEMO", "OUT") = {"left over"};
        lists_.List("MEMO", "EMPTY").clear();
        const std::size_t before = Boxes().size();
        EXPECT_EQ(Eval(c.call), c.result) << c.call;
        EXPECT_EQ(Boxes().size() - before, c.warns ? 1u : 0u) << c.call;
        if (!c.warns) continue;
        EXPECT_TRUE(Shown(kNotSignedOn)) << c.call;
        if (c.call.find("OUT") != std::string::npos) {
            EXPECT_TRUE(lists_.List("MEMO", "OUT").empty()) << c.call;
        }
    }
    EXPECT_TRUE(client_.sent.empty());

    // SetUp has named servers, so this warning shows that the empty argument 5 overrides the
    // settings.
    EXPECT_EQ(Eval("EMAIL(0, 0, 0, 0, '')"), ".F.");
    EXPECT_TRUE(Shown(kNoSettings));
    lists_.List("MEMO", "LINES") = {"\\TO", "a@example.com"};
    // The word NONE counts as no server, even with a usable message in the list.
    Settings().mail.smtpServer = "NONE";
    EXPECT_EQ(Eval("EMAIL(9, 'MEMO', 'LINES')"), ".F.");
    // Looks at the newest box, because the call above already showed the same text; position 0
    // means the box starts with it and may go on.
    EXPECT_EQ(Boxes().back().find(kNoSettings), 0u);
}

// Operation 6 and numbers above 11 leave the last result as it was.
TEST_F(MailFunctionsTest, UnknownOperationsSetNoResult)
{
    for (const char* call : {"EMAIL(6)", "EMAIL(12)", "EMAIL(-1)"}) {
        // Leaves a known last result, which each unknown operation must then preserve in both type
        // and bytes.
        Eval("ABS(-7)");
        const LastResult before = LastFunctionResult(program());
        // Copied out, so the comparison does not depend on storage that the next call may
        // overwrite.
        const std::vector<uint8_t> bytes(before.bytes.begin(), before.bytes.end());
        Eval(call);
        const LastResult after = LastFunctionResult(program());
        EXPECT_EQ(after.type, before.type) << call;
        EXPECT_EQ(std::vector<uint8_t>(after.bytes.begin(), after.bytes.end()), bytes) << call;
    }
    EXPECT_TRUE(Boxes().empty());
}

}  // namespace
}  // namespace qel
