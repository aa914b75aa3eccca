// GridHost: everything a data grid needs of program fields and data files, as one
// interface of 26 hooks in their original order and one of our own (27) that hands the
// grid a bounds-checked view of an array's elements.
//
// The grid never touches a program field or a data file itself. The form binder installs
// a host that forwards to the current program, the data-file manager and the form layer;
// tests install a recording fake. Until a form is bound the grid's host is NullGridHost,
// whose hooks do nothing and answer "nothing there", so an unbound grid never crashes.
//
// Invariants:
//  - The grid holds program fields as operands (type letter and reference) and never as
//    data addresses: the host resolves them on every call, so storage that a program
//    frees or moves under the grid is never read through a stale address.
//  - The view ArrayStorage gives is used for one element operation and never kept.
//  - Bound() is false only for NullGridHost: starting a grid on it is the internal error.
#pragma once

#include <QString>
#include <cstdint>
#include <string>

#include "controls/grid/array_elements.h"
#include "core/program/fld_desc.h"
#include "core/program/operand.h"
#include "core/vm/operands.h"

namespace qel::ui {

class QELTimeEditorState;

// The find-mode letters of FindRecord.
inline constexpr char kFindFirst = 'F';
inline constexpr char kFindLast = 'L';
inline constexpr char kFindNext = 'N';
inline constexpr char kFindPrior = 'P';
inline constexpr char kFindDirect = 'D';
inline constexpr char kFindPercent = '%';

// The FileState selectors.
inline constexpr int kFileHasRecord = 2;
inline constexpr int kFileRecordChanged = 4;

// File statuses the grid tests.
inline constexpr int kStatusOk = 0;
inline constexpr int kStatusEnd = 9;
inline constexpr int kStatusRecordLocked = 84;
inline constexpr int kStatusFileLocked = 85;

struct FindFlags {
    bool keyOnly = false;
    bool noLock = false;
    bool keepRecord = false;
};

class GridHost {
public:
    virtual ~GridHost() = default;
    virtual bool Bound() const { return true; }

    // 1: the logical value of a condition operand (FOR, WHILE).
    virtual bool OperandIsTrue(const Operand& condition) = 0;
    // 2: selector 2 the file has a current record; 4 the current record was changed.
    virtual bool FileState(int selector, int32_t file) = 0;
    // 3
    virtual char FileKind(int32_t file) = 0;
    // 4: positions the file and reads the record; the outcome comes from GetStatus.
    virtual void FindRecord(int32_t file, char mode, int32_t key, const Operand& forCond,
                            const Operand& whileCond, const Operand& startKey,
                            FindFlags flags, int32_t number) = 0;
    // 5, 6, 7
    virtual void SaveRecord(int32_t file) = 0;
    virtual void DeleteRecord(int32_t file) = 0;
    virtual void ClearRecord(int32_t file) = 0;
    // 8: true when the file stands on the list's first record (with `backwards`, on the
    // last record of the start key's range).
    virtual bool StartScan(int32_t file, int32_t key, const Operand& startKey,
                           const Operand& forCond, const Operand& whileCond,
                           bool backwards) = 0;
    // 9, 10: fast search.
    virtual void SetKeyBuffer(int32_t file, const std::string& key) = 0;
    virtual void SetSeekString(int32_t file, int32_t key, const QString& text) = 0;
    // 11, 12: the slot's last status; list mode keeps its end-of-list state here too.
    virtual int GetStatus(int32_t file) = 0;
    virtual void SetStatus(int32_t file, int status) = 0;
    // 13: 1 when a cell edit changed the record, 0 when a window is loaded.
    virtual void RecordEdited(int32_t file, int how) = 0;
    // 14, 15, 16
    virtual int32_t RecordCount(int32_t file) = 0;
    virtual int32_t RecordPosition(int32_t file) = 0;
    virtual int PercentPosition(int32_t file) = 0;
    // 17: the field's reference, or -1 when the program has no such field.
    virtual int32_t LookupField(const QString& name, GridFieldRecord& record) = 0;
    // 18, 19: display text of one element (0-based) of a field.
    virtual QString FieldText(char type, int32_t ref, int32_t element) = 0;
    virtual QString TimeFieldText(uint8_t& editorState, char type, int32_t element,
                                  int32_t ref) = 0;
    // 20, 21: fast search on N and D fields.
    virtual double ValueToFloat(const TFldDesc& value) = 0;
    virtual int32_t ValueToDate(const TFldDesc& value) = 0;
    // 22: redisplays the form's bound controls from the program.
    virtual void RefreshForm() = 0;
    // 23: runs a label (location 0 or more) as an event.
    virtual void RunPrgLoc(int32_t location) = 0;
    // 24: stores a 32-bit count into the field the operand names.
    virtual void StoreToOperand(const Operand& target, int32_t value) = 0;
    // 25: connects (or disconnects) the named control as the grid's fast-search control.
    virtual void FastSearchSetup(bool connect, const QString& controlName) = 0;
    // 26: 1 before and 0 after a navigation key from an attached control.
    virtual void GridBusy(bool busy) = 0;
    // 27: the elements of the array field `ref` as they stand now; empty when the
    // program has no such field.
    virtual ArrayElements ArrayStorage(int32_t ref) = 0;
};

class NullGridHost : public GridHost {
public:
    bool Bound() const override { return false; }
    bool OperandIsTrue(const Operand&) override { return true; }
    bool FileState(int, int32_t) override { return false; }
    char FileKind(int32_t) override { return 0; }
    void FindRecord(int32_t, char, int32_t, const Operand&, const Operand&, const Operand&,
                    FindFlags, int32_t) override { }
    void SaveRecord(int32_t) override { }
    void DeleteRecord(int32_t) override { }
    void ClearRecord(int32_t) override { }
    bool StartScan(int32_t, int32_t, const Operand&, const Operand&, const Operand&,
                   bool) override { return false; }
    void SetKeyBuffer(int32_t, const std::string&) override { }
    void SetSeekString(int32_t, int32_t, const QString&) override { }
    int GetStatus(int32_t) override { return kStatusEnd; }
    void SetStatus(int32_t, int) override { }
    void RecordEdited(int32_t, int) override { }
    int32_t RecordCount(int32_t) override { return 0; }
    int32_t RecordPosition(int32_t) override { return 0; }
    int PercentPosition(int32_t) override { return 0; }
    int32_t LookupField(const QString&, GridFieldRecord&) override { return -1; }
    QString FieldText(char, int32_t, int32_t) override { return {}; }
    QString TimeFieldText(uint8_t&, char, int32_t, int32_t) override { return {}; }
    double ValueToFloat(const TFldDesc&) override { return 0; }
    int32_t ValueToDate(const TFldDesc&) override { return 0; }
    void RefreshForm() override { }
    void RunPrgLoc(int32_t) override { }
    void StoreToOperand(const Operand&, int32_t) override { }
    void FastSearchSetup(bool, const QString&) override { }
    void GridBusy(bool) override { }
    ArrayElements ArrayStorage(int32_t) override { return {}; }
};

}  // namespace qel::ui
