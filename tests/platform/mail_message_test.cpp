// Mail messages without a server: what a composed message holds, what parsing makes of
// received ones (also of broken ones), the names attachments may be saved under, and the
// server names a URL may be made of.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/mail/attachment_files.h"
#include "platform/mail/curl_transfer.h"
#include "platform/mail/mime_message.h"
#include "tests/support/scoped_environment.h"

namespace qel::mail {
namespace {

namespace fs = std::filesystem;

// Cuts the message at its first blank line but keeps the CR LF that ends the last header:
// "Subject: a\r\n\r\nbody" gives "Subject: a\r\n".
std::string HeadersOf(const std::string& message)
{
    return message.substr(0, message.find("\r\n\r\n") + 2);
}

TEST(MailMessage, HeaderValuesCannotAddHeadersAndBlindCopiesStayOut)
{
    // Line breaks are planted in a display name, an address and the subject. Composing drops the
    // breaks and keeps the rest, so the would-be header survives only as harmless text within its
    // own line.
    OutgoingMessage m;
    m.from = {"me@example.com", "Me\r\nBcc: spy@example.com"};
    m.to = {{"ann@example.com\n", "Ann"}};
    m.bcc = {{"hidden@example.com", "Hidden"}};
    m.subject = "Caf\xe9\r\nX-Injected: yes";
    // SMTP ends a message at a line holding a lone dot, and a blank line ends the headers; as body
    // lines both must come back unchanged.
    m.bodyLines = {"Hello", "", ".", "Bye"};
    std::string problem;
    const std::optional<std::string> text = ComposeMessage(m, problem);
    ASSERT_TRUE(text) << problem;
    const std::string headers = HeadersOf(*text);
    // The leading CR LF in the pattern is essential: the words themselves are still there, as in
    // "MeBcc:", and only at the start of a line would they form a header.
    EXPECT_EQ(headers.find("\r\nX-Injected"), std::string::npos) << headers;
    EXPECT_EQ(headers.find("\r\nBcc"), std::string::npos) << headers;
    // Searched in the whole text and not just the headers, as a blind recipient must not show up
    // anywhere.
    EXPECT_EQ(text->find("hidden@example.com"), std::string::npos);
    // Every line ends in CR LF.
    for (std::size_t at = text->find('\n'); at != std::string::npos; at = text->find('\n', at + 1))
        ASSERT_EQ((*text)[at - 1], '\r') << at;

    const ReceivedMessage back = ParseMessage(*text);
    EXPECT_EQ(back.subject, "Caf\xe9X-Injected: yes");
    EXPECT_EQ(back.from, "MeBcc: spy@example.com <me@example.com>");
    ASSERT_EQ(back.textParts.size(), 1u);
    EXPECT_EQ(back.textParts[0].contentType, "text/plain");
    EXPECT_EQ(back.textParts[0].text, "Hello\r\n\r\n.\r\nBye\r\n");
    EXPECT_TRUE(back.attachments.empty());
    EXPECT_TRUE(back.date.has_value());
}

TEST(MailMessage, AttachmentsGoUnderTheirNamesAndAnUnreadableOneStopsTheMessage)
{
    test::TempFolder folder("qel-mail-message");
    const fs::path a = folder.path / "report.pdf";
    // The length is given because the bytes include a NUL, where a string built from the bare
    // literal would end. The NUL and the 0xFF also show that content passes through as bytes, not
    // as text.
    std::ofstream(a, std::ios::binary) << std::string("%PDF\0\xff", 6);
    OutgoingMessage m;
    m.from = {"me@example.com", ""};
    m.to = {{"ann@example.com", ""}};
    // An empty shown name falls back to the file's own name; otherwise the given name replaces it,
    // even for the same file.
    m.attachments = {{a, ""}, {a, "Shown \xe9.pdf"}};
    std::string problem;
    const std::optional<std::string> text = ComposeMessage(m, problem);
    ASSERT_TRUE(text) << problem;
    const ReceivedMessage back = ParseMessage(*text);
    ASSERT_EQ(back.attachments.size(), 2u);
    EXPECT_EQ(back.attachments[0].fileName, "report.pdf");
    EXPECT_EQ(back.attachments[1].fileName, "Shown \xe9.pdf");
    EXPECT_EQ(back.attachments[1].content, std::string("%PDF\0\xff", 6));

    // The two good attachments stay in place, so one missing file is enough to refuse the whole
    // message, and the reason names that file.
    m.attachments.push_back({folder.path / "missing.pdf", ""});
    EXPECT_FALSE(ComposeMessage(m, problem));
    EXPECT_NE(problem.find("missing.pdf"), std::string::npos);
}

TEST(MailMessage, ReceivedMessagesOfEveryShape)
{
    // Alternative texts inside a mixed message, an attached message and a nameless image.
    const std::string nested =
        "From: =?utf-8?q?J=C3=BCrgen?= <j@example.com>\r\nSubject: =?utf-8?b?w4RyZ2Vy?=\r\n"
        "Date: Mon, 3 Feb 2025 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=A\r\n\r\n"
        "--A\r\nContent-Type: multipart/alternative; boundary=B\r\n\r\n"
        "--B\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nplain \xc3\xa9\r\n"
        "--B\r\nContent-Type: text/html\r\n\r\n<p>html</p>\r\n--B--\r\n"
        "--A\r\nContent-Type: message/rfc822\r\nContent-Disposition: attachment; "
        "filename=old.eml\r\n\r\nSubject: old\r\n\r\nold body\r\n"
        "--A\r\nContent-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n\r\niVBORw==\r\n"
        "--A--\r\n";
    const ReceivedMessage m = ParseMessage(nested);
    // Names, subjects and texts arrive in UTF-8 and are handed out with one byte per character: C3
    // BC becomes FC here, and C3 A9 in the plain part becomes E9.
    EXPECT_EQ(m.from, "J\xfcrgen <j@example.com>");
    EXPECT_EQ(m.subject, "\xc4rger");
    // Both alternatives are kept, in message order. The attached message adds no text of its own,
    // or there would be three.
    ASSERT_EQ(m.textParts.size(), 2u);
    EXPECT_EQ(m.textParts[0].contentType, "text/plain");
    // No line end here: the CR LF before a boundary line belongs to the boundary. The message
    // without parts further down keeps its final CR LF.
    EXPECT_EQ(m.textParts[0].text, "plain \xe9");
    EXPECT_EQ(m.textParts[1].contentType, "text/html");
    ASSERT_EQ(m.attachments.size(), 2u);
    EXPECT_EQ(m.attachments[0].fileName, "old.eml");
    EXPECT_NE(m.attachments[0].content.find("old body"), std::string::npos);
    EXPECT_EQ(m.attachments[1].fileName, "");
    // The base64 text iVBORw== stands for the four bytes 89 50 4E 47, so the content is handed out
    // decoded.
    EXPECT_EQ(m.attachments[1].content, std::string("\x89PNG", 4));

    // A single text and no parts at all: its text is the one text part.
    const ReceivedMessage single = ParseMessage("Subject: one\r\n\r\nonly text\r\n");
    ASSERT_EQ(single.textParts.size(), 1u);
    EXPECT_EQ(single.textParts[0].text, "only text\r\n");
    // Without a Date header the field stays empty; no substitute time is filled in.
    EXPECT_FALSE(single.date.has_value());

    // Empty input, bytes with NULs, a multipart that stops right after its first boundary, and one
    // very long line: parsing has to return normally and invent no attachments.
    for (const std::string& broken :
         {std::string(), std::string("\0\0\xff garbage", 11),
          std::string("Content-Type: multipart/mixed; boundary=X\r\n\r\n--X\r\n"),
          std::string(200000, '-')}) {
        const ReceivedMessage nothing = ParseMessage(broken);
        EXPECT_TRUE(nothing.attachments.empty());
    }
}

TEST(MailMessage, AttachmentNamesKeepOnlyTheirBaseName)
{
    struct Case {
        std::string name;
        std::optional<std::string> safe;
    };
    // Both slashes and the drive colon end a folder part, whatever the platform. Control
    // characters are dropped and outer blanks trimmed. If that leaves nothing, "." or "..", there
    // is no name at all: "dir/" does not become "dir", and "x/.." ends as "..".
    const std::vector<Case> cases = {
        {"invoice.pdf", "invoice.pdf"},
        {"../../etc/passwd", "passwd"},
        {"..\\..\\boot.ini", "boot.ini"},
        {"C:\\Windows\\evil.exe", "evil.exe"},
        {"C:evil.exe", "evil.exe"},
        {"/abs/path/x.txt", "x.txt"},
        {" spaced name.txt ", "spaced name.txt"},
        {"a\r\nb\x01.txt", "ab.txt"},
        {"dir/", std::nullopt},
        {"..", std::nullopt},
        {".", std::nullopt},
        {"   ", std::nullopt},
        {"", std::nullopt},
        {"x/..", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(SafeAttachmentName(c.name), c.safe) << c.name;

    test::TempFolder folder("qel-mail-names");
    // The target lies one level below the temporary folder, so a file escaping through "../x.txt"
    // would land where the test can look for it and clean it up.
    const fs::path inside = folder.path / "in";
    fs::create_directories(inside / "sub");
    std::string problem;
    // A name that is not already a base name is refused here too, as is a folder's name.
    EXPECT_FALSE(SaveAttachment(inside, "../x.txt", "x", problem));
    // "sub" is a proper base name, so here it is the existing folder that causes the refusal, and
    // the folder must survive it.
    EXPECT_FALSE(SaveAttachment(inside, "sub", "x", problem));
    EXPECT_TRUE(fs::is_directory(inside / "sub"));
    EXPECT_FALSE(fs::exists(folder.path / "x.txt"));
    const std::optional<fs::path> saved = SaveAttachment(inside, "ok.txt", "bytes", problem);
    ASSERT_TRUE(saved) << problem;
    EXPECT_EQ(*saved, inside / "ok.txt");
}

TEST(MailMessage, ServerNamesAreHostsAndNothingElse)
{
    // Colons are accepted only as part of an IPv6 address, with or without brackets; "host:25"
    // below is refused.
    for (const char* host : {"mail.example.com", "127.0.0.1", "::1", "[::1]", "smtp_1.local"})
        EXPECT_TRUE(IsMailHostName(host)) << host;
    // Most of these hold a character that would end or split the host part of a URL, such as a
    // slash, "@", "?" or "#". A line break could start a new protocol line, and a leading dash or
    // an unclosed bracket is refused as well.
    for (const char* host : {"", "host/1", "user@host", "host:25", "a b", "-x", "host\r\nQUIT",
                             "host?x", "host#x", "[::1"})
        EXPECT_FALSE(IsMailHostName(host)) << host;
}

}  // namespace
}  // namespace qel::mail
