// The banded layout: a report's bands placed on pages in the order its data is read
// (report_walk.h), each page handed on as soon as it is full.
//
// Every page has the main report's page header at its top and its page footer at its
// bottom; the title follows the first page header, the summary the last record. A band that
// does not fit in what is left of a page starts a new one, and a band taller than a whole page
// (a long memo that stretches) goes on over as many pages as it needs, a line at a time. A
// sub-report's bands follow the band that holds it, moved right by its place in that band;
// a sub-report printed as a section of its own takes pages of its own, at the page's margin.
// Group headers start a new page when their group asks for one; totals (DBCalc) count the
// records of their report, from the start of each traversal of it or of their reset group.
//
// Invariants:
//  - The layout only reads the pipelines through the walk and the report data module, and
//    applies the per-record overrides (PrintCheck) to the template's objects, as they always
//    have: an override stays until another changes it.
//  - A report whose texts show the page count is laid out twice, the first time only to count
//    the pages; both times begin from the same overrides, so both give the same pages.
//  - Memory holds one page at a time (besides the sink's own keeping): a report of many
//    records costs the pipelines' grids, not its pages.
//  - Every layout ends: each page that starts takes at least one item or a part of a band's
//    height, and there is always at least one page.
//  - Whatever a template gives, every length placed on a page lies within 10 m and paper
//    within 10 mm and 2 m, so that no sum of them leaves 32 bits.
//  - Group options that keep a group on one page (KeepTogether) are not honoured: a group
//    breaks where its bands stop fitting, as any band does.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/calendar.h"
#include "print/report/report_data.h"
#include "print/report/report_pages.h"

namespace qel {

// Lays the report out and hands its pages to `sink` in order; the page count. The report must
// be reset and bound (RunReport does both). `printTime` is what the date and time variables
// show.
int32_t LayOutReport(TReport& report, PageSink& sink, DateTime printTime);

// Keeps every page: the page list that a preview shows and prints from.
class PageList final : public PageSink {
public:
    void Page(const ReportPage& page, int32_t count) override
    {
        pages.push_back(page);
        this->count = count;
    }
    std::vector<ReportPage> pages;
    int32_t count = 0;
};

}  // namespace qel
