/*
 * Keeps an INI file in memory as its raw lines plus an index of sections over them. Lookups first
 * go through refresh(), which compares stat data and parses again only after a change, then search
 * with findSection and findKey. Writers build a new list of line bytes and pass it to commit(),
 * which replaces the file and parses the same text into the cache. The find functions return
 * pointers into that cache, so they hold only until the next refresh or commit.
 */
#include "platform/ini_file.h"

#include "platform/codepage.h"
#include "platform/input_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <unordered_set>

namespace qel {
namespace {

constexpr bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Needs two characters, so a lone quote stays as text. Only the outermost matching pair goes:
// "it's" in double quotes gives it's, while a text that opens with one kind of quote and closes
// with the other is left whole.
std::string_view Unquote(std::string_view s)
{
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
        return s.substr(1, s.size() - 2);
    return s;
}

// The line without its terminator ("\n" or "\r\n"; a lone "\r" is text).
std::string_view LineText(std::string_view bytes)
{
    if (!bytes.empty() && bytes.back() == '\n') {
        bytes.remove_suffix(1);
        if (!bytes.empty() && bytes.back() == '\r') bytes.remove_suffix(1);
    }
    return bytes;
}

bool HasLineBreak(std::string_view s)
{
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// The parser ends a name at the first "]", so a section written as "a]b" would read back as "a".
bool ValidSection(std::string_view s)
{
    return !Trim(s).empty() && !HasLineBreak(s) && s.find(']') == std::string_view::npos;
}

// A key must read back as the same key: not a comment, not a header, no "=" inside.
bool ValidKey(std::string_view k)
{
    // The first character is tested after trimming because the parser trims as well: " ;x" would
    // come back as a comment.
    std::string_view t = Trim(k);
    return !t.empty() && t.front() != ';' && t.front() != '[' && !HasLineBreak(k) &&
           k.find('=') == std::string_view::npos;
}

// A line break would push the rest of the value onto a line of its own, where it could be read as
// a key or a header.
bool ValidValue(std::string_view v)
{
    return !HasLineBreak(v);
}

bool IsTerminated(const std::string& line)
{
    return !line.empty() && line.back() == '\n';
}

// Ends a last line that has no line end, so that another can follow it. A CR at its end is
// text and stays so: a LF after it would make it part of the line end.
void EndLine(std::string& line, const std::string& eol)
{
    if (IsTerminated(line)) return;
    // For a last line "k=v\r" this gives "k=v\r\r\n"; LineText then strips only the final "\r\n"
    // and the first CR is still part of the text.
    line += !line.empty() && line.back() == '\r' ? "\r\n" : eol;
}

void AppendSectionHeader(std::vector<std::string>& lines, std::string_view name,
                         const std::string& eol)
{
    // A blank line sets the new section off from the text above, unless the last line is blank
    // already. An empty file starts with the header itself.
    if (!lines.empty()) {
        EndLine(lines.back(), eol);
        if (!Trim(LineText(lines.back())).empty()) lines.push_back(eol);
    }
    lines.push_back("[" + std::string(name) + "]" + eol);
}

// Nanoseconds let refresh() tell apart two writes within one second that leave the file at the
// same size.
int64_t MtimeNs(const struct stat& st)
{
    return int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

bool WriteAll(int fd, std::string_view data)
{
    // write() may take fewer bytes than offered, so each round goes on with what is left. An
    // interrupted call has written nothing and is simply repeated.
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(size_t(n));
    }
    return true;
}

// The file that a write replaces: a symbolic link is followed, so that the link stays.
std::filesystem::path WriteTarget(const std::filesystem::path& path)
{
    std::error_code ec;
    // canonical() fails when the file does not exist yet; the path as given is then the target.
    std::filesystem::path target = std::filesystem::canonical(path, ec);
    return ec ? path : target;
}

}  // namespace

int32_t ParseIniInteger(std::string_view text, int32_t defaultValue)
{
    int base = 10;
    bool negative = false;
    if (text.starts_with('$')) {
        base = 16;
        text.remove_prefix(1);
    } else if (text.starts_with("0x") || text.starts_with("0X")) {
        base = 16;
        text.remove_prefix(2);
    } else if (text.starts_with('-')) {
        negative = true;
        text.remove_prefix(1);
    }
    // Unsigned from_chars takes no sign and no prefix, so "-0x1", "$-1" and "--1" fail here.
    uint64_t value = 0;
    // The whole text has to be used up: "12px" stops at "p" and gives the default, as does a bare
    // "$" or "-".
    const char* last = text.data() + text.size();
    auto [end, ec] = std::from_chars(text.data(), last, value, base);
    if (text.empty() || ec != std::errc() || end != last) return defaultValue;
    // Parsing into 64 bits makes an excess visible: "$100000000" is read as 4294967296 and gives
    // the default instead of wrapping to 0.
    if (base == 16) return value <= 0xFFFFFFFFu ? int32_t(uint32_t(value)) : defaultValue;
    // The negative side reaches one further: "-2147483648" passes and is negated in 64 bits, where
    // it cannot overflow, while "-2147483649" gives the default.
    if (negative) return value <= 0x80000000u ? int32_t(-int64_t(value)) : defaultValue;
    return value <= 0x7FFFFFFFu ? int32_t(value) : defaultValue;
}

IniFile::IniFile(std::filesystem::path path) : path_(std::move(path)) { }

bool IniFile::loadFailed() const
{
    refresh();
    return loadFailed_;
}

std::string IniFile::loadProblem() const
{
    refresh();
    return loadProblem_;
}

void IniFile::refresh() const
{
    // When stat fails this keeps its defaults, which stand for a missing file.
    DiskState now;
    struct stat st { };
    if (::stat(path_.c_str(), &st) == 0)
        now = {true, st.st_dev, st.st_ino, st.st_size, MtimeNs(st)};
    // The inode is compared too, so a file renamed into place can be noticed even when its size
    // and time equal the old ones.
    if (loaded_ && now == disk_) return;

    loaded_ = true;
    loadFailed_ = false;
    loadProblem_.clear();
    // Recorded before the read, so a failure is remembered as well: the file is not opened again
    // until one of these fields changes.
    disk_ = now;
    // Empties the cache first, so that the early returns below leave an empty file and not the
    // earlier content.
    parse({});
    if (!now.exists) return;

    // Non-blocking so that a FIFO put in the file's place cannot hang the runtime.
    int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // The file may vanish between stat and open. That counts as missing, not as failed, so a
        // later write can still create it, and disk_ is reset to match.
        loadFailed_ = errno != ENOENT;
        if (loadFailed_) loadProblem_ = FileErrorText(errno);
        if (!loadFailed_) disk_ = {};
        return;
    }
    std::string content;
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok) {
        loadProblem_ = FileErrorText(errno);
    } else if (!S_ISREG(st.st_mode)) {
        ok = false;
        loadProblem_ = S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file";
    } else if (uint64_t(st.st_size) > kMaxFileSize) {
        ok = false;
        loadProblem_ = FileTooLargeText(kMaxFileSize);
    }
    if (ok) {
        // Taken from the open descriptor, so it describes the file really being read even if the
        // path was given another one after the stat above.
        disk_ = {true, st.st_dev, st.st_ino, st.st_size, MtimeNs(st)};
        content.reserve(size_t(st.st_size));
        // The file may grow while it is read; never read past the limit.
        char buffer[65536];
        while (ok) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ok = n == 0;
                if (!ok) loadProblem_ = FileErrorText(errno);
                break;
            }
            content.append(buffer, size_t(n));
            // Checked after each append, so the content passes the limit by at most one buffer
            // before the loop ends.
            ok = content.size() <= kMaxFileSize;
            if (!ok) loadProblem_ = FileTooLargeText(kMaxFileSize);
        }
    }
    ::close(fd);
    // Text has no NUL byte; a file with one is some other kind of file (or one saved as
    // UTF-16), whose lines would read as nonsense and which a write would damage.
    if (const size_t nul = content.find('\0'); ok && nul != std::string::npos) {
        ok = false;
        const auto line = std::count(content.begin(), content.begin() + nul, '\n') + 1;
        loadProblem_ = "it is not a text file (line " + std::to_string(line) + " holds a NUL byte)";
    }
    if (ok) {
        parse(content);
    } else {
        loadFailed_ = true;
    }
}

void IniFile::parse(std::string_view content) const
{
    lines_.clear();
    sections_.clear();
    while (!content.empty()) {
        size_t nl = content.find('\n');
        // The line feed stays in the line, so joining the bytes of all lines gives back the
        // content exactly; commit relies on this.
        size_t len = nl == std::string_view::npos ? content.size() : nl + 1;
        Line line;
        line.bytes = std::string(content.substr(0, len));
        content.remove_prefix(len);

        std::string_view body = LineText(line.bytes);
        // Editors that save "UTF-8 with BOM" put the mark before the first line; it belongs
        // to no section name, and stays in the line's bytes for a write to keep.
        if (lines_.empty() && body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
        // body and text are views into line.bytes and must not be used once the line has been
        // moved into lines_.
        std::string_view text = Trim(body);
        if (text.empty() || text.front() == ';') {
            // blank or comment
        } else if (text.front() == '[') {
            size_t close = text.find(']');
            if (close != std::string_view::npos) {
                line.kind = LineKind::Section;
                line.name = Trim(text.substr(1, close - 1));
                // The current line is not in lines_ yet, so lines_.size() is its own index: the
                // previous section ends at this header. The new section starts with lastKey on the
                // header too, and its end is set by the next header or after the loop.
                if (!sections_.empty()) sections_.back().end = lines_.size();
                sections_.push_back({line.name, lines_.size(), lines_.size(), 0});
            }
        } else if (!sections_.empty()) {
            // The first "=" splits the line, so "a=b=c" is key "a" with value "b=c". Lines before
            // any header, or with no name before the "=", stay Other: lookups pass over them, but
            // writes keep them.
            size_t eq = text.find('=');
            if (eq != std::string_view::npos && !Trim(text.substr(0, eq)).empty()) {
                line.kind = LineKind::Key;
                line.name = Trim(text.substr(0, eq));
                line.value = Unquote(Trim(text.substr(eq + 1)));
                sections_.back().lastKey = lines_.size();
            }
        }
        lines_.push_back(std::move(line));
    }
    if (!sections_.empty()) sections_.back().end = lines_.size();
}

const IniFile::Section* IniFile::findSection(std::string_view section) const
{
    section = Trim(section);
    for (const Section& s : sections_)
        if (EqualNoCase1252(s.name, section)) return &s;
    return nullptr;
}

// Searches only between this section's header and its end, so keys under a later section of the
// same name are not found.
const IniFile::Line* IniFile::findKey(const Section& section, std::string_view key) const
{
    key = Trim(key);
    for (size_t i = section.header + 1; i < section.end; ++i)
        if (lines_[i].kind == LineKind::Key && EqualNoCase1252(lines_[i].name, key))
            return &lines_[i];
    return nullptr;
}

// The first line that has a terminator decides for the lines a write adds, even in a file with
// mixed ends. With none to go by, it is "\r\n".
std::string IniFile::lineEnd() const
{
    for (const Line& line : lines_)
        if (IsTerminated(line.bytes))
            return line.bytes.size() >= 2 && line.bytes[line.bytes.size() - 2] == '\r' ? "\r\n"
                                                                                       : "\n";
    return "\r\n";
}

// Writers edit this copy and leave lines_ alone, so after a failed commit the cache still matches
// the file on disk.
std::vector<std::string> IniFile::rawLines() const
{
    std::vector<std::string> raw;
    raw.reserve(lines_.size());
    for (const Line& line : lines_) raw.push_back(line.bytes);
    return raw;
}

std::string IniFile::readString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const
{
    refresh();
    const Section* s = findSection(section);
    const Line* line = s ? findKey(*s, key) : nullptr;
    return line ? line->value : std::string(defaultValue);
}

int32_t IniFile::readInteger(std::string_view section, std::string_view key,
                             int32_t defaultValue) const
{
    refresh();
    const Section* s = findSection(section);
    const Line* line = s ? findKey(*s, key) : nullptr;
    return line ? ParseIniInteger(line->value, defaultValue) : defaultValue;
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool defaultValue) const
{
    // The default travels as 1 or 0, so a missing key or a text that is no number comes back as
    // the caller's default.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

double IniFile::readFloat(std::string_view section, std::string_view key, double defaultValue) const
{
    refresh();
    const Section* s = findSection(section);
    const Line* line = s ? findKey(*s, key) : nullptr;
    if (!line || line->value.empty()) return defaultValue;
    const char* first = line->value.data();
    const char* last = first + line->value.size();
    double value = 0;
    // from_chars ignores the locale, so "1,5" stops at the comma and gives the default under any
    // language setting. It does accept "inf" and "nan", which isfinite turns into the default.
    auto [end, ec] = std::from_chars(first, last, value,
                                     std::chars_format::fixed | std::chars_format::scientific);
    return ec == std::errc() && end == last && std::isfinite(value) ? value : defaultValue;
}

bool IniFile::sectionExists(std::string_view section) const
{
    refresh();
    return findSection(section) != nullptr;
}

bool IniFile::valueExists(std::string_view section, std::string_view key) const
{
    refresh();
    const Section* s = findSection(section);
    return s && findKey(*s, key);
}

std::vector<std::string> IniFile::readSection(std::string_view section) const
{
    std::vector<std::string> keys;
    for (auto& [key, value] : readSectionValues(section)) keys.push_back(std::move(key));
    return keys;
}

// Both listings keep a name only the first time its upper-case form is met, which is when
// findSection or findKey would find that very line: one pass, however many names there are.
std::vector<std::string> IniFile::readSections() const
{
    refresh();
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    // With "[Main]" and later "[MAIN]", the second insert fails and only "Main" is listed.
    for (const Section& s : sections_)
        if (seen.insert(UpperCase1252(s.name)).second) names.push_back(s.name);
    return names;
}

std::vector<std::pair<std::string, std::string>>
IniFile::readSectionValues(std::string_view section) const
{
    refresh();
    std::vector<std::pair<std::string, std::string>> values;
    const Section* s = findSection(section);
    if (!s) return values;
    std::unordered_set<std::string> seen;
    for (size_t i = s->header + 1; i < s->end; ++i)
        if (lines_[i].kind == LineKind::Key && seen.insert(UpperCase1252(lines_[i].name)).second)
            values.emplace_back(lines_[i].name, lines_[i].value);
    return values;
}

bool IniFile::writeString(std::string_view section, std::string_view key, std::string_view value)
{
    if (!ValidSection(section) || !ValidKey(key) || !ValidValue(value)) return false;
    refresh();
    // After a failed load the cache is empty, so a write would replace the whole file with just
    // this key.
    if (loadFailed_) return false;

    std::vector<std::string> lines = rawLines();
    const std::string eol = lineEnd();
    const Section* s = findSection(section);
    if (!s) {
        AppendSectionHeader(lines, Trim(section), eol);
        lines.push_back(std::string(Trim(key)) + "=" + std::string(value) + eol);
    } else if (const Line* line = findKey(*s, key)) {
        // The key keeps its spelling in the file, and the line keeps its own terminator.
        size_t i = size_t(line - lines_.data());
        // What LineText strips is the terminator: "\r\n", "\n", or nothing on an unfinished last
        // line.
        std::string_view terminator =
            std::string_view(line->bytes).substr(LineText(line->bytes).size());
        // The line is rebuilt from the trimmed name, so blanks around the key and the "=" go: "  a
        // = 1" set to 2 becomes "a=2".
        lines[i] = line->name + "=" + std::string(value) + std::string(terminator);
    } else {
        // The new key goes right after the last one, or after the header when there is none, ahead
        // of any comments that follow. That line may be the file's last and lack a line end, which
        // it needs before another can come after it.
        EndLine(lines[s->lastKey], eol);
        lines.insert(lines.begin() + std::ptrdiff_t(s->lastKey + 1),
                     std::string(Trim(key)) + "=" + std::string(value) + eol);
    }
    return commit(std::move(lines));
}

bool IniFile::writeInteger(std::string_view section, std::string_view key, int32_t value)
{
    return writeString(section, key, std::to_string(value));
}

bool IniFile::writeBool(std::string_view section, std::string_view key, bool value)
{
    return writeString(section, key, value ? "1" : "0");
}

bool IniFile::deleteKey(std::string_view section, std::string_view key)
{
    refresh();
    if (loadFailed_) return false;
    const Section* s = findSection(section);
    // Leaving here avoids rewriting a file that would not change.
    if (!s || !findKey(*s, key)) return true;
    std::vector<std::string> lines;
    std::string_view name = Trim(key);
    for (size_t i = 0; i < lines_.size(); ++i) {
        bool inSection = i > s->header && i < s->end;
        if (!(inSection && lines_[i].kind == LineKind::Key &&
              EqualNoCase1252(lines_[i].name, name)))
            lines.push_back(lines_[i].bytes);
    }
    return commit(std::move(lines));
}

bool IniFile::eraseSection(std::string_view section)
{
    return eraseSections({std::string(section)});
}

bool IniFile::eraseSections(const std::vector<std::string>& names)
{
    refresh();
    if (loadFailed_) return false;
    // One flag per cached line. Marking first and copying afterwards keeps the line indexes of all
    // sections valid, however many are erased.
    std::vector<bool> erase(lines_.size(), false);
    bool any = false;
    for (const Section& s : sections_) {
        bool named = false;
        for (const std::string& name : names) named = named || EqualNoCase1252(s.name, Trim(name));
        if (!named) continue;
        for (size_t i = s.header; i <= s.lastKey; ++i) erase[i] = true;
        any = true;
    }
    if (!any) return true;
    std::vector<std::string> lines;
    for (size_t i = 0; i < lines_.size(); ++i)
        if (!erase[i]) lines.push_back(lines_[i].bytes);
    return commit(std::move(lines));
}

bool IniFile::addSection(std::string_view section)
{
    if (!ValidSection(section)) return false;
    refresh();
    if (loadFailed_) return false;
    if (findSection(section)) return true;
    std::vector<std::string> lines = rawLines();
    AppendSectionHeader(lines, Trim(section), lineEnd());
    return commit(std::move(lines));
}

bool IniFile::commit(std::vector<std::string> lines)
{
    std::string content;
    for (const std::string& line : lines) content += line;
    // A larger file would be refused by the next refresh(), so it is not written in the first
    // place.
    if (content.size() > kMaxFileSize || path_.empty()) return false;
    // Equal content is not written again, which keeps the modification time and spares other
    // runtimes a re-read.
    if (disk_.exists && lines == rawLines()) return true;

    const std::filesystem::path target = WriteTarget(path_);
    // The temporary file lies in the target's own folder because rename() cannot cross file
    // systems. The process id keeps the names of two runtimes apart.
    const std::string base =
        "." + target.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-";
    std::filesystem::path temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = target.parent_path() / (base + std::to_string(attempt));
        // 0666 before the umask: a new settings file gets the user's usual permissions.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // O_EXCL refuses a name already in use, so a leftover file only moves the attempt to the
        // next number. Any other error would not improve with another name.
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;

    struct stat st { };
    bool ok = true;
    // Takes over the permission bits of the file being replaced; when there is none yet, stat
    // fails and the mode from open stays.
    if (::stat(target.c_str(), &st) == 0) ok = ::fchmod(fd, st.st_mode & 07777) == 0;
    // The data is synced before the rename, so that a crash cannot leave the final name on
    // half-written content. fstat comes last, to record the final size and time.
    ok = ok && WriteAll(fd, content) && ::fsync(fd) == 0 && ::fstat(fd, &st) == 0;
    // close stands first in the condition so that it runs even after an earlier failure.
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // The renamed file is the one just written: its identity is known without another look,
    // so a runtime that writes in between is still noticed on the next call.
    disk_ = {true, st.st_dev, st.st_ino, st.st_size, MtimeNs(st)};
    loaded_ = true;
    loadFailed_ = false;
    // Parsing again rebuilds the line indexes in sections_, which an inserted or removed line has
    // shifted.
    parse(content);
    return true;
}

}  // namespace qel
