// The version texts of the system functions.
#include "functions/system_texts.h"

#include <array>
#include <cstdio>
#include <string>

#include "platform/bytes.h"

namespace qel {

namespace {

// The platform words of the record manager's version entries.
std::string_view EngineWord(char platform)
{
    switch (platform) {
    case '9':
        return " Workgroup";
    case 'D':
        return " DOS";
    case 'N':
        return " Requestor";
    case 'S':
        return " NetWare Server";
    case 'T':
        return " Windows Server";
    case 'U':
        return " Linux Server";
    default:
        return "";
    }
}

struct EngineEntry {
    uint16_t major = 0;
    uint16_t minor = 0;
    char platform = 0;
};

// Entries 0 requester, 1 local engine, 2 server engine.
EngineEntry EntryOf(const EngineVersionRecord& record, std::size_t i)
{
    // An entry takes five bytes: two little-endian 16-bit numbers, then the platform character.
    // Entry 2 therefore starts at byte 10, and the record must hold at least 15 bytes.
    const uint8_t* at = record.data() + 5 * i;
    return {loadLE<uint16_t>(at), loadLE<uint16_t>(at + 2), static_cast<char>(at[4])};
}

std::string EntryText(const EngineEntry& e)
{
    // The minor number is not padded, so 9 and 5 with platform 'S' give "9.5 NetWare Server"; an
    // unlisted platform character adds no word.
    return std::to_string(e.major) + "." + std::to_string(e.minor) +
           std::string(EngineWord(e.platform));
}

}  // namespace

std::string VersionBuildText(std::string_view fileVersion)
{
    std::string v(fileVersion);
    if (v.size() >= 2 && v.ends_with(".0")) v.resize(v.size() - 2);
    const std::size_t first = v.find('.');
    const std::size_t second = first == std::string::npos ? first : v.find('.', first + 1);
    if (second == std::string::npos) return v;
    return v.substr(0, second) + " Build " + v.substr(second + 1);
}

std::string EngineVersionText(const EngineVersionRecord& record, char letter)
{
    const EngineEntry requester = EntryOf(record, 0);
    const EngineEntry local = EntryOf(record, 1);
    const EngineEntry server = EntryOf(record, 2);
    switch (letter) {
    case 'L':
        return EntryText(local);
    case 'R':
        return EntryText(requester);
    case 'S':
        return EntryText(server);
    default:
        break;
    }
    // Letters other than L, R and S get the combined text. The requester is always named, even as
    // 0.0; a major number of 0 leaves the other two out.
    std::string text = "Requester:" + EntryText(requester);
    if (local.major != 0) text += "  Local:" + EntryText(local);
    if (server.major != 0) text += "  Server:" + EntryText(server);
    return text;
}

std::string TableEngineVersionText(int32_t version)
{
    char text[32];
    // The last two digits keep their leading zero: 6103 gives "6.1.03".
    std::snprintf(text, sizeof text, "%d.%d.%02d", version / 1000, version / 100 % 10,
                  version % 100);
    return text;
}

std::string OsVersionText(std::string_view release, std::string_view version, bool dos)
{
    // Parts that cannot be read stay 0, so "6.8-rc1" gives 6, 8, 0 and an empty release gives
    // three zeros.
    std::array<long, 3> numbers{};
    std::size_t at = 0;
    for (long& n : numbers) {
        if (at >= release.size() || release[at] < '0' || release[at] > '9') break;
        // Digits past the fifth are dropped: no release number is that long.
        for (int digits = 0; at < release.size() && release[at] >= '0' && release[at] <= '9'; ++at)
            if (++digits <= 5) n = n * 10 + (release[at] - '0');
        if (at >= release.size() || release[at] != '.') break;
        ++at;
    }
    char text[64];
    if (dos) {
        // The minor number becomes hundredths: 5 and 4 give 5.04, padded on the left to five
        // characters.
        std::snprintf(text, sizeof text, "DOS %5.2f",
                      static_cast<double>(numbers[0] % 256) +
                          static_cast<double>(numbers[1] % 256) / 100);
        return text;
    }
    // The blank after the third number stays even when the version text is empty.
    std::snprintf(text, sizeof text, "%ld.%ld.%ld ", numbers[0], numbers[1], numbers[2]);
    return text + std::string(version);
}

}  // namespace qel
