// The line-drawing characters drawn as lines: boxes of single and double lines drawn by the
// labels of a window's rows, in several cell sizes, are closed rectangles with nothing broken
// at a row or a corner, and nothing but their lines is painted.
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/box_glyphs.h"
#include "screen/cell_label.h"
#include "tests/screen/screen_fixture.h"

namespace qel::screen {
namespace {

// A box of `columns` x `rows` cells in the characters of one set (corners, lines, sides),
// one label a row as a window's rows are, black on white, as the screen shows it.
QImage DrawBox(const std::vector<uint8_t>& set, int columns, int rows, int w, int h)
{
    ScreenTestApp();
    QWidget parent;
    parent.resize(columns * w, rows * h);
    for (int r = 0; r < rows; ++r) {
        const bool edge = r == 0 || r == rows - 1;
        const uint8_t first = r == 0 ? set[0] : r == rows - 1 ? set[2] : set[5];
        const uint8_t last = r == 0 ? set[1] : r == rows - 1 ? set[3] : set[5];
        QByteArray caption(columns, static_cast<char>(edge ? set[4] : ' '));
        caption[0] = static_cast<char>(first);
        caption[columns - 1] = static_cast<char>(last);
        auto* label = new CellLabel(&parent, w, h);
        label->setGeometry(0, r * h, columns * w, h);
        label->SetBackColor(0xFFFFFF);
        label->SetTextColor(0x000000);
        label->SetCaption(caption);
    }
    return parent.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

bool Inked(const QImage& image, int x, int y) { return image.pixelColor(x, y) == Qt::black; }

// The pixels of the rectangle with these corners that are not inked, and the pixels strictly
// inside `inner` that are.
struct Rectangles {
    int gaps = 0, strays = 0;
};
Rectangles Check(const QImage& image, const std::vector<QRect>& outlines, const QRect& inner)
{
    Rectangles r;
    for (const QRect& o : outlines) {
        for (int x = o.left(); x <= o.right(); ++x)
            r.gaps += !Inked(image, x, o.top()) + !Inked(image, x, o.bottom());
        for (int y = o.top(); y <= o.bottom(); ++y)
            r.gaps += !Inked(image, o.left(), y) + !Inked(image, o.right(), y);
    }
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            bool onOutline = false;
            for (const QRect& o : outlines)
                onOutline |= (x == o.left() || x == o.right()) && y >= o.top() && y <= o.bottom();
            for (const QRect& o : outlines)
                onOutline |= (y == o.top() || y == o.bottom()) && x >= o.left() && x <= o.right();
            if (!onOutline && Inked(image, x, y) && inner.contains(x, y)) ++r.strays;
        }
    return r;
}

TEST(BoxGlyphs, BoxesOfSingleAndDoubleLinesAreClosedInEveryCellSize)
{
    const std::vector<uint8_t> single = {218, 191, 192, 217, 196, 179};
    const std::vector<uint8_t> dbl = {201, 187, 200, 188, 205, 186};
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{8, 17}, {8, 12}, {10, 20}, {7, 9}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const int columns = 5, rows = 4, g = std::max(1, std::min(w, h) / 4);
        const int cx = w / 2, cy = h / 2;
        const int right = (columns - 1) * w + cx, bottom = (rows - 1) * h + cy;
        const QRect whole(0, 0, columns * w, rows * h);

        // One rectangle through the cells' centres, nothing off it.
        const QImage s = DrawBox(single, columns, rows, w, h);
        const Rectangles one = Check(s, {QRect(QPoint(cx, cy), QPoint(right, bottom))}, whole);
        EXPECT_EQ(one.gaps, 0);
        EXPECT_EQ(one.strays, 0);

        // Two rectangles g either side of it: the outer one round the corners, the inner one
        // inside them; nothing off them.
        const QImage d = DrawBox(dbl, columns, rows, w, h);
        const Rectangles two =
            Check(d,
                  {QRect(QPoint(cx - g, cy - g), QPoint(right + g, bottom + g)),
                   QRect(QPoint(cx + g, cy + g), QPoint(right - g, bottom - g))},
                  whole);
        EXPECT_EQ(two.gaps, 0);
        EXPECT_EQ(two.strays, 0);
    }
}

// Every arm of every line-drawing character reaches its cell's edge, so neighbours meet.
TEST(BoxGlyphs, EveryArmReachesTheEdgeOfItsCell)
{
    const QRect cell(16, 34, 8, 17);
    for (int byte = 179; byte <= 218; ++byte) {
        const std::vector<QLine> lines = BoxGlyphLines(static_cast<uint8_t>(byte), cell);
        ASSERT_FALSE(lines.empty()) << byte;
        for (const QLine& line : lines) {
            const bool atEdge = line.x1() == cell.left() || line.x1() == cell.right() ||
                                line.y1() == cell.top() || line.y1() == cell.bottom();
            EXPECT_TRUE(atEdge) << byte;
            EXPECT_TRUE(cell.contains(line.p1()) && cell.contains(line.p2())) << byte;
        }
    }
    EXPECT_TRUE(BoxGlyphLines('A', cell).empty());
    EXPECT_TRUE(BoxGlyphLines(178, cell).empty());
}

// Which bytes of a row show as lines: "L" marks a line, "." text. 1252's capitals with
// accents share 437's line codes; a word keeps its letters, a drawing its lines.
TEST(BoxGlyphs, AccentedLettersInWordsAreTextAndDrawingsStayLines)
{
    struct Case {
        const char* row;
        const char* lines;
    };
    const Case cases[] = {
        {"\xC9" "clair", "......"},                 // Éclair
        {"K\xC4SE M\xDC" "NCHEN", "............"},   // KÄSE MÜNCHEN
        {"A\xC7\xC3O", "...."},                      // AÇÃO: neither capital joins the other
        {"Stra\xDF" "e", "......"},                  // Straße
        {"25\xB0" "C", "...."},                      // 25°C
        {"\xC9", "L"},                               // a lone byte is a line, as ever
        {"\xC9\xCD\xCD\xBB", "LLLL"},               // ╔══╗
        {"\xBA\xC9" "cl\xBA", "L...L"},             // ║Écl║: a side joins no letter
        {"\xC4\xC4Total\xC4\xC4", "LL.....LL"},      // ──Total──: a run is a line
        {"\xC3\xC4Item", "LL...."},                  // ├─Item: joined arms
        {"\xB0\xB0\xB0", "LLL"},                     // ░░░
        {"\xB3" "12\xB3", "L..L"},                   // │12│
    };
    for (const Case& c : cases) {
        const std::vector<bool> lines = RowLines(c.row, {});
        std::string got;
        for (const bool line : lines) got += line ? 'L' : '.';
        EXPECT_EQ(got, c.lines) << c.row;
    }
    // A border's bytes are lines whatever stands beside them; a byte past the marks is not.
    const std::vector<bool> border = RowLines("\xDA" "Ab", {true});
    EXPECT_EQ(border, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(CellCharacter(0xC9, true), u'\u2554');
    EXPECT_EQ(CellCharacter(0xC9, false), u'\u00C9');
    EXPECT_EQ(CellCharacter(0xE9, false), u'\u00E9');
}

}  // namespace
}  // namespace qel::screen

