// Connection texts as programs write them, into Qt SQL targets.
#include <gtest/gtest.h>

#include <string>

#include "data/sql/connection_text.h"

namespace qel::sql {
namespace {

// Checks the way from a connection text to a Qt SQL target in two steps. ParseConnectionText
// splits a text into keys and values, and TranslateConnectionText chooses a driver from them and
// fills in the target's fields. The first test looks at the split alone, the second runs a table
// of texts that must translate, and the third runs texts that must be refused. The tests share no
// state.
TEST(ConnectionText, QuotedValuesKeepWhatWouldSplitThem)
{
    // A doubled closing mark inside a quoted value stands for one: 'a;b''c' gives a;b'c and
    // {x}}y;z} gives x}y;z. Keys are looked up in upper case, and "junk", which has no equals
    // sign, does not fail the text.
    const auto pairs = ParseConnectionText(
        " Provider = MSDASQL ; PWD='a;b''c' ; Extended={x}}y;z}; DSN=\"q=1\";junk;UID=ann");
    ASSERT_TRUE(pairs.has_value());
    EXPECT_EQ(pairs->at("PROVIDER"), "MSDASQL");
    EXPECT_EQ(pairs->at("PWD"), "a;b'c");
    EXPECT_EQ(pairs->at("EXTENDED"), "x}y;z");
    EXPECT_EQ(pairs->at("DSN"), "q=1");
    EXPECT_EQ(pairs->at("UID"), "ann");
    // A quote or brace left open fails the whole text instead of giving a value cut short.
    EXPECT_FALSE(ParseConnectionText("Password='open").has_value());
    EXPECT_FALSE(ParseConnectionText("Password={open").has_value());
}

struct Case {
    const char* text;
    const char* driver;
    // For the QODBC rows this is a whole ODBC connection string, and host stays empty.
    const char* database;
    const char* host;
    // -1 where the target has no port of its own; the SQLOLEDB row carries 1500 inside its
    // database string.
    int port;
    const char* user;
    const char* password;
    // Only a part of the options, so others may stand beside it.
    const char* optionsHold;
};

TEST(ConnectionText, ProvidersChooseTheirDriver)
{
    const Case cases[] = {
        {"Provider=SQLite;Data Source=:memory:", "QSQLITE", ":memory:", "", -1, "", "",
         "QSQLITE_BUSY_TIMEOUT=15000"},
        {"Provider=PostgreSQL OLE DB Provider;Data Source=db.example;Location=sales;"
         "User ID=ann;Password=pw;Port=5433;sslmode=Require;Connect Timeout=4",
         "QPSQL", "sales", "db.example", 5433, "ann", "pw", "sslmode=require"},
        {"Driver={PostgreSQL Unicode};Server=h;Database=d;UID=u;PWD=p", "QPSQL", "d", "h", -1,
         "u", "p", "connect_timeout=15"},
        {"Provider=MySQLProv;Data Source=m:3307;Initial Catalog=c;User Id=u;Password=p", "QMYSQL",
         "c", "m", 3307, "u", "p", "MYSQL_OPT_CONNECT_TIMEOUT=15"},
        {"Provider=SQLOLEDB;Data Source=srv,1500;Initial Catalog=acc;User ID=sa;Password=x;"
         "Encrypt=yes",
         "QODBC", "DRIVER={FreeTDS};SERVER=srv;PORT=1500;DATABASE=acc;TDS_Version=7.4;"
         "encryption=require", "", -1, "sa", "x", "SQL_ATTR_LOGIN_TIMEOUT=15"},
        {"Provider=MSDASQL;DSN=books;UID=u;PWD=p", "QODBC", "DSN=books", "", -1, "u", "p",
         "SQL_ATTR_LOGIN_TIMEOUT"},
        {"Driver={Some Driver};Server=s;Database=x y", "QODBC",
         "DATABASE=x y;DRIVER=Some Driver;SERVER=s", "", -1, "", "", "SQL_ATTR_CONNECTION_TIMEOUT"},
    };
    for (const Case& c : cases) {
        const TranslatedConnection t = TranslateConnectionText(c.text);
        ASSERT_TRUE(t.target.has_value()) << c.text << ": " << t.problem;
        EXPECT_EQ(t.target->driver, c.driver) << c.text;
        EXPECT_EQ(t.target->databaseName, c.database) << c.text;
        EXPECT_EQ(t.target->host, c.host) << c.text;
        EXPECT_EQ(t.target->port, c.port) << c.text;
        EXPECT_EQ(t.target->user, c.user) << c.text;
        EXPECT_EQ(t.target->password, c.password) << c.text;
        EXPECT_NE(t.target->options.find(c.optionsHold), std::string::npos)
            << c.text << ": " << t.target->options;
    }
    // A timeout given in the text replaces the 15 seconds seen in the rows above.
    EXPECT_EQ(TranslateConnectionText("Provider=PostgreSQL;Connect Timeout=4").target->connectSeconds, 4);
}

// What cannot be served is refused, and the refusal never repeats a value.
TEST(ConnectionText, RefusalsNameNoValue)
{
    // The word "secret" stands where a value would leak; the SQLite text has none and is refused
    // for its missing data source.
    for (const char* text : {
             "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=secret.mdb",
             "Provider=SQLNCLI11;Server=secret;Trusted_Connection=yes",
             "Provider=SQLOLEDB;Integrated Security=SSPI;Data Source=secret",
             "Provider=Oracle;Password=secret",
             "Provider=PostgreSQL;sslmode=secret",
             "Provider=SQLite",
             "Password='secret",
         }) {
        const TranslatedConnection t = TranslateConnectionText(text);
        EXPECT_FALSE(t.target.has_value()) << text;
        EXPECT_FALSE(t.problem.empty()) << text;
        EXPECT_EQ(t.problem.find("secret"), std::string::npos) << t.problem;
    }
}

}  // namespace
}  // namespace qel::sql
