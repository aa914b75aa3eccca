// FormatPrintLine over the mounted report format's text records and field items, PFMT, and
// the printed-line count of SHOW_PLINE.
#include "print/report_lines.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <span>
#include <vector>

#include "core/output/output_position.h"
#include "core/output/print_destination.h"
#include "core/program/mount_format.h"
#include "core/program/print_layouts.h"
#include "core/program/program.h"
#include "core/runtime/program_control_state.h"
#include "core/values/text_utils.h"
#include "core/vm/assignment_commands.h"
#include "core/vm/operands.h"
#include "platform/bytes.h"
#include "print/print_commands.h"

namespace qel {

namespace {

namespace mf = mount_format;

constexpr int kLineCountWidth = 5;

// The pool's bytes from the mounted format's start; every read past the used end is zeros.
class FormatReader {
public:
    FormatReader(const TPrgData& p, uint32_t start) : p_(p), start_(start) { }
    uint8_t Byte(uint64_t at) const
    {
        uint8_t b = 0;
        if (InPool(at, 1)) p_.ReadConst(static_cast<uint32_t>(start_ + at), std::span(&b, 1));
        return b;
    }
    uint32_t Dword(uint64_t at) const
    {
        std::array<uint8_t, 4> b{};
        if (InPool(at, b.size())) p_.ReadConst(static_cast<uint32_t>(start_ + at), b);
        return loadLE<uint32_t>(b.data());
    }
    std::optional<mf::FieldItem> Item(uint64_t at) const
    {
        std::array<uint8_t, mf::kItemSize> b{};
        if (!InPool(at, b.size())) return std::nullopt;
        p_.ReadConst(static_cast<uint32_t>(start_ + at), b);
        if (b[0] == 0) return std::nullopt;
        return mf::FieldItem::Decode(b);
    }

private:
    bool InPool(uint64_t at, std::size_t n) const
    {
        return start_ + at + n <= p_.header.constSize;
    }
    const TPrgData& p_;
    uint64_t start_;
};

// The bytes of text record n (from 1) up to its CR, at most `width`; nullopt when a link
// does not lead forward, which a format that read at MOUNT never has.
std::optional<std::string> TextRecord(const FormatReader& format, uint32_t first, int32_t n,
                                      std::size_t width)
{
    uint64_t record = first;
    for (int32_t i = 1; i < n; ++i) {
        const uint32_t link = format.Dword(record);
        if (link <= record) return std::nullopt;
        record = link;
    }
    std::string text;
    for (uint64_t at = record + mf::kLinkSize; text.size() < width; ++at) {
        const uint8_t b = format.Byte(at);
        if (b == mf::kLineEnd || b == 0) break;
        text.push_back(static_cast<char>(b));
    }
    return text;
}

void PrintFormatLine(TPrgData& p, const std::string& line)
{
    if (p.print.lineCountShown) ShowPrintLineCount(p);
    OutputValueText(p, line.substr(0, static_cast<std::size_t>(CtlEndLength(line))));
}

}  // namespace

std::optional<std::string> FormatPrintLine(TPrgData& p, int32_t n, std::size_t width)
{
    const auto& report = p.print.mountedReport;
    if (!report || n < 1 || n > report->lineCount) return std::nullopt;
    const FormatReader format(p, p.print.mountedReportAt);
    std::string line(width, ' ');
    if (report->hasLines) {
        const auto text = TextRecord(format, report->firstLine, n, width);
        if (!text) return std::nullopt;
        std::copy(text->begin(), text->end(), line.begin());
    }
    if (report->hasFields) {
        for (uint64_t at = report->firstField;; at += mf::kItemSize) {
            const auto item = format.Item(at);
            if (!item) break;
            // Every item is looked at: a source may list its fields out of line order.
            if (item->line + 1 != n || item->column >= width) continue;
            // An expression item may compile more constants; the format's bytes stay put.
            const std::string value = ValueText(p, Operand{item->operandType, item->ref});
            const std::size_t room = width - item->column;
            std::copy_n(value.begin(), std::min(room, value.size()), line.begin() + item->column);
        }
    }
    BlankTailToNul(std::span(reinterpret_cast<uint8_t*>(line.data()), line.size()), true);
    return line;
}

void ShowPrintLineCount(TPrgData& p)
{
    if (p.print.destination == 'S') return;
    ++p.print.lineCount;
    // Not SwitchOutput: the statement printing this line may hold a PTW switch of its own.
    const char destination = p.print.destination;
    p.print.destination = 'S';
    if (SetOutputPosition(p, p.print.lineCountColumn, p.print.lineCountRow)) {
        char count[16];
        std::snprintf(count, sizeof count, "%*d", kLineCountWidth,
                      static_cast<int16_t>(p.print.lineCount));
        OutputValueText(p, count);
    }
    p.print.destination = destination;
}

void CmdPFMT(TPrgData& p)
{
    if (Windows(p) == nullptr || p.print.destination == 'X') return;
    const bool abs = OperandIsY(p, PfmtRecord::kAbs);
    const bool noCr = OperandIsY(p, PfmtRecord::kNoCr);
    SwitchOutput(p, static_cast<char>(OperandByte(p, PfmtRecord::kPtw)), abs);
    if (!SetOutputPosition(p, OperandInt(p, PfmtRecord::kColumn),
                           OperandInt(p, PfmtRecord::kRow))) {
        RestoreOutput(p, abs);
        return;
    }
    if (OutputLine(p) > OutputRowCount(p)) PrintPageBreak(p);

    // False once a line is missing: the rest of the statement prints nothing more.
    const auto print = [&](int32_t n) {
        if (p.run.stopFlag) return false;
        const auto line = FormatPrintLine(p, n);
        if (!line) return false;
        PrintFormatLine(p, *line);
        if (!noCr) OutputNewLine(p);
        return true;
    };
    int32_t last = 0;
    bool going = true;
    for (const Operand& number : OperandList(p, PfmtRecord::kList)) {
        last = ValueInt(p, number);
        if (!(going = print(last))) break;
    }
    const int32_t thru = OperandInt(p, PfmtRecord::kThru);
    for (int64_t n = int64_t{last} + 1; going && n <= thru; ++n) going = print(static_cast<int32_t>(n));
    if (OperandIsY(p, PfmtRecord::kWait)) {
        // The program may end while the wait pumps messages; its output went with it.
        const std::weak_ptr<ProgramControlState> alive = WatchProgram(p);
        WaitForKey(p);
        if (alive.expired()) return;
    }
    RestoreOutput(p, abs);
}

}  // namespace qel
