// The database-server logon at start-up and its form, against a fake connector that reports
// a client/server library and answers from a script.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <deque>
#include <string>
#include <vector>

#include "app/server_logon.h"
#include "tests/support/scripted_dialogs.h"

namespace qel {
namespace {

// The tests drive the logon decision through the fixture's LogOn, where a stub stands in for the
// form, and drive the real form on its own, so a failure points to one or the other. Both work on
// the same settings object and fake connector. A test sets the settings and scripts the answers
// first, runs the logon or clicks a button, then reads the recorded calls, the message boxes and
// the count of forms shown. Widgets need an application object, so the fixture's SetUp asks for it
// before each test, and one instance serves the whole process.
QApplication& App()
{
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so these must
    // be static and not locals.
    static int argc = 1;
    static char name[] = "server_logon_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

class FakeConnector final : public DataServerConnector {
public:
    struct Call {
        std::string server, port, user, password;
    };
    int access = kClientServerAccess;
    std::deque<int> answers;  // empty: refused
    std::vector<Call> calls;

    int AccessType() const override { return access; }
    // The call is recorded before the answer is chosen, so refused attempts count in calls too.
    // The arguments are copied into strings because a view may not outlive the call.
    int Connect(std::string_view server, std::string_view port, std::string_view user,
                std::string_view password) override
    {
        calls.push_back({std::string(server), std::string(port), std::string(user),
                         std::string(password)});
        if (answers.empty()) return -32;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

class ServerLogonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        // With no server name and silent logon off, a test that changes nothing takes the path to
        // the form.
        settings_.csServerName = "";
        settings_.csUserName = "Public";
        settings_.csPassword = "pw";
        settings_.csSilent = false;
    }
    // The stub only counts and returns formAnswer_. It never connects, so a call in
    // connector_.calls after LogOn comes from the decision itself.
    bool LogOn(bool child)
    {
        return LogOnToDataServer(connector_, settings_, child,
                                 [this](DataServerConnector&, RuntimeSettings&) {
                                     ++formsShown_;
                                     return formAnswer_;
                                 });
    }
    // The list grows over the whole test, so a later check must expect the earlier boxes too or
    // look at back().
    std::vector<std::string> Boxes() const
    {
        std::vector<std::string> texts;
        for (const BoxRequest& b : dialogs_->boxes()) texts.push_back(b.text);
        return texts;
    }

    ScopedDialogs dialogs_;
    FakeConnector connector_;
    RuntimeSettings settings_;
    int formsShown_ = 0;
    bool formAnswer_ = true;
};

TEST_F(ServerLogonTest, ALocalLibraryNeedsNoLogon)
{
    connector_.access = kLocalAccess;
    EXPECT_TRUE(LogOn(false));
    EXPECT_TRUE(LogOn(true));
    EXPECT_TRUE(connector_.calls.empty());
    EXPECT_EQ(formsShown_, 0);
    // Our own table engine is such a library.
    EXPECT_EQ(TableEngineConnector(0).AccessType(), kLocalAccess);
}

TEST_F(ServerLogonTest, AChildConnectsWithWhatItWasHandedAndEndsSilently)
{
    settings_.csServerName = "srv";
    // No answer is scripted yet, so this attempt is refused; the next one gets 0 and succeeds.
    // That makes calls[1] the successful one.
    EXPECT_FALSE(LogOn(true));
    connector_.answers = {0};
    EXPECT_TRUE(LogOn(true));
    ASSERT_EQ(connector_.calls.size(), 2u);
    EXPECT_EQ(connector_.calls[1].server, "srv");
    // The test sets no port, so this pins the default.
    EXPECT_EQ(connector_.calls[1].port, "23165");
    EXPECT_EQ(connector_.calls[1].user, "Public");
    EXPECT_EQ(connector_.calls[1].password, "pw");
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(formsShown_, 0);
}

TEST_F(ServerLogonTest, SilentLogonConnectsAtOnceOrEnds)
{
    settings_.csServerName = "srv";
    settings_.csSilent = true;
    dialogs_->answer(IDOK);
    EXPECT_FALSE(LogOn(false));
    EXPECT_EQ(Boxes(), std::vector<std::string>{"The server: srv didn't connect."});
    connector_.answers = {0};
    EXPECT_TRUE(LogOn(false));
    EXPECT_EQ(formsShown_, 0);
}

// Silent logon without a server name, or silent logon off, shows the form; its Cancel ends.
TEST_F(ServerLogonTest, OtherwiseTheFormDecides)
{
    settings_.csSilent = true;
    EXPECT_TRUE(LogOn(false));
    settings_.csServerName = "srv";
    settings_.csSilent = false;
    formAnswer_ = false;
    EXPECT_FALSE(LogOn(false));
    // One form for each logon: the first had silent logon on but an empty name, the second had a
    // name but silent logon off.
    EXPECT_EQ(formsShown_, 2);
    EXPECT_TRUE(connector_.calls.empty());
}

TEST_F(ServerLogonTest, TheFormShowsTheValuesAndHidesThePassword)
{
    TFLogonRT form(connector_, settings_);
    EXPECT_EQ(form.windowTitle(), "Log onto server");
    EXPECT_EQ(form.edServerName->text(), "");
    EXPECT_EQ(form.edUserName->text(), "Public");
    EXPECT_EQ(form.edPassword->text(), "pw");
    // Only the display is masked: text() still returns the password as typed.
    EXPECT_EQ(form.edPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form.btnLogon->text(), "Logon");
    EXPECT_EQ(form.btnCancel->text(), "Cancel");
}

// An empty server name warns and keeps the form open; a named one becomes the setting and
// connects, and the form closes with OK, or after the warning with Cancel.
TEST_F(ServerLogonTest, LogonChecksTheServerNameAndConnects)
{
    TFLogonRT form(connector_, settings_);
    form.show();
    dialogs_->answer(IDOK);
    form.btnLogon->click();
    EXPECT_EQ(Boxes(), std::vector<std::string>{std::string(kNoServerNameText)});
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(connector_.calls.empty());

    form.edServerName->setText("db1");
    form.edUserName->setText("ann");
    form.edPassword->setText("s3cret");
    dialogs_->answer(IDOK);
    form.btnLogon->click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
    ASSERT_EQ(connector_.calls.size(), 1u);
    EXPECT_EQ(connector_.calls[0].password, "s3cret");
    EXPECT_EQ(Boxes().back(), "The server: db1 didn't connect.");
    // The typed values are kept even though the connection was refused, which is why the next form
    // opens with db1.
    EXPECT_EQ(settings_.csServerName, "db1");
    EXPECT_EQ(settings_.csUserName, "ann");

    TFLogonRT again(connector_, settings_);
    again.show();
    connector_.answers = {0};
    again.btnLogon->click();
    EXPECT_EQ(again.result(), QDialog::Accepted);
    EXPECT_EQ(again.edServerName->text(), "db1");

    TFLogonRT cancelled(connector_, settings_);
    cancelled.show();
    cancelled.btnCancel->click();
    EXPECT_EQ(cancelled.result(), QDialog::Rejected);
    // The refused and the accepted logon make two; neither the empty name nor Cancel reached the
    // connector.
    EXPECT_EQ(connector_.calls.size(), 2u);
}

// With silent logon on and a server and user known, the form connects as soon as it shows.
TEST_F(ServerLogonTest, TheFormConnectsAtOnceWhenSilent)
{
    settings_.csServerName = "srv";
    settings_.csSilent = true;
    connector_.answers = {0};
    TFLogonRT form(connector_, settings_);
    // If the form failed to connect by itself, exec() would wait forever. After two seconds this
    // ends it with 99, which is not Accepted, so the test fails and does not hang.
    QTimer::singleShot(2000, &form, [&form] { form.done(99); });
    EXPECT_EQ(form.exec(), QDialog::Accepted);
    EXPECT_EQ(connector_.calls.size(), 1u);
}

}  // namespace
}  // namespace qel
