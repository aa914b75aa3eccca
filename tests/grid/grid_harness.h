// A data grid on the recording host, with the dialogs scripted: what the grid tests of
// this folder start their grids from.
#pragma once

#include <vector>

#include "controls/grid/data_grid.h"
#include "tests/grid/fake_grid_host.h"
#include "tests/support/scripted_dialogs.h"

namespace qel::ui {

constexpr uint32_t kCounterRef = 100;
constexpr uint32_t kActiveRef = 101;
constexpr uint32_t kForRef = 200;

struct GridHarness {
    ScopedDialogs dialogs;
    FakeGridHost host;
    TQELDataGrid grid;

    GridHarness() { grid.SetHost(&host); }

    // Room for `rows` data rows of the default height below the title row.
    void visibleRows(int rows) { grid.Grid().SetViewport(300, 19 + rows * 19); }

    std::vector<QString> boxes() const
    {
        std::vector<QString> texts;
        for (const auto& r : dialogs->records())
            texts.push_back(QString::fromStdString(r.box.text));
        return texts;
    }
    std::vector<int32_t> positions() const
    {
        std::vector<int32_t> out;
        for (int r = grid.FixedRows(); r < grid.RowCount(); ++r) out.push_back(grid.RowPosition(r));
        return out;
    }
    bool readOutside() const
    {
        for (int r = 0; r < grid.RowCount(); ++r)
            if (grid.Grid().Cell(0, r) == "<outside>") return true;
        return false;
    }
};

struct ListHarness : GridHarness {
    void startList(int active, int maxElements, int arraySize = 10, int rows = 10)
    {
        std::vector<QString> values;
        for (int i = 1; i <= arraySize; ++i) values.push_back(QStringLiteral("n%1").arg(i));
        host.addArray("NAME", values);
        startOn("NAME", active, maxElements, rows);
    }
    // A list over the array `name` the host already has.
    void startOn(const QString& name, int active, int maxElements, int rows)
    {
        grid.Columns.GetItem(0)->SetFieldName(name);
        grid.ListSetUp = true;
        grid.CounterType = 'R';
        grid.CounterField = {'F', kCounterRef};
        grid.ActiveCountField = {'F', kActiveRef};
        grid.ActiveCount = active;
        grid.MaxElements = maxElements;
        if (rows > 0) visibleRows(rows);
        grid.StartGrid();
    }
};

}  // namespace qel::ui
