// A file-mode grid of 20 records (10 to 200) on the recording host, five rows shown, with a
// navigator attached both ways: what the navigator's grid tests start from.
#pragma once

#include "controls/navigator/record_navigator.h"
#include "tests/controls/test_app.h"
#include "tests/grid/grid_harness.h"

namespace qel::ui {

struct NavigatedGrid : WithTestApp, GridHarness {
    NavigatedGrid()
    {
        for (int i = 1; i <= 20; ++i) host.records.push_back(i * 10);
        host.addArray("NAME", {});
        grid.Columns.GetItem(0)->SetFieldName("NAME");
        grid.Columns.GetItem(0)->PrePrgLoc = -1;
        visibleRows(5);
        nav.SetAttachGrid(&grid);
        grid.Navigator = &nav;
    }
    TQELNavigator nav;
};

}  // namespace qel::ui
