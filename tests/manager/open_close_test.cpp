// Opening and closing files under the dictionary through compiled programs: the open rules,
// fields bound into the record, shared buffers, ROPEN and a program's end.
#include "tests/manager/manager_fixture.h"

namespace qel::test {
namespace {

using ManagerOpen = ManagerFixture;

TEST_F(ManagerOpen, OpensATableAndAFileWithFieldsBoundToTheRecord)
{
    ASSERT_TRUE(RunLines({"DEFINE HC,HV TYPE R", "OPENV \"CUSTOMER.C\" FNUM HC",
                          "OPENV \"VENDOR.B\" FNUM HV",
                          "DEFINE T1,T2 TYPE A SIZE 20", "T1 = CNAME", "T2 = VNAME"}))
        << ::testing::PrintToString(Boxes());
    EXPECT_EQ(program().files.lastOpenResult, 0) << ::testing::PrintToString(Boxes());
    const int32_t hc = Int("HC"), hv = Int("HV");
    ASSERT_NE(manager().Slot(hc), nullptr);
    ASSERT_NE(manager().Slot(hv), nullptr);
    EXPECT_EQ(manager().FileKind(hc), 'C');
    EXPECT_EQ(manager().FileKind(hv), 'B');
    ReadFirst(hc);
    ReadFirst(hv);
    EXPECT_EQ(Text("CNAME"), "Ada Lovelace        ");
    EXPECT_EQ(Text("VNAME"), "Grace Hopper        ");
}

}  // namespace
}  // namespace qel::test
