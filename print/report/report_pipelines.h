// The fifteen just-in-time pipelines of a report: where each one stands in its record grid,
// how it moves, and what a field of its current record gives. The report engine reads all of
// a report's data through these operations, and through nothing else.
//
// Pipeline 1 is the main report's and moves over all its records. Pipelines 2..15 feed the
// sub-reports tagged with their number; one with a master (LINK_TO) offers, at each moment,
// only the records that belong to the master's current record: those whose JIT_LINK equals
// it. Records are appended in the order master, its details, next master, so the links of a
// detail grid never decrease, and each master record's details are one run of rows.
//
// Positions: 0 is before the first record, 1..count-1 the records (the record count includes
// the row of names, as the grid's row count does), count past the last. A detail pipeline is
// also at its end on a record of a later master record.
//
// Invariants:
//  - No operation moves a pipeline outside 0..record count, and only the pipeline named
//    moves.
//  - The first and last of a group lie on records of the group; an empty group leaves the
//    pipeline at its end.
//  - The record counts are those ResetPipelines took; the grids do not change while a report
//    runs (the report statements are refused then).
#pragma once

#include <QImage>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "print/report/record_grid.h"

namespace qel {

inline constexpr int kReportPipelines = 15;

// A typed field value: none (no such column), a whole number, a real, or the cell text.
using ReportValue = std::variant<std::monostate, int32_t, double, std::string>;

struct PipelineState {
    std::unique_ptr<RecordGrid> grid;
    int32_t master = 0;  // 0 or the pipeline whose current record this one follows
    uint32_t current = 0;
    uint32_t recordCount = 0;
};

class ReportPipelines;

// One pipeline as the report engine sees it: the fourteen operations.
class JitPipeline {
public:
    JitPipeline(ReportPipelines& pipelines, int number) : all_(pipelines), n_(number) { }

    int Number() const { return n_; }
    // "JIT1" .. "JIT15".
    std::string DataSetName() const;
    void Open();
    void Close();
    bool Bof() const;
    bool Eof() const;
    // The first (last) record: of the grid for pipeline 1, of the master record's group for
    // the others.
    void GotoFirstRecord();
    void GotoLastRecord();
    void TraverseBy(int32_t increment);
    uint32_t Bookmark() const;
    void GotoBookmark(uint32_t bookmark);

    std::string FieldAsString(std::string_view name) const;
    double FieldAsDouble(std::string_view name) const;
    ReportValue FieldValue(std::string_view name) const;
    // The picture in the file the cell names, when it names a readable image of at most
    // kMaxCellPictureBytes; nothing otherwise.
    std::optional<QImage> FieldAsPicture(std::string_view name) const;

    // -1 before the master record's group, 0 in it, 1 after it.
    int CompareWithMaster() const;

private:
    PipelineState& state() const;
    std::string cell(std::string_view name) const;

    ReportPipelines& all_;
    int n_;
};

inline constexpr uint64_t kMaxCellPictureBytes = 64u << 20;
inline constexpr int64_t kMaxCellPicturePixels = int64_t{1} << 28;

class ReportPipelines {
public:
    // n is 1..15.
    PipelineState& State(int n) { return states_[static_cast<std::size_t>(n - 1)]; }
    const PipelineState& State(int n) const { return states_[static_cast<std::size_t>(n - 1)]; }
    RecordGrid* Grid(int n) { return State(n).grid.get(); }
    JitPipeline Pipeline(int n) { return JitPipeline(*this, n); }

    // Before each run: every record count from its grid (0 without one), every position 0.
    void ResetPipelines();

private:
    std::array<PipelineState, kReportPipelines> states_;
};

}  // namespace qel
