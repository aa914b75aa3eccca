// The data grid's in-place editors: the text editor for plain, integer and password cells
// and one control per other editor kind, created hidden over the grid's viewport and laid
// over a cell when it is edited.
//
// Every editor runs the same key pattern (GridCellEditors::EditorKey): its navigation keys
// close it (the confirming ones through the end-edit check first), Esc cancels, a key trap
// of the column commits the cell and posts the trap to the grid (never to the form), Alt+F1
// shows the column's trap hint; the keys each editor hands on go to the grid's own keys.
//
// Invariants:
//  - At most one control is open; it is open exactly while the grid says its own editor is
//    open, and Close() hides it whatever happens.
//  - Esc leaves the cell as it was in every editor: a cancelled control gives no value.
//  - Opening reads the cell's text, never the program: the cell is what the user sees.
//  - The controls are children of the viewport: when the view goes first they go with it,
//    and the set then opens nothing.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "controls/base/check_box.h"
#include "controls/base/combo_box.h"
#include "controls/base/combo_edit.h"
#include "controls/base/date_edit.h"
#include "controls/base/mask_edit.h"
#include "controls/base/spin_edit.h"
#include "controls/entry/time_enter.h"
#include "controls/grid/data_grid.h"

namespace qel::ui {

// Name case: a letter after a blank, apostrophe, comma, hyphen or full stop (and the first)
// upper, every other A..Z letter lower; "Mc" at the start or after the first " Mc" takes a
// capital after it, and a text ending in the roman numerals II, III or IV keeps them in
// capitals.
QString NameCase(const QString& text);
// Whether the integer editor takes `ch` typed at `caret` into `text` with `selected`
// characters selected from the caret: digits, Backspace, Tab, Enter, and one minus first.
bool IntegerEditorTakes(const QString& text, int caret, int selected, QChar ch);
// The number editor's opening text: the cell without blanks and without a currency or
// other sign in front of the number or text after it; a minus before or just after the
// number, a leading decimal separator and an accountant's parentheses keep their meaning.
QString NumberOpeningText(const QString& cell, QChar decimal);
// The spin editor's PgUp and PgDn: one step unless that passes the limit.
int SpinPageStep(int value, int step, int min, int max, bool up);

class GridCellEditors;

// The text editor of edDefault, edInteger and edPassword cells.
class GridTextEditor : public MaskEdit {
public:
    explicit GridTextEditor(GridCellEditors& editors);
    void KeyDown(uint16_t& key, ShiftState shift) override;
    void KeyPress(QChar& key) override;
    void BaseKeyPress(QKeyEvent* event) override;
    // Pastes `clip` at the caret as the grid's text editor does.
    void PasteText(const QString& clip);
    // Enter: the end-edit check, then the grid's Enter; false when the check refused.
    bool Confirm();

private:
    GridCellEditors& editors_;
};

class GridCellEditors : public QObject, public GridEditorSet {
public:
    GridCellEditors(TQELDataGrid& grid, QWidget& viewport);
    ~GridCellEditors() override;

    bool Open(TEditorType kind, int col, int row) override;
    bool Close(QString& text) override;
    void PrepareTime(int col, const QString& text) override;

    TQELDataGrid& Grid() const { return grid_; }
    GridTextEditor& TextEditor() { return *text_; }
    // The open control, or null.
    QWidget* OpenControl() const { return open_; }
    SpinEdit& Spin();
    ComboBox& Combo();
    ComboEdit& EditButton();
    NumberEdit& Number();
    DateEdit& Date();
    CheckBox& Check();
    TQELTimeEnter& Time();

    // The shared key pattern; true when the key was consumed.
    bool EditorKey(QWidget& editor, uint16_t& key, ShiftState shift);
    // Esc in an editor: closes it without a value and gives the grid the focus.
    void Cancel();
    // Shows the text editor over the model's editor cell, or hides it, as the model says.
    void SyncTextEditor();

    std::function<void(int col, int row, int index, const QString& text)> OnComboChange;
    std::function<void(int col, int row, int value, bool up)> OnSpinClick;

protected:
    // Tab in an editor of a grid with goTabs: the editor closes into its cell and the grid
    // moves on a cell, where the widget's own handling would move the focus out of the grid.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class GridTextEditor;
    void place(QWidget& control, int col, int row, int extraHeight, bool ownHeight);
    TQELDGItem* column() const;
    bool runTrap(QWidget& editor, uint16_t& key, ShiftState shift);
    void closeAndHandOn(QWidget& editor, uint16_t key, bool handOn);
    // Gives the grid the focus before `control` is hidden while it holds it.
    void keepFocusInGrid(QWidget& control);
    QString valueOf(QWidget& editor) const;
    void setValue(QWidget& editor, const QString& text);

    TQELDataGrid& grid_;
    QWidget& viewport_;
    QPointer<GridTextEditor> text_;
    QPointer<SpinEdit> spin_;
    QPointer<ComboBox> combo_;
    QPointer<ComboEdit> button_;
    QPointer<NumberEdit> number_;
    QPointer<DateEdit> date_;
    QPointer<CheckBox> check_;
    QPointer<TQELTimeEnter> time_;
    QString timeOnEntry_;
    QPointer<QWidget> open_;
    TEditorType kind_ = TEditorType::edDefault;
    int col_ = -1, row_ = -1;
    bool cancelled_ = false;
    bool syncing_ = false;
};

}  // namespace qel::ui
