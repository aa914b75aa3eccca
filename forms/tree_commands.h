// WTREE and LISTVIEW: a tree view of the current form filled from indented lines (its line source, or a
// file in the same format) or grown by one node from a template.
//
// Invariants:
//  - A line's level is the number of tabs and blanks it begins with; a line more than one
//    level deeper than the one before ends the fill with a warning, and the nodes added
//    before it stay.
//  - A line file is read only when it is a regular file of at most 16 MiB; a folder, a
//    FIFO, a device or a larger file leaves the tree as it was.
//  - SETUP keeps the counter and text fields in the tree, where its click handlers store the
//    chosen node.
#pragma once

namespace qel {
class TPrgData;
}

namespace qel::forms {

void CmdWTREE(TPrgData& program);
// LISTVIEW: a list view filled from its line source, each line a caption and its sub-items.
void CmdLISTVIEW(TPrgData& program);

}  // namespace qel::forms
