// TQELTreeView and TQELTreeNodeTemplate: the tree a program fills through the form code,
// node by node from templates, from the lines of a TQELStrList.
//
// The tree keeps, for the form code, the line source, the locations of its Click and
// DBLClick labels (-1 for none) and the descriptors of the program's counter and text
// fields; it runs nothing itself. The line source is held weakly: a list that is destroyed
// reads as none.
#pragma once

#include <QPointer>
#include <QTreeWidget>

#include "controls/base/control_widget.h"
#include "controls/base/non_visual.h"
#include "controls/components/qel_str_list.h"
#include "core/program/fld_desc.h"

namespace qel::ui {

class TQELTreeNodeTemplate : public NonVisualComponent {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit TQELTreeNodeTemplate(Component* owner = nullptr) : NonVisualComponent(owner) { }

    const ClassInfo& classInfo() const override { return kClass; }

    QString Text() const { return text_; }
    void SetText(const QString& text) { text_ = text; }
    int32_t StateIndex() const { return stateIndex_; }
    void SetStateIndex(int32_t v) { stateIndex_ = v; }
    int32_t ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int32_t v) { imageIndex_ = v; }
    int32_t SelectedIndex() const { return selectedIndex_; }
    void SetSelectedIndex(int32_t v) { selectedIndex_ = v; }
    int32_t Level() const { return level_; }
    void SetLevel(int32_t v) { level_ = v; }

private:
    QString text_;
    int32_t stateIndex_ = 0;
    int32_t imageIndex_ = 0;
    int32_t selectedIndex_ = 0;
    int32_t level_ = 0;
};

class TQELTreeView : public WidgetControl<QTreeWidget> {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit TQELTreeView(Component* owner = nullptr);
    ~TQELTreeView() override;

    const ClassInfo& classInfo() const override { return kClass; }

    TQELStrList* LineSource() const { return lines_.data(); }
    void SetLineSource(TQELStrList* lines) { lines_ = lines; }

    int32_t ClickPrgLoc = -1;
    int32_t DblClickPrgLoc = -1;
    TFldDesc CounterField{};
    TFldDesc TextField{};

    // Inserts a node as the template describes it: at level 0 a top node, at level n a
    // child of the last node at level n - 1 (a top node when there is none). Answers it.
    QTreeWidgetItem* AddNode(const TQELTreeNodeTemplate& node);
    // The node as the last child of `parent`, or as the last top node for none.
    QTreeWidgetItem* AddNodeUnder(QTreeWidgetItem* parent, const TQELTreeNodeTemplate& node);
    // The selected node's number, counting every node from 1 in display order; 0 for none.
    int32_t SelectedNumber() const;
    QString SelectedText() const;

private:
    QPointer<TQELStrList> lines_;
};

// TQELListView: the list LISTVIEW fills, one item per line of its line source, the line cut
// into a caption and sub-items at a separator. It keeps the same line source and fields as
// the tree.
class TQELListView : public WidgetControl<QTreeWidget> {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit TQELListView(Component* owner = nullptr);

    const ClassInfo& classInfo() const override { return kClass; }

    TQELStrList* LineSource() const { return lines_.data(); }
    void SetLineSource(TQELStrList* lines) { lines_ = lines; }

    TFldDesc CounterField{};
    TFldDesc TextField{};

private:
    QPointer<TQELStrList> lines_;
};

}  // namespace qel::ui
