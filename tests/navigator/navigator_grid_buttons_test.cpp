// The record navigator's buttons follow the grid it is attached to: every move of the grid
// tells the navigator where the grid stands.
#include <gtest/gtest.h>

#include "controls/navigator/nav_button.h"
#include "tests/navigator/navigated_grid.h"

namespace qel::ui {
namespace {

struct NavigatorButtonsTest : NavigatedGrid, ::testing::Test {
    NavigatorButtonsTest()
    {
        grid.SetGridFileHandle(3);
        grid.SetGridFileKeyNum(1);
    }
    // FIRST, PRIOR, NEXT, LAST as 1 (enabled) and 0.
    std::string moves() const
    {
        std::string s;
        for (TNavigateBtn b : {nbFirst, nbPrior, nbNext, nbLast})
            s += nav.Button(b)->isEnabledTo(&nav) ? '1' : '0';
        return s;
    }
};

TEST_F(NavigatorButtonsTest, TheButtonsFollowTheGridsPosition)
{
    grid.StartGrid();
    ASSERT_TRUE(grid.Started());
    EXPECT_EQ(moves(), "0011") << "on the first record";
    grid.NextRow(false);
    EXPECT_EQ(moves(), "1111");
    grid.GotoLast();
    EXPECT_EQ(moves(), "1100") << "on the last record";
}

}  // namespace
}  // namespace qel::ui
