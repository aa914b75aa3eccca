// The lines a tree view or list view is filled from (WTREE, LISTVIEW), placed without a
// widget: the lines come from a file or a string list a person keeps, so this is where they
// are read, and the widgets are only filled from what it gives.
//
// Invariants: a node's parent comes before it in `nodes` (or is -1, a top node) and its level
// is its parent's plus one; no caption is empty; placing stops at the first line whose
// indent jumps more than one level past the node before it, keeping the nodes before it.
// A list row holds at least one piece and at most kMaxListColumns, and `columns` is the most
// any row holds (at least 1).
// No number is read from the lines (levels are counted from the indent); the caller bounds
// the file it reads.
#pragma once

#include <QChar>
#include <QString>
#include <QStringList>
#include <optional>
#include <string_view>
#include <vector>

namespace qel::forms {

// A line file's text as lines: the file is in the ANSI code page, its lines end in CR LF or LF.
QStringList TreeFileLines(std::string_view bytes);

struct TreeLine {
    QString text;     // the line without its indent
    int parent = -1;  // index of the node it hangs under; -1: a top node
    int level = 0;    // its depth in the tree
};

// The line placing stopped at: its indent (one level per tab or space) and its caption.
struct TreeLineStop {
    int level = 0;
    QString text;
};

struct PlacedTreeLines {
    std::vector<TreeLine> nodes;
    std::optional<TreeLineStop> stop;
};

// Each line not blank becomes a node, its indent placing it against the node before it: as
// deep, one deeper (its child), or shallower (a sibling of that node's ancestor at its
// depth). The first line is a top node whatever its indent.
PlacedTreeLines PlaceTreeLines(const QStringList& lines);

// No list a person keeps has more columns; the pieces of a line past the last column stay in
// it, delimiters and all, so a line of many delimiters makes no more columns than this.
inline constexpr int kMaxListColumns = 256;

struct ListLines {
    std::vector<QStringList> rows;  // caption first, then the sub-items
    int columns = 1;
};

// Each line not blank becomes a row, cut at every `delimiter` up to kMaxListColumns pieces.
ListLines CutListLines(const QStringList& lines, QChar delimiter);

}  // namespace qel::forms
