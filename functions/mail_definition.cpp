// Reading a MailDefinition. See mail_definition.h.
#include "functions/mail_definition.h"

#include <array>

#include "platform/codepage.h"

namespace qel {

namespace {

// Sorts the lines of a message definition into sections and splits address lines for the senders.
// ReadMailDefinition makes one pass, keeping the current section and handing each line to that
// section's field, with address lines left whole. SmtpRecipients later cuts such a line at
// semicolons and gives each entry to SplitAddressName, which parts address from name.
enum class Section { None, To, Cc, Bcc, Subject, Body, Attachments, Receipt };

struct SectionName {
    std::string_view line;
    Section section;
};
// Written in upper case because they are compared with the upper-cased line.
constexpr std::array kSections = {
    SectionName{"\\TO", Section::To},           SectionName{"\\CC", Section::Cc},
    SectionName{"\\BCC", Section::Bcc},         SectionName{"\\SUBJECT", Section::Subject},
    SectionName{"\\BODY", Section::Body},       SectionName{"\\ATTACHMENTS", Section::Attachments},
    SectionName{"\\RECEIPT", Section::Receipt},
};

// Strips spaces only, not tabs, and returns a view into the caller's text, which must outlive it.
std::string_view Trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

MailDefinition ReadMailDefinition(std::span<const std::string> lines)
{
    MailDefinition d;
    Section current = Section::None;
    for (const std::string& line : lines) {
        const std::string upper = UpperCase1252(line);
        bool starts = false;
        for (const SectionName& s : kSections)
            if (upper == s.line) {
                current = s.section;
                starts = true;
            }
        if (starts) continue;
        const bool blank = Trimmed(line).empty();
        switch (current) {
        case Section::None:
            break;
        case Section::To:
            if (!blank) d.to.push_back(line);
            break;
        case Section::Cc:
            if (!blank) d.cc.push_back(line);
            break;
        case Section::Bcc:
            if (!blank) d.bcc.push_back(line);
            break;
        case Section::Subject:
            if (!blank) d.subject = line;
            break;
        case Section::Body:
            d.body.push_back(line);
            break;
        case Section::Attachments:
            if (!blank) d.attachments.push_back(line);
            break;
        case Section::Receipt:
            // Set before the blank test: SendDesktop asks for a receipt on this flag alone, while
            // SendSmtp needs a non-blank line.
            d.receiptSection = true;
            if (!blank) d.receipt.push_back(line);
            break;
        }
    }
    return d;
}

mail::MailAddress SplitAddressName(std::string_view line)
{
    const std::size_t comma = line.find(',');
    if (comma == std::string_view::npos) return {std::string(Trimmed(line)), {}};
    std::string_view name = line.substr(comma + 1);
    // "a@b, Ann Lee, Sales" gives the name "Ann Lee"; without a second comma, find returns npos
    // and substr keeps the rest.
    name = name.substr(0, name.find(','));
    return {std::string(Trimmed(line.substr(0, comma))), std::string(Trimmed(name))};
}

std::vector<mail::MailAddress> SmtpRecipients(std::string_view line)
{
    std::vector<mail::MailAddress> out;
    while (!line.empty()) {
        const std::size_t semicolon = line.find(';');
        const std::string_view entry = line.substr(0, semicolon);
        if (!Trimmed(entry).empty()) out.push_back(SplitAddressName(entry));
        // The last entry has no semicolon. Going on would remove npos + 1, which wraps to 0, and
        // the loop would not end.
        if (semicolon == std::string_view::npos) break;
        line.remove_prefix(semicolon + 1);
    }
    return out;
}

}  // namespace qel
