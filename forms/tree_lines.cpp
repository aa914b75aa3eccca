// Placing the lines of tree and list views. See tree_lines.h.
#include "forms/tree_lines.h"

#include <QRegularExpression>
#include <algorithm>

#include "platform/codepage.h"

namespace qel::forms {

QStringList TreeFileLines(std::string_view bytes)
{
    // CR is taken together with its LF, so no caption ends in one. A file ending in a line end
    // yields a last empty line, which PlaceTreeLines skips.
    static const QRegularExpression lineEnd(QStringLiteral("\r?\n"));
    return QStringFrom1252(bytes).split(lineEnd);
}

// Compares each indent with the level of the node before it. Indents 0, 1, 2, 1 give parents -1,
// 0, 1, 0: for the last line the walk climbs from node 2 to node 1, at level 1, and takes that
// node's parent.
PlacedTreeLines PlaceTreeLines(const QStringList& lines)
{
    PlacedTreeLines placed;
    std::vector<TreeLine>& nodes = placed.nodes;
    for (const QString& line : lines) {
        if (line.trimmed().isEmpty()) continue;
        int indent = 0;
        while (indent < line.size() && (line[indent] == u'\t' || line[indent] == u' ')) ++indent;
        QString text = line.mid(indent);
        int parent = -1;
        if (!nodes.empty()) {
            const int last = static_cast<int>(nodes.size()) - 1;
            const int lastLevel = nodes.back().level;
            if (indent == lastLevel) {
                parent = nodes.back().parent;
            } else if (indent == lastLevel + 1) {
                parent = last;
            } else if (indent < lastLevel) {
                // Levels along the chain of parents fall by one, so the walk meets the
                // ancestor at exactly this depth.
                int up = last;
                while (up >= 0 && nodes[up].level > indent) up = nodes[up].parent;
                parent = up >= 0 ? nodes[up].parent : -1;
            } else {
                placed.stop = TreeLineStop{indent, std::move(text)};
                break;
            }
        }
        // Taken from the parent, not the indent. A first line indented by 3 is thus level 0, and
        // the next line is measured against 0.
        const int level = parent < 0 ? 0 : nodes[parent].level + 1;
        nodes.push_back(TreeLine{std::move(text), parent, level});
    }
    return placed;
}

ListLines CutListLines(const QStringList& lines, QChar delimiter)
{
    ListLines list;
    for (const QString& line : lines) {
        if (line.trimmed().isEmpty()) continue;
        // Empty pieces are kept, so "a,,b" gives three and later cells stay in their columns.
        QStringList pieces = line.split(delimiter);
        if (pieces.size() > kMaxListColumns) {
            // Joined before the cut, or the rest would be lost: of 300 pieces, those from index
            // 255 on become the 256th.
            pieces[kMaxListColumns - 1] = pieces.mid(kMaxListColumns - 1).join(delimiter);
            pieces.resize(kMaxListColumns);
        }
        list.columns = std::max(list.columns, static_cast<int>(pieces.size()));
        list.rows.push_back(std::move(pieces));
    }
    return list;
}

}  // namespace qel::forms
