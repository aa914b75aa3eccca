// The data grid's columns: one column per program field, the non-visual column template a
// program adds columns from, and the extra fields kept in step with the rows.
//
// A column carries what a data-entry control carries (binding, labels, validation, key
// traps, help) plus its look and its in-place editor. ColumnSettings is the part a column
// and a template share, so the copies between them are one assignment.
//
// Invariants:
//  - A column's FieldName is upper-cased on assignment; a template's is kept as given.
//  - An empty ValidExpr zeroes ValidExprLoc and ValidExprTyp; a non-empty one leaves them.
//  - Moving or swapping columns moves the column objects themselves, so every binding
//    (Change label, cell events, key-trap table) stays with its column's data.
//  - A column reaches its grid only through ColumnGrid; a column without one just stores.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "controls/base/collection.h"
#include "controls/base/component.h"
#include "controls/base/font.h"
#include "controls/base/mask_edit.h"
#include "controls/base/pen.h"
#include "controls/entry/entry_contract.h"
#include "controls/entry/time_enter.h"
#include "core/values/color_names.h"
#include "core/vm/operands.h"

namespace qel::ui {

using TAlignment = Alignment;
enum class TVertAlignment : uint8_t { vtaCenter, vtaTop, vtaBottom };
enum class TEditorType : uint8_t {
    edDefault, edSpinEdit, edComboEdit, edComboList, edEditBtn, edCheckBox,
    edDateEdit, edTimeEdit, edInteger, edNumeric, edPassword,
};
// The editor's case and the time editor's format are those of the entry controls.
using TEditCase = EditCharCase;

extern const EnumInfo kEditorTypeInfo;
extern const EnumInfo kCellBorderInfo;

using TCellBorders = uint8_t;
inline constexpr TCellBorders cbTop = 0x01;
inline constexpr TCellBorders cbLeft = 0x02;
inline constexpr TCellBorders cbRight = 0x04;
inline constexpr TCellBorders cbBottom = 0x08;

// The event kinds a cell event carries.
enum CellEventKind : int { ceCellPre = 0, ceCellPost = 1, ceCellChange = 2, ceCellClick = 4,
                           ceCheckBoxClick = 5 };

class TQELDGItem;

struct CellEvent {
    TQELDGItem& column;
    bool listMode = false;
    bool accept = true;  // the handler clears it to refuse
    QString text;        // the handler may change it
    int kind = ceCellPre;
    int32_t position = 0;  // record position or element number; 0 for a new row
    int32_t fileHandle = 0;
};
using CellEventHandler = std::function<void(CellEvent&)>;

// What a column and a template share: the settings AddColumnFromTemplate,
// UpdateColumnFromTemplate and CopyColumnToTemplate copy.
struct ColumnSettings {
    TColor Color = clWindow;
    ui::Font Font;
    TAlignment Alignment = TAlignment::taLeftJustify;
    TEditorType Editor = TEditorType::edDefault;
    bool Password = false;
    bool ReadOnly = false;
    QStringList ComboItems;
    bool ComboItemsSort = false;
    int32_t SpinMin = 0, SpinMax = 0, SpinStep = 0;
    QString EditMask;
    int32_t Width = 50;
    int32_t EditLength = 0;
    TCellBorders Borders = 0;
    Pen BorderPen{1, static_cast<TColor>(0xC0C0C0)};  // clSilver
    QString Header;
    QString FieldName;
    TEditCase CharCase = TEditCase::ecNormal;
    QString ValidMsg, DfltValue, BlankValue, AllowedChrs;
    QString PreLabel, PostLabel, ValidLabel, OnClickLabel, OnChangeLabel;
    int32_t DecimalChrs = 2;
    bool FormatOnEnter = true;
    QString KeyTraps, KeyTrapHint;
    QPointer<QObject> HelpStatusBar;
    QString HelpStatusBarMsg;
    bool ValidCheckOnExit = false, ValidUserEsc = false;
    QString ValidExpr;
    int32_t ValidExprLoc = 0;
    QChar ValidExprTyp = QChar(kNoExpression);
    TimeType TimeFieldType = TimeType::tf_5;
    bool ElapsedTime = false;
    QString AMString, PMString;

    bool sameAs(const ColumnSettings& other, bool withFont) const;
};

// The grid as its columns see it.
class ColumnGrid {
public:
    virtual int ColumnCount() const = 0;  // the grid's ColCount
    virtual void SetColumnCount(int count) = 0;
    virtual int FixedColumns() const = 0;
    virtual int FixedRowCount() const = 0;
    virtual void SetColumnWidth(int index, int width) = 0;
    virtual void SetColumnTitle(int index, const QString& title) = 0;  // row 0
    virtual bool InDesignMode() const = 0;
    virtual bool IsLoading() const = 0;
    virtual void Invalidate() = 0;

protected:
    ~ColumnGrid() = default;
};

class TQELDGCollection;

class TQELDGItem : public Persistent {
public:
    static const ClassInfo kClass;

    explicit TQELDGItem(TQELDGCollection* collection = nullptr) : collection_(collection)
    {
        s_.BorderPen.OnChange = [this] { changed(); };
    }
    const ClassInfo& classInfo() const override { return kClass; }

    const ColumnSettings& Settings() const { return s_; }
    // Takes a template's settings through the setters, so width, title and name case follow.
    void TakeSettings(const ColumnSettings& settings);

    int32_t Width() const { return s_.Width; }
    void SetWidth(int32_t width);
    TAlignment Alignment() const { return s_.Alignment; }
    void SetAlignment(TAlignment alignment) { s_.Alignment = alignment; changed(); }
    QString Header() const { return s_.Header; }
    void SetHeader(const QString& header);
    QString FieldName() const { return s_.FieldName; }
    void SetFieldName(const QString& name) { s_.FieldName = name.toUpper(); }
    TColor Color() const { return s_.Color; }
    void SetColor(TColor color) { s_.Color = color; changed(); }
    const ui::Font& Font() const { return s_.Font; }
    void SetFont(const ui::Font& font) { s_.Font.Assign(font); changed(); }
    const Pen& BorderPen() const { return s_.BorderPen; }
    void SetBorderPen(const Pen& pen) { s_.BorderPen.Assign(pen); }
    TCellBorders Borders() const { return s_.Borders; }
    void SetBorders(TCellBorders borders) { s_.Borders = borders; changed(); }
    bool Password() const { return s_.Password; }
    void SetPassword(bool on) { s_.Password = on; changed(); }
    bool Fixed() const { return fixed_; }
    void SetFixed(bool on) { fixed_ = on; changed(); }
    TEditorType Editor() const { return s_.Editor; }
    void SetEditor(TEditorType editor) { s_.Editor = editor; }
    bool ReadOnly() const { return s_.ReadOnly; }
    void SetReadOnly(bool on) { s_.ReadOnly = on; }
    QString ValidExpr() const { return s_.ValidExpr; }
    void SetValidExpr(const QString& expr);
    QString KeyTraps() const { return s_.KeyTraps; }
    void SetKeyTraps(const QString& traps);
    QString Name() const { return name_; }
    void SetName(const QString& name) { name_ = name; }
    // The other settings have no side effects.
    ColumnSettings& Edit() { return s_; }

    int32_t PrePrgLoc = 0, PostPrgLoc = 0, ValidPrgLoc = 0, ClickPrgLoc = 0;
    int32_t HeaderClickLoc = -1;
    int32_t ChangePrgLoc = 0;
    CellEventHandler OnCellPre, OnCellPost, OnCellClick, OnCellChange;

    GridFieldRecord FieldRecord;
    QString CurrentText;
    bool CellLock = false;
    KeyTrapSlots KeyTrapTable;
    bool HasTraps = false;
    uint8_t TimeEditorState = 0;
    bool PostDone = false;
    bool PreDone = false;
    std::function<void(TQELDGItem&)> OnKeyTrapsChanged;

    // Copies another column as the original's column copy does: everything but the Change
    // label and event, the key-trap table and the flags.
    void Assign(const TQELDGItem& other);

    QString DisplayName(int index) const { return QStringLiteral("Column %1").arg(index); }
    void SetCollection(TQELDGCollection* collection) { collection_ = collection; }

private:
    void changed();

    TQELDGCollection* collection_;
    ColumnSettings s_;
    QString name_;
    bool fixed_ = false;
};

class TQELDGCollection : public Collection {
public:
    static const ClassInfo kClass;

    explicit TQELDGCollection(ColumnGrid* grid = nullptr) : grid_(grid) { }
    const ClassInfo& classInfo() const override { return kClass; }

    int32_t ItemCount() const override { return Count(); }
    Persistent& ItemAt(int32_t index) const override { return *GetItem(index); }
    Persistent& AddItem() override { return Add(); }
    void ClearItems() override { Clear(); }

    int Count() const { return static_cast<int>(items_.size()); }
    TQELDGItem* GetItem(int index) const;
    TQELDGItem& Add();
    TQELDGItem& Insert(int index);
    void DeleteItem(int index);
    void Clear() { items_.clear(); }
    void Update(TQELDGItem* item);
    void MoveItemToFront(int index);
    void SwapItems(int a, int b);
    // The user's column move: the item at `from` goes to `to`.
    void MoveItem(int from, int to);
    // Copies another collection item by item (the Columns setter).
    void Assign(const TQELDGCollection& other);

    // Writes every column's width and title into the grid, with the busy flag set.
    void WriteWidthsAndTitles();

    bool Locked = false;
    bool Busy = false;
    ColumnGrid* Grid() const { return grid_; }

private:
    ColumnGrid* grid_;
    std::vector<std::unique_ptr<TQELDGItem>> items_;
};

// A column description a program adds columns from (DATA_GRID).
class TQELDGColTemplate : public QObject, public Component {
public:
    static const ClassInfo kClass;

    explicit TQELDGColTemplate(Component* owner = nullptr)
        : QObject(nullptr), Component(static_cast<QObject&>(*this), owner)
    {
    }
    const ClassInfo& classInfo() const override { return kClass; }

    ColumnSettings Settings;

    const ui::Font& Font() const { return Settings.Font; }
    void SetFont(const ui::Font& font) { Settings.Font.Assign(font); }
    QString ColName() const { return colName_; }
    void SetColName(const QString& name) { colName_ = name; }
    QString ValidExpr() const { return Settings.ValidExpr; }
    void SetValidExpr(const QString& expr);

private:
    QString colName_;
};

class TQELDGExtraFld {
public:
    QString FieldName() const { return fieldName_; }
    void SetFieldName(const QString& name) { fieldName_ = name.toUpper(); }
    GridFieldRecord FieldRecord;

private:
    QString fieldName_;
};

using TQELDGEFCollection = std::vector<TQELDGExtraFld>;

}  // namespace qel::ui
