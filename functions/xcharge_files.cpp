// Request and answer files of the card-payment software. See xcharge_files.h.
#include "functions/xcharge_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "platform/input_file.h"

namespace qel {

namespace {

// An answer is one line or a report of a few hundred; anything larger is no answer.
constexpr uint64_t kMaxAnswerSize = 16u << 20;
// A stem that is already taken uses up one try too; when all are used, WriteRequestFile returns
// with no temporary name.
constexpr int kNameTries = 100;

std::string FreshStem()
{
    // Seeded once per run, so later calls continue one sequence; six digits give 16^6 = 16,777,216
    // stems, and the caller still has to check for a clash.
    static std::mt19937 random{std::random_device{}()};
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string stem = "QEL";
    for (int i = 0; i < 6; ++i) stem += kDigits[random() % 16];
    return stem;
}

bool WriteAll(int fd, std::string_view bytes)
{
    // One write may take only part of the bytes, so the rest is offered again; a return of 0
    // counts as failure, which keeps the loop from spinning.
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool Exists(const std::filesystem::path& path)
{
    std::error_code error;
    // The link itself is looked at, not its target, so a dangling link also counts as a taken
    // name.
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

}  // namespace

bool RequestFieldsFit(std::span<const std::string> fields)
{
    for (const std::string& f : fields)
        if (f.find_first_of("\"\r\n") != std::string::npos) return false;
    return true;
}

std::string RequestLine(std::string_view code, std::span<const std::string> fields)
{
    // Nothing is escaped here, so the fields must have passed RequestFieldsFit. Code C1 with the
    // fields 5 and an empty one gives "C1","5","" and CR LF.
    std::string line = "\"" + std::string(code) + "\"";
    for (const std::string& f : fields) line += ",\"" + f + "\"";
    return line + "\r\n";
}

RequestFile WriteRequestFile(const std::filesystem::path& folder, std::string_view line)
{
    RequestFile out;
    int fd = -1;
    for (int i = 0; i < kNameTries && fd < 0; ++i) {
        const std::string stem = FreshStem();
        const std::filesystem::path name = folder / (stem + ".TMP");
        if (Exists(folder / (stem + ".REQ")) || Exists(folder / (stem + ".ANS"))) continue;
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) out.temporary = name;
        else if (errno != EEXIST) break;
    }
    if (fd < 0) return out;
    const bool written = WriteAll(fd, line) && ::fsync(fd) == 0;
    // Closed even after a failed write, so the descriptor never leaks.
    const bool closed = ::close(fd) == 0;
    std::filesystem::path request = out.temporary;
    request.replace_extension(".REQ");
    out.delivered =
        written && closed && std::rename(out.temporary.c_str(), request.c_str()) == 0;
    if (!out.delivered) ::unlink(out.temporary.c_str());
    return out;
}

std::filesystem::path AnswerFileOf(const std::filesystem::path& request)
{
    std::filesystem::path answer = request;
    return answer.replace_extension(".ANS");
}

std::optional<std::string> ReadAnswerFile(const std::filesystem::path& answer)
{
    std::string why;
    const std::optional<std::vector<uint8_t>> bytes = ReadInputFile(answer, kMaxAnswerSize, why);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

}  // namespace qel
