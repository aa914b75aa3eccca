// WTREE. See tree_commands.h.
#include "forms/tree_commands.h"

#include <algorithm>
#include <QRegularExpression>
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
#include "platform/codepage.h"
#include "platform/input_file.h"

namespace qel::forms {
namespace {

// A tree's line file is a list a person keeps; anything larger is no such list.
constexpr uint64_t kTreeFileLimit = 16u << 20;

std::string Trimmed(std::string text)
{
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

int LevelOf(const QTreeWidgetItem* item)
{
    int level = 0;
    for (const QTreeWidgetItem* up = item->parent(); up != nullptr; up = up->parent()) ++level;
    return level;
}

// The lines as nodes, each placed by its level against the node added before it.
void AddLines(QTreeWidget& tree, const QStringList& lines)
{
    QTreeWidgetItem* last = nullptr;
    int lastLevel = 0;
    for (const QString& line : lines) {
        if (line.trimmed().isEmpty()) continue;
        int level = 0;
        while (level < line.size() && (line[level] == u'\t' || line[level] == u' ')) ++level;
        const QString text = line.mid(level);
        QTreeWidgetItem* parent = nullptr;
        // The first line is a top node whatever its indent.
        if (last == nullptr) {
            parent = nullptr;
        } else if (level == lastLevel) {
            parent = last->parent();
        } else if (level == lastLevel + 1) {
            parent = last;
        } else if (level < lastLevel) {
            QTreeWidgetItem* up = last;
            while (up != nullptr && LevelOf(up) > level) up = up->parent();
            parent = up != nullptr ? up->parent() : nullptr;
        } else {
            RunWarning("Invalid level (" + std::to_string(level) + ") for item \"" + To1252(text) +
                       "\"");
            return;
        }
        auto* item = new QTreeWidgetItem(QStringList{text});
        if (parent != nullptr)
            parent->addChild(item);
        else
            tree.addTopLevelItem(item);
        last = item;
        lastLevel = LevelOf(item);
    }
}

void Insert(TPrgData& p, TQELForm& form, ui::TQELTreeView& tree)
{
    const std::string object = Trimmed(OperandText(p, TreeRecord::kObject));
    if (object.empty()) {
        RunWarning("There must be a Template node Object specified for WTREE commands");
        return;
    }
    auto* node =
        dynamic_cast<ui::TQELTreeNodeTemplate*>(form.FindComponent(QStringFrom1252(object)));
    if (node == nullptr) {
        RunWarning("Invalid Template node Object specified for WTREE commands");
        return;
    }
    QTreeWidget& widget = tree;
    QTreeWidgetItem* parent = nullptr;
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
    TFldDesc counter{};
    OperandDesc(p, TreeRecord::kCounter, counter);
    if (counter.type == 0) {
        RunWarning("There must be a counter field specified for all WTREE commands");
        return false;
    }
    view.CounterField = counter;
    TFldDesc text{};
    OperandDesc(p, TreeRecord::kField, text);
    if (text.type != 0) view.TextField = text;
    return true;
}

QStringList SourceLines(const ui::TQELStrList& source)
{
    QStringList lines;
    for (int i = 0; i < source.Lines().Count(); ++i) lines << source.Lines().Strings(i);
    return lines;
}

template <class View>
View* FindView(TPrgData& p, TQELForm*& form)
{
    form = TQELForm::Find(p.screen.currentForm);
    if (form == nullptr) return nullptr;
    const std::string name = Trimmed(OperandText(p, TreeRecord::kTree));
    auto* view = dynamic_cast<View*>(form->FindComponent(QStringFrom1252(name)));
    if (view == nullptr) return nullptr;
    const std::string buffer = Trimmed(OperandText(p, TreeRecord::kBuffer));
    view->SetLineSource(buffer.empty() ? nullptr
                                       : dynamic_cast<ui::TQELStrList*>(
                                             form->FindComponent(QStringFrom1252(buffer))));
    return view;
}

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
        if (const std::optional<InputFile> in = InputFile::Open(file, why);
            in && in->ReadAll(kTreeFileLimit, bytes, why)) {
            widget.clear();
            AddLines(widget, QStringFrom1252(std::string_view(
                                                 reinterpret_cast<const char*>(bytes.data()),
                                                 bytes.size()))
                                 .split(QRegularExpression(QStringLiteral("\r?\n"))));
        }
    }
    widget.viewport()->update();
}

}  // namespace

void CmdWTREE(TPrgData& p)
{
    TQELForm* form = nullptr;
    auto* tree = FindView<ui::TQELTreeView>(p, form);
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
    auto* list = FindView<ui::TQELListView>(p, form);
    // INSERT and MOVECOLUMN change nothing in a list.
    if (list == nullptr || OperandByte(p, TreeRecord::kAction) != 'S' || !TakeFields(p, *list))
        return;
    const std::string delimiter = OperandText(p, TreeRecord::kDelimiter);
    const QChar separator = delimiter.empty() ? QChar(u',') : QStringFrom1252(delimiter.substr(0, 1))[0];
    QTreeWidget& widget = *list;
    if (ui::TQELStrList* source = list->LineSource()) {
        widget.clear();
        int columns = 1;
        for (const QString& line : SourceLines(*source)) {
            if (line.trimmed().isEmpty()) continue;
            const QStringList pieces = line.split(separator);
            columns = std::max(columns, static_cast<int>(pieces.size()));
            widget.addTopLevelItem(new QTreeWidgetItem(pieces));
        }
        widget.setColumnCount(columns);
    }
    widget.viewport()->update();
}

}  // namespace qel::forms
