// The line-drawing characters drawn as lines. See box_glyphs.h.
#include "screen/box_glyphs.h"

#include <QPainter>
#include <algorithm>
#include <string_view>

#include "platform/codepage.h"

namespace qel::screen {

namespace {

// The arms of the characters 179..218 in order, four digits each: up, down, left, right;
// 0 no arm, 1 a single line, 2 a double line.
constexpr std::string_view kArms[] = {
    "1100", "1110", "1120", "2210", "0210", "0120", "2220", "2200", "0220", "2020",  // 179..188
    "2010", "1020", "0110", "1001", "1011", "0111", "1101", "0011", "1111", "1102",  // 189..198
    "2201", "2002", "0202", "2022", "0222", "2202", "0022", "2222", "1022", "2011",  // 199..208
    "0122", "0211", "2001", "1002", "0102", "0201", "2211", "1122", "1010", "0101",  // 209..218
};
constexpr uint8_t kFirstLine = 179;
constexpr uint8_t kLastLine = 218;

// One arm's weight and the others it meets, seen from that arm: `across` are the two arms
// at right angles to it (the one on the side of its first line first), `ahead` the one it
// runs into.
struct ArmView {
    int self, first, second, ahead;
};

// Where the line of an arm stops, as a distance from the cell's centre towards the arm's own
// edge (negative: past the centre). `side` is -1 for a double arm's first line, +1 for its
// second, 0 for a single arm.
int ArmEnd(const ArmView& a, int side, int g)
{
    if (a.self == 1) {
        if (a.ahead > 0) return 0;
        if (a.first == 2 && a.second == 2) return g;
        if (a.first == 2 || a.second == 2) return -g;
        return 0;
    }
    const int near = side < 0 ? a.first : a.second;  // the arm on this line's side
    const int far = side < 0 ? a.second : a.first;
    if (near == 2) return g;       // an inner corner
    if (a.ahead == 2) return 0;    // straight on into the arm ahead
    if (near == 1) return 0;       // it ends on a single line
    if (far == 2) return -g;       // an outer corner
    return 0;
}

int Arm(uint8_t byte, int which)  // 0 up, 1 down, 2 left, 3 right
{
    if (byte < kFirstLine || byte > kLastLine) return 0;
    return kArms[byte - kFirstLine][static_cast<std::size_t>(which)] - '0';
}

// 437's shades, lines and blocks; 1252's signs and capitals with accents.
bool LineCode(uint8_t byte) { return byte >= 176 && byte <= 223; }

// A letter of 1252 outside the line codes, which no line can be.
bool PlainLetter(uint8_t c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    switch (c) {
    case 0x83: case 0x8A: case 0x8C: case 0x8E: case 0x9A: case 0x9C: case 0x9E: case 0x9F:
    case 0xAA: return true;
    default: return c >= 0xE0 && c != 0xF7;
    }
}

// Two neighbours `left` and `right` that a person reads as one line: a run of one line code,
// or an arm of each reaching the other.
bool Joined(uint8_t left, uint8_t right)
{
    return (left == right && LineCode(left)) || (Arm(left, 3) > 0 && Arm(right, 2) > 0);
}

// Whether the line code `byte` reads as the 1252 text it also is beside these neighbours
// (-1: none).
bool ReadsAsText(uint8_t byte, int left, int right)
{
    const bool letter = byte >= 192 && byte != 215;   // À..ß without ×
    const bool sign = byte <= 178;                    // ° ± ²
    if (!letter && !sign) return false;
    const auto text = [&](int c) {
        return c >= 0 && (PlainLetter(static_cast<uint8_t>(c)) || (sign && c >= '0' && c <= '9'));
    };
    if (!text(left) && !text(right)) return false;
    return !(left >= 0 && Joined(static_cast<uint8_t>(left), byte)) &&
           !(right >= 0 && Joined(byte, static_cast<uint8_t>(right)));
}

}  // namespace

std::vector<bool> RowLines(std::string_view row, const std::vector<bool>& border)
{
    std::vector<bool> lines(row.size());
    for (std::size_t i = 0; i < row.size(); ++i) {
        const auto byte = static_cast<uint8_t>(row[i]);
        if (i < border.size() && border[i]) {
            lines[i] = true;
            continue;
        }
        if (!LineCode(byte)) continue;
        const int left = i > 0 ? static_cast<uint8_t>(row[i - 1]) : -1;
        const int right = i + 1 < row.size() ? static_cast<uint8_t>(row[i + 1]) : -1;
        lines[i] = !ReadsAsText(byte, left, right);
    }
    return lines;
}

char16_t CellCharacter(uint8_t byte, bool line)
{
    return line ? UnicodeFrom437(byte) : UnicodeFrom1252(byte);
}

std::vector<QLine> BoxGlyphLines(uint8_t byte, const QRect& cell)
{
    std::vector<QLine> lines;
    if (byte < kFirstLine || byte > kLastLine || cell.isEmpty()) return lines;
    const std::string_view arms = kArms[byte - kFirstLine];
    const int up = arms[0] - '0', down = arms[1] - '0', left = arms[2] - '0', right = arms[3] - '0';
    const int g = std::max(1, std::min(cell.width(), cell.height()) / 4);
    const int cx = cell.left() + cell.width() / 2;
    const int cy = cell.top() + cell.height() / 2;

    // A vertical arm runs from its edge at `edge` towards the centre; `toward` is +1 when
    // the centre lies below the edge. Its first line is the left one.
    auto vertical = [&](int self, int edge, int toward, int ahead) {
        const ArmView view{self, left, right, ahead};
        if (self == 1) {
            lines.emplace_back(cx, edge, cx, cy - toward * ArmEnd(view, 0, g));
            return;
        }
        lines.emplace_back(cx - g, edge, cx - g, cy - toward * ArmEnd(view, -1, g));
        lines.emplace_back(cx + g, edge, cx + g, cy - toward * ArmEnd(view, +1, g));
    };
    // A horizontal arm likewise; its first line is the upper one.
    auto horizontal = [&](int self, int edge, int toward, int ahead) {
        const ArmView view{self, up, down, ahead};
        if (self == 1) {
            lines.emplace_back(edge, cy, cx - toward * ArmEnd(view, 0, g), cy);
            return;
        }
        lines.emplace_back(edge, cy - g, cx - toward * ArmEnd(view, -1, g), cy - g);
        lines.emplace_back(edge, cy + g, cx - toward * ArmEnd(view, +1, g), cy + g);
    };
    if (up > 0) vertical(up, cell.top(), +1, down);
    if (down > 0) vertical(down, cell.bottom(), -1, up);
    if (left > 0) horizontal(left, cell.left(), +1, right);
    if (right > 0) horizontal(right, cell.right(), -1, left);
    return lines;
}

bool DrawBoxGlyph(QPainter& painter, uint8_t byte, const QRect& cell)
{
    const QColor colour = painter.pen().color();
    const int halfWidth = cell.width() / 2, halfHeight = cell.height() / 2;
    switch (byte) {
    case 219: painter.fillRect(cell, colour); return true;
    case 220: painter.fillRect(cell.adjusted(0, halfHeight, 0, 0), colour); return true;
    case 221: painter.fillRect(cell.adjusted(0, 0, -(cell.width() - halfWidth), 0), colour); return true;
    case 222: painter.fillRect(cell.adjusted(halfWidth, 0, 0, 0), colour); return true;
    case 223: painter.fillRect(cell.adjusted(0, 0, 0, -(cell.height() - halfHeight)), colour); return true;
    default: break;
    }
    const std::vector<QLine> lines = BoxGlyphLines(byte, cell);
    if (lines.empty()) return false;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(colour, 0));  // cosmetic: one pixel whatever the transform
    for (const QLine& line : lines) painter.drawLine(line);
    painter.restore();
    return true;
}

}  // namespace qel::screen
