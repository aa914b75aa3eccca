// The DBF file layer: see dbf_file.h for the layout rules and invariants it keeps.
#include "data/dbase/dbf_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <ctime>

#include "data/dbase/table_codes.h"
#include "platform/bytes.h"
#include "platform/calendar.h"

namespace qel {

namespace {

// Reads and writes dBASE table files through one descriptor that a DbfFile holds until it is
// destroyed. create writes an empty table and passes it to open, which checks the header and the
// field descriptors before it hands out an object; records are then found by arithmetic on the
// header and record lengths. recordCount_ is a cached copy of the count in the header:
// refreshCount reloads it, while appendRecord and truncate change it and write it back. The
// functions at the end convert numbers and dates to and from fixed-width field texts.
constexpr uint32_t kHeaderSize = 32;
constexpr uint32_t kDescriptorSize = 32;
constexpr uint8_t kDescriptorEnd = 0x0D;
constexpr uint8_t kFileEnd = 0x1A;

// Header offsets.
constexpr std::size_t kOffVersion = 0;
constexpr std::size_t kOffDate = 1;
constexpr std::size_t kOffCount = 4;
constexpr std::size_t kOffHeaderLen = 8;
constexpr std::size_t kOffRecordLen = 10;
constexpr std::size_t kOffEpoch = 16;
constexpr std::size_t kOffIndexFlag = 28;
constexpr std::size_t kOffCodePage = 29;

// True means the whole span was filled. pread may return fewer bytes than asked, so the loop goes
// on from there, and end of file inside the span is a failure like any error.
bool ReadAll(int fd, uint64_t offset, std::span<uint8_t> out)
{
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n =
            ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// A false result can leave the leading part of the bytes already in the file.
bool WriteAll(int fd, uint64_t offset, std::span<const uint8_t> in)
{
    std::size_t done = 0;
    while (done < in.size()) {
        const ssize_t n =
            ::pwrite(fd, in.data() + done, in.size() - done, static_cast<off_t>(offset + done));
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Lower case is refused, so names pass through UpperName first. ID_2 is accepted; _ID and 2ID are
// not.
bool ValidNameChar(uint8_t c, bool first)
{
    if (c >= 'A' && c <= 'Z') return true;
    if (c == '_' && !first) return true;
    return !first && c >= '0' && c <= '9';
}

// The width rules each field type must keep, for create and for open alike.
bool ValidField(const DbfField& f)
{
    // The name has 11 bytes in the descriptor, just before the type at byte 11; ten characters
    // leave room for the closing zero.
    if (f.name.empty() || f.name.size() > 10) return false;
    for (std::size_t i = 0; i < f.name.size(); ++i)
        if (!ValidNameChar(static_cast<uint8_t>(f.name[i]), i == 0)) return false;
    switch (f.type) {
    case 'C':
        return f.length >= 1 && f.decimals == 0;
    case 'N':
    case 'F':
        // Decimals need room for the point and one digit before it: length 5 with 3 decimals holds
        // 1.234, while 4 decimals are refused.
        return f.length >= 1 && f.length <= 20 && (f.decimals == 0 || f.decimals + 2 <= f.length);
    case 'D':
        return f.length == 8 && f.decimals == 0;
    case 'L':
        return f.length == 1 && f.decimals == 0;
    case 'M':
        return f.length == 10 && f.decimals == 0;
    default:
        return false;
    }
}

// Fills the three header bytes and returns them packed as open packs updateDate_: 15 March 2024
// gives 124, 3, 15 and 0x7C030F.
uint32_t TodayBytes(uint8_t out[3])
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    out[0] = static_cast<uint8_t>(tm.tm_year);  // years since 1900, as dBASE stores them
    out[1] = static_cast<uint8_t>(tm.tm_mon + 1);
    out[2] = static_cast<uint8_t>(tm.tm_mday);
    return uint32_t{out[0]} << 16 | uint32_t{out[1]} << 8 | out[2];
}

std::string UpperName(std::string_view name)
{
    std::string out(name);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

}  // namespace

// The early error returns in open rely on this to close the descriptor.
DbfFile::~DbfFile()
{
    if (fd_ >= 0) ::close(fd_);
}

// Normalizes the caller's list in place as well as checking it: names and types become upper case
// and each field gets its offset.
int DbfFile::checkFields(std::vector<DbfField>& fields)
{
    // 1024 fields make a header of 32 + 32 * 1024 + 1 = 32801 bytes, which still fits its 16-bit
    // length.
    if (fields.empty() || fields.size() > 1024) return table::kErrField;
    // Byte 0 of a record is the deletion mark, so fields of 10 and 5 bytes stand at 1 and 11 and
    // the record is 16 bytes long.
    uint32_t offset = 1;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        DbfField& f = fields[i];
        f.name = UpperName(f.name);
        if (f.type >= 'a' && f.type <= 'z') f.type = static_cast<char>(f.type - 'a' + 'A');
        if (!ValidField(f)) return table::kErrField;
        // Earlier names are already in upper case, so names that differ only in case count as
        // duplicates.
        for (std::size_t j = 0; j < i; ++j)
            if (fields[j].name == f.name) return table::kErrField;
        f.offset = offset;
        offset += f.length;
    }
    // The final offset is the record length, which the header stores in 16 bits.
    return offset <= 65535 ? table::kSuccess : table::kErrField;
}

int DbfFile::create(const std::string& path, std::vector<DbfField> fields,
                    std::unique_ptr<DbfFile>& out)
{
    // The check comes before O_TRUNC below, so a bad field list leaves an existing file untouched.
    if (int rc = checkFields(fields); rc != table::kSuccess) return rc;
    bool hasMemo = false;
    for (const DbfField& f : fields) hasMemo |= f.type == 'M';

    // Three fields give 32 + 96 + 1 = 129 bytes, the last being the descriptor end mark. The
    // buffer has one byte more for the end-of-file mark, which stands where the first record will
    // go.
    const uint32_t headerLen = kHeaderSize + kDescriptorSize * fields.size() + 1;
    std::vector<uint8_t> header(headerLen + 1, 0);
    std::span<uint8_t> h(header);
    // 0x8B: dBASE IV with a memo file, whose blocks carry their length.
    h[kOffVersion] = hasMemo ? 0x8B : 0x03;
    uint8_t date[3];
    TodayBytes(date);
    std::copy(date, date + 3, header.begin() + kOffDate);
    pokeU32(h, kOffCount, 0);
    pokeU16(h, kOffHeaderLen, static_cast<uint16_t>(headerLen));
    pokeU16(h, kOffRecordLen, static_cast<uint16_t>(fields.back().offset + fields.back().length));
    h[kOffIndexFlag] = 0;
    h[kOffCodePage] = kCodePage1252;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        uint8_t* d = header.data() + kHeaderSize + i * kDescriptorSize;
        std::copy(fields[i].name.begin(), fields[i].name.end(), d);
        d[11] = static_cast<uint8_t>(fields[i].type);
        d[16] = fields[i].length;
        d[17] = fields[i].decimals;
    }
    header[headerLen - 1] = kDescriptorEnd;
    header[headerLen] = kFileEnd;

    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return table::kErrCreate;
    const bool ok = WriteAll(fd, 0, header);
    ::close(fd);
    if (!ok) return table::kErrCreate;
    // Reopening puts the new table through the same checks as an existing one; out is set only
    // there.
    return open(path, out);
}

int DbfFile::open(const std::string& path, std::unique_ptr<DbfFile>& out)
{
    std::unique_ptr<DbfFile> file(new DbfFile);
    file->fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (file->fd_ < 0) return table::kErrOpen;
    struct stat st { };
    if (::fstat(file->fd_, &st) != 0 || !S_ISREG(st.st_mode)) return table::kErrOpen;
    const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
    if (fileSize < kHeaderSize + 1) return table::kErrData;

    uint8_t fixed[kHeaderSize];
    if (!ReadAll(file->fd_, 0, fixed)) return table::kErrRead;
    const std::span<const uint8_t> h(fixed);
    file->version_ = h[kOffVersion];
    switch (file->version_) {
    case 0x03:
    case 0x04:
    case 0x05:
        file->memoStyle_ = MemoStyle::None;
        break;
    case 0x83:
        file->memoStyle_ = MemoStyle::Dbase3;
        break;
    case 0x8B:
        file->memoStyle_ = MemoStyle::Dbase4;
        break;
    default:
        return table::kErrData;
    }
    file->updateDate_ = uint32_t{h[1]} << 16 | uint32_t{h[2]} << 8 | h[3];
    file->recordCount_ = peekU32(h, kOffCount);
    file->headerLength_ = peekU16(h, kOffHeaderLen);
    file->recordLength_ = peekU16(h, kOffRecordLen);
    file->epoch_ = peekU32(h, kOffEpoch);
    // The smallest header holds one descriptor and the end mark, 65 bytes; the smallest record
    // holds the deletion mark and one byte of data.
    if (file->headerLength_ < kHeaderSize + kDescriptorSize + 1 || file->headerLength_ > fileSize ||
        file->recordLength_ < 2 || file->recordCount_ > kMaxRecords)
        return table::kErrData;
    // The 64-bit product cannot wrap. Extra bytes after the last record are accepted, and a
    // missing end-of-file mark is too.
    if (file->headerLength_ + uint64_t{file->recordCount_} * file->recordLength_ > fileSize)
        return table::kErrData;

    std::vector<uint8_t> rest(file->headerLength_ - kHeaderSize);
    if (!ReadAll(file->fd_, kHeaderSize, rest)) return table::kErrRead;
    uint32_t offset = 1;
    bool ended = false;
    bool hasMemo = false;
    for (std::size_t at = 0; at < rest.size(); at += kDescriptorSize) {
        // Tested before the fit check because the mark may be the last byte of the header, where
        // no whole descriptor fits: with two fields it is at 64 of 65 bytes. What follows the mark
        // is ignored.
        if (rest[at] == kDescriptorEnd) {
            ended = true;
            break;
        }
        if (!fitsIn(rest.size(), at, kDescriptorSize)) break;
        const uint8_t* d = rest.data() + at;
        DbfField f;
        // A name that fills all 11 bytes without a zero is read whole, and ValidField then refuses
        // it as too long.
        for (int i = 0; i < 11 && d[i] != 0; ++i) f.name.push_back(static_cast<char>(d[i]));
        f.name = UpperName(f.name);
        f.type = static_cast<char>(d[11]);
        f.length = d[16];
        f.decimals = d[17];
        f.offset = offset;
        // The type is not raised to upper case here, so a lower-case type that create would accept
        // is an error in a file.
        if (!ValidField(f)) return table::kErrData;
        hasMemo |= f.type == 'M';
        offset += f.length;
        file->fields_.push_back(std::move(f));
    }
    // The field widths plus the deletion mark must add up to the header's record length, or every
    // field offset would be in doubt.
    if (!ended || file->fields_.empty() || offset != file->recordLength_) return table::kErrData;
    // The fields have the last word over the version byte: a memo field under 0x03 is read as
    // Dbase4, and 0x83 without memo fields has no memo style.
    if (hasMemo && file->memoStyle_ == MemoStyle::None) file->memoStyle_ = MemoStyle::Dbase4;
    if (!hasMemo) file->memoStyle_ = MemoStyle::None;
    out = std::move(file);
    return table::kSuccess;
}

int DbfFile::fieldIndex(std::string_view name) const
{
    const std::string upper = UpperName(name);
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].name == upper) return static_cast<int>(i);
    return -1;
}

// Picks up records that another user of the file has appended. The size is taken after the count,
// since an append writes the record first; on failure the old count stays.
int DbfFile::refreshCount()
{
    uint8_t count[4];
    if (!ReadAll(fd_, kOffCount, count)) return table::kErrRead;
    const uint32_t n = loadLE<uint32_t>(count);
    struct stat st { };
    if (::fstat(fd_, &st) != 0) return table::kErrRead;
    if (n > kMaxRecords ||
        headerLength_ + uint64_t{n} * recordLength_ > static_cast<uint64_t>(st.st_size))
        return table::kErrData;
    recordCount_ = n;
    return table::kSuccess;
}

int DbfFile::readRecord(uint32_t recno, std::span<uint8_t> out) const
{
    // Record numbers start at 1, and 0 has to be refused before recno - 1 wraps. The limit is the
    // cached count, not the one now in the file.
    if (recno == 0 || recno > recordCount_ || out.size() != recordLength_) return table::kErrParam;
    // With a header of 97 bytes and records of 20, record 3 starts at 97 + 2 * 20 = 137.
    const uint64_t at = headerLength_ + uint64_t{recno - 1} * recordLength_;
    return ReadAll(fd_, at, out) ? table::kSuccess : table::kErrRead;
}

int DbfFile::writeRecord(uint32_t recno, std::span<const uint8_t> in)
{
    // Only existing records can be overwritten; the table grows through appendRecord alone.
    if (recno == 0 || recno > recordCount_ || in.size() != recordLength_) return table::kErrParam;
    const uint64_t at = headerLength_ + uint64_t{recno - 1} * recordLength_;
    return WriteAll(fd_, at, in) ? table::kSuccess : table::kErrWrite;
}

int DbfFile::appendRecord(std::span<const uint8_t> in, uint32_t& recno)
{
    if (in.size() != recordLength_) return table::kErrParam;
    if (recordCount_ >= kMaxRecords) return table::kErrTooLarge;
    // This is where the old end-of-file mark stands, so the new record replaces it and brings its
    // own.
    const uint64_t at = headerLength_ + uint64_t{recordCount_} * recordLength_;
    // The record and the end-of-file byte go in one write, before the count that makes the
    // record visible.
    std::vector<uint8_t> buf(in.begin(), in.end());
    buf.push_back(kFileEnd);
    if (!WriteAll(fd_, at, buf)) return table::kErrWrite;
    ++recordCount_;
    if (int rc = writeHeaderCounts(); rc != table::kSuccess) {
        // Taking the count back keeps the record out of reach, and the next append writes over the
        // same place. recno is left unset.
        --recordCount_;
        return rc;
    }
    recno = recordCount_;
    return table::kSuccess;
}

int DbfFile::writeHeaderCounts()
{
    uint8_t count[4];
    storeLE<uint32_t>(count, recordCount_);
    return WriteAll(fd_, kOffCount, count) ? table::kSuccess : table::kErrWrite;
}

int DbfFile::setEpoch(uint32_t epoch)
{
    uint8_t date[3];
    const uint32_t packed = TodayBytes(date);
    uint8_t e[4];
    storeLE<uint32_t>(e, epoch);
    // The cached epoch and date change only when both writes have succeeded.
    if (!WriteAll(fd_, kOffDate, date) || !WriteAll(fd_, kOffEpoch, e)) return table::kErrWrite;
    epoch_ = epoch;
    updateDate_ = packed;
    return table::kSuccess;
}

int DbfFile::truncate(uint32_t count)
{
    if (count > recordCount_) return table::kErrParam;
    // Keeping 2 records of 20 bytes after a 97-byte header puts the mark at 137 and leaves a file
    // of 138 bytes. A count equal to the present one just trims what follows the mark.
    const uint64_t end = headerLength_ + uint64_t{count} * recordLength_;
    const uint8_t eof = kFileEnd;
    if (!WriteAll(fd_, end, {&eof, 1}) || ::ftruncate(fd_, static_cast<off_t>(end + 1)) != 0)
        return table::kErrWrite;
    recordCount_ = count;
    return writeHeaderCounts();
}

// ---- Field texts ----------------------------------------------------------------------

std::string FormatNumber(double value, int length, int decimals)
{
    if (length <= 0) return {};
    char buf[400];
    // Starts out as a failure, so that infinities, NaN and values of 1e300 or more skip the
    // conversion and come out as asterisks.
    std::to_chars_result r{buf, std::errc::value_too_large};
    if (std::isfinite(value) && std::fabs(value) < 1e300)
        r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (r.ec != std::errc{}) return std::string(static_cast<std::size_t>(length), '*');
    std::string text(buf, r.ptr);
    // A value that rounds to zero is written without its sign.
    if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    // A number too wide is never cut short: 12345.6 with one decimal needs 7 characters, so a
    // length of 5 gives five asterisks.
    if (text.size() > static_cast<std::size_t>(length))
        return std::string(static_cast<std::size_t>(length), '*');
    // Numbers are right-aligned: 3.14159 with length 8 and 2 decimals becomes four spaces and
    // 3.14.
    return std::string(static_cast<std::size_t>(length) - text.size(), ' ') + text;
}

double ParseNumber(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\0')) ++i;
    // from_chars accepts neither leading blanks nor a plus sign, so both are skipped by hand. It
    // stops at the first character that is not part of the number, so trailing blanks do no harm.
    if (i < text.size() && text[i] == '+') ++i;
    double v = 0;
    const auto r = std::from_chars(text.data() + i, text.data() + text.size(), v);
    // Blank fields and the asterisks of FormatNumber both read as 0.
    if (r.ec != std::errc{} || !std::isfinite(v)) return 0;
    return v;
}

int32_t JulianFromDateText(std::string_view text)
{
    // Only the first eight characters count, as YYYYMMDD. Anything else, a blank field included,
    // gives 0, which DateTextFromJulian turns back into blanks.
    if (text.size() < 8) return 0;
    int parts[3] = {0, 0, 0};
    const int widths[3] = {4, 2, 2};
    std::size_t at = 0;
    for (int p = 0; p < 3; ++p) {
        for (int k = 0; k < widths[p]; ++k, ++at) {
            const char c = text[at];
            if (c < '0' || c > '9') return 0;
            parts[p] = parts[p] * 10 + (c - '0');
        }
    }
    // Digits alone do not make a date; a month or day that has no day number also ends as 0.
    const auto day = DayNumberOf(parts[0], parts[1], parts[2]);
    if (!day) return 0;
    return *day + kJulianDayOfDayZero;
}

std::string DateTextFromJulian(int32_t julian)
{
    if (julian <= 0) return std::string(8, ' ');
    const auto civil = CivilDateOf(julian - kJulianDayOfDayZero);
    if (!civil) return std::string(8, ' ');
    char buf[9];
    const int v[3] = {civil->year, civil->month, civil->day};
    const int widths[3] = {4, 2, 2};
    int at = 0;
    for (int p = 0; p < 3; ++p) {
        int n = v[p];
        // Digits are filled in from the right, which supplies the leading zeros: 7 March 2024
        // becomes 20240307.
        for (int k = widths[p] - 1; k >= 0; --k) {
            buf[at + k] = static_cast<char>('0' + n % 10);
            n /= 10;
        }
        at += widths[p];
    }
    return std::string(buf, 8);
}

}  // namespace qel
