// The data grid as designed forms place it: a TQELDataGrid with its view, and the place,
// size and visibility a form file gives it.
//
// The grid itself is a model (data_grid.h); this class adds the view that shows it
// (DataGridView, joined for editing by GridEditingView) and publishes the control
// properties form files hold for it, which act on the view. Its class is the one form
// files name "TQELDataGrid".
//
// Invariants: the view lives inside the control's parent widget and never outlives the
// grid (it goes first when the grid goes, and the grid forgets it when its parent frees it
// first). Align, Anchors and TabOrder are kept as the file gives them.
#pragma once

#include <QPointer>

#include "controls/base/control.h"
#include "controls/grid/data_grid.h"
#include "controls/grid/data_grid_view.h"

namespace qel::ui {

class DataGridControl : public TQELDataGrid {
public:
    static const ClassInfo kClass;
    static Component* Create(Component* owner);

    explicit DataGridControl(Component* owner = nullptr);
    ~DataGridControl() override;

    const ClassInfo& classInfo() const override { return kClass; }

    // The view, or null once its parent freed it.
    DataGridView* View() const { return view_.data(); }
    // Puts the view in the parent widget.
    void PlaceIn(QWidget* parent);

    int32_t Left() const;
    void SetLeft(int32_t v);
    int32_t Top() const;
    void SetTop(int32_t v);
    int32_t Width() const;
    void SetWidth(int32_t v);
    int32_t Height() const;
    void SetHeight(int32_t v);
    bool Visible() const { return visible_; }
    void SetVisible(bool v);
    bool Enabled() const;
    void SetEnabled(bool v);
    QString Hint() const;
    void SetHint(const QString& v);
    Align GetAlign() const { return align_; }
    void SetAlign(Align v) { align_ = v; }
    Anchors GetAnchors() const { return anchors_; }
    void SetAnchors(Anchors v) { anchors_ = v; }
    int32_t TabOrder() const { return tabOrder_; }
    void SetTabOrder(int32_t v) { tabOrder_ = v; }
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool v) { tabStop_ = v; }

private:
    QPointer<DataGridView> view_;
    bool visible_ = true;
    Align align_ = Align::alNone;
    Anchors anchors_ = akLeft | akTop;
    int32_t tabOrder_ = -1;
    bool tabStop_ = true;
};

}  // namespace qel::ui
