// The placing of tree view lines: the climb back from a deep node, a first line indented,
// one level for each tab or space, and where placing stops.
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
            if (node.parent >= 0) EXPECT_EQ(placed.nodes[node.parent].level + 1, node.level);
        }
    }
}

}  // namespace
}  // namespace qel::forms
