// Places arbitrary bytes as the line file of a tree view and cuts them as the lines of a
// list view, the way WTREE and LISTVIEW read the files a person gives them. The first byte
// is the list's delimiter; the rest is the file. Every node must hang under one placed
// before it, one level deeper, with a caption; every row must hold a piece and fit the
// column count.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "forms/tree_lines.h"
#include "platform/codepage.h"

using qel::forms::CutListLines;
using qel::forms::ListLines;
using qel::forms::PlacedTreeLines;
using qel::forms::PlaceTreeLines;
using qel::forms::TreeFileLines;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    // The delimiter is a character of the program's, in the ANSI code page as the file is.
    const QString first =
        qel::QStringFrom1252(std::string_view(reinterpret_cast<const char*>(data), 1));
    const QChar delimiter = first.isEmpty() ? QChar(u',') : first[0];
    const QStringList lines =
        TreeFileLines(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));

    const PlacedTreeLines placed = PlaceTreeLines(lines);
    if (placed.nodes.size() > static_cast<std::size_t>(lines.size())) std::abort();
    for (std::size_t i = 0; i < placed.nodes.size(); ++i) {
        const qel::forms::TreeLine& node = placed.nodes[i];
        if (node.text.isEmpty() || node.parent >= static_cast<int>(i) || node.parent < -1)
            std::abort();
        const int expected = node.parent < 0 ? 0 : placed.nodes[node.parent].level + 1;
        if (node.level != expected) std::abort();
    }
    if (placed.stop &&
        placed.stop->level <= (placed.nodes.empty() ? 0 : placed.nodes.back().level) + 1)
        std::abort();

    const ListLines list = CutListLines(lines, delimiter);
    if (list.columns < 1 || list.columns > qel::forms::kMaxListColumns ||
        list.rows.size() > static_cast<std::size_t>(lines.size())) std::abort();
    for (const QStringList& row : list.rows)
        if (row.isEmpty() || row.size() > list.columns) std::abort();
    return 0;
}
