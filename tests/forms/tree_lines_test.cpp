// The placing of tree view lines: the climb back from a deep node, a first line indented,
// one level for each tab or space, and where placing stops; the cutting of list view lines.
#include "forms/tree_lines.h"

#include <gtest/gtest.h>

namespace qel::forms {
namespace {

// Each node as its caption after one dot per level, then the stop if any.
QString Shape(const PlacedTreeLines& placed)
{
    QString out;
    for (const TreeLine& node : placed.nodes) out += QString(node.level, u'.') + node.text + u' ';
    if (placed.stop) out += u'!' + QString::number(placed.stop->level) + placed.stop->text;
    return out.trimmed();
}

TEST(TreeLines, EachIndentPlacesItsNodeAgainstTheOneBefore)
{
    const struct {
        const char* file;
        const char* shape;
    } cases[] = {
        {"A\n\tB\n\t\tC\n\t\t\tD\nE", "A .B ..C ...D E"},
        {"A\n\tB\n\t\tC\n\tD\n\t\tE", "A .B ..C .D ..E"},
        {"A\r\n\tB\r\n \tC\r\n\r\n \t \r\nD", "A .B ..C D"},
        {"A\n \tB", "A !2B"},
        {"\t\tA\n\tB", "A .B"},
        {"A\n\tB\n\t\t\tC\nD", "A .B !3C"},
        {"", ""},
    };
    for (const auto& c : cases) {
        const PlacedTreeLines placed = PlaceTreeLines(TreeFileLines(c.file));
        EXPECT_EQ(Shape(placed).toStdString(), c.shape) << c.file;
        for (std::size_t i = 0; i < placed.nodes.size(); ++i) {
            const TreeLine& node = placed.nodes[i];
            if (node.parent >= 0) {
                EXPECT_EQ(placed.nodes[node.parent].level + 1, node.level);
            }
        }
    }
}

TEST(TreeLines, ListLinesMakeColumnsUpToTheirLimit)
{
    const ListLines list = CutListLines({"a,b", "   ", "c,,d,e", "f"}, u',');
    EXPECT_EQ(list.columns, 4);
    ASSERT_EQ(list.rows.size(), 3u);
    EXPECT_EQ(list.rows[1], (QStringList{"c", "", "d", "e"}));

    // A line of many delimiters: its last column keeps the rest of it.
    const QString many = QString(u',').repeated(kMaxListColumns + 10);
    const ListLines wide = CutListLines({"x" + many + "y"}, u',');
    EXPECT_EQ(wide.columns, kMaxListColumns);
    ASSERT_EQ(wide.rows[0].size(), kMaxListColumns);
    EXPECT_EQ(wide.rows[0].front(), "x");
    EXPECT_EQ(wide.rows[0].back(), QString(u',').repeated(11) + "y");
}

}  // namespace
}  // namespace qel::forms
