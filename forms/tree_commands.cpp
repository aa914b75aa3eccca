// WTREE. See tree_commands.h.
#include "forms/tree_commands.h"

#include <QTreeWidgetItemIterator>
#include <QStringList>
#include <QTreeWidgetItem>
#include <optional>
#include <string>
#include <vector>

#include "controls/components/qel_str_list.h"
#include "controls/components/tree_view.h"
#include "core/program/form_layouts.h"
#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "core/vm/operands.h"
#include "forms/form_refresh.h"
#include "forms/grid_host.h"
#include "forms/qel_form.h"
#include "forms/tree_lines.h"
#include "platform/codepage.h"
#include "platform/input_file.h"

namespace qel::forms {
namespace {

// A tree's line file is a list a person keeps; anything larger is no such list.
constexpr uint64_t kTreeFileLimit = 16u << 20;

// Strips blanks at the end only, so leading ones stay part of a name. An operand of nothing but
// blanks becomes the empty text, which the callers below take as "not given".
std::string Trimmed(std::string text)
{
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// Counts the parents above the item: a top node is 0, its child 1, that child's child 2.
int LevelOf(const QTreeWidgetItem* item)
{
    int level = 0;
    for (const QTreeWidgetItem* up = item->parent(); up != nullptr; up = up->parent()) ++level;
    return level;
}

// The lines as nodes, placed where their indents put them.
void AddLines(QTreeWidget& tree, const QStringList& lines)
{
    const PlacedTreeLines placed = PlaceTreeLines(lines);
    // Runs parallel to `placed.nodes`: items[k] is the widget item of nodes[k], so a line's parent
    // index finds its item directly. Since a parent comes before its children, that item is
    // already there when a child needs it.
    std::vector<QTreeWidgetItem*> items;
    items.reserve(placed.nodes.size());
    for (const TreeLine& line : placed.nodes) {
        // Created without an owner; hanging it under its parent or at the top level hands it to
        // the tree, which deletes it.
        auto* item = new QTreeWidgetItem(QStringList{line.text});
        if (line.parent >= 0)
            items[static_cast<std::size_t>(line.parent)]->addChild(item);
        else
            tree.addTopLevelItem(item);
        items.push_back(item);
    }
    // Comes after the loop, so the nodes before the refused line are already in the tree when the
    // warning is given.
    if (placed.stop)
        RunWarning("Invalid level (" + std::to_string(placed.stop->level) + ") for item \"" +
                   To1252(placed.stop->text) + "\"");
}

// Hangs a node made from the template beside the first node, in display order, that is at least as
// deep as the template. With template level 1 and a tree A > B, C > D, the walk passes A (0) and
// meets B (1), so the new node goes under A, never under C.
void Insert(TPrgData& p, TQELForm& form, ui::TQELTreeView& tree)
{
    const std::string object = Trimmed(OperandText(p, TreeRecord::kObject));
    if (object.empty()) {
        RunWarning("There must be a Template node Object specified for WTREE commands");
        return;
    }
    // The cast gives null for a component of another class as well as for a name not found, so one
    // warning covers both.
    auto* node =
        dynamic_cast<ui::TQELTreeNodeTemplate*>(form.FindComponent(QStringFrom1252(object)));
    if (node == nullptr) {
        RunWarning("Invalid Template node Object specified for WTREE commands");
        return;
    }
    QTreeWidget& widget = tree;
    QTreeWidgetItem* parent = nullptr;
    // Kept apart from `parent`, because a match at the top level also has a null parent.
    bool found = false;
    for (QTreeWidgetItemIterator it(&widget); *it != nullptr; ++it) {
        if (LevelOf(*it) >= node->Level()) {
            parent = (*it)->parent();
            found = true;
            break;
        }
    }
    // No node as deep as the template: it goes to the top level.
    if (!found) parent = nullptr;
    tree.AddNodeUnder(parent, *node);
    widget.viewport()->update();
}

// SETUP's fields into the tree or list; false, with the warning, without a counter field.
template <class View>
bool TakeFields(TPrgData& p, View& view)
{
    // Zeroed first, so that type 0 can mean "no field given" in the test below.
    TFldDesc counter{};
    OperandDesc(p, TreeRecord::kCounter, counter);
    if (counter.type == 0) {
        RunWarning("There must be a counter field specified for all WTREE commands");
        return false;
    }
    view.CounterField = counter;
    TFldDesc text{};
    OperandDesc(p, TreeRecord::kField, text);
    // The text field is optional: when it is omitted, the view keeps the one it had.
    if (text.type != 0) view.TextField = text;
    return true;
}

QStringList SourceLines(const ui::TQELStrList& source)
{
    QStringList lines;
    for (int i = 0; i < source.Lines().Count(); ++i) lines << source.Lines().Strings(i);
    return lines;
}

// Finds the current form and the named view in it, for both commands. A missing form, an unknown
// name or a view of the other class gives null without a warning. When a view is returned, `form`
// is set too.
template <class View>
View* FindView(TPrgData& p, TQELForm*& form)
{
    form = TQELForm::Find(p.screen.currentForm);
    if (form == nullptr) return nullptr;
    const std::string name = Trimmed(OperandText(p, TreeRecord::kTree));
    auto* view = dynamic_cast<View*>(form->FindComponent(QStringFrom1252(name)));
    if (view == nullptr) return nullptr;
    // The line source is set anew on every call, whatever the action. A blank name, or one that is
    // no string list, clears it, and then SETUP of a tree turns to its file.
    const std::string buffer = Trimmed(OperandText(p, TreeRecord::kBuffer));
    view->SetLineSource(buffer.empty() ? nullptr
                                       : dynamic_cast<ui::TQELStrList*>(
                                             form->FindComponent(QStringFrom1252(buffer))));
    return view;
}

// Fills from the line source if there is one, else from the file; the file operand is not even
// looked at when a source is set. With neither, the nodes stay and only the fields change.
void Setup(TPrgData& p, ui::TQELTreeView& tree)
{
    if (!TakeFields(p, tree)) return;
    const GridActionScope action(p);
    QTreeWidget& widget = tree;
    if (ui::TQELStrList* source = tree.LineSource()) {
        widget.clear();
        AddLines(widget, SourceLines(*source));
    } else if (const std::string file = Trimmed(OperandText(p, TreeRecord::kFile)); !file.empty()) {
        std::string why;
        std::vector<uint8_t> bytes;
        // The whole file is read before the tree is cleared, so a failed open or read costs no
        // nodes.
        if (const std::optional<InputFile> in = InputFile::Open(file, why);
            in && in->ReadAll(kTreeFileLimit, bytes, why)) {
            widget.clear();
            AddLines(widget, TreeFileLines(std::string_view(
                                 reinterpret_cast<const char*>(bytes.data()), bytes.size())));
        }
    }
    widget.viewport()->update();
}

}  // namespace

void CmdWTREE(TPrgData& p)
{
    TQELForm* form = nullptr;
    auto* tree = FindView<ui::TQELTreeView>(p, form);
    // Past this test `form` is not null either, which Insert relies on.
    if (tree == nullptr) return;
    switch (OperandByte(p, TreeRecord::kAction)) {
    case 'I': Insert(p, *form, *tree); break;
    case 'S': Setup(p, *tree); break;
    default: break;  // MOVECOLUMN moves nothing in a tree
    }
}

void CmdLISTVIEW(TPrgData& p)
{
    TQELForm* form = nullptr;
    // The fields are taken last in this chain, so no action but 'S' changes them.
    auto* list = FindView<ui::TQELListView>(p, form);
    // INSERT and MOVECOLUMN change nothing in a list.
    if (list == nullptr || OperandByte(p, TreeRecord::kAction) != 'S' || !TakeFields(p, *list))
        return;
    const std::string delimiter = OperandText(p, TreeRecord::kDelimiter);
    // Only the first character counts: ";|" cuts at ";". The operand is left untrimmed here, so a
    // blank can be the delimiter too.
    const QChar separator = delimiter.empty() ? QChar(u',') : QStringFrom1252(delimiter.substr(0, 1))[0];
    QTreeWidget& widget = *list;
    if (ui::TQELStrList* source = list->LineSource()) {
        widget.clear();
        const ListLines cut = CutListLines(SourceLines(*source), separator);
        for (const QStringList& row : cut.rows) widget.addTopLevelItem(new QTreeWidgetItem(row));
        // As wide as the longest row; shorter rows leave their last cells empty.
        widget.setColumnCount(cut.columns);
    }
    widget.viewport()->update();
}

}  // namespace qel::forms
