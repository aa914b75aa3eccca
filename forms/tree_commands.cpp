// WTREE. See tree_commands.h.
#include "forms/tree_commands.h"

#include <QFile>
#include <QRegularExpression>
#include <QTreeWidgetItemIterator>
#include <QStringList>
#include <QTreeWidgetItem>
#include <string>

#include "controls/components/qel_str_list.h"
#include "controls/components/tree_view.h"
#include "core/program/form_layouts.h"
#include "core/program/program.h"
#include "core/program/run_errors.h"
#include "core/vm/operands.h"
#include "forms/form_refresh.h"
#include "forms/qel_form.h"
#include "platform/codepage.h"

namespace qel::forms {
namespace {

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
    auto* item = new QTreeWidgetItem(QStringList{node->Text()});
    item->setData(0, Qt::UserRole, node->ImageIndex());
    item->setData(0, Qt::UserRole + 1, node->SelectedIndex());
    if (parent != nullptr)
        parent->addChild(item);
    else
        widget.addTopLevelItem(item);
    widget.viewport()->update();
}

void Setup(TPrgData& p, ui::TQELTreeView& tree)
{
    TFldDesc counter{};
    OperandDesc(p, TreeRecord::kCounter, counter);
    if (counter.type == 0) {
        RunWarning("There must be a counter field specified for all WTREE commands");
        return;
    }
    tree.CounterField = counter;
    TFldDesc text{};
    OperandDesc(p, TreeRecord::kField, text);
    if (text.type != 0) tree.TextField = text;
    ++p.screen.gridActionDepth;
    QTreeWidget& widget = tree;
    if (ui::TQELStrList* source = tree.LineSource()) {
        widget.clear();
        QStringList lines;
        for (int i = 0; i < source->Lines().Count(); ++i) lines << source->Lines().Strings(i);
        AddLines(widget, lines);
    } else if (const std::string file = Trimmed(OperandText(p, TreeRecord::kFile)); !file.empty()) {
        QFile in(QString::fromStdString(file));
        if (in.open(QIODevice::ReadOnly)) {
            widget.clear();
            const QByteArray bytes = in.readAll();
            AddLines(widget, QStringFrom1252(std::string_view(bytes.constData(),
                                                              static_cast<std::size_t>(bytes.size())))
                                 .split(QRegularExpression(QStringLiteral("\r?\n"))));
        }
    }
    widget.viewport()->update();
    --p.screen.gridActionDepth;
}

}  // namespace

void CmdWTREE(TPrgData& p)
{
    TQELForm* form = TQELForm::Find(p.screen.currentForm);
    if (form == nullptr) return;
    const std::string name = Trimmed(OperandText(p, TreeRecord::kTree));
    auto* tree = dynamic_cast<ui::TQELTreeView*>(form->FindComponent(QStringFrom1252(name)));
    if (tree == nullptr) return;
    const std::string buffer = Trimmed(OperandText(p, TreeRecord::kBuffer));
    tree->SetLineSource(buffer.empty() ? nullptr
                                       : dynamic_cast<ui::TQELStrList*>(
                                             form->FindComponent(QStringFrom1252(buffer))));
    switch (OperandByte(p, TreeRecord::kAction)) {
    case 'I': Insert(p, *form, *tree); break;
    case 'S': Setup(p, *tree); break;
    default: break;  // MOVECOLUMN moves nothing in a tree
    }
}

}  // namespace qel::forms
