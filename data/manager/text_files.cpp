// Text files as records: reading a record of kind D, F or X by mode letter, saving one,
// READ and WRITE's raw bytes, and PUT_FLD's comma-separated fields. The byte rules of lines
// are text_lines.cpp's; this file does the file's reads, writes and positions.
//
// Invariants:
//  - A read never writes past its record buffer, nor a raw transfer past its target,
//    whatever the file holds or the program asks: a count beyond the target is cut to it.
//  - The text position is the 0-based offset of the current record; after a successful read
//    the file stands at that offset again.
//  - A save rewrites the record just read in place (an X line keeps its length); with no
//    record current it appends at the end, so a new record never overwrites what follows
//    the last one read.
//  - Every write holds an exclusive lock on the open file description for its duration, so
//    writers in two processes never interleave their bytes. Reads take no lock.
//  - Nothing here runs program code, so the slot pointer stays good through each call.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "core/program/program.h"
#include "core/program/run_error_numbers.h"
#include "core/program/run_errors.h"
#include "core/shared/runtime_services.h"
#include "core/values/values.h"
#include "core/vm/assignment_commands.h"
#include "core/vm/operands.h"
#include "data/manager/data_manager.h"
#include "data/manager/text_lines.h"

namespace qel::files {

namespace {

// A value that is not alpha goes into a delimited record as at most this much display text.
inline constexpr std::size_t kMaxFieldText = 30;
// The first stretch a backward line search reads; it doubles while no line end is found.
inline constexpr int64_t kBackwardChunk = 512;

// Up to out.size() bytes from `offset`, or from where the file stands when it is
// kHere; the count read, -1 on an error.
inline constexpr int64_t kHere = -1;
ssize_t ReadAt(int fd, int64_t offset, std::span<uint8_t> out)
{
    std::size_t done = 0;
    while (done < out.size()) {
        const std::size_t rest = out.size() - done;
        const ssize_t n =
            offset == kHere
                ? ::read(fd, out.data() + done, rest)
                : ::pread(fd, out.data() + done, rest,
                          static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

// The bytes at where the file stands; the count written, -1 on an error before any.
ssize_t WriteHere(int fd, std::span<const uint8_t> bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

// An exclusive lock of the whole file on its open file description while it lives. A file
// system without such locks is written without one, as text files always were: the lock
// only keeps writers apart, it guards no data of its own.
class WriteLock {
public:
    explicit WriteLock(int fd) : fd_(fd)
    {
        struct flock lock{};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        int rc = 0;
        while ((rc = ::fcntl(fd_, F_OFD_SETLKW, &lock)) == -1 && errno == EINTR) { }
        held_ = rc == 0;
    }
    ~WriteLock()
    {
        if (!held_) return;
        struct flock lock{};
        lock.l_type = F_UNLCK;
        lock.l_whence = SEEK_SET;
        ::fcntl(fd_, F_OFD_SETLK, &lock);
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

private:
    int fd_;
    bool held_ = false;
};

int64_t FileSize(int fd)
{
    const off_t end = ::lseek(fd, 0, SEEK_END);
    return end < 0 ? -1 : static_cast<int64_t>(end);
}

// The start of the line before `lineStart`, reading backwards a stretch at a time.
std::optional<int64_t> LineStartBeforeIn(int fd, int64_t lineStart, int64_t textStart)
{
    std::vector<uint8_t> window;
    for (int64_t chunk = kBackwardChunk;; chunk *= 2) {
        const int64_t from = std::max(textStart, lineStart - chunk);
        if (lineStart - from <= 0) return std::nullopt;
        window.assign(static_cast<std::size_t>(lineStart - from), 0);
        const ssize_t n = ReadAt(fd, from, window);
        if (n < 0) return std::nullopt;
        window.resize(static_cast<std::size_t>(n));
        bool needMore = false;
        const std::optional<int64_t> start =
            LineStartBefore(window, from, lineStart, textStart, needMore);
        if (!needMore || from == textStart) return start;
    }
}

}  // namespace

int32_t TBtrv::ReadTextRecord(int32_t handle, char mode, int32_t position)
{
    TFileControl* slot = Slot(handle);
    if (slot == nullptr) return kStatusFailure;
    slot->status = kStatusOk;
    if (slot->recordBuffer == kNil || slot->recordLength <= 0) return kStatusFailure;
    const auto length = static_cast<std::size_t>(slot->recordLength);
    ProgramMemory().fill(slot->recordBuffer, length, 0);
    const int fd = slot->textHandle;
    const bool lines = slot->kind == 'X';
    const int64_t recordLength = slot->recordLength;

    std::optional<int64_t> at;
    switch (mode) {
    case 'D':
        at = int64_t{position} - 1;
        break;
    case 'F':
        at = slot->textStart;
        break;
    case 'L':
        if (lines) {
            const int64_t end = FileSize(fd);
            if (end >= 0) at = LineStartBeforeIn(fd, end, slot->textStart);
        } else {
            at = FileSize(fd) - recordLength;
        }
        break;
    case 'P':
        at = lines ? LineStartBeforeIn(fd, slot->textPosition, slot->textStart)
                   : slot->textPosition - recordLength;
        break;
    case 'N':
        if (lines && slot->lineLength == 0) {
            RunWarningNo(kErrNoCurrentLine);
            if ((slot = Slot(handle)) != nullptr) slot->status = kErrNoCurrentLine;
            lastStatus_ = kErrNoCurrentLine;
            return kErrNoCurrentLine;
        }
        at = slot->textPosition + (lines ? slot->lineLength : recordLength);
        break;
    default:
        RunFatalNo(kErrBadTextMode);
        if ((slot = Slot(handle)) != nullptr) slot->status = kErrBadTextMode;
        lastStatus_ = kErrBadTextMode;
        return kErrBadTextMode;
    }
    if (!at || *at < slot->textStart) return kStatusEof;

    std::vector<uint8_t> record(length, 0);
    const ssize_t n = ReadAt(fd, *at, record);
    if (n < 1) return kStatusEof;
    if (lines) {
        const CutResult cut = CutLine(record);
        slot->lineLength = cut.lineLength;
        slot->lineOpen = cut.open;
    } else {
        // An F record's CR LF is no data of the program's; a save puts it back. A D record
        // is written back as it stands, so its bytes are kept as read.
        if (slot->kind == 'F')
            std::fill(record.begin() + std::max<ssize_t>(n - 2, 0), record.begin() + n,
                      uint8_t{' '});
        slot->lineLength = static_cast<int32_t>(n) + 2;
        slot->lineOpen = false;
    }
    ProgramMemory().writeBytes(slot->recordBuffer, record);
    slot->textPosition = *at;
    if (::lseek(fd, static_cast<off_t>(*at), SEEK_SET) < 0) {
        ReportFileError(0, handle, kErrTextFile, kErrTextFile);
        if ((slot = Slot(handle)) != nullptr) slot->status = kErrTextFile;
        return kErrTextFile;
    }
    return kStatusOk;
}

bool TBtrv::SaveTextRecord(int32_t handle, bool keep)
{
    TFileControl* slot = Slot(handle);
    const auto length = static_cast<std::size_t>(slot->recordLength);
    std::span<uint8_t> record = ProgramMemory().span(slot->recordBuffer, length);
    std::vector<uint8_t> bytes;
    if (slot->kind == 'X') {
        std::optional<CutResult> line;
        if (slot->current) line = CutResult{slot->lineLength, slot->lineOpen};
        bytes = LineToWrite(record, line);
    } else {
        if (slot->kind == 'F' && length >= 2) {
            record[length - 2] = '\r';
            record[length - 1] = '\n';
        }
        bytes.assign(record.begin(), record.end());
    }

    const int fd = slot->textHandle;
    int64_t at = -1;
    bool written = false;
    {
        WriteLock lock(fd);
        at = slot->current ? slot->textPosition : FileSize(fd);
        written = at >= 0 && ::lseek(fd, static_cast<off_t>(at), SEEK_SET) == at &&
                  WriteHere(fd, bytes) == static_cast<ssize_t>(bytes.size());
    }
    if (!written) {
        slot->status = kStatusFailure;
        lastStatus_ = kStatusFailure;
        return false;
    }
    slot->textPosition = at;
    if (slot->kind == 'X') {
        slot->lineLength = static_cast<int32_t>(bytes.size());
        slot->lineOpen = slot->current && slot->lineOpen;
    }
    slot->status = kStatusOk;
    lastStatus_ = kStatusOk;
    slot->memoChanged = false;
    if (!keep) {
        ClearRecord(handle, false, true);
        return true;
    }
    slot->current = true;
    TakeCompareCopy(handle);
    return true;
}

int32_t TBtrv::RawReadWrite(const RawTransfer& t, bool read)
{
    if (!ValidHandle(t.handle)) return kStatusFailure;
    TFileControl* slot = Slot(t.handle);
    if (!slot->IsText() || slot->textHandle < 0) {
        RunWarningNo(kErrNotATextFile);
        lastStatus_ = kErrNotATextFile;
        return kErrNotATextFile;
    }
    const auto fail = [&](int32_t status) {
        if ((slot = Slot(t.handle)) != nullptr) {
            if (status == kStatusEof) slot->atEnd = true;
            slot->status = status;
            slot->current = false;
            slot->memoChanged = false;
        }
        lastStatus_ = status;
        return status;
    };
    const int fd = slot->textHandle;
    if (t.position != 0) {
        const int64_t at = int64_t{t.position} - 1;
        if (at < 0 || ::lseek(fd, static_cast<off_t>(at), SEEK_SET) != at) {
            const std::string path = slot->path;
            RunWarningNamed(0, kErrPositionUnreachable, path, static_cast<int>(path.size()), 0);
            return fail(kErrPositionUnreachable);
        }
        slot->textPosition = at;
    }

    VAddr target = t.target;
    std::size_t size = t.targetSize;
    if (target == kNil) {
        target = slot->recordBuffer;
        size = static_cast<std::size_t>(std::max(slot->recordLength, 0));
    }
    const std::size_t offset = t.offset > 0 ? static_cast<std::size_t>(t.offset - 1) : 0;
    const std::size_t asked =
        t.count > 0 ? static_cast<std::size_t>(t.count)
                    : static_cast<std::size_t>(std::max(slot->recordLength, 0));
    const std::size_t count = offset < size ? std::min(asked, size - offset) : 0;
    if (count > 0 && (target == kNil || !ProgramMemory().valid(target + offset, count)))
        return fail(kStatusFailure);

    std::vector<uint8_t> bytes(count, 0);
    ssize_t moved = 0;
    if (read) {
        moved = ReadAt(fd, kHere, bytes);
        if (moved > 0)
            ProgramMemory().writeBytes(
                target + offset, std::span<const uint8_t>(bytes.data(), static_cast<std::size_t>(moved)));
    } else {
        ProgramMemory().readBytes(target + offset, bytes);
        WriteLock lock(fd);
        moved = WriteHere(fd, bytes);
    }
    if (moved < 0) return fail(kStatusFailure);
    if (static_cast<std::size_t>(moved) < count) return fail(kStatusEof);
    const off_t now = ::lseek(fd, 0, SEEK_CUR);
    if (now >= 0) slot->textPosition = now;
    slot->status = kStatusOk;
    lastStatus_ = kStatusOk;
    return kStatusOk;
}

int32_t TBtrv::RawReadWrite(bool read)
{
    TPrgData* p = CurrentProgram();
    if (p == nullptr) return kStatusFailure;
    RawTransfer t;
    t.handle = HandleFromOperand(RawOperands::kFile, true);
    if (t.handle == 0 || (p = CurrentProgram()) == nullptr) return kStatusFailure;
    t.position = OperandInt(*p, RawOperands::kStart);
    t.count = OperandInt(*p, RawOperands::kCount);
    t.offset = OperandInt(*p, RawOperands::kOffset);
    const Operand field = GetOperand(*p, RawOperands::kTarget);
    const Operand area = GetOperand(*p, RawOperands::kArea);
    if (field.type != 0 || area.type != 0) {
        TFldDesc d{};
        if (!ResolveAreaDesc(*p, field, area, d)) return kStatusFailure;
        if (d.type == kTypeTableField) {
            const std::optional<RecordBufferView> bytes = Services().assignmentHooks->TableFieldBytes(d);
            if (!bytes) return kStatusFailure;
            t.target = bytes->address;
            t.targetSize = bytes->size;
        } else {
            t.target = d.data;
            t.targetSize = static_cast<uint32_t>(std::max(d.size, 0));
        }
        if (t.target == kNil) return kStatusFailure;
    }
    return RawReadWrite(t, read);
}

bool TBtrv::PutDelimitedField(int32_t handle, const TFldDesc& value)
{
    TFileControl* slot = Slot(handle);
    if (slot == nullptr || slot->recordBuffer == kNil || slot->recordLength <= 0) return false;
    const bool alpha = value.type == kTypeAlpha ||
                       (value.type == kTypeTableField && value.realType == kTypeAlpha);
    std::string text;
    if (alpha) {
        text = TrimRight(ValueToTextUntrimmed(value));
    } else {
        text = ValueToText(value);
        const std::size_t first = text.find_first_not_of(' ');
        text = first == std::string::npos ? std::string() : TrimRight(text.substr(first));
        if (text.size() > kMaxFieldText) text.resize(kMaxFieldText);
    }
    if ((slot = Slot(handle)) == nullptr) return false;
    const int32_t room = std::clamp(slot->roomLeft, 0, slot->recordLength);
    std::string bytes;
    if (room != slot->recordLength) bytes += ',';
    if (alpha) bytes += '"';
    bytes += text;
    if (alpha) bytes += '"';
    // The separator and quotes take room too: counting them keeps the record inside its
    // buffer.
    if (bytes.size() > static_cast<std::size_t>(room)) return false;
    const VAddr at = slot->recordBuffer + static_cast<VAddr>(slot->recordLength - room);
    ProgramMemory().writeBytes(at, std::span<const uint8_t>(
                                       reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    slot->roomLeft = room - static_cast<int32_t>(bytes.size());
    return true;
}

}  // namespace qel::files
