// INI files: "QELPRO.INI" and the settings files that programs keep for themselves.
//
// One class reads and writes every INI file, with the meaning the runtime's settings have
// always had: sections and keys found without regard to case (1252 table), the first of a
// duplicated section or key wins, values trimmed of blanks and of one pair of matching quotes,
// no inline comments, a UTF-8 byte order mark before the first line passed over. Invariants:
//  - A write changes only the line of its key (or adds lines where a key or section is new);
//    every other byte of the file stays as it was, comments and odd spacing included.
//  - The file on disk is always whole: a write goes to a temporary file in the same folder,
//    which is then renamed over the old one, keeping its permissions.
//  - Each call first checks whether the file changed on disk (another runtime may have written
//    it) and re-reads it if so; a write therefore never undoes another runtime's earlier write.
//  - A write that would break the file's shape (a line break in any part, "=" in a key, "]"
//    in a section) is refused, as is any write while the file could not be read: a settings
//    file is never replaced by a damaged or truncated copy.
//
// Limits: a file is read only when it is a regular file of at most kMaxFileSize bytes with
// no NUL byte in it; everything else about it (its lines, sections and keys) is counted by
// reading it, and a number in a value is taken only when it fits 32 bits. Each lookup and
// each listing is one pass over the file's lines, however many sections and keys it holds.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qel {

// What a program's settings store offers, whether it is an INI file or a key of the settings
// store that stands in for the registry. Writes and erases return false when nothing was
// written.
class IniStore {
public:
    virtual ~IniStore() = default;

    virtual std::string readString(std::string_view section, std::string_view key,
                                   std::string_view defaultValue) const = 0;
    virtual int32_t readInteger(std::string_view section, std::string_view key,
                                int32_t defaultValue) const = 0;
    virtual bool readBool(std::string_view section, std::string_view key,
                          bool defaultValue) const = 0;

    virtual bool writeString(std::string_view section, std::string_view key,
                             std::string_view value) = 0;
    virtual bool writeInteger(std::string_view section, std::string_view key, int32_t value) = 0;
    virtual bool writeBool(std::string_view section, std::string_view key, bool value) = 0;

    virtual bool eraseSection(std::string_view section) = 0;
};

// The number an INI value stands for: decimal with an optional minus, or hexadecimal after "$"
// or "0x" (up to eight digits, taken as the 32-bit pattern, so "$FFFFFFFF" is -1). Anything
// else, or a decimal outside the 32-bit range, gives the default.
int32_t ParseIniInteger(std::string_view text, int32_t defaultValue);

class IniFile final : public IniStore {
public:
    // Larger files are not read: they are not settings files, and reading them whole would
    // cost more memory than a settings lookup is worth.
    static constexpr uint64_t kMaxFileSize = 16u << 20;

    explicit IniFile(std::filesystem::path path);

    const std::filesystem::path& path() const { return path_; }
    // The file exists but could not be read (too large, no permission, not a file, not text:
    // a NUL byte in it). It then reads as empty and every write is refused, so a file that is
    // no settings file is never written into.
    bool loadFailed() const;
    // Why it failed, in words that follow "cannot be read: "; empty when it did not.
    std::string loadProblem() const;

    std::string readString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const override;
    int32_t readInteger(std::string_view section, std::string_view key,
                        int32_t defaultValue) const override;
    // An integer; nonzero is true. A text such as "True" gives the default.
    bool readBool(std::string_view section, std::string_view key, bool defaultValue) const override;
    // A decimal number with "." as the decimal point; anything else gives the default.
    double readFloat(std::string_view section, std::string_view key, double defaultValue) const;

    bool sectionExists(std::string_view section) const;
    bool valueExists(std::string_view section, std::string_view key) const;
    // Key names of the section in file order, each once (its first spelling).
    std::vector<std::string> readSection(std::string_view section) const;
    // Section names in file order, each once (its first spelling).
    std::vector<std::string> readSections() const;
    // Key and value pairs, the value each key reads as.
    std::vector<std::pair<std::string, std::string>>
    readSectionValues(std::string_view section) const;

    // The value is written as given ("key=value"): blanks around it or a pair of quotes will
    // not survive a read, as they never have in these files.
    bool writeString(std::string_view section, std::string_view key,
                     std::string_view value) override;
    bool writeInteger(std::string_view section, std::string_view key, int32_t value) override;
    // "1" or "0".
    bool writeBool(std::string_view section, std::string_view key, bool value) override;
    // Removes every line of the key in the first matching section, so a duplicate cannot
    // surface in its place. True also when there was nothing to remove.
    bool deleteKey(std::string_view section, std::string_view key);
    // Removes every section of that name, from its header to its last key line; comments and
    // blank lines after the last key stay, as they usually introduce what follows. True also
    // when there was nothing to remove.
    bool eraseSection(std::string_view section) override;
    // Several sections in one write, so that a crash removes all of them or none.
    bool eraseSections(const std::vector<std::string>& sections);
    // An empty section at the end of the file, unless the section exists.
    bool addSection(std::string_view section);

private:
    enum class LineKind : uint8_t { Other, Section, Key };
    struct Line {
        std::string bytes;  // as in the file, line end included
        LineKind kind = LineKind::Other;
        std::string name;   // section or key name, trimmed
        std::string value;  // key value as read
    };
    struct Section {
        std::string name;
        size_t header = 0;   // line of "[name]"
        size_t lastKey = 0;  // last key line, or the header when it has none
        size_t end = 0;      // first line after the section
    };
    struct DiskState {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        int64_t mtimeNs = 0;
        bool operator==(const DiskState&) const = default;
    };

    void refresh() const;
    void parse(std::string_view content) const;
    const Section* findSection(std::string_view section) const;
    const Line* findKey(const Section& section, std::string_view key) const;
    std::string lineEnd() const;
    // Writes the lines as the new file; on success they become the cached content.
    bool commit(std::vector<std::string> lines);
    std::vector<std::string> rawLines() const;

    std::filesystem::path path_;
    mutable DiskState disk_;
    mutable bool loaded_ = false;
    mutable bool loadFailed_ = false;
    mutable std::string loadProblem_;
    mutable std::vector<Line> lines_;
    mutable std::vector<Section> sections_;
};

}  // namespace qel
